// Golden transcripts: bytes in, then the screen, the scrollback and the bytes sent back out,
// and what a viewport over the model shows. Each file under data/ is one transcript; see the
// comment at the top of each for the directives it uses. Every output the model emits must be
// matched by an "?output" line, so a transcript also proves what is never sent.

#include "common/test_main.h"
#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"
#include "core/terminal/terminal_viewport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quenmar::terminal;

namespace {

// Decodes a quoted string with \e \r \n \t \b \\ \" \xNN escapes into raw bytes.
QByteArray unquote(const QString &quoted, bool *ok)
{
    *ok = quoted.size() >= 2 && quoted.startsWith('"') && quoted.endsWith('"');
    if (!*ok)
        return {};
    const QByteArray in = quoted.mid(1, quoted.size() - 2).toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '\\' || i + 1 >= in.size()) {
            out.append(c);
            continue;
        }
        const char e = in.at(++i);
        switch (e) {
        case 'e':
            out.append('\x1b');
            break;
        case 'r':
            out.append('\r');
            break;
        case 'n':
            out.append('\n');
            break;
        case 't':
            out.append('\t');
            break;
        case 'b':
            out.append('\b');
            break;
        case 'a':
            out.append('\a');
            break;
        case '0':
            out.append('\0');
            break;
        case 'x': {
            bool hexOk = false;
            out.append(char(in.mid(i + 1, 2).toInt(&hexOk, 16)));
            if (!hexOk)
                *ok = false;
            i += 2;
            break;
        }
        default:
            out.append(e);
            break;
        }
    }
    return out;
}

QString printable(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0x1b)
            out += QStringLiteral("\\e");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QChar(u);
    }
    return out;
}

TerminalModel::Modifiers parseModifiers(const QStringList &words)
{
    TerminalModel::Modifiers m;
    for (const QString &w : words) {
        if (w == "Ctrl")
            m |= TerminalModel::Ctrl;
        else if (w == "Alt")
            m |= TerminalModel::Alt;
        else if (w == "Shift")
            m |= TerminalModel::Shift;
    }
    return m;
}

template<typename Enum>
std::optional<Enum> enumByName(const QString &name)
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    bool ok = false;
    const int v = meta.keyToValue(name.toLatin1().constData(), &ok);
    if (!ok)
        return std::nullopt;
    return Enum(v);
}

struct Runner
{
    std::unique_ptr<TerminalModel> model;
    std::unique_ptr<TerminalController> controller;
    std::unique_ptr<TerminalViewport> viewport;
    int movedCount = 0;
    QList<QPair<TerminalModel::OutputKind, QByteArray>> outputs;
    int changedCount = 0;
    QList<QPair<int, int>> resizes;

    void make(int cols, int rows, int scrollback)
    {
        viewport.reset();
        controller.reset();
        model = std::make_unique<TerminalModel>(cols, rows, scrollback);
        controller = std::make_unique<TerminalController>(model.get());
        viewport = std::make_unique<TerminalViewport>(model.get());
        movedCount = 0;
        QObject::connect(viewport.get(), &TerminalViewport::positionChanged, [this] { ++movedCount; });
        QObject::connect(model.get(), &TerminalModel::output, [this](const QByteArray &b, TerminalModel::OutputKind k) {
            outputs.append({k, b});
        });
        QObject::connect(model.get(), &TerminalModel::changed, [this] { ++changedCount; });
        QObject::connect(model.get(), &TerminalModel::resized, [this](int c, int r) { resizes.append({c, r}); });
    }
};

// Compares a block of "|text" lines against actual lines.
QString compareBlock(const QStringList &expected, const QStringList &actual)
{
    if (expected.size() != actual.size())
        return QStringLiteral("expected %1 lines, got %2:\n%3")
            .arg(expected.size())
            .arg(actual.size())
            .arg(actual.join('\n'));
    for (int i = 0; i < expected.size(); ++i) {
        if (expected.at(i) != actual.at(i))
            return QStringLiteral("line %1: expected \"%2\", got \"%3\"").arg(i).arg(expected.at(i), actual.at(i));
    }
    return {};
}

