// The start page and the sign-in screens' view models against a canned service, an in-memory
// store, a recording passkey platform, a manual clock in a fixed zone and a recording
// navigator: where each outcome leads, what is sent and stored, what the user reads, and that
// nothing happens on a screen that is gone.
#include "app/sign_out_hook.h"
#include "common/test_main.h"
#include "core/account/account_errors.h"
#include "core/account/machines_notifier.h"
#include "ui/shell/shell_view_model.h"
#include "ui/signin/sign_in_controllers.h"

#include "support/account_test_support.h"
#include "support/canned_http_server.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;
using namespace quenmar::ui;

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

const QByteArray kChallenge =
    R"({"twofa":true,"handle":"H","challenge":"C","rpId":"example.com","allowCredentials":[{"id":"id1"}]})";
const QByteArray kAssertion =
    R"({"id":"cred","rawId":"cred","response":{"authenticatorData":"AD","clientDataJSON":"CD","signature":"SIG"}})";
const QByteArray kRegisterOptions =
    R"({"handle":"RH","challenge":"RC","rpId":"example.com","user":{"id":"U","name":"a@b.c"}})";
const QByteArray kAttestation =
    R"({"id":"n","rawId":"n","response":{"attestationObject":"ATT","clientDataJSON":"CDJ"}})";
const QByteArray kTenCodes = R"({"recoveryCodes":["c1","c2","c3","c4","c5","c6","c7","c8","c9","c10"]})";

struct RecordingNavigator final : Navigator
{
    QStringList went;
    void go(const QString &location) override { went << location; }
};

// An address where nothing listens.
QString refusedBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QStringList paths(const CannedHttpServer &server)
{
    QStringList out;
    for (const auto &r : server.requests())
        out << QString::fromLatin1(r.path);
    return out;
}

// One application's sign-in services over a canned service, with the sign-out hook installed.
struct Rig
{
    explicit Rig(const QString &baseUrl = {})
        : api(std::make_shared<ApiClient>(baseUrl.isEmpty() ? server.baseUrl() : baseUrl)),
          auth(std::make_shared<AuthController>(*api, passkeys, store, &machines))
    {
        api->setOnUnauthorized(hook.callback());
        platform.answer = kAssertion;
    }
    void signedIn(const QString &token = QStringLiteral("T"))
    {
        store.write(QStringLiteral("session:token"), token);
        api->setToken(token);
    }
    QString token() { return store.contents().value(QStringLiteral("session:token")); }

    CannedHttpServer server;
    std::shared_ptr<ApiClient> api;
    InMemoryKeyValueStore store;
    RecordingPasskeyPlatform platform;
    PlatformPasskeyAuthenticator passkeys{platform};
    ManualClock clock;
    MachinesNotifier machines{*api, store, [] { return true; }, clock};
    std::shared_ptr<AuthController> auth;
    RecordingNavigator nav;
    app::SignOutHook hook{auth, nav};
};

// Runs until the view model's action has ended.
bool settled(const ViewModel &vm)
{
    return QTest::qWaitFor([&] { return !vm.busy(); }, 5000);
}

} // namespace

class TestSignInControllers final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splash_data();
    void splash();
    void splashGoneBeforeAnswer();

    void signIn_data();
    void signIn();
    void createAccount_data();
    void createAccount();
    void modeToggleKeepsFieldsAndDropsError();
    void consentLinks();
    void signInGoneBeforeAnswer();

    void enrollCodesUntilSaved();
    void enrollWithoutCodes();
    void enrollFailureThenRetry();
    void passkeyLabelUsesLocalDate_data();
    void passkeyLabelUsesLocalDate();
    void signOutWithFailingStore_data();
    void signOutWithFailingStore();

    void recovery_data();
    void recovery();
    void recoveryFailureKeepsForm();
};

// ---- splash ---------------------------------------------------------------------------------

