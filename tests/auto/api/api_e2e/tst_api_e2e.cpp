// The API client end to end against the stand-in service: every operation's happy path, the
// service's error words, the sign-out rule, the time-out and a body that is not an object.
#include "common/test_main.h"
#include "core/api/api_client.h"

#include "auto/api/support/test_passkey.h"
#include "core/wire/strict_json.h"
#include "support/await_task.h"
#include "support/standin/standin_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>

#include <QCoro/QCoroNetworkReply>

using namespace quenmar;
using quenmar::standin::test::StandinProcess;
using quenmar::testing::awaitTask;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("correct horse battery");

QCoro::Task<QByteArray> rawRequest(QNetworkAccessManager &http, QUrl url, std::optional<QByteArray> body)
{
    QNetworkRequest request(url);
    request.setRawHeader("content-type", "application/json");
    std::unique_ptr<QNetworkReply> reply(body ? http.post(request, *body) : http.get(request));
    co_await qCoro(reply.get()).waitForFinished();
    co_return reply->readAll();
}

// The error an operation failed with, as "ApiError(<status>: <word>)", or "no error".
template<typename T>
QString apiFailure(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const ApiError &e) {
        return e.toString();
    }
    return QStringLiteral("no error");
}

} // namespace

class TestApiE2e : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void account();
    void machines();
    void sync();
    void passkeys();
    void serviceErrorWord();
    void unauthorizedSignsOut();
    void staleUnauthorizedKeepsSession();
    void timeOut();

private:
    // A new account on the stand-in; the client carries its token.
    QString signUp(ApiClient &client);

    StandinProcess m_standIn;
    QNetworkAccessManager m_http;
    int m_accounts = 0;
};

void TestApiE2e::initTestCase()
{
    QVERIFY(m_standIn.start({QStringLiteral("--latest-build"), QStringLiteral("b-latest")}));
}

QString TestApiE2e::signUp(ApiClient &client)
{
    const QString email = QStringLiteral("user%1@quenmar.test").arg(++m_accounts);
    client.setToken(awaitTask(client.signup(email, kPassword)));
    return email;
}

void TestApiE2e::account()
{
    ApiClient client(m_standIn.baseUrl);
    const QString email = signUp(client);
    QCOMPARE(awaitTask(client.me()), email);

    // A password sign-in without a passkey finishes at once.
    const LoginChallenge login = awaitTask(client.login(email, kPassword));
    QVERIFY(!login.twofa);
    QVERIFY(login.token && !login.token->isEmpty());

    // Signed-in sessions: the sign-up's (this client's) and the sign-in's.
    QList<AccountSession> sessions = awaitTask(client.accountSessions());
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(std::count_if(sessions.begin(), sessions.end(), [](const AccountSession &s) { return s.current; }), 1);
    const AccountSession other = sessions.at(sessions.at(0).current ? 1 : 0);
    awaitTask(client.revokeSession(other.id));
    QCOMPARE(awaitTask(client.accountSessions()).size(), 1);
    ApiClient second(m_standIn.baseUrl);
    second.setToken(awaitTask(client.login(email, kPassword)).token);
    QCOMPARE(awaitTask(client.accountSessions()).size(), 2);
    awaitTask(client.revokeOtherSessions());
    sessions = awaitTask(client.accountSessions());
    QCOMPARE(sessions.size(), 1);
    QVERIFY(sessions.constFirst().current);
    QCOMPARE(apiFailure(second.me()), QStringLiteral("ApiError(401: unauthorized)"));

    // Telegram: opening the link page links the account; unlinking undoes it.
    QVERIFY(!awaitTask(client.telegramStatus()).linked);
    const QString link = awaitTask(client.telegramLink());
    QVERIFY2(link.startsWith(m_standIn.baseUrl), qPrintable(link));
    awaitTask(rawRequest(m_http, QUrl(link), std::nullopt));
    const TelegramStatus linked = awaitTask(client.telegramStatus());
    QVERIFY(linked.configured);
    QVERIFY(linked.linked);
    awaitTask(client.telegramUnlink());
    QVERIFY(!awaitTask(client.telegramStatus()).linked);

    // E-mail and password changes.
    const QString newEmail = QStringLiteral("renamed%1@quenmar.test").arg(m_accounts);
    QCOMPARE(awaitTask(client.changeEmail(kPassword, newEmail)), newEmail);
    QCOMPARE(awaitTask(client.me()), newEmail);
    const QString newPassword = QStringLiteral("another horse battery");
    awaitTask(client.changePassword(kPassword, newPassword));
    QVERIFY(!awaitTask(client.login(newEmail, newPassword)).twofa);

    // Sign-out with an explicit token ends that session only.
    const std::optional<QString> extra = awaitTask(client.login(newEmail, newPassword)).token;
    QVERIFY(extra);
    awaitTask(client.logout(*extra));
    ApiClient signedOut(m_standIn.baseUrl);
    signedOut.setToken(extra);
    QCOMPARE(apiFailure(signedOut.me()), QStringLiteral("ApiError(401: unauthorized)"));
    QCOMPARE(awaitTask(client.me()), newEmail);

    // Deleting the account ends every sign-in.
    awaitTask(client.deleteAccount(newPassword, newEmail));
    QVERIFY(apiFailure(client.login(newEmail, newPassword)).startsWith("ApiError("));
}