QStringList trimmedRight(QStringList lines)
{
    for (QString &l : lines) {
        while (!l.isEmpty() && l.back() == ' ')
            l.chop(1);
    }
    return lines;
}

} // namespace

class TestTranscripts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void run_data();
    void run();
    void largeWrite();
    void overlongCsiParameters_data();
    void overlongCsiParameters();
    void batchedScrollsMatch_data();
    void batchedScrollsMatch();
    void batchedScrollsMatchMixedOutput();
    void gatheredOutputComesFirst();
};

namespace {

// Every line of both models (scrollback and screen) cell by cell, and the cursors.
void compareModels(const TerminalModel &batched, const TerminalModel &plain)
{
    QCOMPARE(batched.altScreen(), plain.altScreen());
    QCOMPARE(batched.lineCount(), plain.lineCount());
    QCOMPARE(batched.cursorRow(), plain.cursorRow());
    QCOMPARE(batched.cursorColumn(), plain.cursorColumn());
    TermLine a;
    TermLine b;
    for (int line = 0; line < plain.lineCount(); ++line) {
        batched.readLine(line, a);
        plain.readLine(line, b);
        QCOMPARE(a.cells.size(), b.cells.size());
        for (size_t col = 0; col < b.cells.size(); ++col) {
            const TermCell &x = a.cells[col];
            const TermCell &y = b.cells[col];
            if (x.ch != y.ch || !(x.fg == y.fg) || !(x.bg == y.bg) || x.attrs != y.attrs)
                QFAIL(qPrintable(QStringLiteral("line %1 column %2 differs: \"%3\" against \"%4\"")
                                     .arg(line)
                                     .arg(col)
                                     .arg(batched.lineText(line), plain.lineText(line))));
        }
    }
}

// Lines of printable text, `count` of them, `width` characters each (0: of varied widths).
QByteArray textLines(int count, int width)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const int w = width > 0 ? width : (i * 37) % 130;
        QByteArray line = QByteArray::number(i) + ' ';
        while (line.size() < w)
            line += char('a' + (line.size() % 26));
        out += line.left(w) + "\r\n";
    }
    return out;
}

} // namespace

