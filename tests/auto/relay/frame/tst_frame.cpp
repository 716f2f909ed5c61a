// Encoding and decoding of the relay envelope.

#include "common/test_main.h"
#include "core/relay/frame.h"

#include <QTest>

using namespace quenmar::relay;

Q_DECLARE_METATYPE(std::optional<quenmar::relay::Frame>)

namespace {
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}
} // namespace

class TestFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encode_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("control, empty channel, empty payload")
            << 33 << QString() << QByteArray() << bytes({0x21, 0x00});
        QTest::newRow("sub s-ab12cd") << 16 << QStringLiteral("s-ab12cd") << QByteArray()
                                      << bytes({0x10, 0x08}) + "s-ab12cd";
        QTest::newRow("data files with payload") << 1 << QStringLiteral("files") << bytes({0x00, 0xff, 0x7f})
                                                 << bytes({0x01, 0x05}) + "files" + bytes({0x00, 0xff, 0x7f});
        QTest::newRow("type 255, non-ASCII channel counts bytes")
            << 255 << QStringLiteral("\u00e9") << QByteArray("p") << bytes({0xff, 0x02, 0xc3, 0xa9}) + "p";
        QTest::newRow("255-byte channel") << 32 << QString(255, QLatin1Char('c')) << QByteArray("x")
                                          << bytes({0x20, 0xff}) + QByteArray(255, 'c') + "x";
    }

    void encode()
    {
        QFETCH(int, type);
        QFETCH(QString, channel);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, expected);
        const QByteArray encoded = encodeFrame(static_cast<std::uint8_t>(type), channel, payload);
        QCOMPARE(encoded.toHex(), expected.toHex());
        // And back.
        const auto decoded = decodeFrame(encoded);
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->type, type);
        QCOMPARE(decoded->channel, channel);
        QCOMPARE(decoded->payload, payload);
    }

    void encodeRefusesLongChannels_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::newRow("256 ASCII bytes") << QString(256, QLatin1Char('c'));
        QTest::newRow("128 two-byte characters") << QString(128, QChar(0x00e9));
    }

    void encodeRefusesLongChannels()
    {
        QFETCH(QString, channel);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, encodeFrame(1, channel, "x"));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<std::optional<Frame>>("expected");
        QTest::newRow("empty message") << QByteArray() << std::optional<Frame>();
        QTest::newRow("1-byte message") << bytes({0x21}) << std::optional<Frame>();
        QTest::newRow("2 bytes, L = 0") << bytes({0x21, 0x00}) << std::optional<Frame>(Frame{33, QString(), {}});
        QTest::newRow("L one past the end") << bytes({0x01, 0x06}) + "files" << std::optional<Frame>();
        QTest::newRow("L far past the end") << bytes({0x01, 0xff}) + "s-ab12cd" << std::optional<Frame>();
        QTest::newRow("L exactly to the end")
            << bytes({0x01, 0x05}) + "files" << std::optional<Frame>(Frame{1, QStringLiteral("files"), {}});
        QTest::newRow("payload with zero bytes")
            << bytes({0x01, 0x02}) + "s-" + bytes({0x00, 0x00, 0x01})
            << std::optional<Frame>(Frame{1, QStringLiteral("s-"), bytes({0x00, 0x00, 0x01})});
        QTest::newRow("JSON control message") << bytes({0x21, 0x00}) + "{\"t\":\"sessions\"}"
                                              << std::optional<Frame>(Frame{33, QString(), "{\"t\":\"sessions\"}"});
        QTest::newRow("4-byte UTF-8 channel") << bytes({0x02, 0x04, 0xf0, 0x9f, 0x98, 0x80})
                                              << std::optional<Frame>(Frame{2, QStringLiteral("\U0001F600"), {}});
    }

    void decode()
    {
        QFETCH(QByteArray, message);
        QFETCH(std::optional<Frame>, expected);
        const auto frame = decodeFrame(message);
        QCOMPARE(frame.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(frame->type, expected->type);
            QCOMPARE(frame->channel, expected->channel);
            QCOMPARE(frame->payload.toHex(), expected->payload.toHex());
        }
    }

    void decodeRefusesMalformedChannels_data()
    {
        QTest::addColumn<QByteArray>("channel");
        QTest::newRow("lone continuation byte") << bytes({0x80});
        QTest::newRow("truncated sequence") << bytes({0xc3});
        QTest::newRow("overlong slash") << bytes({0xc0, 0xaf});
        QTest::newRow("overlong three bytes") << bytes({0xe0, 0x80, 0xaf});
        QTest::newRow("surrogate") << bytes({0xed, 0xa0, 0x80});
        QTest::newRow("above U+10FFFF") << bytes({0xf4, 0x90, 0x80, 0x80});
        QTest::newRow("0xff") << bytes({'s', 0xff});
    }

    void decodeRefusesMalformedChannels()
    {
        QFETCH(QByteArray, channel);
        QByteArray message = bytes({0x01, static_cast<int>(channel.size())}) + channel + "payload";
        QVERIFY_THROWS_EXCEPTION(FrameFormatError, decodeFrame(message));
        // The same bytes in the payload are fine: only the channel is text.
        message = bytes({0x01, 0x00}) + channel;
        QVERIFY(decodeFrame(message).has_value());
    }

    void decodedPayloadIsACopy()
    {
        QByteArray message = bytes({0x01, 0x01}) + "cPAYLOAD";
        const auto frame = decodeFrame(message);
        QVERIFY(frame.has_value());
        message[3] = 'X';
        QCOMPARE(frame->payload, QByteArray("PAYLOAD"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestFrame)
#include "tst_frame.moc"
