// Sign-in, registration and sign-out against a canned service: which requests go out with
// which bodies and bearers, what is stored, and what the user reads when something fails.
#include "common/test_main.h"
#include "core/account/account_errors.h"
#include "core/account/auth_controller.h"
#include "core/account/machines_notifier.h"
#include "core/account/push_registrar.h"

#include "support/account_test_support.h"
#include "support/canned_http_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;

namespace {

const QByteArray kChallenge =
    R"({"twofa":true,"handle":"H","challenge":"C","rpId":"example.com","allowCredentials":[{"id":"id1"},{"id":"id2"}]})";
const QByteArray kAssertion =
    R"({"id":"cred","rawId":"cred","type":"public-key","response":{"authenticatorData":"AD","clientDataJSON":"CD","signature":"SIG"}})";

QStringList paths(const CannedHttpServer &server)
{
    QStringList out;
    for (const auto &r : server.requests())
        out << QString::fromLatin1(r.path);
    return out;
}

std::exception_ptr platformFailure(PasskeyPlatformError::Kind kind)
{
    return std::make_exception_ptr(PasskeyPlatformError(kind));
}

// One controller over a canned service, an in-memory store and a recording passkey platform.
struct Rig
{
    CannedHttpServer server;
    ApiClient api{server.baseUrl()};
    InMemoryKeyValueStore store;
    RecordingPasskeyPlatform platform;
    PlatformPasskeyAuthenticator passkeys{platform};
    ManualClock clock;
    MachinesNotifier machines{api, store, [] { return true; }, clock};
    AuthController auth{api, passkeys, store, &machines};
};

} // namespace

Q_DECLARE_METATYPE(std::exception_ptr)

class TestAuthController final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signIn_data();
    void signIn();
    void passkeyDocumentAndFinishBody();
    void register__data();
    void register_();
    void registrationDocument();
    void failedStoreWriteLeavesSignedOut();
    void loadTokenAndHasPasskey();
    void signOut();
    void signOutWhileSignedOut();
    void signOutWithFailingStore();
    void endSessionResetsMachines();
    void mapsEveryPlatformFailure_data();
    void mapsEveryPlatformFailure();
};

void TestAuthController::signIn_data()
{
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QByteArray>("loginAnswer");
    QTest::addColumn<int>("loginStatus");
    QTest::addColumn<QByteArray>("platformAnswer");
    QTest::addColumn<std::exception_ptr>("platformFailure");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("stored"); // "" for nothing stored

    const QStringList login{QStringLiteral("/api/login")};
    const QStringList finish{QStringLiteral("/api/login"), QStringLiteral("/api/login/finish")};
    const QStringList recover{QStringLiteral("/api/login"), QStringLiteral("/api/login/recovery")};
    const QByteArray finished = R"({"twofa":false,"token":"T0"})";
    const std::exception_ptr none;

    QTest::newRow("passkey path, no passkey step")
        << false << finished << 200 << kAssertion << none << "ok" << login << "T0";
    QTest::newRow("recovery path, no passkey step")
        << true << finished << 200 << kAssertion << none << "ok" << login << "T0";
    QTest::newRow("passkey") << false << kChallenge << 200 << kAssertion << none << "ok" << finish << "T-finish";
    QTest::newRow("recovery code") << true << kChallenge << 200 << kAssertion << none << "ok" << recover
                                   << "T-recovery";
    QTest::newRow("cancelled") << false << kChallenge << 200 << QByteArray()
                               << platformFailure(PasskeyPlatformError::Kind::Cancelled) << "Sign-in cancelled."
                               << login << "";
    QTest::newRow("unavailable")
        << false << kChallenge << 200 << QByteArray() << platformFailure(PasskeyPlatformError::Kind::Unavailable)
        << QStringLiteral(
               "Passkeys are not available in this app on this platform yet \u2014 sign in with a recovery code.")
        << login << "";
    QTest::newRow("no credentials") << false << kChallenge << 200 << QByteArray()
                                    << platformFailure(PasskeyPlatformError::Kind::NoCredentials)
                                    << QStringLiteral("No passkey on this device \u2014 use a recovery code.") << login
                                    << "";
    QTest::newRow("answer at the top level")
        << false << kChallenge << 200
        << QByteArray(
               R"({"id":"cred","rawId":"cred","authenticatorData":"AD","clientDataJSON":"CD","signature":"SIG"})")
        << none << "ok" << finish << "T-finish";
    QTest::newRow("answer without rawId")
        << false << kChallenge << 200
        << QByteArray(R"({"id":"cred","response":{"authenticatorData":"AD","clientDataJSON":"CD","signature":"SIG"}})")
        << none << "ok" << finish << "T-finish";
    QTest::newRow("answer without its signature")
        << false << kChallenge << 200
        << QByteArray(R"({"id":"cred","response":{"authenticatorData":"AD","clientDataJSON":"CD"}})") << none
        << QStringLiteral("Something went wrong \u2014 try again.") << login << "";
    const QString noSession = QStringLiteral("The service did not start a session \u2014 try signing in again.");
    QTest::newRow("passkey path, no token")
        << false << QByteArray(R"({"twofa":false})") << 200 << kAssertion << none << noSession << login << "";
    QTest::newRow("recovery path, empty token")
        << true << QByteArray(R"({"twofa":false,"token":""})") << 200 << kAssertion << none << noSession << login << "";
    QTest::newRow("wrong password") << false << QByteArray(R"({"error":"bad credentials"})") << 401 << kAssertion
                                    << none << "Wrong email or password." << login << "";
}