void TestSignInControllers::splash_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<int>("status"); // of the credentials answer; 0: nothing listens; -1: store unreadable
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("went");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("tokenKept");

    const QStringList login{"/login"}, enroll{"/enroll"}, machines{"/machines"};
    QTest::newRow("no token") << false << 200 << QByteArray(R"({"credentials":[]})") << login << 0 << false;
    // A locked or missing keyring: as good as no token, so the user can sign in again.
    QTest::newRow("store unreadable") << true << -1 << QByteArray() << login << 0 << true;
    QTest::newRow("no passkey") << true << 200 << QByteArray(R"({"credentials":[]})") << enroll << 1 << true;
    QTest::newRow("a passkey") << true << 200 << QByteArray(R"({"credentials":[{"id":"k1"}]})") << machines << 1
                               << true;
    QTest::newRow("connection refused") << true << 0 << QByteArray() << machines << 0 << true;
    QTest::newRow("server error") << true << 500 << QByteArray(R"({"error":"boom"})") << machines << 1 << true;
    QTest::newRow("malformed answer") << true << 200 << QByteArray(R"({"credentials":7})") << machines << 1 << true;
    // The hook, not the splash, leads to "/login", once, with the token gone.
    QTest::newRow("token revoked") << true << 401 << QByteArray(R"({"error":"unauthorized"})") << login << 1 << false;
}

void TestSignInControllers::splash()
{
    QFETCH(bool, token);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, went);
    QFETCH(int, requests);
    QFETCH(bool, tokenKept);

    Rig rig(status == 0 ? refusedBaseUrl() : QString());
    rig.server.respondTo("/api/webauthn/credentials", status, answer);
    if (token)
        rig.signedIn();
    if (status == -1)
        rig.store.setFailing(InMemoryKeyValueStore::Read);
    SplashDecider splash(rig.auth, rig.nav);
    splash.start();
    splash.start();
    QTRY_COMPARE(rig.nav.went, went);
    QTest::qWait(50);
    QCOMPARE(rig.nav.went, went);
    QCOMPARE(rig.server.requests().size(), requests);
    QCOMPARE(rig.store.contents().contains(QStringLiteral("session:token")), tokenKept);
    QCOMPARE(rig.hook.runs(), status == 401 ? 1 : 0);
}

void TestSignInControllers::splashGoneBeforeAnswer()
{
    Rig rig;
    rig.signedIn();
    rig.server.setHolding(true);
    auto splash = std::make_unique<SplashDecider>(rig.auth, rig.nav);
    splash->start();
    QTRY_COMPARE(rig.server.requests().size(), 1);
    splash.reset();
    rig.server.respondTo("/api/webauthn/credentials", 200, R"({"credentials":[]})");
    rig.server.release();
    QTest::qWait(100);
    QCOMPARE(rig.nav.went, QStringList());
}

// ---- sign-in --------------------------------------------------------------------------------

void TestSignInControllers::signIn_data()
{
    QTest::addColumn<int>("loginStatus");
    QTest::addColumn<QByteArray>("loginAnswer");
    QTest::addColumn<std::exception_ptr>("platformFailure");
    QTest::addColumn<QByteArray>("credentials");
    QTest::addColumn<QStringList>("went");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stored");

    const std::exception_ptr none;
    const QByteArray noPasskey = R"({"credentials":[]})", onePasskey = R"({"credentials":[{"id":"id1"}]})";
    QTest::newRow("no passkey step: enrol")
        << 200 << QByteArray(R"({"twofa":false,"token":"T0"})") << none << noPasskey << QStringList{"/enroll"} << ""
        << "T0";
    QTest::newRow("passkey step: console") << 200 << kChallenge << none << onePasskey << QStringList{"/machines"} << ""
                                           << "T-finish";
    QTest::newRow("cancelled") << 200 << kChallenge
                               << std::make_exception_ptr(PasskeyPlatformError(PasskeyPlatformError::Kind::Cancelled))
                               << onePasskey << QStringList() << "Sign-in cancelled."
                               << "";
    QTest::newRow("wrong password") << 401 << QByteArray(R"({"error":"bad credentials"})") << none << onePasskey
                                    << QStringList() << "Wrong email or password."
                                    << "";
    QTest::newRow("passkey check fails") << 200 << QByteArray(R"({"twofa":false,"token":"T0"})") << none
                                         << QByteArray(R"({"credentials":"x"})") << QStringList()
                                         << "Something went wrong \u2014 try again."
                                         << "T0";
}

