// What the guard in front of libvterm hands on for a program's output: each case is fed whole
// and one byte at a time, and both must give the same pieces.

#include "common/test_main.h"
#include "core/terminal/sequence_guard.h"

#include <QTest>

using namespace quenmar::terminal;

namespace {

// Records pieces as "T:" (text, adjacent text merged), "S:" (sequence), "C:" (clear) and
// "R:" (cursor restore).
class Recorder final : public SequenceGuard::Sink
{
public:
    QByteArrayList pieces;
    void piece(const char *data, std::size_t size, SequenceGuard::Piece kind) override
    {
        const QByteArray bytes(data, qsizetype(size));
        if (kind == SequenceGuard::Piece::Text) {
            if (!pieces.isEmpty() && pieces.last().startsWith("T:"))
                pieces.last() += bytes;
            else
                pieces.append("T:" + bytes);
            return;
        }
        const char *tag = kind == SequenceGuard::Piece::Sequence ? "S:"
            : kind == SequenceGuard::Piece::ClearScrollback      ? "C:"
                                                                 : "R:";
        pieces.append(tag + bytes);
    }
};

// A literal with NUL bytes in it.
template<std::size_t N>
QByteArray raw(const char (&s)[N])
{
    return QByteArray(s, qsizetype(N - 1));
}

QByteArrayList run(const QByteArray &input, int repeatLimit, bool byteByByte)
{
    SequenceGuard guard;
    guard.setRepeatLimit(repeatLimit);
    Recorder recorder;
    if (byteByByte) {
        for (char c : input)
            guard.filter(&c, 1, recorder);
    } else {
        guard.filter(input.constData(), std::size_t(input.size()), recorder);
    }
    return recorder.pieces;
}

} // namespace

class TestSequenceGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pieces_data();
    void pieces();
};