void TestApiE2e::machines()
{
    ApiClient client(m_standIn.baseUrl);
    signUp(client);

    // Pair a machine the way its daemon would: claim the code from the pairing command.
    const PairingInfo pairing = awaitTask(client.createPairing(QStringLiteral("Box")));
    const auto code = QRegularExpression(QStringLiteral("--code (\\S+)")).match(pairing.command);
    QVERIFY2(code.hasMatch(), qPrintable(pairing.command));
    const QByteArray claim = awaitTask(rawRequest(
        m_http, QUrl(m_standIn.baseUrl + "/daemon/claim"),
        wire::dump(wire::OrderedJson{{"code", code.captured(1).toStdString()}, {"label", "x"}, {"build", "b7"}})));
    const QString machineId = wire::requireString(wire::parseObject(claim), "machine_id");

    FleetListing fleet = awaitTask(client.fleet());
    QCOMPARE(fleet.latestBuild, std::optional<QString>(QStringLiteral("b-latest")));
    QCOMPARE(fleet.machines.size(), 1);
    QCOMPARE(fleet.machines.constFirst().id, machineId);
    QCOMPARE(fleet.machines.constFirst().label, QStringLiteral("Box"));
    QCOMPARE(fleet.machines.constFirst().build, std::optional<QString>(QStringLiteral("b7")));

    QCOMPARE(awaitTask(client.renameMachine(machineId, QStringLiteral("Shelf"))), QStringLiteral("Shelf"));
    QCOMPARE(awaitTask(client.fleet()).machines.constFirst().label, QStringLiteral("Shelf"));
    QVERIFY(!awaitTask(client.ticket(machineId)).isEmpty());

    // Previews.
    const Preview preview = awaitTask(client.createPreview(machineId, 8080, QStringLiteral("web")));
    QCOMPARE(preview.port, 8080);
    QCOMPARE(preview.label, QStringLiteral("web"));
    QVERIFY(!preview.token.isEmpty());
    const Preview unlabelled = awaitTask(client.createPreview(machineId, 3000, std::nullopt));
    QCOMPARE(unlabelled.port, 3000);
    QCOMPARE(unlabelled.label, QString());
    QList<Preview> previews = awaitTask(client.listPreviews(machineId));
    QCOMPARE(previews.size(), 2);
    QVERIFY(previews.contains(preview));
    QVERIFY(previews.contains(unlabelled));

    // A body that is not a JSON object fails the operation: the preview page answers HTML.
    QString pageBase = preview.url;
    while (pageBase.endsWith('/'))
        pageBase.chop(1);
    ApiClient page(pageBase);
    QVERIFY_THROWS_EXCEPTION(wire::JsonShapeError, awaitTask(page.me()));

    awaitTask(client.deletePreview(preview.token));
    QCOMPARE(awaitTask(client.listPreviews(machineId)), QList<Preview>{unlabelled});
    awaitTask(client.deletePreview(unlabelled.token));
    QVERIFY(awaitTask(client.listPreviews(machineId)).isEmpty());

    // Push registration and mutes.
    awaitTask(client.registerPush(QStringLiteral("device-1")));
    awaitTask(client.setPushMute(machineId, QStringLiteral("s-1"), true));
    awaitTask(client.unregisterPush(QStringLiteral("device-1")));
    awaitTask(client.unregisterPush(QStringLiteral("device-1"), client.token()));

    // The per-machine workspace blob.
    QCOMPARE(awaitTask(client.workspaceBlob(machineId)), std::nullopt);
    awaitTask(client.putWorkspaceBlob(machineId, QStringLiteral("d29ya3NwYWNl")));
    QCOMPARE(awaitTask(client.workspaceBlob(machineId)), std::optional<QString>(QStringLiteral("d29ya3NwYWNl")));

    awaitTask(client.deleteMachine(machineId));
    QVERIFY(awaitTask(client.fleet()).machines.isEmpty());
}