// Lines that scroll the screen are written to libvterm as one scroll; the screen, the
// scrollback and the cursor must end up as with one line feed after another, whatever
// state the terminal is in.
void TestTranscripts::batchedScrollsMatch_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray lines = textLines(300, 0);
    QTest::newRow("plain lines") << lines;
    QTest::newRow("lines as wide as the screen") << textLines(60, 40) + textLines(60, 80) + textLines(60, 81);
    QTest::newRow("empty lines") << QByteArray("\r\n").repeated(50) + textLines(20, 5);
    QTest::newRow("a coloured pen, background erase") << "\x1b[41;33;1m" + lines + "\x1b[0m" + lines.left(500);
    QTest::newRow("scroll region") << "\x1b[5;15r\x1b[15;1H" + lines + "\x1b[r" + lines;
    QTest::newRow("scroll region, cursor below it") << "\x1b[3;10r\x1b[24;1H" + lines;
    QTest::newRow("scroll region with sub-parameters") << "\x1b[3:1;10r\x1b[24;1H" + lines;
    QTest::newRow("left and right margins, cursor left of them")
        << "\x1b[?69h\x1b[10;50s\x1b[24;1H" + lines + "\x1b[?69l" + lines;
    QTest::newRow("margins mode with sub-parameters") << "\x1b[?69:1h\x1b[10;50s\x1b[24;10H" + lines;
    QTest::newRow("double-width bottom line") << "\x1b[24;1H\x1b#6" + textLines(40, 60) + lines;
    QTest::newRow("region set twice, reset by a full one") << "\x1b[2;20r\x1b[1;24r\x1b[24;1H" + lines;
    QTest::newRow("left and right margins") << "\x1b[?69h\x1b[10;50s\x1b[24;10H" + lines + "\x1b[?69l" + lines;
    QTest::newRow("origin mode in a region") << "\x1b[4;12r\x1b[?6h\x1b[9;1H" + lines;
    QTest::newRow("insert mode") << "\x1b[4h" + lines + "\x1b[4l";
    QTest::newRow("no wrapping") << "\x1b[?7l" + textLines(60, 0) + "\x1b[?7h" + textLines(60, 0);
    // Ending with them: a scroll too large shows as blank rows only when no more lines follow.
    QTest::newRow("no wrapping, to the end") << "\x1b[24;1H\x1b[?7l" + textLines(12, 0);
    QTest::newRow("alternate screen") << "\x1b[?1049h" + lines + "\x1b[?1049l" + lines.left(800);
    QTest::newRow("cursor at the top") << "\x1b[H" + lines;
    QTest::newRow("cursor mid-line") << "\x1b[24;30Hxyz" + lines;
    QTest::newRow("waiting to wrap") << "\x1b[24;1H" + QByteArray(80, 'w') + lines;
    QTest::newRow("wide and combining characters")
        << lines.left(900) + "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81\r\n" + lines;
    QTest::newRow("line feed without return") << QByteArray("abc\n").repeated(40) + lines;
    QTest::newRow("tabs and backspaces") << QByteArray("a\tb\bc\r\n").repeated(40) + lines;
    QTest::newRow("full reset after a region") << "\x1b[2;8r\x1b"
                                                  "c"
            + lines;
    QTest::newRow("DEC line drawing") << "\x1b(0" + lines + "\x1b(B";
    QTest::newRow("clear scrollback between") << lines + "\x1b[3J" + lines;
}

void TestTranscripts::batchedScrollsMatch()
{
    QFETCH(QByteArray, bytes);
    // Whole, and in pieces that cut lines and sequences anywhere, each piece a write of its
    // own or all of them gathered into one (as a pane writes what arrived in one turn). The
    // scrollback keeps every line, so that a difference cannot scroll out of both.
    for (const bool gathered : {false, true}) {
        for (const int piece : {int(bytes.size()), 4096, 777, 13, 1}) {
            TerminalModel batched(80, 24, 5000);
            TerminalModel plain(80, 24, 5000);
            plain.setBatchedScrolling(false);
            if (gathered)
                batched.beginWrites();
            for (qsizetype at = 0; at < bytes.size(); at += piece) {
                batched.writeBytes(bytes.mid(at, piece));
                plain.writeBytes(bytes.mid(at, piece));
            }
            if (gathered)
                batched.endWrites();
            compareModels(batched, plain);
            if (QTest::currentTestFailed())
                QFAIL(
                    qPrintable(QStringLiteral("in pieces of %1 bytes%2").arg(piece).arg(gathered ? ", gathered" : "")));
        }
    }
}

