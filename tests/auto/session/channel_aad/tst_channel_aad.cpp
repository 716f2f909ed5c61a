#include "common/test_main.h"
#include "core/session/channel_aad.h"
#include "core/session/channel_crypto.h"

#include "core/crypto/primitives.h"

#include <QtTest>

using namespace quenmar;

namespace {

// A short stand-in for a public key: the layouts append whatever key they are given.
const QByteArray kPub = QByteArray::fromHex("0102feff");

} // namespace

class TestChannelAad final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each layout, bytes in and bytes out: UTF-8 names (one with a non-ASCII letter, one
    // empty), counters at both ends of their range written big-endian, keys appended.
    void layouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("uploadId");
        QTest::addColumn<quint64>("counter");
        QTest::addColumn<QByteArray>("pub");
        QTest::addColumn<QByteArray>("expected");

        const QString s = QStringLiteral("s-ab12cd");
        const QString accented = QString::fromUtf8("s-\xc3\xa9");
        const quint64 max = std::numeric_limits<quint64>::max();
        QTest::newRow("output, counter 0") << "output" << s << QString() << quint64(0) << QByteArray()
                                           << QByteArray::fromHex("732d6162313263647c6f7c0000000000000000");
        QTest::newRow("output, largest counter") << "output" << s << QString() << max << QByteArray()
                                                 << QByteArray::fromHex("732d6162313263647c6f7cffffffffffffffff");
        QTest::newRow("output, UTF-8 id") << "output" << accented << QString() << quint64(258) << QByteArray()
                                          << QByteArray::fromHex("732dc3a97c6f7c0000000000000102");
        QTest::newRow("replay") << "replay" << s << QString() << quint64(0) << QByteArray()
                                << QByteArray::fromHex("732d6162313263647c6f");
        QTest::newRow("replay, empty id")
            << "replay" << QString() << QString() << quint64(0) << QByteArray() << QByteArray::fromHex("7c6f");
        QTest::newRow("input") << "input" << s << QString() << quint64(1) << kPub
                               << QByteArray::fromHex("732d6162313263647c697c00000000000000010102feff");
        QTest::newRow("input, byte order") << "input" << QString() << QString() << quint64(0x0102030405060708)
                                           << QByteArray() << QByteArray::fromHex("7c697c0102030405060708");
        QTest::newRow("upload on files") << "upload"
                                         << "files"
                                         << "u-abc" << quint64(1) << kPub
                                         << QByteArray::fromHex("66696c65737c757c752d6162637c00000000000000010102feff");
        QTest::newRow("upload, UTF-8 channel") << "upload" << accented << "u-x" << max << QByteArray()
                                               << QByteArray::fromHex("732dc3a97c757c752d787cffffffffffffffff");
        QTest::newRow("ask") << "ask" << s << QString() << quint64(0) << QByteArray()
                             << QByteArray::fromHex("732d6162313263647c61");
        QTest::newRow("ask, UTF-8 id") << "ask" << accented << QString() << quint64(0) << QByteArray()
                                       << QByteArray::fromHex("732dc3a97c61");
        QTest::newRow("chat") << "chat" << s << QString() << quint64(0) << QByteArray()
                              << QByteArray::fromHex("732d6162313263647c63");
        QTest::newRow("chat, empty id") << "chat" << QString() << QString() << quint64(0) << QByteArray()
                                        << QByteArray::fromHex("7c63");
    }
    void layouts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, name);
        QFETCH(QString, uploadId);
        QFETCH(quint64, counter);
        QFETCH(QByteArray, pub);
        QFETCH(QByteArray, expected);
        QByteArray got;
        if (layout == u"output")
            got = aad::output(name, counter);
        else if (layout == u"replay")
            got = aad::replay(name);
        else if (layout == u"input")
            got = aad::input(name, counter, pub);
        else if (layout == u"upload")
            got = aad::upload(name, uploadId, counter, pub);
        else if (layout == u"ask")
            got = aad::ask(name);
        else if (layout == u"chat")
            got = aad::chat(name);
        else
            QFAIL("unknown layout");
        QCOMPARE(got.toHex(), expected.toHex());
    }

    void counterRoundTrip_data()
    {
        QTest::addColumn<quint64>("counter");
        QTest::newRow("0") << quint64(0);
        QTest::newRow("one byte set per place") << quint64(0x0102030405060708);
        QTest::newRow("largest") << std::numeric_limits<quint64>::max();
    }
    void counterRoundTrip()
    {
        QFETCH(quint64, counter);
        const QByteArray bytes = aad::counterBytes(counter);
        QCOMPARE(bytes.size(), 8);
        QCOMPARE(aad::readCounter(bytes + "tail"), counter);
    }

    // A channel's frames: input numbered from 0 with the channel's key appended, and output
    // above the floor only.
    void channelFrames()
    {
        const QString s = QStringLiteral("s-ab12cd");
        const QByteArray key = crypto::randomBytes(32);
        ChannelCrypto chan;
        chan.newPair();
        chan.setKey(key);
        QCOMPARE(chan.pubB64(), crypto::b64(chan.pub()));
        QVERIFY(chan.isOwnPub(crypto::b64(chan.pub())));
        for (quint64 n = 0; n < 2; ++n) {
            const QByteArray frame = chan.sealInput(s, "in");
            QCOMPARE(aad::readCounter(frame), n);
            QCOMPARE(frame.mid(8, 32), chan.pub());
            QCOMPARE(crypto::open(key, frame.mid(40), aad::input(s, n, chan.pub())), std::optional<QByteArray>("in"));
        }

        const auto out = [&](quint64 counter, const QByteArray &text) {
            return aad::counterBytes(counter) + crypto::seal(key, text, aad::output(s, counter));
        };
        QCOMPARE(chan.openOutput(s, out(5, "five")), std::optional<QByteArray>("five"));
        QCOMPARE(chan.openOutput(s, out(5, "again")), std::nullopt);
        QCOMPARE(chan.openOutput(s, out(4, "older")), std::nullopt);
        QCOMPARE(chan.openOutput(QStringLiteral("s-other"), out(9, "other id")), std::nullopt);
        QCOMPARE(chan.openOutput(s, QByteArray(7, 'x')), std::nullopt);
        QCOMPARE(chan.openOutput(s, out(7, "gap")), std::optional<QByteArray>("gap"));

        const QByteArray replay = crypto::seal(key, "replayed", aad::replay(s));
        QCOMPARE(chan.openReplay(s, replay, quint64(7)), std::nullopt); // nothing above the floor
        QCOMPARE(chan.openReplay(s, replay, quint64(8)), std::optional<QByteArray>("replayed"));
        QCOMPARE(chan.openReplay(s, replay, std::nullopt), std::optional<QByteArray>("replayed"));
        chan.raiseFloor(3); // never lowers it
        QCOMPARE(chan.openOutput(s, out(6, "below")), std::nullopt);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestChannelAad)
#include "tst_channel_aad.moc"
