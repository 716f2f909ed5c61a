#include "channels/method_channel.h"
#include "channels/standard_codec.h"
#include "common/test_main.h"

#include <QTest>

#include <limits>

using namespace quenmar::channels;

Q_DECLARE_METATYPE(quenmar::channels::Value)

class TestStandardCodec final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void knownEncodings_data();
    void knownEncodings();
    void malformedIsRefused_data();
    void malformedIsRefused();
    void methodCallRoundTrip();
    void emptyResultForEveryFailure_data();
    void emptyResultForEveryFailure();
    void handlerAnswersOnce();
    void deferredAnswer();
    void applicationEndKeepsDirectionsApart();
};

void TestStandardCodec::roundTrip_data()
{
    QTest::addColumn<Value>("value");
    QTest::newRow("null") << Value();
    QTest::newRow("true") << Value(true);
    QTest::newRow("false") << Value(false);
    QTest::newRow("int32 min") << Value(std::numeric_limits<int32_t>::min());
    QTest::newRow("int32 max") << Value(std::numeric_limits<int32_t>::max());
    QTest::newRow("int64 big") << Value(int64_t(1) << 40);
    QTest::newRow("int64 min") << Value(std::numeric_limits<int64_t>::min());
    QTest::newRow("double") << Value(-1234.5625);
    QTest::newRow("empty string") << Value(QString());
    QTest::newRow("unicode string") << Value(QStringLiteral("Check for Updates\u2026 \U0001F600"));
    QTest::newRow("bytes") << Value(QByteArray("\x00\x01\xff\x89PNG", 7));
    QTest::newRow("long bytes (4-byte size)") << Value(QByteArray(70000, 'x'));
    QTest::newRow("medium string (2-byte size)") << Value(QString(300, QLatin1Char('a')));
    QTest::newRow("list") << Value(ValueList{Value(1), Value("two"), Value(), Value(3.5), Value(QByteArray("b"))});
    QTest::newRow("map in order") << Value(
        ValueMap{{Value("supported"), Value(true)}, {Value("automatic"), Value(false)}, {Value(7), Value("seven")}});
    QTest::newRow("nested") << Value(
        ValueList{Value(ValueMap{{Value("k"), Value(ValueList{Value(1.25), Value(int64_t(-9))})}})});
}

void TestStandardCodec::roundTrip()
{
    QFETCH(Value, value);
    const QByteArray bytes = StandardCodec::encode(value);
    const auto decoded = StandardCodec::decode(bytes);
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->kind(), value.kind());
    QVERIFY2(*decoded == value, qPrintable(decoded->debugString() + QStringLiteral(" != ") + value.debugString()));
    // Doubles sit on an 8-byte boundary inside a larger message too.
    const auto inList = StandardCodec::decode(StandardCodec::encode(Value(ValueList{Value(true), value})));
    QVERIFY(inList.has_value());
    QVERIFY(inList->toList().at(1) == value);
}

void TestStandardCodec::knownEncodings_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("null") << Value() << QByteArray::fromHex("00");
    QTest::newRow("true") << Value(true) << QByteArray::fromHex("01");
    QTest::newRow("int32 1") << Value(int32_t(1)) << QByteArray::fromHex("0301000000");
    QTest::newRow("int64 -1") << Value(int64_t(-1)) << QByteArray::fromHex("04ffffffffffffffff");
    QTest::newRow("string 3") << Value("3") << QByteArray::fromHex("070133");
    QTest::newRow("double 1.0 aligned") << Value(1.0) << QByteArray::fromHex("0600000000000000000000000000f03f");
    QTest::newRow("size 254 uses 2 bytes")
        << Value(QByteArray(254, 'a')) << (QByteArray::fromHex("08fefe00") + QByteArray(254, 'a'));
}

void TestStandardCodec::knownEncodings()
{
    QFETCH(Value, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(StandardCodec::encode(value).toHex(), bytes.toHex());
}

void TestStandardCodec::malformedIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown tag") << QByteArray::fromHex("63");
    QTest::newRow("truncated int32") << QByteArray::fromHex("030100");
    QTest::newRow("string longer than message") << QByteArray::fromHex("0705616263");
    QTest::newRow("huge list count") << QByteArray::fromHex("0cffffffff7f00");
    QTest::newRow("huge map count") << QByteArray::fromHex("0dffffffff7f0000");
    QTest::newRow("trailing bytes") << QByteArray::fromHex("0000");
    QTest::newRow("deep nesting") << (QByteArray(100000, '\x0c').replace('\x0c', QByteArray::fromHex("0c01")));
}

void TestStandardCodec::malformedIsRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!StandardCodec::decode(bytes).has_value());
}

void TestStandardCodec::methodCallRoundTrip()
{
    const MethodCall call{QStringLiteral("setAutomatic"), Value(false)};
    const auto decoded = StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->method, call.method);
    QVERIFY(decoded->arguments == call.arguments);
    // A method name that is not a text is not a call.
    QVERIFY(!StandardMethodCodec::decodeMethodCall(StandardCodec::encode(Value(3)) + StandardCodec::encode(Value())));
}

