// Start-up: which base URL it takes, a refused one that starts nothing, notifications that are
// missing or never answer, the sign-out hook that runs once however many requests the service
// rejects, the tap handler, and the router's pages (fades, the console updated in place).
#include "app/sign_out_hook.h"
#include "common/test_main.h"
#include "core/account/machines_notifier.h"
#include "ui/shell/shell_view_model.h"
#include "ui/signin/sign_in_controllers.h"

#include "auto/app/support/app_test_support.h"
#include "support/account_test_support.h"
#include "support/slow_store.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;

namespace {

struct RecordingNavigator final : Navigator
{
    QStringList went;
    void go(const QString &location) override { went << location; }
};

QCoro::Task<> ignoreFailure(QCoro::Task<QString> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// A signal the test sends when it chooses. Not QTimer::timeout: Qt passes a null pointer for a
// private signal's tag argument, and qCoro() over such a signal binds a reference to it.
class Gate final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

// A notification set-up that answers when `answer` opens.
QCoro::Task<std::unique_ptr<LocalNotificationSink>> answerWhenLet(Gate *answer, bool *answered)
{
    co_await qCoro(answer, &Gate::opened);
    *answered = true;
    co_return std::make_unique<NoopNotificationSink>();
}

} // namespace

class TestStartup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void baseUrl_data();
    void baseUrl();
    void refusedStartsNothing_data();
    void refusedStartsNothing();
    void noNotificationService();
    void notificationsThatNeverAnswer();
    void rejectedTokenSignsOutOnce();
    void hookJoinsARunningSignOut();
    void tapOpensTheSession();
    void pagesFadeAndConsoleUpdatesInPlace();
    void reducedMotionSwapsAtOnce();
};

void TestStartup::init()
{
    ui::QzAppearance::instance()->setReducedMotion(true);
}

void TestStartup::baseUrl_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("site");
    QTest::newRow("option") << QStringList{"--api-base", "https://api.example/"} << QString("https://env.example")
                            << "https://api.example"
                            << "https://api.example";
    QTest::newRow("variable") << QStringList{} << QString("https://env.example/v1") << "https://env.example/v1"
                              << "https://env.example";
    QTest::newRow("default") << QStringList{} << QString() << "https://quenmar.app"
                             << "https://quenmar.app";
    QTest::newRow("own web site") << QStringList{"--web-base=https://www.example"} << QString("https://env.example")
                                  << "https://env.example"
                                  << "https://www.example";
}

void TestStartup::baseUrl()
{
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, api);
    QFETCH(QString, site);
    app::StartupOptions options;
    options.arguments = QStringList{"quenmar"} + args;
    options.environment = QProcessEnvironment();
    if (!env.isEmpty())
        options.environment.insert(QStringLiteral("QUENMAR_API_BASE"), env);
    StartedApp app(std::move(options));
    QVERIFY(app.startup());
    QCOMPARE(app.startup()->apiBaseUrl(), api);
    QCOMPARE(app.startup()->webSite(), site);
    // No token stored: the splash leads to the sign-in page without a request.
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
    QCOMPARE(app.startup()->services()->api->baseUrl(), api);
}

void TestStartup::refusedStartsNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("variable");
    QTest::newRow("plain http to a remote host") << QStringList{"--api-base", "http://example.com"} << "--api-base"
                                                 << "QUENMAR_API_BASE";
    QTest::newRow("a web site that is not a page") << QStringList{"--web-base", "javascript:alert(1)"} << "--web-base"
                                                   << "QUENMAR_WEB_BASE";
}

void TestStartup::refusedStartsNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, option);
    QFETCH(QString, variable);
    app::StartupOptions options;
    options.arguments = QStringList{"quenmar", "--api-base", "http://127.0.0.1:1"} + args;
    options.environment = QProcessEnvironment();
    bool notificationsAsked = false;
    options.initNotifications = [&](Clock &,
                                    std::chrono::milliseconds) -> QCoro::Task<std::unique_ptr<LocalNotificationSink>> {
        notificationsAsked = true;
        co_return std::make_unique<NoopNotificationSink>();
    };
    // One log line, whatever the reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^quenmar: not starting: ")));
    StartedApp app(std::move(options));
    QVERIFY(app.root);
    QCOMPARE(app.startup(), nullptr);
    auto *text = app.root->findChild<QQuickItem *>(QStringLiteral("startRefused"));
    QVERIFY(text);
    const QString sentence = text->property("text").toString();
    QVERIFY2(sentence.contains(option) && sentence.contains(variable), qPrintable(sentence));
    QCOMPARE(sentence.count(QLatin1Char('.')), 1);
    QTest::qWait(50);
    QVERIFY(!notificationsAsked);
    QCOMPARE(app.store->log(), QStringList());
    QCOMPARE(app.server.requests().size(), 0);
}