void TestSignInControllers::signIn()
{
    QFETCH(int, loginStatus);
    QFETCH(QByteArray, loginAnswer);
    QFETCH(std::exception_ptr, platformFailure);
    QFETCH(QByteArray, credentials);
    QFETCH(QStringList, went);
    QFETCH(QString, error);
    QFETCH(QString, stored);

    Rig rig;
    rig.server.respondTo("/api/login", loginStatus, loginAnswer);
    rig.server.respondTo("/api/login/finish", 200, R"({"token":"T-finish"})");
    rig.server.respondTo("/api/webauthn/credentials", 200, credentials);
    rig.platform.failure = platformFailure;
    LoginController login(rig.auth, rig.nav, {}, QStringLiteral("https://site.example"));
    login.setEmail(QStringLiteral("  a@b.c \t"));
    login.setPassword(QStringLiteral(" pw "));
    login.submit();
    QVERIFY(login.busy());
    QVERIFY(settled(login));
    QCOMPARE(rig.nav.went, went);
    QCOMPARE(login.error(), error);
    QCOMPARE(rig.token(), stored);
    QCOMPARE(rig.server.requests().constFirst().body, QByteArray(R"({"email":"a@b.c","password":" pw "})"));
    // A failed sign-in is not a sign-out: the hook never ran.
    QCOMPARE(rig.hook.runs(), 0);
}

void TestSignInControllers::createAccount_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("sent"); // empty: no request

    QTest::newRow("7 units") << QStringLiteral("abcdefg") << "Use at least 8 characters." << QByteArray();
    // U+1F511 is two UTF-16 units: seven characters, eight units.
    QTest::newRow("8 units, 7 characters") << QStringLiteral("abcdef\U0001F511") << ""
                                           << QStringLiteral(R"({"email":"a@b.c","password":"abcdef🔑"})").toUtf8();
    QTest::newRow("blanks count and are sent")
        << QStringLiteral("  abcdef ") << "" << QByteArray(R"({"email":"a@b.c","password":"  abcdef "})");
    QTest::newRow("empty") << QString() << "Use at least 8 characters." << QByteArray();
}

void TestSignInControllers::createAccount()
{
    QFETCH(QString, password);
    QFETCH(QString, error);
    QFETCH(QByteArray, sent);

    Rig rig;
    rig.server.respondTo("/api/signup", 200, R"({"token":"NEW"})");
    LoginController login(rig.auth, rig.nav, {}, QString());
    login.toggleMode();
    QVERIFY(login.createMode());
    login.setEmail(QStringLiteral(" a@b.c "));
    login.setPassword(password);
    login.submit();
    QVERIFY(settled(login));
    QCOMPARE(login.error(), error);
    if (sent.isEmpty()) {
        QTest::qWait(50);
        QCOMPARE(rig.server.requests().size(), 0);
        QCOMPARE(rig.nav.went, QStringList());
        return;
    }
    QCOMPARE(paths(rig.server), QStringList{"/api/signup"});
    QCOMPARE(rig.server.requests().constFirst().body, sent);
    QCOMPARE(rig.nav.went, QStringList{"/enroll"});
    QCOMPARE(rig.token(), QStringLiteral("NEW"));
}

