// The settings screen's view models end to end against the stand-in service. Each "computer" is
// an application's own objects as start-up makes them (makeAppServices, the sign-out hook) over
// an in-memory store, with the software passkeys; the user's part is played by calling the view
// models as the screen does. The demo account is used by the workspace tests and deleted last.
#include "app/app_services.h"
#include "app/sign_out_hook.h"
#include "common/test_main.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/sync_providers.h"
#include "ui/settings/settings_controller.h"

#include "support/account_test_support.h"
#include "support/keyed_rows.h"
#include "support/standin/standin_rig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroNetworkReply>

using namespace quenmar;
using namespace quenmar::testing;
using namespace quenmar::ui;

namespace {

struct RecordingNavigator final : Navigator
{
    QStringList went;
    void go(const QString &location) override { went << location; }
};

// Opens a link as a browser would: fetches the page.
struct FetchingOpener final : appstate::UrlOpener
{
    QStringList opened;
    int lastStatus = 0;
    QCoro::Task<bool> open(QString url) override
    {
        opened << url;
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(co_await manager.get(QNetworkRequest(QUrl(url))));
        lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        co_return true;
    }
};

// One computer running the application.
struct Computer
{
    explicit Computer(const QString &baseUrl)
    {
        app::ServiceConfig config;
        config.apiBaseUrl = baseUrl;
        config.store = store;
        config.openUrl = [](const QUrl &) {};
        services = app::makeAppServices(config);
        hook = std::make_unique<app::SignOutHook>(services->auth, nav);
        services->api->setOnUnauthorized(hook->callback());
        settings = app::settingsServices(*services, nav, Clock::system(), baseUrl);
        settings.urls = opener;
    }
    QString signIn(const QString &email, const QString &password)
    {
        return outcomeText(services->auth->loginWithPasskey(email, password));
    }
    std::unique_ptr<SettingsController> screen() { return std::make_unique<SettingsController>(settings); }
    state::Container &container() { return *services->container; }

    std::shared_ptr<InMemoryKeyValueStore> store = std::make_shared<InMemoryKeyValueStore>();
    std::shared_ptr<FetchingOpener> opener = std::make_shared<FetchingOpener>();
    RecordingNavigator nav;
    std::unique_ptr<app::AppServices> services;
    std::unique_ptr<app::SignOutHook> hook;
    SettingsServices settings;
};

QString freshEmail()
{
    return QStringLiteral("settings-%1@quenmar.test").arg(QRandomGenerator::global()->generate());
}

} // namespace

class TestSettingsE2e final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recoveryCodes();
    void sessions();
    void telegram();
    void passkeys();
    void logOutThenAnotherAccount();
    void passwordChange();
    void deleteAccount();

private:
    // A new account signed in on `computer`.
    void signUp(Computer &computer, const QString &email);
    // The demo account's workspaces, set up under its password on `computer` (or unlocked when
    // they are set up already), with one workspace "Alpha" on the claimed machine.
    void workspacesReady(Computer &computer);
    QStringList workspaceNames(Computer &computer);

    StandinRig m_rig;
    QString m_machine;
    QString m_demoPassword;
    const QString m_password = QStringLiteral("correct horse battery staple");
};

void TestSettingsE2e::initTestCase()
{
    QVERIFY2(m_rig.startService(), qPrintable(m_rig.error()));
    m_machine = m_rig.claimMachine(QStringLiteral("settings"));
    QVERIFY(!m_machine.isEmpty());
    m_demoPassword = StandinRig::demoPassword();
}

void TestSettingsE2e::signUp(Computer &computer, const QString &email)
{
    QCOMPARE(outcomeText(computer.services->auth->signup(email, m_password)), QStringLiteral("ok"));
}

void TestSettingsE2e::workspacesReady(Computer &computer)
{
    auto &c = computer.container();
    const SyncStatus status = QCoro::waitFor(c.read(appstate::syncStatusProvider.future()));
    if (status == SyncStatus::none) {
        auto keys = c.read(appstate::syncKeysProvider);
        const QString id =
            awaitTask(c.read(appstate::workspaceActionsProvider(m_machine))
                          ->setup(*keys, m_demoPassword, QStringLiteral("Alpha"), QStringLiteral("#3366cc")));
        QVERIFY(!id.isEmpty());
    } else if (status == SyncStatus::locked) {
        QVERIFY(awaitTask(c.read(appstate::workspaceUnlockerProvider)->unlock(m_demoPassword)));
    }
    QTRY_COMPARE(QCoro::waitFor(c.read(appstate::syncStatusProvider.future())), SyncStatus::ready);
}