void TestAuthController::signIn()
{
    QFETCH(bool, recovery);
    QFETCH(QByteArray, loginAnswer);
    QFETCH(int, loginStatus);
    QFETCH(QByteArray, platformAnswer);
    QFETCH(std::exception_ptr, platformFailure);
    QFETCH(QString, outcome);
    QFETCH(QStringList, requests);
    QFETCH(QString, stored);

    Rig rig;
    rig.server.respondTo("/api/login", loginStatus, loginAnswer);
    rig.server.respondTo("/api/login/finish", 200, R"({"token":"T-finish"})");
    rig.server.respondTo("/api/login/recovery", 200, R"({"token":"T-recovery"})");
    rig.platform.answer = platformAnswer;
    rig.platform.failure = platformFailure;
    QSignalSpy started(&rig.auth, &AuthController::sessionStarted);

    const QString result = recovery ? outcomeText(rig.auth.loginWithRecovery("a@b.c", "pw", "CODE"))
                                    : outcomeText(rig.auth.loginWithPasskey("a@b.c", "pw"));
    QCOMPARE(result, outcome);
    QCOMPARE(paths(rig.server), requests);
    QCOMPARE(rig.server.requests().constFirst().body, QByteArray(R"({"email":"a@b.c","password":"pw"})"));
    const bool signedIn = !stored.isEmpty();
    QCOMPARE(rig.store.contents().value(QStringLiteral("session:token")), stored);
    QCOMPARE(rig.api.token().value_or(QString()), stored);
    QCOMPARE(started.size(), signedIn ? 1 : 0);
    // The platform is asked only when the service asked for a passkey on the passkey path.
    const bool asked = !recovery && loginAnswer.contains(R"("twofa":true)");
    QCOMPARE(rig.platform.documents.size(), asked ? 1 : 0);
    if (requests.size() > 1 && recovery)
        QCOMPARE(rig.server.requests().at(1).body, QByteArray(R"({"handle":"H","code":"CODE"})"));
    if (requests.size() > 1 && !recovery)
        QVERIFY(rig.server.requests().at(1).body.contains(R"("credentialId":"cred")"));
}

void TestAuthController::passkeyDocumentAndFinishBody()
{
    Rig rig;
    rig.server.respondTo("/api/login", 200, kChallenge);
    rig.server.respondTo("/api/login/finish", 200, R"({"token":"T"})");
    rig.platform.answer = kAssertion;
    QCOMPARE(outcomeText(rig.auth.loginWithPasskey("a@b.c", "pw")), QStringLiteral("ok"));
    QCOMPARE(rig.platform.documents.size(), 1);
    QCOMPARE(
        rig.platform.documents.constFirst(),
        QByteArray(
            R"({"challenge":"C","rpId":"example.com","allowCredentials":[)"
            R"({"type":"public-key","id":"id1","transports":[]},{"type":"public-key","id":"id2","transports":[]}],)"
            R"("userVerification":"required","timeout":60000})"));
    QCOMPARE(
        rig.server.requests().at(1).body,
        QByteArray(
            R"({"handle":"H","credentialId":"cred","authenticatorData":"AD","clientDataJSON":"CD","signature":"SIG"})"));
}