void TestSignInControllers::modeToggleKeepsFieldsAndDropsError()
{
    Rig rig;
    LoginController login(rig.auth, rig.nav, {}, QString());
    login.toggleMode();
    login.setEmail(QStringLiteral("a@b.c"));
    login.setPassword(QStringLiteral("short"));
    login.submit();
    QCOMPARE(login.error(), QStringLiteral("Use at least 8 characters."));
    login.toggleMode();
    QVERIFY(!login.createMode());
    QCOMPARE(login.error(), QString());
    QCOMPARE(login.email(), QStringLiteral("a@b.c"));
    QCOMPARE(login.password(), QStringLiteral("short"));
    login.useRecoveryCode();
    QCOMPARE(rig.nav.went, QStringList{"/recovery"});
}

void TestSignInControllers::consentLinks()
{
    Rig rig;
    QStringList opened;
    LoginController login(
        rig.auth, rig.nav, [&](const QString &url) { opened << url; }, QStringLiteral("https://site.example"));
    login.openTerms();
    login.openPrivacy();
    QCOMPARE(opened, (QStringList{"https://site.example/terms", "https://site.example/privacy"}));
}

void TestSignInControllers::signInGoneBeforeAnswer()
{
    Rig rig;
    rig.server.respondTo("/api/login", 200, R"({"twofa":false,"token":"T0"})");
    rig.server.respondTo("/api/webauthn/credentials", 200, R"({"credentials":[]})");
    rig.server.setHolding(true);
    auto login = std::make_unique<LoginController>(rig.auth, rig.nav, LoginController::OpenUrl(), QString());
    login->setEmail(QStringLiteral("a@b.c"));
    login->setPassword(QStringLiteral("pw"));
    login->submit();
    QTRY_COMPARE(rig.server.requests().size(), 1);
    login.reset();
    rig.server.setHolding(false);
    rig.server.release();
    // The sign-in itself completes (the service started a session); the screen is not touched.
    QTRY_COMPARE(rig.server.requests().size(), 2);
    QTest::qWait(100);
    QCOMPARE(rig.nav.went, QStringList());
    QCOMPARE(rig.token(), QStringLiteral("T0"));
}

// ---- enrolment ------------------------------------------------------------------------------

void TestSignInControllers::enrollCodesUntilSaved()
{
    Rig rig;
    rig.signedIn();
    rig.server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
    rig.server.respondTo("/api/webauthn/register/verify", 200, kTenCodes);
    rig.platform.answer = kAttestation;
    EnrollController enroll(rig.auth, rig.nav, PasskeyDate{&rig.clock, QTimeZone::utc()});
    enroll.enroll();
    QVERIFY(enroll.busy());
    QVERIFY(settled(enroll));
    QCOMPARE(enroll.error(), QString());
    QCOMPARE(enroll.codes().size(), 10);
    QCOMPARE(enroll.codesText().count(QLatin1Char('\n')), 9);
    QVERIFY(enroll.codesText().startsWith(QStringLiteral("c1\nc2\n")));
    // The codes stay until the user says they are saved.
    QTest::qWait(50);
    QCOMPARE(rig.nav.went, QStringList());
    enroll.codesSaved();
    QCOMPARE(rig.nav.went, QStringList{"/machines"});
}

void TestSignInControllers::enrollWithoutCodes()
{
    for (const QByteArray &answer : {QByteArray(R"({"id":"n"})"), QByteArray(R"({"recoveryCodes":[]})")}) {
        Rig rig;
        rig.signedIn();
        rig.server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
        rig.server.respondTo("/api/webauthn/register/verify", 200, answer);
        rig.platform.answer = kAttestation;
        EnrollController enroll(rig.auth, rig.nav, PasskeyDate{&rig.clock, QTimeZone::utc()});
        enroll.enroll();
        QVERIFY(settled(enroll));
        QCOMPARE(rig.nav.went, QStringList{"/machines"});
        QCOMPARE(enroll.codes(), QStringList());
    }
}