QStringList TestSettingsE2e::workspaceNames(Computer &computer)
{
    const auto doc = awaitTask(computer.container().read(appstate::workspaceDocProvider(m_machine).future()));
    QStringList names;
    if (doc)
        for (const Workspace &w : doc->workspaces)
            names << w.name;
    return names;
}

void TestSettingsE2e::recoveryCodes()
{
    const QString email = freshEmail();
    Computer a(m_rig.baseUrl());
    signUp(a, email);
    auto screen = a.screen();
    screen->addThisDevicePasskey();
    QVERIFY(waitUntil([&] { return !screen->addingThisDevice(); }));
    QCOMPARE(screen->addError(), QString());
    QCOMPARE(screen->newCodes().size(), 10);
    screen->recovery()->load();
    QVERIFY(waitUntil([&] { return screen->recovery()->line() == QStringLiteral("10 of 10 codes left."); }));

    // New codes: ten left.
    std::unique_ptr<RegenerateModel> sheet(screen->recovery()->newSheet());
    sheet->setPassword(m_password);
    QSignalSpy generated(sheet.get(), &RegenerateModel::generated);
    sheet->go();
    QVERIFY(generated.wait(15000));
    screen->recovery()->sheetClosed(generated.constFirst().constFirst());
    QCOMPARE(screen->recovery()->line(), QStringLiteral("10 of 10 codes left."));
    const QStringList codes = screen->recovery()->newCodes();
    QCOMPARE(codes.size(), 10);

    // One of them signs in elsewhere, once.
    Computer b(m_rig.baseUrl());
    QCOMPARE(outcomeText(b.services->auth->loginWithRecovery(email, m_password, codes.at(3))), QStringLiteral("ok"));
    screen->recovery()->load();
    QVERIFY(waitUntil([&] { return screen->recovery()->line() == QStringLiteral("9 of 10 codes left."); }));
    Computer c(m_rig.baseUrl());
    QCOMPARE(outcomeText(c.services->auth->loginWithRecovery(email, m_password, codes.at(3))),
             QStringLiteral("That recovery code didn\u2019t work \u2014 check it and try again."));
}

void TestSettingsE2e::sessions()
{
    const QString email = freshEmail();
    Computer a(m_rig.baseUrl());
    signUp(a, email);
    Computer b(m_rig.baseUrl());
    QCOMPARE(b.signIn(email, m_password), QStringLiteral("ok"));

    auto screen = a.screen();
    SessionsModel &sessions = *screen->sessions();
    sessions.load();
    QVERIFY(waitUntil([&] { return sessions.view() == SessionsModel::List; }));
    QCOMPARE(sessions.rows()->count(), 2);
    QString other;
    int current = 0;
    for (int i = 0; i < sessions.rows()->count(); ++i) {
        const QVariantMap r = keyedRow(*sessions.rows(), i);
        if (r.value("current").toBool())
            ++current;
        else
            other = r.value("key").toString();
        QCOMPARE(r.value("device").toString(), QStringLiteral("quenmar app on Linux"));
    }
    QCOMPARE(current, 1);
    QVERIFY(sessions.canRevokeOthers());

    // Revoked: the other computer's next request is refused and signs it out.
    sessions.revoke(other);
    QVERIFY(waitUntil([&] { return sessions.view() == SessionsModel::List && sessions.rows()->count() == 1; }));
    QVERIFY(!sessions.canRevokeOthers());
    QCOMPARE(outcomeText(b.services->api->me()), QStringLiteral("Session expired \u2014 sign in again."));
    QVERIFY(waitUntil([&] { return b.nav.went.contains(QStringLiteral("/login")); }));
    QCOMPARE(b.services->api->token(), std::nullopt);

    // "Sign out other sessions" does the same for every other one.
    QCOMPARE(b.signIn(email, m_password), QStringLiteral("ok"));
    Computer c(m_rig.baseUrl());
    QCOMPARE(c.signIn(email, m_password), QStringLiteral("ok"));
    sessions.load();
    QVERIFY(waitUntil([&] { return sessions.view() == SessionsModel::List && sessions.rows()->count() == 3; }));
    QSignalSpy toasts(&sessions, &SessionsModel::toast);
    sessions.revokeOthers();
    QVERIFY(toasts.wait(15000));
    QCOMPARE(toasts.constFirst().constFirst().toString(), SessionsModel::othersSignedOut());
    QCOMPARE(sessions.rows()->count(), 1);
    for (Computer *gone : {&b, &c}) {
        QCOMPARE(outcomeText(gone->services->api->me()), QStringLiteral("Session expired \u2014 sign in again."));
        QVERIFY(waitUntil([&] { return gone->nav.went.contains(QStringLiteral("/login")); }));
    }
    QCOMPARE(outcomeText(a.services->api->me()), QStringLiteral("ok"));
}