void TestSequenceGuard::pieces_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("repeatLimit");
    QTest::addColumn<QByteArrayList>("expected");

    const auto row = [](const char *name, const QByteArray &input, QByteArrayList expected, int limit = 80) {
        QTest::newRow(name) << input << limit << expected;
    };

    row("text and controls", "hello\r\n\tworld\a", {"T:hello\r\n\tworld\a"});
    row("sequences between text", "a\x1b[1;31mb\x1b[0m", {"T:a", "S:\x1b[1;31m", "T:b", "S:\x1b[0m"});
    row("escape sequences",
        "\x1b"
        "7\x1b(0\x1b#8\x1bM\x1b\\",
        {"S:\x1b"
         "7",
         "S:\x1b(0", "S:\x1b#8", "S:\x1bM", "S:\x1b\\"});
    row("leader and intermediates", "\x1b[?1049h\x1b[2 q\x1b[>0;1c", {"S:\x1b[?1049h", "S:\x1b[2 q", "S:\x1b[>0;1c"});
    row("sub-parameters", "\x1b[38:2::10:20:30m", {"S:\x1b[38:2::10:20:30m"});

    // Parameters: capped in number and in value.
    row("huge parameter saturates", "\x1b[99999999999999999999C", {"S:\x1b[65535C"});
    row("leading zeros", "\x1b[0007d\x1b[000000000000000000009d", {"S:\x1b[0007d", "S:\x1b[9d"});
    row("saturation after a leader", "\x1b[?123456789012h", {"S:\x1b[?65535h"});
    row("saturation among parameters", "\x1b[1;70000;0;99999999999;5H", {"S:\x1b[1;65535;0;65535;5H"});
    row("parameters beyond sixteen dropped", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m",
        {"S:\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"});
    row("thousands of separators", "\x1b[" + QByteArray(5000, ';') + "m", {"S:\x1b[" + QByteArray(15, ';') + "m"});

    // Malformed sequences are dropped whole; what follows is read normally.
    row("leader after parameters", "\x1b[1?hx", {"T:x"});
    row("parameter after intermediate", "\x1b[ 1qx", {"T:x"});
    row("too many intermediates", "\x1b[1   qx\x1b(((Bx", {"T:xx"});
    row("string opener after intermediate", "\x1b([abc", {"T:abc"});
    row("non-ASCII ends a sequence", "\x1b[3\xc3\xa9", {"T:\xc3\xa9"});

    // Controls inside a sequence.
    row("control runs before the sequence", "\x1b[1\n2m", {"T:\n", "S:\x1b[12m"});
    row("CAN and SUB cancel", "\x1b[31\x18x\x1b]0;t\x1ay", {"T:xy"});
    row("ESC starts over",
        "\x1b[31\x1b[32m\x1b\x1b"
        "7",
        {"S:\x1b[32m",
         "S:\x1b"
         "7"});
    row("DEL ignored",
        "\x1b[3\x7f"
        "1m",
        {"S:\x1b[31m"});

    // Strings: whole, ended with BEL, without controls; oversized ones and SOS/PM/APC dropped.
    row("OSC with BEL", "\x1b]0;title\a", {"S:\x1b]0;title\a"});
    row("OSC with ST", "\x1b]2;t\xc3\xaftle\x1b\\x", {"S:\x1b]2;t\xc3\xaftle\a", "T:x"});
    row("controls inside a string",
        raw("\x1b]0;a\nb\x7f\x00"
            "c\x1b\\"),
        {"S:\x1b]0;abc\a"});
    row("control between ESC and backslash", "\x1b]0;x\x1b\x04\\y", {"T:\x04", "S:\x1b\\", "T:y"});
    row("NUL between ESC and backslash", raw("\x1b]0;x\x1b\x00\\y"), {"S:\x1b\\", "T:y"});
    row("string cut by a sequence", "\x1b]0;x\x1b[1mz", {"S:\x1b[1m", "T:z"});
    row("DCS", "\x1bP$qm\x1b\\", {"S:\x1bP$qm\a"});
    row("string too long", "\x1b]0;" + QByteArray(5000, 'a') + "\az", {"T:z"});
    row("longest string kept", "\x1b]0" + QByteArray(4095, 'a') + "\a", {"S:\x1b]0" + QByteArray(4095, 'a') + "\a"});
    row("APC, PM and SOS dropped", "\x1b_Gabc\x1b\\1\x1b^pm\a2\x1bXsos\x1b\\3", {"T:123"});

    // C1 code points print nothing and are dropped; other characters from 0xC2 stay.
    row("C1 code points",
        "a\xc2\x85"
        "b\xc2\x9b"
        "c\xc2\xa9",
        {"T:abc\xc2\xa9"});

    // REP becomes text; it needs a character before it.
    row("REP", "ab\x1b[3b", {"T:abbbb"});
    row("REP default count", "x\x1b[b\x1b[0b", {"T:xxx"});
    row("REP with nothing printed",
        raw("\x1b[5b\x1b\x1b[\x03\x00"
            "004bPh"),
        {"T:\x03Ph"});
    row("REP after controls and sequences", "a\r\n\x1b[1m\x1b[2b", {"T:a\r\n", "S:\x1b[1m", "T:aa"});
    row("REP capped", "a\x1b[65535b", {"T:aaaaa"}, 4);
    row("REP of a wide character", "\xe6\xbc\xa2\x1b[2b", {"T:\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2"});
    row("REP keeps combining marks", "e\xcc\x81\x1b[1b",
        {"T:e\xcc\x81"
         "e\xcc\x81"});
    row("REP with a leader is not REP", "a\x1b[?2b", {"T:a", "S:\x1b[?2b"});

    // Sequences that may restore a saved cursor are reported.
    row("cursor restores",
        "\x1b"
        "8\x1b[u\x1b[?1049l\x1b[?25l\x1b[?1049h\x1b[>u\x1b(8",
        {"R:\x1b"
         "8",
         "R:\x1b[u", "R:\x1b[?1049l", "R:\x1b[?25l", "S:\x1b[?1049h", "S:\x1b[>u", "S:\x1b(8"});

    // ESC [ 3 J is reported; other erasures are plain sequences.
    row("clear scrollback", "\x1b[3J\x1b[03J\x1b[2J\x1b[?3J", {"C:\x1b[3J", "C:\x1b[03J", "S:\x1b[2J", "S:\x1b[?3J"});
}

void TestSequenceGuard::pieces()
{
    QFETCH(QByteArray, input);
    QFETCH(int, repeatLimit);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(run(input, repeatLimit, false), expected);
    QCOMPARE(run(input, repeatLimit, true), expected);
}

QUENMAR_TEST_GUILESS_MAIN(TestSequenceGuard)
#include "tst_sequence_guard.moc"