void TestSignInControllers::enrollFailureThenRetry()
{
    Rig rig;
    rig.signedIn();
    rig.server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
    rig.server.respondTo("/api/webauthn/register/verify", 400, R"({"error":"verify failed"})");
    rig.platform.answer = kAttestation;
    EnrollController enroll(rig.auth, rig.nav, PasskeyDate{&rig.clock, QTimeZone::utc()});
    enroll.enroll();
    QVERIFY(settled(enroll));
    QCOMPARE(enroll.error(), QStringLiteral("Passkey check failed \u2014 try again."));
    QCOMPARE(rig.nav.went, QStringList());

    // The button is enabled again and a retry goes through.
    rig.server.respondTo("/api/webauthn/register/verify", 200, kTenCodes);
    enroll.enroll();
    QCOMPARE(enroll.error(), QString());
    QVERIFY(settled(enroll));
    QCOMPARE(enroll.codes().size(), 10);
    QCOMPARE(paths(rig.server).count(QStringLiteral("/api/webauthn/register/verify")), 2);
}

void TestSignInControllers::passkeyLabelUsesLocalDate_data()
{
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("label");
    // The clock's zone is UTC−5 (no daylight saving).
    QTest::newRow("just after local midnight") << "2026-12-15T05:00:30Z" << QStringLiteral("Linux \u00b7 2026-12-15");
    QTest::newRow("just before local midnight, the next UTC day")
        << "2026-12-16T04:59:30Z" << QStringLiteral("Linux \u00b7 2026-12-15");
    QTest::newRow("new year, local") << "2027-01-01T05:00:00Z" << QStringLiteral("Linux \u00b7 2027-01-01");
}

void TestSignInControllers::passkeyLabelUsesLocalDate()
{
    QFETCH(QString, utc);
    QFETCH(QString, label);
    Rig rig;
    rig.signedIn();
    rig.clock.jumpTo(QDateTime::fromString(utc, Qt::ISODate).toMSecsSinceEpoch());
    rig.server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
    rig.server.respondTo("/api/webauthn/register/verify", 200, kTenCodes);
    rig.platform.answer = kAttestation;
    EnrollController enroll(rig.auth, rig.nav, PasskeyDate{&rig.clock, QTimeZone(-5 * 3600)});
    enroll.enroll();
    QVERIFY(settled(enroll));
    QCOMPARE(rig.server.requests().size(), 2);
    const QByteArray body = rig.server.requests().at(1).body;
    QVERIFY2(body.contains(QStringLiteral(R"("label":"%1")").arg(label).toUtf8()), body.constData());
}

void TestSignInControllers::signOutWithFailingStore_data()
{
    QTest::addColumn<bool>("shell");
    QTest::addColumn<bool>("failing");
    QTest::newRow("enrol") << false << false;
    QTest::newRow("enrol, store fails") << false << true;
    QTest::newRow("console") << true << false;
    QTest::newRow("console, store fails") << true << true;
}

void TestSignInControllers::signOutWithFailingStore()
{
    QFETCH(bool, shell);
    QFETCH(bool, failing);
    Rig rig;
    rig.signedIn(QStringLiteral("OLD"));
    rig.server.respondTo("/api/logout", 200, "{}");
    if (failing)
        rig.store.setFailing(InMemoryKeyValueStore::Remove);
    QStringList before;
    std::unique_ptr<ViewModel> vm;
    if (shell) {
        auto s = std::make_unique<ShellViewModel>(rig.auth, rig.nav, [&before](QString token) -> QCoro::Task<> {
            before << token;
            co_return;
        });
        s->signOut();
        vm = std::move(s);
    } else {
        auto e = std::make_unique<EnrollController>(rig.auth, rig.nav);
        e->signOut();
        vm = std::move(e);
    }
    QTRY_COMPARE(rig.nav.went, QStringList{"/login"});
    QCOMPARE(rig.api->token(), std::nullopt);
    QCOMPARE(before, shell ? QStringList{"OLD"} : QStringList());
    // The service is told with the old token, in the background.
    QTRY_COMPARE(paths(rig.server), QStringList{"/api/logout"});
    QCOMPARE(rig.server.requests().constFirst().header("Authorization"), QByteArray("Bearer OLD"));
}

// ---- recovery -------------------------------------------------------------------------------