void TestSettingsE2e::telegram()
{
    Computer a(m_rig.baseUrl());
    signUp(a, freshEmail());
    auto screen = a.screen();
    TelegramModel &telegram = *screen->telegram();
    telegram.load();
    QVERIFY(waitUntil([&] { return telegram.action() == TelegramModel::Link; }));
    telegram.link();
    QVERIFY(waitUntil([&] { return telegram.showDone(); }));
    // The chat's page was opened (the stand-in links the chat when it is fetched).
    QCOMPARE(a.opener->opened.size(), 1);
    QVERIFY(a.opener->opened.constFirst().startsWith(m_rig.baseUrl() + QStringLiteral("/telegram/start?code=")));
    QCOMPARE(a.opener->lastStatus, 200);
    telegram.done();
    QVERIFY(waitUntil([&] { return telegram.action() == TelegramModel::Unlink; }));
    QCOMPARE(telegram.statusLine(), QStringLiteral("Linked \u2014 pings land in your chat."));
    // Unlink (confirmed in the view): the unlinked state.
    telegram.unlink();
    QVERIFY(waitUntil([&] { return telegram.action() == TelegramModel::Link; }));
    QCOMPARE(telegram.statusLine(), QStringLiteral("Pings in a chat \u2014 any phone, no app install."));
    QCOMPARE(telegram.linkError(), QString());
}

void TestSettingsE2e::passkeys()
{
    const QString email = freshEmail();
    Computer a(m_rig.baseUrl());
    signUp(a, email);
    auto screen = a.screen();
    screen->loadCredentials();
    QVERIFY(waitUntil([&] { return screen->passkeysView() == SettingsController::PasskeysEmpty; }));
    screen->addThisDevicePasskey();
    QVERIFY(waitUntil([&] { return !screen->addingThisDevice(); }));
    QCOMPARE(screen->addError(), QString());
    QVERIFY(waitUntil([&] { return screen->passkeysView() == SettingsController::PasskeysList; }));
    QCOMPARE(screen->passkeys()->count(), 1);
    const QVariantMap mine = keyedRow(*screen->passkeys(), 0);
    QVERIFY(mine.value("label").toString().startsWith(QStringLiteral("Linux \u00b7 ")));
    const QStringList codes = screen->newCodes();
    QCOMPARE(codes.size(), 10);

    // A second computer gets in with a code and adds its own passkey.
    Computer b(m_rig.baseUrl());
    QCOMPARE(outcomeText(b.services->auth->loginWithRecovery(email, m_password, codes.constFirst())),
             QStringLiteral("ok"));
    std::optional<std::optional<QStringList>> more;
    QCOMPARE(outcomeText(b.services->auth->registerThisDevicePasskey(QStringLiteral("other")), more),
             QStringLiteral("ok"));
    screen->loadCredentials();
    QVERIFY(waitUntil([&] {
        return screen->passkeysView() == SettingsController::PasskeysList && screen->passkeys()->count() == 2;
    }));

    // The other one goes at once; the only one left stays.
    QString otherId;
    for (const QVariant &id : keyedColumn(*screen->passkeys(), "key"))
        if (id != mine.value("key"))
            otherId = id.toString();
    screen->deleteCredential(otherId);
    QVERIFY(waitUntil([&] {
        return screen->passkeysView() == SettingsController::PasskeysList && screen->passkeys()->count() == 1;
    }));
    QSignalSpy toasts(screen.get(), &SettingsController::toast);
    screen->deleteCredential(mine.value("key").toString());
    QVERIFY(toasts.wait(15000));
    QCOMPARE(toasts.constFirst().constFirst().toString(), SettingsController::onlyPasskey());
    QCOMPARE(awaitTask(a.services->api->credentials()).size(), 1);
}

void TestSettingsE2e::logOutThenAnotherAccount()
{
    Computer a(m_rig.baseUrl());
    QCOMPARE(a.signIn(StandinRig::demoEmail(), m_demoPassword), QStringLiteral("ok"));
    auto machines = a.container().read(appstate::machinesProvider.notifier())->shared();
    awaitTask(machines->refresh());
    QVERIFY(a.store->contents().value(QStringLiteral("cache:machines")).contains(m_machine));
    workspacesReady(a);
    QVERIFY(a.store->contents().contains(QStringLiteral("quenmar:dk")));

    auto screen = a.screen();
    screen->logout();
    QVERIFY(waitUntil([&] { return a.nav.went == QStringList{QStringLiteral("/login")}; }));
    screen.reset();

    // Another account on this computer sees nothing of the first.
    signUp(a, freshEmail());
    QVERIFY(!a.store->contents().contains(QStringLiteral("quenmar:dk")));
    awaitTask(machines->refresh());
    QVERIFY(!a.store->contents().value(QStringLiteral("cache:machines")).contains(m_machine));
    QCOMPARE(QCoro::waitFor(a.container().read(appstate::syncStatusProvider.future())), SyncStatus::none);
    QCOMPARE(QCoro::waitFor(a.container().read(appstate::dkProvider.future())), std::nullopt);
}

