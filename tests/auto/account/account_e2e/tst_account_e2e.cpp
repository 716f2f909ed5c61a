// Sign-in end to end against the stand-in service, with the real secure store in a throw-away
// keyring and this build's software passkeys: sign-up and enrolment, password and passkey,
// recovery codes (each good once), the demo account without a passkey on both paths, and what
// every sign-out leaves in the store.
#include "common/test_main.h"
#include "core/account/auth_controller.h"
#include "core/account/machines_notifier.h"
#include "core/account/push_registrar.h"
#include "core/account/software_passkey.h"
#include "core/storage/secure_store.h"

#include "support/account_test_support.h"
#include "support/standin/standin_rig.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

using namespace quenmar;
using namespace quenmar::testing;

class TestAccountE2e final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signUpRegisterSignOut();
    void passwordAndPasskey();
    void recoveryCodeOnce();
    void demoAccountWithoutPasskey();
    void cleanupTestCase();

private:
    // Signs out and checks the store: the account's keys gone, the device's kept, and the
    // service no longer takes the old token.
    void signOutAndCheck();
    std::optional<QString> stored(const QString &key) { return awaitTask(m_store->read(key)); }

    StandinRig m_rig;
    std::unique_ptr<SecureStore> m_store;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SoftwarePasskeyAuthenticator> m_software;
    std::unique_ptr<PlatformPasskeyAuthenticator> m_passkeys;
    std::unique_ptr<MachinesNotifier> m_machines;
    std::unique_ptr<AuthController> m_auth;
    std::unique_ptr<PushRegistrar> m_push;
    QString m_email;
    const QString m_password = QStringLiteral("correct horse battery staple");
    QStringList m_codes;
};

void TestAccountE2e::initTestCase()
{
    QVERIFY2(m_rig.startService(), qPrintable(m_rig.error()));
    m_store = std::make_unique<SecureStore>(QStringLiteral("quenmar-account-e2e"));
    awaitTask(m_store->deleteAll());
    m_api = std::make_unique<ApiClient>(m_rig.baseUrl());
    m_software = std::make_unique<SoftwarePasskeyAuthenticator>(*m_store, QUrl(m_rig.baseUrl()).host());
    m_passkeys = std::make_unique<PlatformPasskeyAuthenticator>(*m_software);
    m_machines = std::make_unique<MachinesNotifier>(*m_api, *m_store, [] { return true; });
    m_auth = std::make_unique<AuthController>(*m_api, *m_passkeys, *m_store, m_machines.get());
    m_push = std::make_unique<PushRegistrar>(*m_api, *m_store, nullptr);
    m_email = QStringLiteral("e2e-%1@quenmar.test").arg(QRandomGenerator::global()->generate());
    // What this device keeps whoever signs in.
    awaitTask(m_store->write(QStringLiteral("quenmar:device:key"), QString(64, QLatin1Char('a'))));
    awaitTask(m_store->write(QStringLiteral("push:token"), QStringLiteral("device-push-token")));
}

void TestAccountE2e::signOutAndCheck()
{
    const QString old = m_api->token().value_or(QString());
    QVERIFY(!old.isEmpty());
    // Account data this device held meanwhile.
    awaitTask(m_store->write(QStringLiteral("quenmar:dk"), QStringLiteral("ZGF0YSBrZXk=")));
    awaitTask(m_machines->refresh());
    QVERIFY(stored(QStringLiteral("cache:machines")).has_value());

    QCOMPARE(outcomeText(m_auth->logout([this](QString token) { return m_push->unregister(token); })),
             QStringLiteral("ok"));
    QCOMPARE(m_api->token(), std::nullopt);
    QCOMPARE(m_machines->status(), MachinesNotifier::Status::Loading);
    for (const char *gone : {"session:token", "quenmar:dk", "cache:machines"})
        QVERIFY2(!stored(QString::fromLatin1(gone)), gone);
    QVERIFY(stored(QStringLiteral("quenmar:device:key")).has_value());
    QCOMPARE(stored(QStringLiteral("push:token")), std::optional(QStringLiteral("device-push-token")));

    // The service forgets the old session once the background sign-out has run.
    ApiClient probe(m_rig.baseUrl());
    probe.setToken(old);
    const bool ended = waitUntil([&] {
        try {
            awaitTask(probe.me());
            return false;
        } catch (const ApiError &e) {
            return e.status() == 401;
        }
    });
    QVERIFY(ended);
}