void TestStartup::noNotificationService()
{
    // The test's bus is private and empty: the desktop's notifications are missing.
    app::StartupOptions options;
    options.initNotifications = [](Clock &clock, std::chrono::milliseconds deadline) {
        return LocalNotificationSink::init(QDBusConnection::sessionBus(), clock, deadline);
    };
    StartedApp app(std::move(options));
    QTRY_VERIFY(app.startup()->isReady());
    QVERIFY(dynamic_cast<NoopNotificationSink *>(app.startup()->services()->notifications.get()));
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
}

void TestStartup::notificationsThatNeverAnswer()
{
    ManualClock clock;
    app::StartupOptions options;
    options.clock = &clock;
    std::chrono::milliseconds given{0};
    // The set-up answers only when the test lets it, at its end, so that nothing stays waiting.
    Gate answer;
    bool answered = false;
    options.initNotifications = [&given, &answer, &answered](Clock &, std::chrono::milliseconds deadline) {
        given = deadline;
        return answerWhenLet(&answer, &answered);
    };
    StartedApp app(std::move(options));
    QVERIFY(app.startup());
    QCOMPARE(given, std::chrono::milliseconds(2000));
    clock.advance(std::chrono::milliseconds(1999));
    QTest::qWait(20);
    QVERIFY(!app.startup()->isReady());
    QCOMPARE(app.page(), nullptr);
    clock.advance(std::chrono::milliseconds(1));
    QTRY_VERIFY(app.startup()->isReady());
    QVERIFY(dynamic_cast<NoopNotificationSink *>(app.startup()->services()->notifications.get()));
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
    // A late answer is dropped.
    auto *before = app.startup()->services()->notifications.get();
    QTimer::singleShot(0, &answer, &Gate::opened);
    QTRY_VERIFY(answered);
    QCOMPARE(app.startup()->services()->notifications.get(), before);
}

void TestStartup::rejectedTokenSignsOutOnce()
{
    CannedHttpServer server;
    server.setHolding(true);
    server.respond(401, R"({"error":"unauthorized"})");
    auto store = std::make_shared<InMemoryKeyValueStore>();
    store->write(QStringLiteral("session:token"), QStringLiteral("REVOKED"));
    store->write(QStringLiteral("cache:machines"), QStringLiteral("{}"));
    app::StartupOptions options;
    options.store = store;
    options.arguments = QStringList{"quenmar", "--api-base", server.baseUrl()};
    StartedApp app(std::move(options));
    QTRY_VERIFY(app.startup() && app.startup()->isReady());
    // The splash's passkey check and a second request are both out when the service says no.
    QTRY_COMPARE(server.requests().size(), 1);
    ignoreFailure(app.startup()->services()->api->me());
    QTRY_COMPARE(server.requests().size(), 2);
    QSignalSpy navigated(&app.startup()->quenmarRouter(), &QuenmarRouter::navigated);
    server.setHolding(false);
    server.release();
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
    QTest::qWait(50);
    QCOMPARE(app.startup()->signOutHook()->runs(), 1);
    QCOMPARE(navigated.size(), 1);
    QVERIFY(!store->contents().contains(QStringLiteral("session:token")));
    QVERIFY(!store->contents().contains(QStringLiteral("cache:machines")));
    QCOMPARE(app.startup()->services()->api->token(), std::nullopt);
}