void TestApiE2e::sync()
{
    ApiClient client(m_standIn.baseUrl);
    signUp(client);
    QCOMPARE(awaitTask(client.syncKey()), std::nullopt);
    awaitTask(client.putSyncKey(QStringLiteral("c2FsdA=="), QStringLiteral("d3JhcHBlZA=="), kPassword));
    QCOMPARE(awaitTask(client.syncKey()),
             std::optional<SyncKeyRecord>(SyncKeyRecord{QStringLiteral("c2FsdA=="), QStringLiteral("d3JhcHBlZA==")}));

    QCOMPARE(awaitTask(client.pinnedBlob()), std::nullopt);
    awaitTask(client.putPinnedBlob(QStringLiteral("cGlubmVk")));
    QCOMPARE(awaitTask(client.pinnedBlob()), std::optional<QString>(QStringLiteral("cGlubmVk")));
}

void TestApiE2e::passkeys()
{
    ApiClient client(m_standIn.baseUrl);
    const QString email = signUp(client);
    TestPasskey first(m_standIn.baseUrl);

    // Registration of the first passkey returns the recovery codes.
    const RegisterOptions options = awaitTask(client.registerOptions());
    QCOMPARE(options.rpId, QStringLiteral("127.0.0.1"));
    QVERIFY(!options.userId.isEmpty());
    QVERIFY(options.excludeCredentials.isEmpty());
    const auto made = first.create(options.rpId, options.challenge);
    const std::optional<QStringList> codes =
        awaitTask(client.registerVerify(options.handle, made.attestationObject, made.clientDataJSON, "Mac · test"));
    QVERIFY(codes);
    QCOMPARE(codes->size(), 10);
    QCOMPARE(awaitTask(client.recoveryRemaining()), 10);
    QList<Credential> credentials = awaitTask(client.credentials());
    QCOMPARE(credentials.size(), 1);
    QCOMPARE(credentials.constFirst().id, first.credentialId());
    QCOMPARE(credentials.constFirst().label, QStringLiteral("Mac · test"));

    // A second passkey, then its removal.
    TestPasskey second(m_standIn.baseUrl);
    const RegisterOptions again = awaitTask(client.registerOptions());
    QCOMPARE(again.excludeCredentials, QStringList{first.credentialId()});
    const auto madeAgain = second.create(again.rpId, again.challenge);
    awaitTask(client.registerVerify(again.handle, madeAgain.attestationObject, madeAgain.clientDataJSON, "Spare"));
    QCOMPARE(awaitTask(client.credentials()).size(), 2);
    awaitTask(client.deleteCredential(second.credentialId()));
    credentials = awaitTask(client.credentials());
    QCOMPARE(credentials.size(), 1);
    QCOMPARE(credentials.constFirst().id, first.credentialId());

    // Password sign-in now asks for the passkey.
    ApiClient other(m_standIn.baseUrl);
    const LoginChallenge challenge = awaitTask(other.login(email, kPassword));
    QVERIFY(challenge.twofa);
    QCOMPARE(challenge.allowCredentials, QStringList{first.credentialId()});
    const auto signedIn = first.get(challenge.rpId, challenge.challenge);
    other.setToken(awaitTask(other.loginFinish(
        challenge.handle,
        {signedIn.credentialId, signedIn.authenticatorData, signedIn.clientDataJSON, signedIn.signature})));
    QCOMPARE(awaitTask(other.me()), email);

    // A recovery code works once.
    const LoginChallenge viaCode = awaitTask(other.login(email, kPassword));
    QVERIFY(!awaitTask(other.loginRecovery(viaCode.handle, codes->constFirst())).isEmpty());
    QCOMPARE(awaitTask(client.recoveryRemaining()), 9);
    const LoginChallenge reuse = awaitTask(other.login(email, kPassword));
    QCOMPARE(apiFailure(other.loginRecovery(reuse.handle, codes->constFirst())).section(": ", 1),
             QStringLiteral("bad recovery code)"));

    const QStringList fresh = awaitTask(client.regenerateRecovery(kPassword));
    QCOMPARE(fresh.size(), 10);
    QVERIFY(!fresh.contains(codes->constFirst()));
    QCOMPARE(awaitTask(client.recoveryRemaining()), 10);
}