void TestAccountE2e::signUpRegisterSignOut()
{
    QCOMPARE(outcomeText(m_auth->signup(m_email, m_password)), QStringLiteral("ok"));
    QCOMPARE(stored(QStringLiteral("session:token")), m_api->token());
    std::optional<bool> has;
    QCOMPARE(outcomeText(m_auth->hasPasskey(), has), QStringLiteral("ok"));
    QCOMPARE(*has, false);

    std::optional<std::optional<QStringList>> codes;
    QCOMPARE(outcomeText(m_auth->registerThisDevicePasskey(QStringLiteral("Mac \u00b7 2024-05-01")), codes),
             QStringLiteral("ok"));
    QVERIFY(codes->has_value());
    m_codes = **codes;
    QCOMPARE(m_codes.size(), 10);
    QCOMPARE(outcomeText(m_auth->hasPasskey(), has), QStringLiteral("ok"));
    QCOMPARE(*has, true);
    const auto credentials = awaitTask(m_api->credentials());
    QCOMPARE(credentials.size(), 1);
    QCOMPARE(credentials.constFirst().label, QStringLiteral("Mac \u00b7 2024-05-01"));
    QVERIFY(stored(SoftwarePasskeyAuthenticator::storeKey(QStringLiteral("127.0.0.1"), credentials.constFirst().id)));
    // A second enrolment of this computer is refused before the service hears of it.
    QCOMPARE(outcomeText(m_auth->registerThisDevicePasskey(QStringLiteral("again")), codes),
             QStringLiteral("This computer already has a passkey for this account."));

    signOutAndCheck();
    QVERIFY(stored(SoftwarePasskeyAuthenticator::storeKey(QStringLiteral("127.0.0.1"), credentials.constFirst().id)));
}

void TestAccountE2e::passwordAndPasskey()
{
    QVERIFY(!m_codes.isEmpty());
    QCOMPARE(outcomeText(m_auth->loginWithPasskey(m_email, m_password)), QStringLiteral("ok"));
    QCOMPARE(stored(QStringLiteral("session:token")), m_api->token());
    QCOMPARE(awaitTask(m_api->me()), m_email);
    signOutAndCheck();

    QCOMPARE(outcomeText(m_auth->loginWithPasskey(m_email, QStringLiteral("wrong password"))),
             QStringLiteral("Wrong email or password."));
    QVERIFY(!stored(QStringLiteral("session:token")));
}

void TestAccountE2e::recoveryCodeOnce()
{
    QVERIFY(!m_codes.isEmpty());
    QCOMPARE(outcomeText(m_auth->loginWithRecovery(m_email, m_password, m_codes.constFirst())), QStringLiteral("ok"));
    QCOMPARE(awaitTask(m_api->recoveryRemaining()), 9);
    signOutAndCheck();
    QCOMPARE(outcomeText(m_auth->loginWithRecovery(m_email, m_password, m_codes.constFirst())),
             QStringLiteral("That recovery code didn\u2019t work \u2014 check it and try again."));
    QVERIFY(!stored(QStringLiteral("session:token")));
    QCOMPARE(m_api->token(), std::nullopt);
}

void TestAccountE2e::demoAccountWithoutPasskey()
{
    // No passkey step: the password alone signs in on both paths, and no code is spent.
    QCOMPARE(outcomeText(m_auth->loginWithPasskey(StandinRig::demoEmail(), StandinRig::demoPassword())),
             QStringLiteral("ok"));
    QCOMPARE(awaitTask(m_api->me()), StandinRig::demoEmail());
    signOutAndCheck();
    QCOMPARE(outcomeText(m_auth->loginWithRecovery(StandinRig::demoEmail(), StandinRig::demoPassword(),
                                                   QStringLiteral("not-a-code"))),
             QStringLiteral("ok"));
    QCOMPARE(awaitTask(m_api->me()), StandinRig::demoEmail());
    signOutAndCheck();
}

void TestAccountE2e::cleanupTestCase()
{
    if (m_store)
        awaitTask(m_store->deleteAll());
}

QUENMAR_TEST_GUILESS_MAIN(TestAccountE2e)
#include "tst_account_e2e.moc"