void TestStartup::hookJoinsARunningSignOut()
{
    // Deletions take a while, so a sign-out is still running when the next rejection arrives.
    SlowStore store(SlowStore::Remove, std::chrono::milliseconds(30));
    store.inner().write(QStringLiteral("session:token"), QStringLiteral("T"));
    ApiClient api(QStringLiteral("http://127.0.0.1:1"));
    api.setToken(QStringLiteral("T"));
    RecordingPasskeyPlatform platform;
    PlatformPasskeyAuthenticator passkeys(platform);
    auto auth = std::make_shared<AuthController>(api, passkeys, store);
    RecordingNavigator nav;
    app::SignOutHook hook(auth, nav);
    auto callback = hook.callback();

    callback();
    QVERIFY(hook.running());
    callback();
    callback();
    QCOMPARE(hook.runs(), 1);
    QTRY_VERIFY(!hook.running());
    QCOMPARE(nav.went, QStringList{"/login"});
    QVERIFY(!store.inner().contents().contains(QStringLiteral("session:token")));

    // A later rejection is a new run; a store that fails still ends on "/login".
    store.inner().setFailing(InMemoryKeyValueStore::Remove);
    callback();
    QTRY_VERIFY(!hook.running());
    QCOMPARE(hook.runs(), 2);
    QCOMPARE(nav.went, (QStringList{"/login", "/login"}));

    // After the hook is gone its callback does nothing.
    auto orphan = std::make_unique<app::SignOutHook>(auth, nav);
    auto late = orphan->callback();
    orphan.reset();
    late();
    QTest::qWait(80);
    QCOMPARE(nav.went.size(), 2);
}

void TestStartup::tapOpensTheSession()
{
    StartedApp app;
    QTRY_VERIFY(app.startup() && app.startup()->isReady());
    app.startup()->goToSession(QStringLiteral("m1"), QStringLiteral("s 1"));
    QCOMPARE(app.location(), QStringLiteral("/machines?open=m1%7Cs+1"));
    QTRY_VERIFY(app.model<ui::ShellViewModel>());
    QCOMPARE(app.model<ui::ShellViewModel>()->open(), QStringLiteral("m1|s 1"));
}

void TestStartup::pagesFadeAndConsoleUpdatesInPlace()
{
    ui::QzAppearance::instance()->setReducedMotion(false);
    StartedApp app;
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
    QQuickItem *login = app.page();
    QVERIFY(login);
    QTRY_COMPARE(login->opacity(), 1.0);
    QTRY_COMPARE(app.host()->leavingPages(), 0);

    app.startup()->quenmarRouter().go(QStringLiteral("/machines?open=m%7Cs&dock=files"));
    QPointer<QQuickItem> leaving(login);
    QQuickItem *shell = app.page();
    QVERIFY(shell != login);
    auto *model = app.model<ui::ShellViewModel>();
    QVERIFY(model);
    QCOMPARE(model->open(), QStringLiteral("m|s"));
    QCOMPARE(model->dock(), QStringLiteral("files"));
    // Both are on screen for a while: the new page fades in (120 ms), the old one out (300 ms).
    QVERIFY(shell->opacity() < 1.0);
    QCOMPARE(app.host()->leavingPages(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(shell->opacity(), 1.0, 1000);
    QVERIFY(leaving);
    QTRY_VERIFY_WITH_TIMEOUT(!leaving, 2000);

    // A new location on the console keeps the page and hands it the new values.
    app.startup()->quenmarRouter().go(QStringLiteral("/terminal/m2/s2"));
    QCOMPARE(app.page(), shell);
    QCOMPARE(model->open(), QStringLiteral("m2|s2"));
    QCOMPARE(model->dock(), QString());
    app.startup()->quenmarRouter().go(QStringLiteral("/settings"));
    QCOMPARE(app.page(), shell);
    QCOMPARE(model->place(), QStringLiteral("settings"));
    QCOMPARE(model->open(), QString());
}

void TestStartup::reducedMotionSwapsAtOnce()
{
    StartedApp app;
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
    QPointer<QQuickItem> login = app.page();
    app.startup()->quenmarRouter().go(QStringLiteral("/recovery"));
    QCOMPARE(app.page()->opacity(), 1.0);
    QCOMPARE(app.host()->leavingPages(), 0);
    QTRY_VERIFY(!login);
    QVERIFY(app.model<ui::RecoveryController>());
    // An unknown location goes back to the splash, which decides again.
    app.startup()->quenmarRouter().go(QStringLiteral("/nowhere"));
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
}

QUENMAR_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