void TestApiE2e::serviceErrorWord()
{
    ApiClient client(m_standIn.baseUrl);
    const QString email = signUp(client);
    client.setToken(std::nullopt);
    try {
        awaitTask(client.login(email, QStringLiteral("wrong password")));
        QFAIL("a wrong password was accepted");
    } catch (const ApiError &e) {
        QVERIFY(e.status() >= 400);
        QCOMPARE(e.error(), QStringLiteral("bad credentials"));
        QCOMPARE(e.toString(), QStringLiteral("ApiError(%1: bad credentials)").arg(e.status()));
    }
    QCOMPARE(apiFailure(client.signup(email, kPassword)).section(": ", 1), QStringLiteral("email taken)"));
}

void TestApiE2e::unauthorizedSignsOut()
{
    ApiClient client(m_standIn.baseUrl);
    signUp(client);
    int hookRuns = 0;
    client.setOnUnauthorized([&hookRuns]() -> QCoro::Task<> {
        ++hookRuns;
        co_return;
    });

    // Ending the session with an explicit token never signs out through the hook ...
    awaitTask(client.logout(*client.token()));
    QCOMPARE(hookRuns, 0);
    // ... but the next request with the now unknown current token does.
    QCOMPARE(apiFailure(client.me()), QStringLiteral("ApiError(401: unauthorized)"));
    QCOMPARE(hookRuns, 1);
}

void TestApiE2e::staleUnauthorizedKeepsSession()
{
    ApiClient client(m_standIn.baseUrl);
    const QString email = signUp(client);
    const QString oldToken = *client.token();
    awaitTask(client.logout(oldToken));
    int hookRuns = 0;
    client.setOnUnauthorized([&hookRuns]() -> QCoro::Task<> {
        ++hookRuns;
        co_return;
    });

    // A request still carrying the old token is on its way when a new sign-in sets a new one.
    const std::optional<QString> newToken = awaitTask(client.login(email, kPassword)).token;
    QVERIFY(newToken);
    client.setToken(oldToken);
    QCoro::Task<QString> late = client.me();
    client.setToken(newToken);

    QCOMPARE(apiFailure(std::move(late)), QStringLiteral("ApiError(401: unauthorized)"));
    QCOMPARE(hookRuns, 0);
    QCOMPARE(awaitTask(client.me()), email);
}

void TestApiE2e::timeOut()
{
    ApiClient client(m_standIn.baseUrl);
    const QString email = signUp(client);
    client.setTimeout(300ms);

    m_standIn.pause();
    try {
        awaitTask(client.me());
        m_standIn.resume();
        QFAIL("a stalled request succeeded");
    } catch (const NetworkError &e) {
        m_standIn.resume();
        QCOMPARE(e.kind(), NetworkError::Kind::Timeout);
    }
    client.setTimeout(ApiClient::kDefaultTimeout);
    QCOMPARE(awaitTask(client.me()), email);
}

QUENMAR_TEST_GUILESS_MAIN(TestApiE2e)
#include "tst_api_e2e.moc"
