#include "common/test_main.h"
#include "core/terminal/utf8_decoder.h"

#include <QTest>

using namespace quenmar::terminal;

class TestUtf8Decoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
};

void TestUtf8Decoder::decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << QByteArray("plain\r\n") << "plain\r\n";
    QTest::newRow("two to four bytes") << QByteArray("\xc3\xa9\xe6\xbc\xa2\xf0\x9f\x98\x80") << "é漢😀";
    QTest::newRow("lone continuation") << QByteArray("a\x80"
                                                     "b")
                                       << "a\uFFFDb";
    QTest::newRow("truncated then ascii") << QByteArray("\xe2\x82"
                                                        "A")
                                          << "\uFFFDA";
    QTest::newRow("overlong") << QByteArray("\xc0\xaf\xe0\x80\xaf") << "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD";
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << "\uFFFD\uFFFD\uFFFD";
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\uFFFD\uFFFD\uFFFD\uFFFD";
    QTest::newRow("invalid lead bytes") << QByteArray("\xfe\xff\xf8") << "\uFFFD\uFFFD\uFFFD";
    QTest::newRow("truncated at end") << QByteArray("ok\xf0\x9f\x98") << "ok\uFFFD";
    // Long ASCII runs are stepped over a word at a time: non-ASCII bytes inside and after a word.
    QTest::newRow("long ascii around sequences") << QByteArray("0123456789abcdef\xc3\xa9"
                                                               "0123456\xe6\xbc\xa2"
                                                               "01234567")
                                                 << "0123456789abcdefé0123456漢01234567";
    QTest::newRow("long ascii then malformed") << QByteArray("0123456789abcde\x80"
                                                             "0123456789\xff")
                                               << "0123456789abcde\uFFFD0123456789\uFFFD";
    QTest::newRow("truncated before lead") << QByteArray("\xf0\x9f\xc3\xa9") << "\uFFFDé";
}

// Every input is decoded whole and split at every possible point (and byte by byte): a cut
// never changes the result.
void TestUtf8Decoder::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    auto run = [](const QList<QByteArray> &chunks) {
        Utf8Decoder d;
        QString out;
        for (const QByteArray &c : chunks)
            out += d.decodeToString(c);
        out += d.finishToString();
        return out;
    };
    QCOMPARE(run({input}), expected);
    // The bytes handed on are well-formed themselves (not repaired by a later conversion).
    Utf8Decoder whole;
    QByteArray handedOn = whole.decodeToUtf8(input);
    whole.finish([&handedOn](const char *d, std::size_t n) { handedOn.append(d, qsizetype(n)); });
    QCOMPARE(handedOn, expected.toUtf8());
    for (int cut = 1; cut < input.size(); ++cut)
        QCOMPARE(run({input.left(cut), input.mid(cut)}), expected);
    QList<QByteArray> bytes;
    for (char c : input)
        bytes.append(QByteArray(1, c));
    QCOMPARE(run(bytes), expected);
}

QUENMAR_TEST_GUILESS_MAIN(TestUtf8Decoder)
#include "tst_utf8_decoder.moc"