void TestAuthController::register__data()
{
    QTest::addColumn<int>("verifyStatus");
    QTest::addColumn<QByteArray>("verifyAnswer");
    QTest::addColumn<std::exception_ptr>("platformFailure");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("codes"); // {"<none>"} for no list
    QTest::addColumn<int>("requests");

    const std::exception_ptr none;
    QTest::newRow("codes") << 200 << QByteArray(R"({"id":"n","recoveryCodes":["a-1","b-2"]})") << none << "ok"
                           << QStringList{"a-1", "b-2"} << 2;
    QTest::newRow("no codes") << 200 << QByteArray(R"({"id":"n"})") << none << "ok" << QStringList{"<none>"} << 2;
    QTest::newRow("verify fails") << 400 << QByteArray(R"({"error":"verify failed"})") << none
                                  << QStringLiteral("Passkey check failed \u2014 try again.") << QStringList{"<none>"}
                                  << 2;
    QTest::newRow("platform unavailable")
        << 200 << QByteArray(R"({})") << platformFailure(PasskeyPlatformError::Kind::Unavailable)
        << QStringLiteral("Passkeys are not available in this app on this platform yet "
                          "\u2014 sign in with a recovery code.")
        << QStringList{"<none>"} << 1;
    QTest::newRow("already held here") << 200 << QByteArray(R"({})")
                                       << std::make_exception_ptr(Exception(
                                              QStringLiteral("This computer already has a passkey for this account.")))
                                       << "This computer already has a passkey for this account."
                                       << QStringList{"<none>"} << 1;
}

void TestAuthController::register_()
{
    QFETCH(int, verifyStatus);
    QFETCH(QByteArray, verifyAnswer);
    QFETCH(std::exception_ptr, platformFailure);
    QFETCH(QString, outcome);
    QFETCH(QStringList, codes);
    QFETCH(int, requests);

    Rig rig;
    rig.api.setToken(QStringLiteral("S"));
    rig.server.respondTo("/api/webauthn/register/options", 200,
                         R"({"handle":"RH","challenge":"RC","rpId":"example.com","user":{"id":"U","name":"a@b.c"}})");
    rig.server.respondTo("/api/webauthn/register/verify", verifyStatus, verifyAnswer);
    rig.platform.answer = R"({"id":"n","rawId":"n","response":{"attestationObject":"ATT","clientDataJSON":"CDJ"}})";
    rig.platform.failure = platformFailure;

    std::optional<std::optional<QStringList>> result;
    QCOMPARE(outcomeText(rig.auth.registerThisDevicePasskey(QStringLiteral("Mac \u00b7 2024-05-01")), result), outcome);
    QCOMPARE(rig.server.requests().size(), requests);
    if (outcome == QLatin1String("ok"))
        QCOMPARE(result->value_or(QStringList{"<none>"}), codes);
    if (requests == 2)
        QCOMPARE(rig.server.requests().at(1).body,
                 QStringLiteral(
                     R"({"handle":"RH","attestationObject":"ATT","clientDataJSON":"CDJ","label":"Mac · 2024-05-01"})")
                     .toUtf8());
}

void TestAuthController::registrationDocument()
{
    RegisterOptions options;
    options.handle = QStringLiteral("RH");
    options.challenge = QStringLiteral("RC");
    options.rpId = QStringLiteral("example.com");
    options.userId = QStringLiteral("U");
    options.userName = QStringLiteral("a@b.c");
    const QByteArray expected =
        R"({"challenge":"RC","rp":{"id":"example.com","name":"quenmar"},"user":{"id":"U","name":"a@b.c","displayName":"a@b.c"},)"
        R"("pubKeyCredParams":[{"type":"public-key","alg":-7}],"excludeCredentials":[],)"
        R"("authenticatorSelection":{"residentKey":"preferred","userVerification":"required"},"attestation":"none","timeout":60000})";
    QCOMPARE(WebAuthnJson::registrationOptions(options), expected);
    options.excludeCredentials = QStringList{QStringLiteral("x")};
    QVERIFY(WebAuthnJson::registrationOptions(options).contains(
        R"("excludeCredentials":[{"type":"public-key","id":"x","transports":[]}])"));
}

