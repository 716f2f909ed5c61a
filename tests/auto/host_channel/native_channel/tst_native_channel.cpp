#include "common/test_main.h"
#include "core/host_channel/native_channel.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>

using namespace quenmar;
using namespace quenmar::channels;

class TestNativeChannel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersAndEmptyResults();
};

void TestNativeChannel::answersAndEmptyResults()
{
    LocalMessenger messenger;
    MethodChannel(&messenger, QStringLiteral("quenmar/updater"))
        .setMethodCallHandler([](const MethodCall &call, MethodResult &result) {
            if (call.method == QLatin1String("check"))
                result.success(Value(true));
            else if (call.method == QLatin1String("info"))
                result.error(QStringLiteral("ERR"), QStringLiteral("broken"));
            else
                result.notImplemented();
        });
    QCOMPARE(
        QCoro::waitFor(invokeNative(&messenger, QStringLiteral("quenmar/updater"), QStringLiteral("check"))).toBool(),
        true);
    QVERIFY(
        QCoro::waitFor(invokeNative(&messenger, QStringLiteral("quenmar/updater"), QStringLiteral("info"))).isNull());
    QVERIFY(
        QCoro::waitFor(invokeNative(&messenger, QStringLiteral("quenmar/updater"), QStringLiteral("other"))).isNull());
    QVERIFY(
        QCoro::waitFor(invokeNative(&messenger, QStringLiteral("quenmar/push"), QStringLiteral("register"))).isNull());
    QVERIFY(QCoro::waitFor(invokeNative(nullptr, QStringLiteral("quenmar/badge"), QStringLiteral("set"))).isNull());

    // A host that answers later, from the event loop, is awaited.
    messenger.setMessageHandler(QStringLiteral("quenmar/late"), [](const QByteArray &, const BinaryReply &reply) {
        QTimer::singleShot(10, [reply] { reply(StandardMethodCodec::encodeSuccessEnvelope(Value("later"))); });
    });
    QCOMPARE(QCoro::waitFor(invokeNative(&messenger, QStringLiteral("quenmar/late"), QStringLiteral("x"))).toString(),
             QStringLiteral("later"));
}

QUENMAR_TEST_GUILESS_MAIN(TestNativeChannel)
#include "tst_native_channel.moc"