void TestStandardCodec::emptyResultForEveryFailure_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<int>("kind");
    QTest::newRow("missing handler") << "none" << int(CallOutcome::Kind::NotImplemented);
    QTest::newRow("not implemented") << "notImplemented" << int(CallOutcome::Kind::NotImplemented);
    QTest::newRow("silent handler") << "silent" << int(CallOutcome::Kind::NotImplemented);
    QTest::newRow("platform error") << "error" << int(CallOutcome::Kind::Error);
    QTest::newRow("garbage reply") << "garbage" << int(CallOutcome::Kind::Malformed);
}

void TestStandardCodec::emptyResultForEveryFailure()
{
    QFETCH(QString, behaviour);
    QFETCH(int, kind);
    LocalMessenger messenger;
    const QString name = QStringLiteral("quenmar/test");
    if (behaviour == QLatin1String("garbage")) {
        messenger.setMessageHandler(name,
                                    [](const QByteArray &, const BinaryReply &reply) { reply(QByteArray("\x07", 1)); });
    } else if (behaviour != QLatin1String("none")) {
        MethodChannel(&messenger, name).setMethodCallHandler([behaviour](const MethodCall &, MethodResult &result) {
            if (behaviour == QLatin1String("notImplemented"))
                result.notImplemented();
            else if (behaviour == QLatin1String("error"))
                result.error(QStringLiteral("UNAVAILABLE"), QStringLiteral("no pasteboard"));
        });
    }
    bool called = false;
    CallOutcome outcome;
    MethodChannel(&messenger, name).invokeMethod(QStringLiteral("getImage"), Value(), [&](const CallOutcome &o) {
        called = true;
        outcome = o;
    });
    QVERIFY(called);
    QCOMPARE(int(outcome.kind), kind);
    QVERIFY(outcome.valueOrEmpty().isNull());
}

void TestStandardCodec::handlerAnswersOnce()
{
    LocalMessenger messenger;
    const QString name = QStringLiteral("quenmar/test");
    MethodChannel(&messenger, name).setMethodCallHandler([](const MethodCall &call, MethodResult &result) {
        result.success(Value(call.method + QStringLiteral("!")));
        result.error(QStringLiteral("late"));
    });
    int calls = 0;
    CallOutcome outcome;
    MethodChannel(&messenger, name).invokeMethod(QStringLiteral("info"), Value(), [&](const CallOutcome &o) {
        ++calls;
        outcome = o;
    });
    QCOMPARE(calls, 1);
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.result.toString(), QStringLiteral("info!"));
}

void TestStandardCodec::deferredAnswer()
{
    // A handler that answers after it returned: nothing goes out when it returns, the deferred
    // result carries the one answer, and a second answer is dropped.
    LocalMessenger messenger;
    const QString name = QStringLiteral("quenmar/test");
    std::shared_ptr<MethodResult> later;
    MethodChannel(&messenger, name).setMethodCallHandler([&](const MethodCall &, MethodResult &result) {
        later = result.defer();
        result.error(QStringLiteral("ignored"));
    });
    int calls = 0;
    CallOutcome outcome;
    MethodChannel(&messenger, name).invokeMethod(QStringLiteral("token"), Value(), [&](const CallOutcome &o) {
        ++calls;
        outcome = o;
    });
    QCOMPARE(calls, 0);
    QVERIFY(later);
    later->success(Value(QStringLiteral("stored")));
    later->error(QStringLiteral("late"));
    QCOMPARE(calls, 1);
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.result.toString(), QStringLiteral("stored"));
}

void TestStandardCodec::applicationEndKeepsDirectionsApart()
{
    // The application handles "quenmar/push" calls from the host; its own calls on that channel
    // must still reach the host, which has no handler for it.
    LocalMessenger messenger;
    const QString name = QStringLiteral("quenmar/push");
    MethodChannel(messenger.applicationEnd(), name)
        .setMethodCallHandler([](const MethodCall &call, MethodResult &result) {
            result.success(Value(QStringLiteral("app got ") + call.method));
        });
    MethodChannel(&messenger, QStringLiteral("quenmar/badge"))
        .setMethodCallHandler(
            [](const MethodCall &, MethodResult &result) { result.success(Value(QStringLiteral("host"))); });
    auto call = [](BinaryMessenger *end, const QString &channel) {
        CallOutcome outcome;
        MethodChannel(end, channel).invokeMethod(QStringLiteral("register"), Value(), [&](const CallOutcome &o) {
            outcome = o;
        });
        return outcome;
    };
    QCOMPARE(int(call(messenger.applicationEnd(), name).kind), int(CallOutcome::Kind::NotImplemented));
    QCOMPARE(call(messenger.applicationEnd(), QStringLiteral("quenmar/badge")).result.toString(),
             QStringLiteral("host"));
    QCOMPARE(call(messenger.towardsApplication(), name).result.toString(), QStringLiteral("app got register"));
    QCOMPARE(int(call(messenger.towardsApplication(), QStringLiteral("quenmar/badge")).kind),
             int(CallOutcome::Kind::NotImplemented));
    QVERIFY(!messenger.hasHandler(name));
}

QUENMAR_TEST_GUILESS_MAIN(TestStandardCodec)
#include "tst_standard_codec.moc"