void TestAuthController::failedStoreWriteLeavesSignedOut()
{
    Rig rig;
    rig.server.respondTo("/api/signup", 200, R"({"token":"NEW"})");
    rig.store.setFailing(InMemoryKeyValueStore::Write);
    QSignalSpy started(&rig.auth, &AuthController::sessionStarted);
    QVERIFY(outcomeText(rig.auth.signup("a@b.c", "pw")) != QLatin1String("ok"));
    QCOMPARE(rig.api.token(), std::nullopt);
    QCOMPARE(started.size(), 0);

    rig.store.setFailing(false);
    QCOMPARE(outcomeText(rig.auth.signup("a@b.c", "pw")), QStringLiteral("ok"));
    QCOMPARE(rig.api.token(), std::optional(QStringLiteral("NEW")));
    QCOMPARE(rig.server.requests().constLast().body, QByteArray(R"({"email":"a@b.c","password":"pw"})"));
}

void TestAuthController::loadTokenAndHasPasskey()
{
    Rig rig;
    std::optional<std::optional<QString>> token;
    QCOMPARE(outcomeText(rig.auth.loadToken(), token), QStringLiteral("ok"));
    QCOMPARE(*token, std::nullopt);
    QCOMPARE(rig.api.token(), std::nullopt);
    awaitTask(rig.store.write(QStringLiteral("session:token"), QStringLiteral("KEPT")));
    QCOMPARE(outcomeText(rig.auth.loadToken(), token), QStringLiteral("ok"));
    QCOMPARE(*token, std::optional(QStringLiteral("KEPT")));
    QCOMPARE(rig.api.token(), std::optional(QStringLiteral("KEPT")));
    QVERIFY(rig.server.requests().isEmpty());

    std::optional<bool> has;
    rig.server.respondTo("/api/webauthn/credentials", 200, R"({"credentials":[]})");
    QCOMPARE(outcomeText(rig.auth.hasPasskey(), has), QStringLiteral("ok"));
    QCOMPARE(*has, false);
    rig.server.respondTo("/api/webauthn/credentials", 200, R"({"credentials":[{"id":"c1","label":"Mac"}]})");
    QCOMPARE(outcomeText(rig.auth.hasPasskey(), has), QStringLiteral("ok"));
    QCOMPARE(*has, true);
    rig.server.respondTo("/api/webauthn/credentials", 500, R"({})");
    QCOMPARE(outcomeText(rig.auth.hasPasskey(), has), QStringLiteral("Server error \u2014 try again in a moment."));
}

namespace {
// The store of a signed-in device with something under every kind of key.
void fillStore(InMemoryKeyValueStore &store)
{
    const QStringList keys{"session:token",      "quenmar:dk",    "cache:machines",
                           "quenmar:device:key", "tofu:m1",       "passkey:example.com:id1",
                           "notify:muted",       "launch:recent", "push:token",
                           "push:enabled",       "theme:mode",    "term:fontsize"};
    for (const QString &key : keys)
        awaitTask(store.write(key, QStringLiteral("v")));
}
const QStringList kKept{"quenmar:device:key", "tofu:m1",       "passkey:example.com:id1",
                        "notify:muted",       "launch:recent", "push:token",
                        "push:enabled",       "theme:mode",    "term:fontsize"};
} // namespace

void TestAuthController::signOut()
{
    Rig rig;
    fillStore(rig.store);
    rig.api.setToken(QStringLiteral("OLD"));
    PushRegistrar push(rig.api, rig.store, nullptr);
    QSignalSpy ended(&rig.auth, &AuthController::sessionEnded);

    QCOMPARE(outcomeText(rig.auth.logout([&push](QString old) { return push.unregister(old); })), QStringLiteral("ok"));
    QCOMPARE(rig.api.token(), std::nullopt);
    QCOMPARE(ended.size(), 1);
    QStringList left = rig.store.contents().keys();
    left.sort();
    QStringList kept = kKept;
    kept.sort();
    QCOMPARE(left, kept);

    // In the background: the push unregistration, then the service's sign-out, both with the
    // old token although the client's own is already gone.
    QTRY_COMPARE(rig.server.requests().size(), 2);
    QCOMPARE(paths(rig.server), (QStringList{"/api/push/unregister", "/api/logout"}));
    for (const auto &request : rig.server.requests())
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer OLD"));
    QCOMPARE(rig.server.requests().constFirst().body, QByteArray(R"({"token":"v"})"));
}