// Output mixing lines with sequences, resizes and margins at random (a fixed seed).
void TestTranscripts::batchedScrollsMatchMixedOutput()
{
    const QList<QByteArray> parts = {
        textLines(30, 0),
        textLines(5, 79),
        "\x1b[2;10r",
        "\x1b[r",
        "\x1b[?69h",
        "\x1b[?69l",
        "\x1b[5;40s",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b[?6h",
        "\x1b[?6l",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[42m",
        "\x1b[0m",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b[24;1H",
        "\x1b[10;1H",
        "\x1b[3S",
        "\x1b[2T",
        "\x1b[L",
        "\x1b[M",
        "\x1b"
        "c",
        "\x1b[?2004h",
        "\xe4\xb8\xad",
        "xyz",
        "\r\n",
        "\n",
        "\x1b[3J",
        "\x1b[?1;69h",
        "\x1b[1;24r",
        "\x1b[?69r",
        "\x1b[1;30r",
    };
    for (quint32 seed : {1u, 2u, 3u, 4u}) {
        QRandomGenerator rng(seed);
        TerminalModel batched(60, 16, 20000);
        TerminalModel plain(60, 16, 20000);
        plain.setBatchedScrolling(false);
        // The batched model's writes are gathered in runs of any length, resizes and cleared
        // scrollback included.
        bool gathering = false;
        for (int step = 0; step < 400; ++step) {
            if (rng.bounded(8) == 0) {
                gathering ? batched.endWrites() : batched.beginWrites();
                gathering = !gathering;
            }
            if (rng.bounded(60) == 0) {
                batched.clearScrollback();
                plain.clearScrollback();
                continue;
            }
            if (rng.bounded(40) == 0) {
                const int cols = 20 + int(rng.bounded(80));
                const int rows = 4 + int(rng.bounded(30));
                batched.resize(cols, rows);
                plain.resize(cols, rows);
                continue;
            }
            const QByteArray part = parts[int(rng.bounded(int(parts.size())))];
            batched.writeBytes(part);
            plain.writeBytes(part);
        }
        if (gathering)
            batched.endWrites();
        compareModels(batched, plain);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("with seed %1").arg(seed)));
    }
}

// One write far larger than libvterm takes at once (it sizes a stack buffer by the write).
// Output gathered between beginWrites() and endWrites() reaches the screen before whatever
// acts on the screen in between: a cleared scrollback, a resize, a key.
void TestTranscripts::gatheredOutputComesFirst()
{
    const QByteArray lines = textLines(40, 0); // less than libvterm is handed at once
    for (const bool resizing : {false, true}) {
        TerminalModel gathered(80, 24, 5000);
        TerminalModel plain(80, 24, 5000);
        gathered.beginWrites();
        gathered.writeBytes(lines);
        plain.writeBytes(lines);
        if (resizing) {
            gathered.resize(50, 10);
            plain.resize(50, 10);
        } else {
            gathered.clearScrollback();
            plain.clearScrollback();
        }
        gathered.writeBytes(lines.left(300));
        plain.writeBytes(lines.left(300));
        gathered.endWrites();
        compareModels(gathered, plain);
        if (QTest::currentTestFailed())
            QFAIL(resizing ? "around a resize" : "around a cleared scrollback");
    }

    TerminalModel model(80, 24, 100);
    QByteArray typed;
    connect(&model, &TerminalModel::output, this, [&](const QByteArray &bytes, TerminalModel::OutputKind kind) {
        if (kind == TerminalModel::OutputKind::Input)
            typed += bytes;
    });
    model.beginWrites();
    model.writeBytes("\x1b[?1h"); // application cursor keys
    model.sendKey(TerminalModel::Key::Up);
    model.endWrites();
    QCOMPARE(typed, QByteArray("\x1bOA"));
}

void TestTranscripts::largeWrite()
{
    QByteArray big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += "line " + QByteArray::number(i) + " " + QByteArray(60, 'x') + "\r\n";
    big += "end";
    TerminalModel model(80, 24, 1000);
    QSignalSpy changed(&model, &TerminalModel::changed);
    model.writeBytes(big);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.scrollbackCount(), 1000);
    QCOMPARE(model.lineText(model.screenRowLine(23)), QStringLiteral("end"));
    QVERIFY(model.lineText(model.screenRowLine(22)).startsWith(QStringLiteral("line ")));
}

// libvterm 0.1.4 writes past its parameter array when a control sequence has more separators
// than it keeps parameters for; a program's output must never be able to do that.
void TestTranscripts::overlongCsiParameters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("colons") << (QByteArray("\x1b[?4") + QByteArray(5000, ':') + "h");
    QTest::newRow("semicolons") << (QByteArray("\x1b[") + QByteArray(5000, ';') + "m");
    QTest::newRow("mixed digits") << (QByteArray("\x1b[38") + QByteArray("1:2;").repeated(3000) + "m");
    QTest::newRow("split across writes") << (QByteArray("\x1b[?4") + QByteArray(20000, ':') + "h");
}

