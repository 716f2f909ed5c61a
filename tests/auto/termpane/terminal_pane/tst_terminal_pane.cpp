#include "common/test_main.h"
#include "core/termpane/terminal_pane_controller.h"

#include "support/fake_pane_link.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

using namespace quenmar;
using namespace quenmar::termpane;
using namespace quenmar::termpane::testing;
using namespace std::chrono_literals;
using terminal::TerminalModel;

namespace {

// A controller of session "s1" on a recording link, with a manual clock and recording
// services. Steps (one string each) drive it like its view, its connection and the daemon:
//   wire / rewire          wire the link / a second link (a reconnect)
//   want / unwant          the screen wants the terminal attached, or not
//   focus / blur           the view's keyboard focus
//   view C R               the view laid out at C columns, R rows
//   pty C R mine|other     the daemon reports a PTY size
//   claim / resume         a press on the scaled terminal / return to the foreground
//   wait N                 N milliseconds pass
//   block                  the security stream reports a changed machine key
//   out TEXT / replay TEXT / other TEXT   output of s1, a replay of s1, output of s2
//   type TEXT              typed into the model (as the view does)
//   paste TEXT / compose TEXT / key ID / latch / hwkey up / chord C / launch CMD / write TEXT
//   dispose                the controller goes
// Texts take \e, \r, \n, \xNN escapes.
struct Rig
{
    explicit Rig(PaneConfig config = PaneConfig::pane())
    {
        services.toast = [this](const QString &m) { toasts << m; };
        services.clipboardText = [this] { return clipboardText; };
        services.clipboardFiles = [this]() -> QCoro::Task<QStringList> { co_return clipboardFiles; };
        services.clipboardImage = [this]() -> QCoro::Task<std::optional<QByteArray>> { co_return clipboardImage; };
        services.pickImage = [this](media::AttachSource) -> QCoro::Task<std::optional<QByteArray>> {
            co_return clipboardImage;
        };
        services.pickFiles = []() -> QCoro::Task<QList<media::UploadItem>> { co_return QList<media::UploadItem>{}; };
        services.prepareImage = [](QByteArray b) -> QCoro::Task<std::optional<QByteArray>> {
            if (!b.startsWith("IMG"))
                co_return std::nullopt;
            co_return QByteArray("JPEG") + b.mid(3);
        };
        services.prepareUpload = [](QByteArray b, QString name) -> QCoro::Task<media::PreparedUpload> {
            if (name.startsWith(u"big"))
                co_return media::PreparedUpload{QByteArray(media::kMaxUploadBytes + 1, 'b'), QStringLiteral("bin")};
            co_return media::PreparedUpload{b, media::sanitizeExt(name)};
        };
        services.setClipboardText = [this](const QString &t) { copied << t; };
        services.openUrl = [this](const QUrl &u) {
            opened << u.toString();
            return openSucceeds;
        };
        pane = std::make_unique<TerminalPaneController>("m1", "s1", config, clock, services);
    }

    static QByteArray unescape(const QString &text)
    {
        QByteArray out;
        const QByteArray in = text.toUtf8();
        for (qsizetype i = 0; i < in.size(); ++i) {
            if (in[i] != '\\' || i + 1 >= in.size()) {
                out += in[i];
                continue;
            }
            const char e = in[++i];
            if (e == 'e')
                out += '\x1b';
            else if (e == 'r')
                out += '\r';
            else if (e == 'n')
                out += '\n';
            else if (e == 'x') {
                out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else
                out += e;
        }
        return out;
    }

    void run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            const QString verb = step.section(' ', 0, 0);
            const QString rest = step.section(' ', 1);
            const QStringList a = rest.split(' ');
            const QString text = QString::fromUtf8(unescape(rest));
            if (verb == u"wire")
                pane->wire(link);
            else if (verb == u"rewire")
                pane->wire(link2);
            else if (verb == u"want")
                pane->setAttachWanted(true);
            else if (verb == u"unwant")
                pane->setAttachWanted(false);
            else if (verb == u"focus")
                pane->setFocused(true);
            else if (verb == u"blur")
                pane->setFocused(false);
            else if (verb == u"view")
                pane->sizing()->viewSized(a[0].toInt(), a[1].toInt());
            else if (verb == u"pty")
                current().size(a[0].toInt(), a[1].toInt(), a[2] == u"mine");
            else if (verb == u"claim")
                pane->sizing()->claim();
            else if (verb == u"resume")
                pane->resumed();
            else if (verb == u"wait")
                clock.advance(std::chrono::milliseconds(a[0].toInt()));
            else if (verb == u"block")
                current().security();
            else if (verb == u"out")
                current().output(unescape(rest));
            else if (verb == u"replay")
                current().output(unescape(rest), "s1", true);
            else if (verb == u"other")
                current().output(unescape(rest), "s2");
            else if (verb == u"type")
                pane->model()->sendText(text);
            else if (verb == u"paste")
                pane->pasteText(text);
            else if (verb == u"compose")
                pane->sendComposed(text);
            else if (verb == u"key")
                pane->specialKey(rest);
            else if (verb == u"latch")
                pane->latch()->toggle();
            else if (verb == u"hwkey")
                pane->model()->sendKey(TerminalModel::Key::Up);
            else if (verb == u"chord")
                pane->model()->sendChar(rest.at(0).unicode(), TerminalModel::Ctrl);
            else if (verb == u"launch")
                pane->launch(rest);
            else if (verb == u"write")
                pane->model()->writeBytes(unescape(rest));
            else if (verb == u"dispose")
                pane.reset();
            else if (verb == u"touch")
                pane->touchDragBegin(a[0].toDouble());
            else if (verb == u"drag")
                pane->touchDragBy(a[0].toDouble(), a[1].toInt());
            else if (verb == u"fling")
                pane->touchDragEnd(a[0].toDouble());
            else if (verb == u"press")
                pane->capPressed(rest);
            else if (verb == u"lift")
                pane->capReleased(rest);
            else if (verb == u"slide")
                pane->capCancelled(rest);
            else
                QFAIL(qPrintable("unknown step " + step));
        }
    }

