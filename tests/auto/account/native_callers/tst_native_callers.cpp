// The application's callers of the host's channels: for each, what a host that answers, one
// without the channel, one that reports a platform error and one that answers garbage lead to;
// plus the push registrar's handler of the host's calls and its settings.
#include "common/test_main.h"
#include "core/account/push_registrar.h"
#include "core/host_channel/native_channel.h"
#include "core/native/app_updater.h"
#include "core/native/dock_badge.h"

#include "support/account_test_support.h"
#include "support/canned_http_server.h"
#include "support/fake_host.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;
using channels::Value;
using channels::ValueMap;
using B = FakeHost::Behaviour;

Q_DECLARE_METATYPE(quenmar::channels::Value)
Q_DECLARE_METATYPE(quenmar::testing::FakeHost::Behaviour)

namespace {

// Runs one caller against the host and describes its result as text.
struct Callers
{
    CannedHttpServer server;
    ApiClient api{server.baseUrl()};
    InMemoryKeyValueStore store;
    FakeHost host;
    QStringList taps;

    QString run(const QString &caller)
    {
        DockBadge badge(host.app());
        AppUpdater updater(host.app());
        PushRegistrar push(api, store, host.app());
        push.setTapHandler([this](const QString &m, const QString &s) { taps << m + QLatin1Char('/') + s; });
        if (caller == QLatin1String("badge 3"))
            return outcomeText(badge.set(3));
        if (caller == QLatin1String("badge 0"))
            return outcomeText(badge.set(0));
        if (caller == QLatin1String("info")) {
            std::optional<UpdaterInfo> info;
            const QString text = outcomeText(updater.info(), info);
            if (!info)
                return text;
            return QStringLiteral("%1|%2|%3").arg(info->supported).arg(info->automatic).arg(info->label());
        }
        if (caller == QLatin1String("check")) {
            std::optional<bool> checked;
            const QString text = outcomeText(updater.check(), checked);
            return checked ? (*checked ? QStringLiteral("true") : QStringLiteral("false")) : text;
        }
        if (caller == QLatin1String("setAutomatic"))
            return outcomeText(updater.setAutomatic(false));
        if (caller == QLatin1String("sync"))
            return outcomeText(push.sync());
        if (caller == QLatin1String("clearBadge"))
            return outcomeText(push.clearBadge());
        return QStringLiteral("unknown caller");
    }
};

QString channelOf(const QString &caller)
{
    if (caller.startsWith(QLatin1String("badge")))
        return DockBadge::kChannel;
    if (caller == QLatin1String("sync") || caller == QLatin1String("clearBadge"))
        return PushRegistrar::kChannel;
    return AppUpdater::kChannel;
}

QString describe(const QList<FakeHost::Call> &calls)
{
    QStringList out;
    for (const auto &c : calls)
        out << c.method + QLatin1Char('(') + c.arguments.debugString() + QLatin1Char(')');
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestNativeCallers final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostBehaviours_data();
    void hostBehaviours();
    void pushHandlesHostCalls();
    void pushSettings();
    void dockBadgeLabel_data();
    void dockBadgeLabel();
    void updaterLabel_data();
    void updaterLabel();
};

void TestNativeCallers::hostBehaviours_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<FakeHost::Behaviour>("behaviour");
    QTest::addColumn<Value>("answer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("calls"); // the methods the host saw, with their arguments
    QTest::addColumn<QStringList>("taps");

    const QString bad = QStringLiteral("Something went wrong \u2014 try again.");
    const Value info(ValueMap{{Value("supported"), Value(true)},
                              {Value("automatic"), Value(false)},
                              {Value("version"), Value("1.4")},
                              {Value("build"), Value("212")}});
    const Value nulls(ValueMap{{Value("supported"), Value()}, {Value("version"), Value()}});
    const Value wrongFlag(ValueMap{{Value("supported"), Value("yes")}});
    const Value wrongText(ValueMap{{Value("version"), Value(int32_t(14))}});
    const QStringList none;

    for (const QString &caller :
         {QStringLiteral("badge 3"), QStringLiteral("setAutomatic"), QStringLiteral("clearBadge")}) {
        const QString methods = caller == QLatin1String("badge 3") ? QStringLiteral("set(\"3\")")
            : caller == QLatin1String("clearBadge")                ? QStringLiteral("setBadge(0)")
                                                                   : QStringLiteral("setAutomatic(false)");
        QTest::addRow("%s answers", qPrintable(caller)) << caller << B::Answer << Value() << "ok" << methods << none;
        QTest::addRow("%s without the channel", qPrintable(caller)) << caller << B::Missing << Value() << "ok"
                                                                    << "" << none;
        QTest::addRow("%s platform error", qPrintable(caller))
            << caller << B::PlatformError << Value() << "ok" << methods << none;
        QTest::addRow("%s garbage", qPrintable(caller)) << caller << B::Malformed << Value() << bad << methods << none;
    }
    QTest::newRow("badge 0 sends null") << "badge 0" << B::Answer << Value() << "ok"
                                        << "set(null)" << none;

    QTest::newRow("info answers") << "info" << B::Answer << info << "1|0|1.4 (212)"
                                  << "info(null)" << none;
    QTest::newRow("info nulls") << "info" << B::Answer << nulls << "0|0|"
                                << "info(null)" << none;
    QTest::newRow("info null answer") << "info" << B::Answer << Value() << "0|0|"
                                      << "info(null)" << none;
    QTest::newRow("info without the channel") << "info" << B::Missing << Value() << "0|0|"
                                              << "" << none;
    QTest::newRow("info platform error") << "info" << B::PlatformError << Value() << "0|0|"
                                         << "info(null)" << none;
    QTest::newRow("info garbage") << "info" << B::Malformed << Value() << bad << "info(null)" << none;
    QTest::newRow("info not a map") << "info" << B::Answer << Value(true) << bad << "info(null)" << none;
    QTest::newRow("info flag not boolean") << "info" << B::Answer << wrongFlag << bad << "info(null)" << none;
    QTest::newRow("info version not text") << "info" << B::Answer << wrongText << bad << "info(null)" << none;

    QTest::newRow("check answers") << "check" << B::Answer << Value(true) << "true"
                                   << "check(null)" << none;
    QTest::newRow("check null") << "check" << B::Answer << Value() << "false"
                                << "check(null)" << none;
    QTest::newRow("check without the channel") << "check" << B::Missing << Value() << "false"
                                               << "" << none;
    QTest::newRow("check platform error") << "check" << B::PlatformError << Value() << "false"
                                          << "check(null)" << none;
    QTest::newRow("check garbage") << "check" << B::Malformed << Value() << bad << "check(null)" << none;
    QTest::newRow("check not boolean") << "check" << B::Answer << Value("yes") << bad << "check(null)" << none;

    QTest::newRow("sync answers a tap") << "sync" << B::Answer << Value("m1|s1") << "ok"
                                        << "register(null) getPendingTap(null)" << QStringList{"m1/s1"};
    QTest::newRow("sync no pending tap") << "sync" << B::Answer << Value() << "ok"
                                         << "register(null) getPendingTap(null)" << none;
    QTest::newRow("sync without the channel") << "sync" << B::Missing << Value() << "ok"
                                              << "" << none;
    QTest::newRow("sync platform error") << "sync" << B::PlatformError << Value() << "ok"
                                         << "register(null)" << none;
    QTest::newRow("sync garbage") << "sync" << B::Malformed << Value() << bad << "register(null)" << none;
    QTest::newRow("sync tap not text") << "sync" << B::Answer << Value(int32_t(3)) << bad
                                       << "register(null) getPendingTap(null)" << none;
}

void TestNativeCallers::hostBehaviours()
{
    QFETCH(QString, caller);
    QFETCH(FakeHost::Behaviour, behaviour);
    QFETCH(Value, answer);
    QFETCH(QString, result);
    QFETCH(QString, calls);
    QFETCH(QStringList, taps);

    Callers callers;
    callers.host.install(channelOf(caller), behaviour, [answer](const channels::MethodCall &call) {
        // Only the pending tap and the updater's questions carry an answer.
        return call.method == QLatin1String("register") ? Value() : answer;
    });
    QCOMPARE(callers.run(caller), result);
    QCOMPARE(describe(callers.host.calls), calls);
    QCOMPARE(callers.taps, taps);
    // No caller here ever talks to the service.
    QVERIFY(callers.server.requests().isEmpty());
}

void TestNativeCallers::pushHandlesHostCalls()
{
    Callers c;
    PushRegistrar push(c.api, c.store, c.host.app());
    QStringList taps;
    push.setTapHandler([&](const QString &m, const QString &s) { taps << m + QLatin1Char('/') + s; });
    // No "quenmar/push" on this host: sync only installs the handler.
    QCOMPARE(outcomeText(push.sync()), QStringLiteral("ok"));

    auto hostCalls = [&](const QString &method, const Value &argument) {
        channels::CallOutcome outcome;
        bool done = false;
        channels::MethodChannel(c.host.messenger.towardsApplication(), PushRegistrar::kChannel)
            .invokeMethod(method, argument, [&](const channels::CallOutcome &o) {
                outcome = o;
                done = true;
            });
        // Unanswered, it stays "not implemented", which every check below refuses.
        if (!QTest::qWaitFor([&] { return done; }))
            return channels::CallOutcome{};
        return outcome;
    };
    for (const QString &payload : {QStringLiteral("m1|s1"), QStringLiteral("x"), QStringLiteral("a|b|c")})
        QVERIFY(hostCalls(QStringLiteral("tap"), Value(payload)).ok());
    QCOMPARE(taps, (QStringList{"m1/s1", "a/b"}));

    // A token is stored, then registered with the service.
    QVERIFY(hostCalls(QStringLiteral("token"), Value("dev-1")).ok());
    QCOMPARE(c.store.contents().value(QStringLiteral("push:token")), QStringLiteral("dev-1"));
    QTRY_COMPARE(c.server.requests().size(), 1);
    QCOMPARE(c.server.requests().constFirst().path, QByteArray("/api/push/register"));
    QCOMPARE(c.server.requests().constFirst().body, QByteArray(R"({"platform":"apns","token":"dev-1"})"));
    // A store that fails makes the answer an error; nothing is registered.
    c.store.setFailing(InMemoryKeyValueStore::Write);
    QCOMPARE(int(hostCalls(QStringLiteral("token"), Value("dev-2")).kind), int(channels::CallOutcome::Kind::Error));
    QCOMPARE(int(hostCalls(QStringLiteral("token"), Value(int32_t(5))).kind), int(channels::CallOutcome::Kind::Error));
    QVERIFY(hostCalls(QStringLiteral("other"), Value()).ok());
    QCOMPARE(c.server.requests().size(), 1);
}

void TestNativeCallers::pushSettings()
{
    Callers c;
    PushRegistrar push(c.api, c.store, c.host.app());
    std::optional<bool> on;
    QCOMPARE(outcomeText(push.enabled(), on), QStringLiteral("ok"));
    QCOMPARE(*on, true);
    awaitTask(c.store.write(QStringLiteral("push:enabled"), QStringLiteral("false")));
    QCOMPARE(outcomeText(push.enabled(), on), QStringLiteral("ok"));
    QCOMPARE(*on, true);

    // Off: stored "0", and the stored device token is unregistered (and kept).
    awaitTask(c.store.write(QStringLiteral("push:token"), QStringLiteral("dev")));
    c.api.setToken(QStringLiteral("S"));
    QCOMPARE(outcomeText(push.setEnabled(false)), QStringLiteral("ok"));
    QCOMPARE(c.store.contents().value(QStringLiteral("push:enabled")), QStringLiteral("0"));
    QCOMPARE(outcomeText(push.enabled(), on), QStringLiteral("ok"));
    QCOMPARE(*on, false);
    QCOMPARE(c.server.requests().size(), 1);
    QCOMPARE(c.server.requests().constFirst().body, QByteArray(R"({"token":"dev"})"));
    QCOMPARE(c.server.requests().constFirst().header("Authorization"), QByteArray("Bearer S"));
    QCOMPARE(c.store.contents().value(QStringLiteral("push:token")), QStringLiteral("dev"));
    // A disabled registrar's sync asks the host for nothing.
    c.host.install(PushRegistrar::kChannel, B::Answer);
    QCOMPARE(outcomeText(push.sync()), QStringLiteral("ok"));
    QVERIFY(c.host.calls.isEmpty());

    // A failing service is ignored; a failing store write reaches the caller.
    c.server.respond(500, "{}");
    QCOMPARE(outcomeText(push.unregister(QStringLiteral("OLD"))), QStringLiteral("ok"));
    QCOMPARE(c.server.requests().constLast().header("Authorization"), QByteArray("Bearer OLD"));
    c.store.setFailing(InMemoryKeyValueStore::Write);
    QVERIFY(outcomeText(push.setEnabled(true)) != QLatin1String("ok"));
}

void TestNativeCallers::dockBadgeLabel_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label"); // "<none>" for no badge
    QTest::newRow("zero") << 0 << "<none>";
    QTest::newRow("three") << 3 << "3";
    QTest::newRow("many") << 120 << "120";
}

void TestNativeCallers::dockBadgeLabel()
{
    QFETCH(int, count);
    QFETCH(QString, label);
    QCOMPARE(quenmar::dockBadgeLabel(count).value_or(QStringLiteral("<none>")), label);
}

void TestNativeCallers::updaterLabel_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("label");
    QTest::newRow("version and build") << "1.4"
                                       << "212"
                                       << "1.4 (212)";
    QTest::newRow("no build") << "1.4"
                              << ""
                              << "1.4";
    QTest::newRow("no version") << ""
                                << "212"
                                << "(212)";
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
}

void TestNativeCallers::updaterLabel()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(QString, label);
    QCOMPARE((UpdaterInfo{true, false, version, build}.label()), label);
}

QUENMAR_TEST_GUILESS_MAIN(TestNativeCallers)
#include "tst_native_callers.moc"