void TestAuthController::signOutWhileSignedOut()
{
    Rig rig;
    fillStore(rig.store);
    bool beforeCalled = false;
    QCOMPARE(outcomeText(rig.auth.logout([&](QString) -> QCoro::Task<> {
                 beforeCalled = true;
                 co_return;
             })),
             QStringLiteral("ok"));
    QVERIFY(!rig.store.contents().contains(QStringLiteral("session:token")));
    // Send something that must arrive after anything the sign-out could have sent.
    awaitTask(rig.api.deleteMachine(QStringLiteral("m")));
    QCOMPARE(paths(rig.server), QStringList{"/api/machines/delete"});
    QVERIFY(!beforeCalled);
}

void TestAuthController::signOutWithFailingStore()
{
    Rig rig;
    fillStore(rig.store);
    rig.api.setToken(QStringLiteral("OLD"));
    rig.store.setFailing(InMemoryKeyValueStore::Remove, QStringLiteral("session:token"));
    QSignalSpy ended(&rig.auth, &AuthController::sessionEnded);
    QVERIFY(outcomeText(rig.auth.logout()) != QLatin1String("ok"));
    // Memory is reset and every other deletion was still tried.
    QCOMPARE(rig.api.token(), std::nullopt);
    QCOMPARE(ended.size(), 1);
    QVERIFY(rig.store.log().contains(QStringLiteral("remove:quenmar:dk")));
    QVERIFY(!rig.store.contents().contains(QStringLiteral("quenmar:dk")));
    QVERIFY(!rig.store.contents().contains(QStringLiteral("cache:machines")));
    // The service still ends the session.
    QTRY_COMPARE(paths(rig.server), QStringList{"/api/logout"});
}

void TestAuthController::endSessionResetsMachines()
{
    Rig rig;
    rig.api.setToken(QStringLiteral("OLD"));
    rig.server.respondTo("/api/machines", 200, R"({"machines":[{"id":"m1"}]})");
    awaitTask(rig.machines.refresh());
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Data);
    QVERIFY(rig.machines.pollPending());

    std::optional<std::optional<QString>> old;
    QCOMPARE(outcomeText(rig.auth.endSession(), old), QStringLiteral("ok"));
    QCOMPARE(*old, std::optional(QStringLiteral("OLD")));
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Loading);
    QVERIFY(!rig.machines.pollPending());
    QCOMPARE(rig.clock.activeTimers(), 0);
}

void TestAuthController::mapsEveryPlatformFailure_data()
{
    QTest::addColumn<std::exception_ptr>("thrown");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("text");
    using K = PasskeyPlatformError::Kind;
    QTest::newRow("domain") << platformFailure(K::DomainNotAssociated) << "PasskeyDomainNotAssociated"
                            << "Exception: Server not configured for passkeys on this app.";
    QTest::newRow("no credentials") << platformFailure(K::NoCredentials) << "PasskeyNoCredentials"
                                    << QStringLiteral(
                                           "Exception: No passkey on this device \u2014 use a recovery code.");
    QTest::newRow("google") << platformFailure(K::MissingGoogleSignIn) << "PasskeyMissingGoogleSignIn"
                            << "Exception: Sign in to a Google account to use passkeys.";
    QTest::newRow("cancelled") << platformFailure(K::Cancelled) << "PasskeyCancelled"
                               << "Exception: Sign-in cancelled.";
    QTest::newRow("unavailable") << platformFailure(K::Unavailable) << "PasskeysUnavailableOnPlatform"
                                 << QStringLiteral(
                                        "Exception: Passkeys are not available in this app on this platform yet "
                                        "\u2014 sign in with a recovery code.");
    QTest::newRow("other exception stays")
        << std::make_exception_ptr(ApiError(400, QStringLiteral("bad challenge"))) << "ApiError"
        << "ApiError(400: bad challenge)";
    QTest::newRow("not an exception") << std::make_exception_ptr(42) << "Exception"
                                      << "Exception: Passkey error";
}

void TestAuthController::mapsEveryPlatformFailure()
{
    QFETCH(std::exception_ptr, thrown);
    QFETCH(QString, typeName);
    QFETCH(QString, text);
    try {
        std::rethrow_exception(mapPasskeyError(thrown));
    } catch (const Error &e) {
        QCOMPARE(e.typeName(), typeName);
        QCOMPARE(e.toString(), text);
        return;
    } catch (...) {
    }
    QFAIL("not mapped to one of the application's errors");
}

QUENMAR_TEST_GUILESS_MAIN(TestAuthController)
#include "tst_auth_controller.moc"