    // Wired, with a picture on the clipboard and every upload taking a second of the clock.
    void slowImageUploads()
    {
        run({"wire"});
        link->uploadClock = &clock;
        link->uploadDelay = std::chrono::milliseconds(1000);
        clipboardImage = QByteArray("IMGx");
    }

    FakeLink &current() { return pane && pane->wired() && wiredSecond() ? *link2 : *link; }
    bool wiredSecond() const { return link2->out != nullptr; }

    QString state() const
    {
        auto *m = pane->model();
        return QStringLiteral("model %1x%2 foreign %3 notice %4")
            .arg(m->columns())
            .arg(m->rows())
            .arg(int(pane->sizing()->foreign()))
            .arg(int(pane->sizing()->noticeShown()));
    }
    QStringList inputs() const
    {
        QStringList out;
        for (const QString &l : link->log + link2->log) {
            if (l.startsWith(u"input "))
                out << l.mid(9);
        }
        return out;
    }
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &l : pane->model()->lines())
            n += int(l.count(text));
        return n;
    }

    ManualClock clock;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<FakeLink> link2 = std::make_shared<FakeLink>();
    PaneServices services;
    std::unique_ptr<TerminalPaneController> pane;
    QStringList toasts, copied, opened, clipboardFiles;
    QString clipboardText;
    std::optional<QByteArray> clipboardImage;
    bool openSucceeds = true;
};

} // namespace