void TestSignInControllers::recovery_data()
{
    QTest::addColumn<QByteArray>("verifyAnswer"); // empty: "Skip" instead of registering
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("went");

    QTest::newRow("skip") << QByteArray() << QStringList() << QStringList{"/machines"};
    QTest::newRow("new codes, done") << QByteArray(R"({"recoveryCodes":["n1","n2"]})") << QStringList{"n1", "n2"}
                                     << QStringList{"/machines"};
    QTest::newRow("no codes keep signed in") << QByteArray(R"({"id":"n"})") << QStringList() << QStringList();
}

void TestSignInControllers::recovery()
{
    QFETCH(QByteArray, verifyAnswer);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, went);

    Rig rig;
    rig.server.respondTo("/api/login", 200, kChallenge);
    rig.server.respondTo("/api/login/recovery", 200, R"({"token":"T-rec"})");
    rig.server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
    rig.server.respondTo("/api/webauthn/register/verify", 200, verifyAnswer);
    rig.platform.answer = kAttestation;
    RecoveryController recovery(rig.auth, rig.nav, PasskeyDate{&rig.clock, QTimeZone::utc()});
    recovery.setEmail(QStringLiteral(" a@b.c\n"));
    recovery.setPassword(QStringLiteral(" secret "));
    recovery.setCode(QStringLiteral("  abcd-EF12-3456 "));
    recovery.signIn();
    QVERIFY(settled(recovery));
    QCOMPARE(recovery.error(), QString());
    QVERIFY(recovery.signedIn());
    QCOMPARE(paths(rig.server), (QStringList{"/api/login", "/api/login/recovery"}));
    QCOMPARE(rig.server.requests().at(0).body, QByteArray(R"({"email":"a@b.c","password":" secret "})"));
    QCOMPARE(rig.server.requests().at(1).body, QByteArray(R"({"handle":"H","code":"abcd-EF12-3456"})"));
    QCOMPARE(rig.token(), QStringLiteral("T-rec"));
    QCOMPARE(rig.nav.went, QStringList());

    if (verifyAnswer.isEmpty()) {
        recovery.finish();
    } else {
        recovery.addPasskey();
        QVERIFY(settled(recovery));
        QCOMPARE(recovery.error(), QString());
        QCOMPARE(recovery.codes(), codes);
        QVERIFY(recovery.signedIn());
        if (!codes.isEmpty())
            recovery.finish();
    }
    QCOMPARE(rig.nav.went, went);
}

void TestSignInControllers::recoveryFailureKeepsForm()
{
    Rig rig;
    rig.server.respondTo("/api/login", 200, kChallenge);
    rig.server.respondTo("/api/login/recovery", 401, R"({"error":"bad recovery code"})");
    RecoveryController recovery(rig.auth, rig.nav);
    recovery.setEmail(QStringLiteral("a@b.c"));
    recovery.setPassword(QStringLiteral("pw"));
    recovery.setCode(QStringLiteral("USED-CODE"));
    recovery.signIn();
    QVERIFY(settled(recovery));
    QCOMPARE(recovery.error(), QStringLiteral("That recovery code didn\u2019t work \u2014 check it and try again."));
    QVERIFY(!recovery.signedIn());
    QCOMPARE(recovery.code(), QStringLiteral("USED-CODE"));
    QCOMPARE(rig.token(), QString());
    QCOMPARE(rig.hook.runs(), 0);
    recovery.back();
    QCOMPARE(rig.nav.went, QStringList{"/login"});

    // Leaving while a request runs changes nothing when it ends.
    rig.server.setHolding(true);
    auto gone = std::make_unique<RecoveryController>(rig.auth, rig.nav);
    gone->signIn();
    QTRY_COMPARE(rig.server.requests().size(), 3);
    gone.reset();
    rig.server.release();
    QTest::qWait(100);
    QCOMPARE(rig.nav.went, QStringList{"/login"});
}

QUENMAR_TEST_MAIN(TestSignInControllers)
#include "tst_sign_in_controllers.moc"