void TestSettingsE2e::passwordChange()
{
    Computer a(m_rig.baseUrl());
    QCOMPARE(a.signIn(StandinRig::demoEmail(), m_demoPassword), QStringLiteral("ok"));
    workspacesReady(a);
    QVERIFY(workspaceNames(a).contains(QStringLiteral("Alpha")));
    const QString dkBefore = a.store->contents().value(QStringLiteral("quenmar:dk"));

    const QString next = QStringLiteral("a new demo password");
    auto screen = a.screen();
    std::unique_ptr<ChangePasswordModel> sheet(screen->newPasswordSheet());
    sheet->setCurrent(m_demoPassword);
    sheet->setNext(next);
    QSignalSpy finished(sheet.get(), &ChangePasswordModel::finished);
    sheet->save();
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.constFirst().constFirst().toString(), QString());
    QSignalSpy toasts(screen.get(), &SettingsController::toast);
    screen->passwordSheetClosed(finished.constFirst().constFirst());
    QCOMPARE(toasts.constFirst().constFirst().toString(), SettingsController::passwordChangedToast());
    QCOMPARE(a.store->contents().value(QStringLiteral("quenmar:dk")), dkBefore);
    const QString old = std::exchange(m_demoPassword, next);

    // A fresh computer signs in with the new password and reads the workspaces' names with it.
    Computer b(m_rig.baseUrl());
    QCOMPARE(b.signIn(StandinRig::demoEmail(), next), QStringLiteral("ok"));
    QCOMPARE(QCoro::waitFor(b.container().read(appstate::syncStatusProvider.future())), SyncStatus::locked);
    auto unlocker = b.container().read(appstate::workspaceUnlockerProvider);
    QVERIFY(!awaitTask(unlocker->unlock(old)));
    QVERIFY(awaitTask(unlocker->unlock(next)));
    QVERIFY(workspaceNames(b).contains(QStringLiteral("Alpha")));
    // The old password no longer signs in.
    Computer c(m_rig.baseUrl());
    QCOMPARE(c.signIn(StandinRig::demoEmail(), old), QStringLiteral("Wrong email or password."));
}

void TestSettingsE2e::deleteAccount()
{
    Computer a(m_rig.baseUrl());
    QCOMPARE(a.signIn(StandinRig::demoEmail(), m_demoPassword), QStringLiteral("ok"));
    // A machine with its daemon linked, paired from this computer (the password change above
    // signed the rig's own session out).
    std::optional<PairingInfo> pairing;
    QCOMPARE(outcomeText(a.services->api->createPairing(QStringLiteral("doomed")), pairing), QStringLiteral("ok"));
    QVERIFY2(m_rig.runPairingCommand(pairing->command), qPrintable(m_rig.error()));
    const QString linked = m_rig.machineId(m_rig.machineCount() - 1);
    QVERIFY(m_rig.waitLinked(m_rig.machineCount() - 1));
    awaitTask(a.container().read(appstate::machinesProvider.notifier())->shared()->refresh());
    awaitTask(crypto::loadOrCreateDevice(*a.store));
    QVERIFY(a.store->contents().size() >= 3);

    auto screen = a.screen();
    screen->start();
    QVERIFY(waitUntil([&] { return !screen->emailLoading(); }));
    std::unique_ptr<DeleteAccountModel> sheet(screen->newDeleteSheet());
    sheet->setPassword(m_demoPassword);
    sheet->setConfirmEmail(QStringLiteral("  ") + StandinRig::demoEmail().toUpper());
    QVERIFY(sheet->armed());
    QSignalSpy deleted(sheet.get(), &DeleteAccountModel::deleted);
    sheet->submit();
    QVERIFY(deleted.wait(15000));
    screen->deleteSheetClosed(true);
    QVERIFY(waitUntil([&] { return a.nav.went.contains(QStringLiteral("/login")); }));
    QVERIFY(a.store->contents().isEmpty());
    // The machine's links are closed; the old password opens nothing.
    QVERIFY(waitUntil([&] {
        const auto links = m_rig.links(linked);
        return links && !(*links)["daemon"].get<bool>() && (*links)["clients"].get<int>() == 0;
    }));
    Computer b(m_rig.baseUrl());
    QCOMPARE(b.signIn(StandinRig::demoEmail(), m_demoPassword), QStringLiteral("Wrong email or password."));
}

QUENMAR_TEST_MAIN(TestSettingsE2e)
#include "tst_settings_e2e.moc"