class TestTerminalPane : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void size_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent"); // attach, focus, resize and detach commands
        QTest::addColumn<QString>("state");

        // Pane: B (80x24, focused) opens a session A sized 120x40.
        QTest::newRow("pane: two clients, then a claim")
            << false << QStringList{"focus",  "wire",  "view 80 24",     "pty 120 40 other",
                                    "wait 0", "claim", "pty 80 24 mine", "wait 90"}
            << QStringList{"attach s1", "focus s1 80x24", "focus s1 80x24", "resize s1 80x24"}
            << "model 80x24 foreign 0 notice 0";
        QTest::newRow("pane: foreign size shows at once")
            << false << QStringList{"wire", "view 80 24", "pty 120 40 other", "wait 0"} << QStringList{"attach s1"}
            << "model 120x40 foreign 1 notice 1";
        QTest::newRow("pane: focus claims the size")
            << false << QStringList{"wire", "view 80 24", "pty 120 40 other", "focus"}
            << QStringList{"attach s1", "focus s1 80x24"} << "model 120x40 foreign 1 notice 1";
        QTest::newRow("pane: no focus after attach without keyboard focus")
            << false << QStringList{"wire"} << QStringList{"attach s1"} << "model 80x24 foreign 0 notice 0";
        QTest::newRow("equal size from another client is not foreign")
            << false << QStringList{"wire", "view 80 24", "pty 80 24 other", "wait 1000", "claim"}
            << QStringList{"attach s1"} << "model 80x24 foreign 0 notice 0";
        QTest::newRow("a burst of resizes sends the last once")
            << false
            << QStringList{"wire", "view 100 30", "wait 50", "view 110 32", "wait 50", "view 120 40", "wait 89"}
            << QStringList{"attach s1"} << "model 120x40 foreign 0 notice 0";
        QTest::newRow("...90 ms after the last")
            << false
            << QStringList{"wire", "view 100 30", "wait 50", "view 110 32", "wait 50", "view 120 40", "wait 90"}
            << QStringList{"attach s1", "resize s1 120x40"} << "model 120x40 foreign 0 notice 0";
        QTest::newRow("a pane laid out before its engine came sends its size once attached")
            << false << QStringList{"view 100 30", "wait 100", "wire", "wait 500"}
            << QStringList{"attach s1", "resize s1 100x30"} << "model 100x30 foreign 0 notice 0";
        QTest::newRow("...once, when its resize is still on its way")
            << false << QStringList{"view 100 30", "wait 50", "wire", "wait 500"}
            << QStringList{"attach s1", "resize s1 100x30"} << "model 100x30 foreign 0 notice 0";
        QTest::newRow("...and keeps another screen's size until it claims it")
            << false << QStringList{"view 100 30", "wait 100", "wire", "pty 120 40 other", "wait 500"}
            << QStringList{"attach s1", "resize s1 100x30"} << "model 120x40 foreign 1 notice 1";
        QTest::newRow("a same-size resize sends nothing")
            << false << QStringList{"wire", "view 80 24", "wait 500", "view 80 24", "wait 500"}
            << QStringList{"attach s1"} << "model 80x24 foreign 0 notice 0";
        QTest::newRow("taking the foreign size sends nothing")
            << false << QStringList{"wire", "view 100 30", "wait 100", "pty 120 40 other", "wait 0", "wait 500"}
            << QStringList{"attach s1", "resize s1 100x30"} << "model 120x40 foreign 1 notice 1";
        QTest::newRow("a size owned by this client keeps the local one")
            << false << QStringList{"wire", "view 100 30", "wait 100", "pty 100 30 mine", "wait 500"}
            << QStringList{"attach s1", "resize s1 100x30"} << "model 100x30 foreign 0 notice 0";
        QTest::newRow("a claim without a foreign size sends nothing")
            << false << QStringList{"wire", "view 80 24", "pty 80 24 mine", "claim"} << QStringList{"attach s1"}
            << "model 80x24 foreign 0 notice 0";
        QTest::newRow("local change while foreign ends it")
            << false << QStringList{"wire", "view 80 24", "pty 100 30 other", "wait 0", "view 100 30", "wait 0"}
            << QStringList{"attach s1"} << "model 100x30 foreign 0 notice 0";
        QTest::newRow("blocked: no resize, claim or size")
            << false << QStringList{"wire",     "view 80 24",       "block", "view 100 30",
                                    "wait 100", "pty 120 40 other", "claim", "focus"}
            << QStringList{"attach s1"} << "model 100x30 foreign 0 notice 0";

        QTest::newRow("screen: attached when wanted, then its size")
            << true << QStringList{"wire", "view 80 24", "want"} << QStringList{"attach s1", "focus s1 80x24"}
            << "model 80x24 foreign 0 notice 0";
        QTest::newRow("screen: not attached before it is wanted")
            << true << QStringList{"wire", "view 80 24"} << QStringList{} << "model 80x24 foreign 0 notice 0";
        QTest::newRow("screen: the notice waits 700 ms")
            << true << QStringList{"want", "wire", "view 80 24", "pty 120 40 other", "wait 699"}
            << QStringList{"attach s1", "focus s1 80x24"} << "model 120x40 foreign 1 notice 0";
        QTest::newRow("screen: ...and then shows")
            << true << QStringList{"want", "wire", "view 80 24", "pty 120 40 other", "wait 700"}
            << QStringList{"attach s1", "focus s1 80x24"} << "model 120x40 foreign 1 notice 1";
        QTest::newRow("screen: a mismatch ending within 700 ms shows nothing")
            << true
            << QStringList{"want", "wire", "view 80 24", "pty 120 40 other", "wait 500", "pty 80 24 mine", "wait 1000"}
            << QStringList{"attach s1", "focus s1 80x24", "resize s1 80x24"} << "model 80x24 foreign 0 notice 0";
        QTest::newRow("screen: a touch on the scaled terminal claims")
            << true
            << QStringList{"want", "wire", "view 80 24", "pty 120 40 other", "claim", "pty 80 24 mine", "wait 100"}
            << QStringList{"attach s1", "focus s1 80x24", "focus s1 80x24", "resize s1 80x24"}
            << "model 80x24 foreign 0 notice 0";
        QTest::newRow("screen: focus does not claim")
            << true << QStringList{"want", "wire", "view 80 24", "pty 120 40 other", "focus"}
            << QStringList{"attach s1", "focus s1 80x24"} << "model 120x40 foreign 1 notice 0";
        QTest::newRow("screen: back in the foreground")
            << true << QStringList{"want", "wire", "resume"}
            << QStringList{"attach s1", "focus s1 80x24", "focus s1 80x24"} << "model 80x24 foreign 0 notice 0";
        QTest::newRow("screen: detach cancels the pending resize")
            << true << QStringList{"want", "wire", "view 100 30", "unwant", "wait 100"}
            << QStringList{"attach s1", "focus s1 80x24", "detach s1"} << "model 100x30 foreign 0 notice 0";
        QTest::newRow("screen: a reconnect attaches the new engine")
            << true << QStringList{"want", "wire", "rewire"}
            << QStringList{"attach s1", "focus s1 80x24", "attach s1", "focus s1 80x24"}
            << "model 80x24 foreign 0 notice 0";
    }
    void size()
    {
        QFETCH(bool, screen);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        QFETCH(QString, state);
        Rig rig(screen ? PaneConfig::screen() : PaneConfig::pane());
        rig.run(steps);
        const QStringList words{"attach", "focus", "resize", "detach"};
        QCOMPARE(rig.link->only(words) + rig.link2->only(words), sent);
        QCOMPARE(rig.state(), state);
    }

    void output_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("screen"); // the first lines of the buffer, trimmed
        QTest::addColumn<QStringList>("inputs");

        QTest::newRow("a character split over two events")
            << QStringList{"wire", "out a\\xe4\\xb8", "out \\xadb"} << QStringList{"a中b"} << QStringList{};
        QTest::newRow("invalid bytes") << QStringList{"wire", "out x\\xffy"} << QStringList{"x\uFFFDy"}
                                       << QStringList{};
        QTest::newRow("another session's output and size")
            << QStringList{"wire", "other nope", "out yes"} << QStringList{"yes"} << QStringList{};
        QTest::newRow("a query is answered live")
            << QStringList{"wire", "out \\e[6n"} << QStringList{""} << QStringList{"\\x1b[1;1R"};
        QTest::newRow("replies are dropped in a replay")
            << QStringList{"wire", "replay ab\\e[6n\\e[c", "out !"} << QStringList{"ab!"} << QStringList{};
        QTest::newRow("replies are dropped before wiring")
            << QStringList{"write \\e[6n", "wire", "type x"} << QStringList{""} << QStringList{"x"};
        QTest::newRow("blocked survives a new engine")
            << QStringList{"wire", "out one", "block", "out two", "rewire", "out three", "type x", "launch ls"}
            << QStringList{"one"} << QStringList{};
        QTest::newRow("a re-attach's replay rebuilds the screen")
            << QStringList{"wire", "replay one\\r\\ntwo\\r\\n", "out live\\r\\n", "rewire",
                           "replay one\\r\\ntwo\\r\\nlive\\r\\n"}
            << QStringList{"one", "two", "live", ""} << QStringList{};
        QTest::newRow("a re-attach without a replay keeps the screen")
            << QStringList{"wire", "replay one\\r\\n", "rewire", "out two\\r\\n"} << QStringList{"one", "two", ""}
            << QStringList{};
        QTest::newRow("the first attach's replay keeps what was there")
            << QStringList{"write kept\\r\\n", "wire", "replay more\\r\\n"} << QStringList{"kept", "more", ""}
            << QStringList{};
    }
    void output()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, screen);
        QFETCH(QStringList, inputs);
        Rig rig;
        rig.run(steps);
        QCOMPARE(rig.pane->model()->lines().mid(0, screen.size()).replaceInStrings(QRegularExpression("\\s+$"), ""),
                 screen);
        QCOMPARE(rig.inputs(), inputs);
    }

    void input_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("inputs");

        QTest::newRow("latch, c, c") << true << QStringList{"wire", "latch", "type c", "type c"}
                                     << QStringList{"\\x03", "c"};
        QTest::newRow("latch, 1") << true << QStringList{"wire", "latch", "type 1", "type c"} << QStringList{"1", "c"};
        QTest::newRow("latch, ?; latch, space")
            << true << QStringList{"wire", "latch", "type ?", "latch", "type  "} << QStringList{"\\x7f", "\\x00"};
        QTest::newRow("latch, up cap, Esc cap")
            << true << QStringList{"wire", "latch", "key up", "key esc"} << QStringList{"\\x1b[1;5A", "\\x1b"};
        QTest::newRow("latch, Esc cap disarms")
            << true << QStringList{"wire", "latch", "key esc", "type c"} << QStringList{"\\x1b", "c"};
        QTest::newRow("latch twice is off")
            << true << QStringList{"wire", "latch", "latch", "type c"} << QStringList{"c"};
        QTest::newRow("latch, one pasted character")
            << true << QStringList{"wire", "latch", "paste c"} << QStringList{"\\x03"};
        QTest::newRow("latch, bracketed paste is sent as it is")
            << true << QStringList{"wire", "write \\e[?2004h", "latch", "paste c"}
            << QStringList{"\\x1b[200~c\\x1b[201~"};
        QTest::newRow("the pane has no latch") << false << QStringList{"wire", "latch", "type c"} << QStringList{"c"};
        QTest::newRow("caps keep their arrows under DECCKM")
            << true << QStringList{"wire", "write \\e[?1h", "key up", "hwkey up"} << QStringList{"\\x1b[A", "\\x1bOA"};
        QTest::newRow("Ctrl+i is a tab") << false << QStringList{"wire", "chord i"} << QStringList{"\\x09"};
        QTest::newRow("pasted controls are dropped")
            << false << QStringList{"wire", "paste a\\e[31mb\\x07\\xc2\\x9b\\rc"} << QStringList{"a[31mb\\x0dc"};
        QTest::newRow("nothing before wiring")
            << false << QStringList{"type x", "paste y", "wire", "type z"} << QStringList{"z"};
        QTest::newRow("composed line, CR at 120 ms")
            << true << QStringList{"wire", "compose ls -l", "wait 119"} << QStringList{"ls -l"};
        QTest::newRow("...sent") << true << QStringList{"wire", "compose ls -l", "wait 120"}
                                 << QStringList{"ls -l", "\\x0d"};
        QTest::newRow("two lines are pasted")
            << true << QStringList{"wire", "write \\e[?2004h", "compose a\\r\\nb", "wait 120"}
            << QStringList{"\\x1b[200~a\\x0ab\\x1b[201~", "\\x0d"};
        QTest::newRow("dispose cancels the CR")
            << true << QStringList{"wire", "compose ls", "dispose", "wait 500"} << QStringList{"ls"};
        QTest::newRow("blocked cancels the CR")
            << true << QStringList{"wire", "compose ls", "block", "wait 500"} << QStringList{"ls"};
        QTest::newRow("launch") << false << QStringList{"wire", "launch claude"} << QStringList{"claude\\x0d"};
        QTest::newRow("holding PgUp for 450 ms")
            << true << QStringList{"wire", "press pgup", "wait 450", "lift pgup", "wait 500"}
            << QStringList(3, "\\x1b[5~");
        QTest::newRow("Esc slid off sends nothing")
            << true << QStringList{"wire", "press esc", "slide esc"} << QStringList{};
        QTest::newRow("Esc tapped") << true << QStringList{"wire", "press esc", "lift esc"} << QStringList{"\\x1b"};
        // Touch wheel-drag: 2.5 cells down on an alternate screen without mouse: two arrows up.
        QTest::newRow("drag on the alternate screen")
            << true << QStringList{"wire", "write \\e[?1049h", "touch 20", "drag 50 3"} << QStringList(2, "\\x1b[A");
        QTest::newRow("drag on the main screen without mouse")
            << true << QStringList{"wire", "touch 20", "drag 80 3", "drag -200 3"} << QStringList{};
        QTest::newRow("drag rows are clamped to the screen")
            << true << QStringList{"wire", "write \\e[?1000h\\e[?1006h", "touch 20", "drag 20 99", "drag -20 -5"}
            << QStringList{"\\x1b[<64;1;24M", "\\x1b[<65;1;1M"};
        QTest::newRow("a slow release does not fling")
            << true << QStringList{"wire", "write \\e[?1049h", "touch 20", "fling 300", "wait 2000"} << QStringList{};
    }
    void input()
    {
        QFETCH(bool, screen);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, inputs);
        Rig rig(screen ? PaneConfig::screen() : PaneConfig::pane());
        rig.run(steps);
        QCOMPARE(rig.inputs(), inputs);
    }

    // A flood is written a slice per turn; typed keys never wait behind it.
    void outputIsBoundedPerTurn()
    {
        Rig rig;
        rig.run({"wire"});
        const QByteArray flood(200 * 1024, 'x');
        rig.link->output(flood);
        QCOMPARE(rig.pane->queuedOutput(), flood.size() - TerminalPaneController::kOutputSlice);
        rig.run({"type k"});
        QCOMPARE(rig.inputs(), QStringList{"k"});
        rig.link->output("END");
        int writes = 0;
        connect(rig.pane->model(), &TerminalModel::changed, this, [&] { ++writes; });
        // The manual clock runs the follow-up turns within one advance.
        rig.clock.advance(0ms);
        QCOMPARE(rig.pane->queuedOutput(), 0);
        // 64 KiB, 64 KiB, then the last 8 KiB and "END": at most a slice each turn, and the
        // chunks of one turn tell of their change once.
        QCOMPARE(writes, 3);
        QVERIFY(rig.pane->model()->lines().join("").trimmed().endsWith("xxxEND"));
    }

    // Replayed and live output waiting together go into the model in one turn; the live
    // output's queries are answered, the replayed output's are not.
    void waitingReplayStaysUnanswered()
    {
        Rig rig;
        rig.run({"wire"});
        rig.link->output(QByteArray(100 * 1024, 'x')); // more than a turn: what follows waits
        rig.run({"replay \\e[c", "out \\e[5n", "replay \\e[6n", "out \\e[6n"});
        QCOMPARE(rig.inputs(), QStringList{});
        rig.clock.advance(0ms);
        QCOMPARE(rig.pane->queuedOutput(), 0);
        QCOMPARE(rig.inputs(), (QStringList{"\\x1b[0n", "\\x1b[24;80R"}));
    }

    // Panes that share a budget write no more per turn together than one pane alone, and each
    // gets its share every turn: a flood into one does not starve the other.
    void outputIsSharedAcrossPanes_data()
    {
        QTest::addColumn<int>("panes");
        QTest::addColumn<int>("kib"); // flooded into each
        QTest::newRow("one pane") << 1 << 200;
        QTest::newRow("two panes") << 2 << 200;
        QTest::newRow("eight panes") << 8 << 100;
    }
    void outputIsSharedAcrossPanes()
    {
        QFETCH(int, panes);
        QFETCH(int, kib);
        ManualClock clock;
        PaneServices services;
        services.outputBudget = std::make_shared<OutputBudget>(clock);
        OutputBudget &budget = *services.outputBudget;
        std::vector<std::unique_ptr<TerminalPaneController>> all;
        std::vector<std::shared_ptr<FakeLink>> links;
        for (int i = 0; i < panes; ++i) {
            links.push_back(std::make_shared<FakeLink>());
            all.push_back(std::make_unique<TerminalPaneController>("m1", "s1", PaneConfig::pane(), clock, services));
            all.back()->wire(links.back());
        }
        auto queued = [&] {
            std::vector<qsizetype> q;
            for (const auto &p : all)
                q.push_back(p->queuedOutput());
            return q;
        };
        // What each pane still holds at the end of each turn.
        std::map<int, std::vector<qsizetype>> atTurn;
        for (const auto &p : all)
            connect(p->model(), &TerminalModel::changed, this, [&] { atTurn[budget.turns()] = queued(); });
        const QByteArray flood(kib * 1024, 'x');
        for (const auto &link : links)
            link->output(flood + "END");
        // The turn the output arrives in.
        std::vector<qsizetype> before = queued();
        qsizetype first = 0;
        for (qsizetype q : before)
            first += flood.size() + 3 - q;
        QCOMPARE(first, TerminalPaneController::kOutputSlice);
        atTurn.clear();
        clock.advance(0ms);
        for (const auto &p : all) {
            QCOMPARE(p->queuedOutput(), 0);
            QVERIFY(p->model()->lines().join("").trimmed().endsWith("xxxEND"));
        }
        const qsizetype total = qsizetype(panes) * (flood.size() + 3);
        for (const auto &[turn, after] : atTurn) {
            qsizetype written = 0;
            for (int i = 0; i < panes; ++i) {
                written += before[size_t(i)] - after[size_t(i)];
                // After the turn every pane joined, each pane moves on in every turn until done.
                if (turn >= 1 && before[size_t(i)] > 0)
                    QVERIFY2(after[size_t(i)] < before[size_t(i)],
                             qPrintable(QStringLiteral("pane %1 waited in turn %2").arg(i).arg(turn)));
            }
            QVERIFY2(written <= TerminalPaneController::kOutputSlice,
                     qPrintable(QStringLiteral("%1 bytes in turn %2").arg(written).arg(turn)));
            before = after;
        }
        // Hardly a turn goes by with budget left over while a pane waits.
        QVERIFY(budget.turns() <= int(total / TerminalPaneController::kOutputSlice) + 2);
    }

    // While frames take the output and the panes keep up, kTurnsPerFrame turns at most open
    // between two frames, however many views took the frame. When more than kBehind waits, the
    // turns open at once until the panes have caught up. Without frames the turns go on by
    // themselves: after kFrameWait while frames came lately, at once otherwise.
    void outputFollowsTheFrames()
    {
        ManualClock clock;
        PaneServices services;
        services.outputBudget = std::make_shared<OutputBudget>(clock);
        std::vector<std::unique_ptr<TerminalPaneController>> all;
        std::vector<std::shared_ptr<FakeLink>> links;
        for (int i = 0; i < 2; ++i) {
            links.push_back(std::make_shared<FakeLink>());
            all.push_back(std::make_unique<TerminalPaneController>("m1", "s1", PaneConfig::pane(), clock, services));
            all.back()->wire(links.back());
        }
        auto queued = [&] { return all[0]->queuedOutput() + all[1]->queuedOutput(); };
        auto frame = [&] {
            for (const auto &p : all)
                p->model()->notifyDrawn(); // both views took the frame
            clock.advance(0ms);
        };
        const qsizetype slice = TerminalPaneController::kOutputSlice;
        const qsizetype perFrame = OutputBudget::kTurnsPerFrame * slice;
        all[0]->model()->notifyDrawn(); // frames are being drawn
        const QByteArray flood(OutputBudget::kBehind * 7 / 16, 'x');
        for (const auto &link : links)
            link->output(flood);
        qsizetype total = 2 * flood.size();
        QCOMPARE(queued(), total - slice); // the turn the output arrived in: the first pane alone
        clock.advance(0ms);
        QCOMPARE(queued(), total - slice - perFrame);
        QVERIFY(all[1]->queuedOutput() < flood.size()); // shared with the other pane
        clock.advance(OutputBudget::kFrameWait - 1ms);
        QCOMPARE(queued(), total - slice - perFrame); // waiting for the next frame
        frame();
        QCOMPARE(queued(), total - slice - 2 * perFrame);

        // No frame comes (the views went out of sight): a turn opens after kFrameWait.
        clock.advance(OutputBudget::kFrameWait);
        QCOMPARE(queued(), total - 2 * slice - 2 * perFrame);

        // Output comes faster than the frames take it: the panes catch up without waiting.
        for (const auto &link : links)
            link->output(QByteArray(OutputBudget::kBehind / 2, 'y'));
        QVERIFY(queued() > OutputBudget::kBehind);
        clock.advance(0ms);
        QVERIFY2(queued() <= OutputBudget::kBehind && queued() > OutputBudget::kBehind - 2 * slice,
                 qPrintable(QString::number(queued())));
        total = queued();
        frame();
        QCOMPARE(queued(), total - perFrame);

        // Long without frames, the turns follow each other at once again.
        clock.advance(OutputBudget::kFramesRecent);
        clock.advance(0ms);
        QCOMPARE(queued(), 0);
    }

    void uploads_data()
    {
        QTest::addColumn<QStringList>("files"); // clipboard files: name=size
        QTest::addColumn<QString>("image");     // clipboard image bytes, "" for none
        QTest::addColumn<QString>("op");        // paste, attachImage, drop, uploadError
        QTest::addColumn<QStringList>("log");   // upload and input lines
        QTest::addColumn<QStringList>("toasts");

        const QString typed = "input s1 /home/u/.q/up-%1.jpg ";
        QTest::newRow("files on the pasteboard win over text")
            << QStringList{"a.txt=5", "b.txt=3"} << ""
            << "paste" << QStringList{"upload s1 txt 5", typed.arg(1), "upload s1 txt 3", typed.arg(2)}
            << QStringList{};
        QTest::newRow("an image on the pasteboard")
            << QStringList{} << "IMG12345"
            << "paste" << QStringList{"upload s1 jpg 9", typed.arg(1)} << QStringList{};
        QTest::newRow("an image that does not decode")
            << QStringList{} << "GIBBERISH"
            << "paste" << QStringList{} << QStringList{"Could not read that image"};
        QTest::newRow("text only") << QStringList{} << ""
                                   << "paste" << QStringList{"input s1 hello"} << QStringList{};
        QTest::newRow("paste image without one")
            << QStringList{} << ""
            << "attachImage" << QStringList{} << QStringList{"No image in the clipboard"};
        QTest::newRow("paste image") << QStringList{} << "IMGx"
                                     << "attachImage" << QStringList{"upload s1 jpg 5", typed.arg(1)} << QStringList{};
        QTest::newRow("the attach sheet's clipboard without an image")
            << QStringList{} << ""
            << "attach 0" << QStringList{} << QStringList{"No image in the clipboard"};
        QTest::newRow("the attach sheet's photo library")
            << QStringList{} << "IMGx"
            << "attach 1" << QStringList{"upload s1 jpg 5", typed.arg(1)} << QStringList{};
        QTest::newRow("the attach sheet's camera without a picture")
            << QStringList{} << ""
            << "attach 2" << QStringList{} << QStringList{"No image selected"};
        QTest::newRow("the attach sheet's files, none chosen")
            << QStringList{} << ""
            << "attach 3" << QStringList{} << QStringList{"No file selected"};
        QTest::newRow("the open-files dialog closed without a choice")
            << QStringList{} << ""
            << "attachFiles" << QStringList{} << QStringList{};
        QTest::newRow("the daemon refuses")
            << QStringList{} << "IMGx"
            << "uploadError" << QStringList{"upload s1 jpg 5"} << QStringList{"no response from daemon"};
        QStringList eleven;
        for (int i = 0; i < 11; ++i)
            eleven << QStringLiteral("f%1.txt=1").arg(i);
        QTest::newRow("eleven files") << eleven << ""
                                      << "paste" << QStringList{} << QStringList{"too many files (max 10 per drop)"};
        QTest::newRow("the second of three is too large") << QStringList{"a.txt=1", "big.txt=1", "c.txt=1"} << ""
                                                          << "paste" << QStringList{"upload s1 txt 1", typed.arg(1)}
                                                          << QStringList{"big.txt: file too large (max 10 MiB)"};
        QTest::newRow("a dropped folder is left out")
            << QStringList{"a.txt=2", "sub/"} << ""
            << "drop" << QStringList{"upload s1 txt 2", typed.arg(1)} << QStringList{"sub is a folder"};
    }
    void uploads()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, image);
        QFETCH(QString, op);
        QFETCH(QStringList, log);
        QFETCH(QStringList, toasts);
        QTemporaryDir dir;
        Rig rig;
        rig.run({"wire"});
        QList<QUrl> urls;
        for (const QString &f : files) {
            const QString name = f.section('=', 0, 0);
            if (name.endsWith('/')) {
                QDir(dir.path()).mkdir(name);
            } else {
                QFile file(dir.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(f.section('=', 1).toInt(), 'z'));
            }
            rig.clipboardFiles << dir.filePath(name);
            urls << QUrl::fromLocalFile(dir.filePath(name));
        }
        if (!image.isEmpty())
            rig.clipboardImage = image.toLatin1();
        rig.clipboardText = "hello";
        if (op == u"uploadError")
            rig.link->uploadError = "no response from daemon";
        if (op == u"drop")
            rig.pane->transfers()->dropUrls(urls);
        else if (op == u"attachImage" || op == u"uploadError")
            rig.pane->transfers()->attachImage();
        else if (op == u"attachFiles")
            rig.pane->transfers()->attachFiles();
        else if (op.startsWith(u"attach "))
            rig.pane->transfers()->attachFrom(op.section(' ', 1).toInt());
        else
            rig.pane->transfers()->pasteClipboard();
        QTRY_COMPARE(rig.link->only({"upload", "input"}), log);
        QCOMPARE(rig.toasts, toasts);
        QVERIFY(!rig.pane->transfers()->uploading());
    }

    // Ctrl armed on the terminal screen while the terminal does not have the keyboard asks for
    // it, so that the next key makes the chord; armed with the keyboard there, blocked, or on
    // a desktop pane, it asks nothing.
    void armingCtrlAsksForTheKeyboard_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("asks");
        QTest::newRow("screen, unfocused") << true << QStringList{"wire", "latch"} << 1;
        QTest::newRow("screen, disarmed again") << true << QStringList{"wire", "latch", "latch"} << 1;
        QTest::newRow("screen, focused") << true << QStringList{"wire", "focus", "latch"} << 0;
        QTest::newRow("screen, blocked") << true << QStringList{"wire", "block", "latch"} << 0;
        QTest::newRow("desktop pane") << false << QStringList{"wire", "latch"} << 0;
    }
    void armingCtrlAsksForTheKeyboard()
    {
        QFETCH(bool, screen);
        QFETCH(QStringList, steps);
        QFETCH(int, asks);
        Rig rig(screen ? PaneConfig::screen() : PaneConfig::pane());
        QSignalSpy spy(rig.pane.get(), &TerminalPaneController::keyboardRequested);
        rig.run(steps);
        QCOMPARE(spy.count(), asks);
    }

    // A touch drag over the scrollback glides on after the finger lifts, slower each frame
    // until it stops; a slow lift does not glide, and a new touch stops the glide.
    void scrollbackGlides()
    {
        Rig rig(PaneConfig::screen());
        QList<double> moves;
        connect(rig.pane.get(), &TerminalPaneController::scrollGlided, this, [&](double dy) { moves << dy; });
        rig.pane->touchScrollEnd(30);
        rig.clock.advance(200ms);
        QVERIFY(moves.isEmpty());

        rig.pane->touchScrollEnd(-1200); // the finger went up: the glide goes on upwards
        QVERIFY(rig.pane->touchGliding());
        rig.clock.advance(100ms);
        QVERIFY(!moves.isEmpty());
        QVERIFY(std::all_of(moves.cbegin(), moves.cend(), [](double dy) { return dy < 0; }));
        QVERIFY(std::abs(moves.last()) < std::abs(moves.first()));
        for (int i = 0; i < 400 && rig.pane->touchGliding(); ++i)
            rig.clock.advance(16ms);
        QVERIFY(!rig.pane->touchGliding());
        const double total = std::accumulate(moves.cbegin(), moves.cend(), 0.0);
        // The friction's whole distance: v (0.135^t - 1) / ln 0.135, about 600 px from 1200 px/s.
        QVERIFY2(total < -550 && total > -610, qPrintable(QString::number(total)));

        moves.clear();
        rig.pane->touchScrollEnd(2000);
        rig.clock.advance(32ms);
        rig.pane->touchStop();
        const qsizetype stopped = moves.size();
        rig.clock.advance(500ms);
        QCOMPARE(moves.size(), stopped);
    }

    void pasteDuringAnUploadIsTextOnly()
    {
        Rig rig;
        rig.slowImageUploads();
        rig.clipboardText = "text";
        PaneTransfers *transfers = rig.pane->transfers();
        QList<std::optional<double>> progress;
        connect(transfers, &PaneTransfers::changed, this, [&] { progress << transfers->progress(); });
        transfers->pasteClipboard();
        QVERIFY(transfers->uploading());
        transfers->pasteClipboard(); // the image is not uploaded again: the text is pasted
        transfers->attachImage();    // ignored without a message
        QCOMPARE(rig.link->only({"upload", "input"}), (QStringList{"upload s1 jpg 5", "input s1 text"}));
        rig.clock.advance(1000ms);
        QVERIFY(!transfers->uploading());
        QCOMPARE(rig.link->only({"upload", "input"}).last(), "input s1 /home/u/.q/up-1.jpg ");
        QVERIFY(progress.contains(std::optional<double>(0.5)));
        QVERIFY(rig.toasts.isEmpty());
    }

    void uploadOutlivedByNothing()
    {
        Rig rig;
        rig.slowImageUploads();
        rig.pane->transfers()->pasteClipboard();
        rig.pane.reset(); // the pane goes while the upload runs
        rig.clock.advance(1000ms);
        QCOMPARE(rig.link->only({"upload", "input", "detach"}), (QStringList{"upload s1 jpg 5", "detach s1"}));
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("an address") << "https://x.org/a" << true << QStringList{"https://x.org/a"} << QStringList{};
        QTest::newRow("the opener fails")
            << "https://x.org/a" << false << QStringList{"https://x.org/a"} << QStringList{"Could not open that link"};
        QTest::newRow("javascript") << "javascript:alert(1)" << true << QStringList{}
                                    << QStringList{"Could not open that link"};
        QTest::newRow("user info") << "https://a:b@x.org" << true << QStringList{}
                                   << QStringList{"Could not open that link"};
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(bool, succeeds);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, toasts);
        Rig rig;
        rig.openSucceeds = succeeds;
        rig.pane->openLink(text);
        QCOMPARE(rig.opened, opened);
        QCOMPARE(rig.toasts, toasts);
    }

    void selectionSurvivesPushedLines()
    {
        Rig rig;
        rig.run({"wire", "out first line\\r\\nsecond\\r\\n"});
        auto *c = rig.pane->controller();
        c->setSelection(c->anchorAt(0, 0), c->anchorAt(0, 5));
        QCOMPARE(c->selectedText(), "first");
        rig.link->output(QByteArray(40, '\n'));
        QCOMPARE(c->selectedText(), "first");
        rig.pane->transfers()->copySelection();
        QCOMPARE(rig.copied, QStringList{"first"});
        QVERIFY(!c->hasSelection());
    }

    void findOpensAndCloses()
    {
        Rig rig;
        rig.run({"wire", "out alpha beta\\r\\ngamma"});
        QList<int> revealed;
        connect(rig.pane.get(), &TerminalPaneController::revealLine, this, [&](int l) { revealed << l; });
        rig.pane->toggleSearch();
        QVERIFY(rig.pane->searchOpen());
        rig.pane->search()->search("beta");
        QCOMPARE(revealed, QList<int>{0});
        QCOMPARE(rig.pane->controller()->highlights().size(), 1);
        rig.pane->toggleSearch();
        QVERIFY(!rig.pane->searchOpen());
        QVERIFY(rig.pane->controller()->highlights().isEmpty());
        QCOMPARE(rig.pane->search()->query(), "beta");
    }

    void disposeDetaches_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("pane") << false << QStringList{"wire", "dispose"} << QStringList{"attach s1", "detach s1"};
        QTest::newRow("pane, unwired") << false << QStringList{"dispose"} << QStringList{};
        QTest::newRow("screen, attached") << true << QStringList{"wire", "want", "dispose"}
                                          << QStringList{"attach s1", "focus s1 80x24", "detach s1"};
        QTest::newRow("screen, not attached") << true << QStringList{"wire", "dispose"} << QStringList{};
    }
    void disposeDetaches()
    {
        QFETCH(bool, screen);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        Rig rig(screen ? PaneConfig::screen() : PaneConfig::pane());
        rig.run(steps);
        QCOMPARE(rig.link->only({"attach", "focus", "detach"}), sent);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestTerminalPane)
#include "tst_terminal_pane.moc"