void TestTranscripts::overlongCsiParameters()
{
    QFETCH(QByteArray, bytes);
    TerminalModel model(80, 24, 1000);
    // In pieces as well as whole: the guard keeps its count between writes.
    for (qsizetype at = 0; at < bytes.size(); at += 7)
        model.writeBytes(bytes.mid(at, 7));
    model.writeBytes(bytes);
    model.writeBytes("\x1b[31mred\x1b[0m after");
    QVERIFY(model.lineText(model.screenRowLine(0)).endsWith(QStringLiteral("red after")));
}

void TestTranscripts::run_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/data"));
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 10);
    for (const QString &f : files)
        QTest::newRow(f.toUtf8().constData()) << dir.filePath(f);
}

void TestTranscripts::run()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');

    Runner r;
    r.make(80, 24, 1000);
    int checks = 0;

    for (int n = 0; n < lines.size(); ++n) {
        const QString raw = lines.at(n);
        const QString line = raw.trimmed();
        const QString where = QStringLiteral("%1:%2: ").arg(QFileInfo(path).fileName()).arg(n + 1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The directive, then its arguments; a quoted string stays one argument.
        static const QRegularExpression tokenRe(QStringLiteral(R"("(?:[^"\\]|\\.)*"|\S+)"));
        QStringList words;
        for (auto it = tokenRe.globalMatch(line); it.hasNext();)
            words.append(it.next().captured(0));
        const QString cmd = words.takeFirst();
        auto fail = [&](const QString &why) { QFAIL(qPrintable(where + why)); };
        auto quoted = [&](int i, QByteArray *out) {
            bool ok = false;
            *out = i < words.size() ? unquote(words.at(i), &ok) : QByteArray();
            return ok;
        };
        // Lines after a block directive: "|text" rows until the first line without "|".
        auto block = [&]() {
            QStringList rows;
            while (n + 1 < lines.size() && lines.at(n + 1).startsWith('|'))
                rows.append(lines.at(++n).mid(1));
            return rows;
        };

        if (cmd == "init") {
            r.make(words.value(0).toInt(), words.value(1).toInt(), words.value(2, "1000").toInt());
        } else if (cmd == "push") {
            // push "..." ["..." ...]: one write per string
            if (words.isEmpty())
                return fail("push needs a string");
            for (int i = 0; i < words.size(); ++i) {
                QByteArray bytes;
                if (!quoted(i, &bytes))
                    return fail("bad string");
                r.model->writeBytes(bytes);
            }
        } else if (cmd == "resize") {
            r.model->resize(words.value(0).toInt(), words.value(1).toInt());
        } else if (cmd == "key") {
            const auto key = enumByName<TerminalModel::Key>(words.value(0));
            if (!key)
                return fail("unknown key");
            r.model->sendKey(*key, parseModifiers(words.mid(1)));
        } else if (cmd == "char") {
            const QString c = words.value(0);
            const char32_t cp = c == "space" ? U' ' : c.toUcs4().value(0);
            r.model->sendChar(cp, parseModifiers(words.mid(1)));
        } else if (cmd == "paste") {
            QByteArray bytes;
            if (!quoted(0, &bytes))
                return fail("bad string");
            r.model->paste(QString::fromUtf8(bytes));
        } else if (cmd == "mouse") {
            // mouse <button> <Down|Up> <column> <row> [modifiers] -> taken|ignored
            const auto button = enumByName<TerminalModel::MouseButton>(words.value(0));
            const auto state = enumByName<TerminalModel::ButtonState>(words.value(1));
            if (!button || !state)
                return fail("bad mouse event");
            const int arrow = int(words.indexOf("->"));
            const bool taken = r.model->mouseInput(*button, *state, words.value(2).toInt(), words.value(3).toInt(),
                                                   parseModifiers(words.mid(4, arrow - 4)));
            if (arrow < 0)
                return fail("mouse needs -> taken|ignored");
            ++checks;
            if (taken != (words.value(arrow + 1) == "taken"))
                return fail(QStringLiteral("mouse event was %1").arg(taken ? "taken" : "ignored"));
        } else if (cmd == "scroll" || cmd == "scrollto") {
            // scroll <lines>: move the viewport by lines (negative: back into the scrollback);
            // scrollto <buffer line>: put that line at the viewport's top
            bool ok = false;
            const qreal n = words.value(0).toDouble(&ok);
            if (!ok)
                return fail(cmd + " needs a number");
            if (cmd == "scroll")
                r.viewport->scrollBy(n);
            else
                r.viewport->setTopLine(n);
        } else if (cmd == "bottom") {
            r.viewport->scrollToBottom();
        } else if (cmd == "readonly") {
            r.model->setReadOnly(words.value(0) == "on");
        } else if (cmd == "?output") {
            ++checks;
            if (words.value(0) == "none") {
                if (!r.outputs.isEmpty())
                    return fail("unexpected output: " + printable(r.outputs.first().second));
                continue;
            }
            if (r.outputs.isEmpty())
                return fail("no output");
            const auto [kind, bytes] = r.outputs.takeFirst();
            const auto wantKind =
                words.value(0) == "reply" ? TerminalModel::OutputKind::Reply : TerminalModel::OutputKind::Input;
            QByteArray want;
            if (!quoted(1, &want))
                return fail("bad string");
            if (kind != wantKind)
                return fail(QStringLiteral("output \"%1\" has the wrong kind").arg(printable(bytes)));
            if (bytes != want)
                return fail(
                    QStringLiteral("output: expected \"%1\", got \"%2\"").arg(printable(want), printable(bytes)));
        } else if (cmd == "?screen") {
            ++checks;
            QStringList actual;
            for (int row = 0; row < r.model->rows(); ++row)
                actual.append(r.model->lineText(r.model->screenRowLine(row)));
            const QString diff = compareBlock(trimmedRight(block()), trimmedRight(actual));
            if (!diff.isEmpty())
                return fail("screen " + diff);
        } else if (cmd == "?view") {
            // The lines the viewport shows: as many as the screen has rows, from the line at
            // its top (one scrolled partly past included); rows past the buffer's end are empty.
            ++checks;
            QStringList actual;
            for (int row = 0; row < r.model->rows(); ++row) {
                const int bufferLine = r.viewport->firstLine() + row;
                actual.append(bufferLine < r.model->lineCount() ? r.model->lineText(bufferLine) : QString());
            }
            const QString diff = compareBlock(trimmedRight(block()), trimmedRight(actual));
            if (!diff.isEmpty())
                return fail("view " + diff);
        } else if (cmd == "?scrollback") {
            // The scrollback lines, oldest first (the main screen's, also while the alternate
            // screen shows).
            ++checks;
            QStringList actual;
            const bool alt = r.model->altScreen();
            const int count = r.model->scrollbackCount();
            if (!alt) {
                for (int i = 0; i < count; ++i)
                    actual.append(r.model->lineText(i));
            }
            const QStringList want = trimmedRight(block());
            if (alt) {
                if (want.size() != count)
                    return fail(QStringLiteral("scrollback holds %1 lines").arg(count));
                continue;
            }
            const QString diff = compareBlock(want, trimmedRight(actual));
            if (!diff.isEmpty())
                return fail("scrollback " + diff);
        } else if (cmd == "?") {
            // ? <property> <value>
            ++checks;
            const QString prop = words.value(0);
            const QString want = words.value(1);
            QString got;
            if (prop == "cursor")
                got = QStringLiteral("%1,%2").arg(r.model->cursorColumn()).arg(r.model->cursorRow());
            else if (prop == "cursorVisible")
                got = r.model->cursorVisible() ? "yes" : "no";
            else if (prop == "alt")
                got = r.model->altScreen() ? "yes" : "no";
            else if (prop == "mouse")
                got = QString::fromLatin1(
                    QMetaEnum::fromType<TerminalModel::MouseMode>().valueToKey(int(r.model->mouseMode())));
            else if (prop == "wheel")
                got = r.model->mouseReportsWheel() ? "yes" : "no";
            else if (prop == "bracketed")
                got = r.model->bracketedPaste() ? "yes" : "no";
            else if (prop == "size")
                got = QStringLiteral("%1x%2").arg(r.model->columns()).arg(r.model->rows());
            else if (prop == "lines")
                got = QString::number(r.model->lineCount());
            else if (prop == "scrollbackCount")
                got = QString::number(r.model->scrollbackCount());
            else if (prop == "firstLine")
                got = QString::number(r.model->lineNumber(0));
            else if (prop == "top")
                got = QString::number(r.viewport->topLine());
            else if (prop == "maxTop")
                got = QString::number(r.viewport->maxTopLine());
            else if (prop == "atBottom")
                got = r.viewport->following() ? "yes" : "no";
            else if (prop == "moved") {
                // How often the viewport announced a new position since the last check.
                got = QString::number(r.movedCount);
                r.movedCount = 0;
            } else if (prop == "changed") {
                got = QString::number(r.changedCount);
                r.changedCount = 0;
            } else if (prop == "resized") {
                QStringList parts;
                for (const auto &[c, rr] : r.resizes)
                    parts.append(QStringLiteral("%1x%2").arg(c).arg(rr));
                got = parts.isEmpty() ? "none" : parts.join(',');
                r.resizes.clear();
            } else if (prop == "title") {
                got = '"' + r.model->title() + '"';
            } else if (prop == "columns") {
                // ? columns <buffer line> <c0,c1,...>: the column of each UTF-16 position
                std::vector<int> cols;
                r.model->lineText(want.toInt(), &cols);
                QStringList parts;
                for (int c : cols)
                    parts.append(QString::number(c));
                got = parts.join(',');
                if (got != words.value(2))
                    return fail(QStringLiteral("columns: expected %1, got %2").arg(words.value(2), got));
                continue;
            } else if (prop == "cell") {
                // ? cell <buffer line> <column> <attributes/colours summary>
                const TermLine l = r.model->line(want.toInt());
                const int col = words.value(2).toInt();
                if (col >= int(l.cells.size()))
                    return fail("no such cell");
                const TermCell &c = l.cells[size_t(col)];
                const auto [fg, bg] = r.model->theme().cellColors(c);
                got = QStringLiteral("fg=%1 bg=%2%3%4%5")
                          .arg(fg, 8, 16, QLatin1Char('0'))
                          .arg(bg, 8, 16, QLatin1Char('0'))
                          .arg(c.attrs & TermCell::Bold ? " bold" : "")
                          .arg(c.attrs & TermCell::Wide ? " wide" : "")
                          .arg(c.attrs & TermCell::Continuation ? " cont" : "");
                const QString wantCell = words.mid(3).join(' ');
                if (got != wantCell)
                    return fail(QStringLiteral("cell: expected %1, got %2").arg(wantCell, got));
                continue;
            } else {
                return fail("unknown property " + prop);
            }
            if (got != want)
                return fail(QStringLiteral("%1: expected %2, got %3").arg(prop, want, got));
        } else {
            return fail("unknown directive " + cmd);
        }
    }
    QVERIFY2(checks > 0, "a transcript must check something");
    if (!r.outputs.isEmpty())
        QFAIL(qPrintable("unchecked output at the end: " + printable(r.outputs.first().second)));
}

QUENMAR_TEST_GUILESS_MAIN(TestTranscripts)
#include "tst_transcripts.moc"
