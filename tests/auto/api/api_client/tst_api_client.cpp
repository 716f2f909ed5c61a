// The API client against a canned loopback HTTP server: what each operation sends, how
// answers are decoded and read, the sign-out rule, the time-out and transport failures.
#include "common/test_main.h"
#include "core/api/api_base_url.h"
#include "core/api/api_client.h"

#include "core/wire/strict_json.h"
#include "support/await_task.h"
#include "support/canned_http_server.h"

#include <QtTest>

#include <QCoro/QCoroTask>

#include <functional>

using namespace quenmar;
using quenmar::testing::awaitTask;
using namespace std::chrono_literals;

namespace {

// Every log line written while the tests run; none may carry a request or response body.
QStringList g_logLines;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logLines << message;
}

template<typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

using Invoke = std::function<QCoro::Task<>(ApiClient &)>;

// Every operation with fixed arguments, keyed by a row name.
const QMap<QString, Invoke> &operations()
{
    static const QMap<QString, Invoke> map{
        {"fleet", [](ApiClient &c) { return discard(c.fleet()); }},
        {"ticket", [](ApiClient &c) { return discard(c.ticket("m1")); }},
        {"me", [](ApiClient &c) { return discard(c.me()); }},
        {"login", [](ApiClient &c) { return discard(c.login("a@b.c", "pw")); }},
        {"loginFinish",
         [](ApiClient &c) {
             return discard(c.loginFinish("h", {"cid", "ad", "cd", "sig"}));
         }},
        {"loginRecovery", [](ApiClient &c) { return discard(c.loginRecovery("h", "code-1")); }},
        {"signup", [](ApiClient &c) { return discard(c.signup("a@b.c", "pw")); }},
        {"logout", [](ApiClient &c) { return c.logout("L"); }},
        {"credentials", [](ApiClient &c) { return discard(c.credentials()); }},
        {"deleteCredential", [](ApiClient &c) { return c.deleteCredential("c1"); }},
        {"registerOptions", [](ApiClient &c) { return discard(c.registerOptions()); }},
        {"registerVerify", [](ApiClient &c) { return discard(c.registerVerify("h", "att", "cd", "Mac")); }},
        {"recoveryRemaining", [](ApiClient &c) { return discard(c.recoveryRemaining()); }},
        {"regenerateRecovery", [](ApiClient &c) { return discard(c.regenerateRecovery("pw")); }},
        {"changeEmail", [](ApiClient &c) { return discard(c.changeEmail("pw", "n@x")); }},
        {"changePassword", [](ApiClient &c) { return c.changePassword("pw", "pw2"); }},
        {"deleteAccount", [](ApiClient &c) { return c.deleteAccount("pw", "DELETE"); }},
        {"accountSessions", [](ApiClient &c) { return discard(c.accountSessions()); }},
        {"revokeSession", [](ApiClient &c) { return c.revokeSession("s1"); }},
        {"revokeOtherSessions", [](ApiClient &c) { return c.revokeOtherSessions(); }},
        {"telegramStatus", [](ApiClient &c) { return discard(c.telegramStatus()); }},
        {"telegramLink", [](ApiClient &c) { return discard(c.telegramLink()); }},
        {"telegramUnlink", [](ApiClient &c) { return c.telegramUnlink(); }},
        {"renameMachine", [](ApiClient &c) { return discard(c.renameMachine("m1", "Box")); }},
        {"deleteMachine", [](ApiClient &c) { return c.deleteMachine("m1"); }},
        {"createPairing", [](ApiClient &c) { return discard(c.createPairing("Box")); }},
        {"createPreview", [](ApiClient &c) { return discard(c.createPreview("m1", 8080, QStringLiteral("web"))); }},
        {"createPreview no label", [](ApiClient &c) { return discard(c.createPreview("m1", 3000, std::nullopt)); }},
        {"listPreviews", [](ApiClient &c) { return discard(c.listPreviews("m1")); }},
        {"deletePreview", [](ApiClient &c) { return c.deletePreview("p1"); }},
        {"registerPush", [](ApiClient &c) { return c.registerPush("dev"); }},
        {"unregisterPush", [](ApiClient &c) { return c.unregisterPush("dev"); }},
        {"unregisterPush bearer", [](ApiClient &c) { return c.unregisterPush("dev", QStringLiteral("B")); }},
        {"setPushMute", [](ApiClient &c) { return c.setPushMute("m1", "s1", true); }},
        {"syncKey", [](ApiClient &c) { return discard(c.syncKey()); }},
        {"putSyncKey", [](ApiClient &c) { return c.putSyncKey("s", "w", "pw"); }},
        {"workspaceBlob", [](ApiClient &c) { return discard(c.workspaceBlob("m1")); }},
        {"putWorkspaceBlob", [](ApiClient &c) { return c.putWorkspaceBlob("m1", "b"); }},
        {"pinnedBlob", [](ApiClient &c) { return discard(c.pinnedBlob()); }},
        {"putPinnedBlob", [](ApiClient &c) { return c.putPinnedBlob("b"); }},
    };
    return map;
}

QString opt(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("null");
}

using Render = std::function<QCoro::Task<QString>(ApiClient &)>;

// Operations whose result is rendered as one line, for the answer-reading table.
const QMap<QString, Render> &renderers()
{
    static const QMap<QString, Render> map{
        {"me", [](ApiClient &c) -> QCoro::Task<QString> { co_return co_await c.me(); }},
        {"ticket", [](ApiClient &c) -> QCoro::Task<QString> { co_return co_await c.ticket("m1"); }},
        {"signup", [](ApiClient &c) -> QCoro::Task<QString> { co_return co_await c.signup("a", "b"); }},
        {"loginFinish", [](ApiClient &c) -> QCoro::Task<QString> { co_return co_await c.loginFinish("h", {}); }},
        {"loginRecovery", [](ApiClient &c) -> QCoro::Task<QString> { co_return co_await c.loginRecovery("h", "c"); }},
        {"telegramLink", [](ApiClient &c) -> QCoro::Task<QString> { co_return co_await c.telegramLink(); }},
        {"fleet",
         [](ApiClient &c) -> QCoro::Task<QString> {
             const FleetListing f = co_await c.fleet();
             QStringList ids;
             for (const Machine &m : f.machines)
                 ids << m.id + ":" + m.label;
             co_return opt(f.latestBuild) + "|" + ids.join(',');
         }},
        {"recoveryRemaining",
         [](ApiClient &c) -> QCoro::Task<QString> { co_return QString::number(co_await c.recoveryRemaining()); }},
        {"createPairing",
         [](ApiClient &c) -> QCoro::Task<QString> { co_return (co_await c.createPairing("x")).command; }},
        {"changeEmail", [](ApiClient &c) -> QCoro::Task<QString> { co_return co_await c.changeEmail("pw", "new@x"); }},
        {"renameMachine",
         [](ApiClient &c) -> QCoro::Task<QString> { co_return co_await c.renameMachine("m1", "Box"); }},
        {"registerVerify",
         [](ApiClient &c) -> QCoro::Task<QString> {
             const auto codes = co_await c.registerVerify("h", "a", "c", "l");
             co_return codes ? codes->join(',') : QStringLiteral("null");
         }},
        {"regenerateRecovery",
         [](ApiClient &c) -> QCoro::Task<QString> { co_return (co_await c.regenerateRecovery("pw")).join(','); }},
        {"syncKey",
         [](ApiClient &c) -> QCoro::Task<QString> {
             const auto key = co_await c.syncKey();
             co_return key ? key->salt + "|" + key->wrappedDk : QStringLiteral("null");
         }},
        {"workspaceBlob", [](ApiClient &c) -> QCoro::Task<QString> { co_return opt(co_await c.workspaceBlob("m1")); }},
        {"pinnedBlob", [](ApiClient &c) -> QCoro::Task<QString> { co_return opt(co_await c.pinnedBlob()); }},
        {"login",
         [](ApiClient &c) -> QCoro::Task<QString> {
             const LoginChallenge l = co_await c.login("a", "b");
             co_return QStringLiteral("%1|%2|%3").arg(l.twofa ? "true" : "false", opt(l.token), l.handle);
         }},
        {"credentials",
         [](ApiClient &c) -> QCoro::Task<QString> {
             QStringList out;
             for (const Credential &cr : co_await c.credentials())
                 out << cr.id + ":" + cr.label;
             co_return out.join(',');
         }},
        {"listPreviews",
         [](ApiClient &c) -> QCoro::Task<QString> {
             QStringList out;
             for (const Preview &p : co_await c.listPreviews("m1"))
                 out << p.token + ":" + QString::number(p.port);
             co_return out.join(',');
         }},
        {"createPreview",
         [](ApiClient &c) -> QCoro::Task<QString> {
             const Preview p = co_await c.createPreview("m1", 1, std::nullopt);
             co_return QStringLiteral("%1|%2|%3").arg(p.token, p.url, QString::number(p.port));
         }},
        {"accountSessions",
         [](ApiClient &c) -> QCoro::Task<QString> {
             QStringList out;
             for (const AccountSession &s : co_await c.accountSessions())
                 out << s.id + (s.current ? "*" : "");
             co_return out.join(',');
         }},
        {"telegramStatus",
         [](ApiClient &c) -> QCoro::Task<QString> {
             const TelegramStatus t = co_await c.telegramStatus();
             co_return QStringLiteral("%1|%2").arg(t.configured ? "true" : "false", t.linked ? "true" : "false");
         }},
    };
    return map;
}

// Runs a task to its end and names the outcome: the rendered value, the ApiError text form,
// "shape", "timeout" or "network". `message` receives the exception text, if any.
QString outcome(QCoro::Task<QString> task, QString *message = nullptr)
{
    try {
        return awaitTask(std::move(task));
    } catch (const ApiError &e) {
        if (message)
            *message = QString::fromUtf8(e.what());
        return e.toString();
    } catch (const NetworkError &e) {
        if (message)
            *message = QString::fromUtf8(e.what());
        return e.kind() == NetworkError::Kind::Timeout ? QStringLiteral("timeout") : QStringLiteral("network");
    } catch (const wire::JsonShapeError &e) {
        if (message)
            *message = QString::fromUtf8(e.what());
        return QStringLiteral("shape");
    }
}

QCoro::Task<QString> asText(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return QStringLiteral("ok");
}

// An answer that satisfies every operation's reader.
const QByteArray kUniversalAnswer =
    R"({"ticket":"t","email":"e@x","twofa":false,"token":"x","credentials":[],"handle":"h","challenge":"c",)"
    R"("rpId":"r","user":{"id":"u"},"remaining":1,"recoveryCodes":[],"sessions":[],"url":"https://u",)"
    R"("label":"l","command":"c","code":"k","previews":[],"port":1,"machines":[],"synckey":null,"blob":null})";

} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void requests_data();
    void requests();
    void headers_data();
    void headers();
    void answers_data();
    void answers();
    void signOutRule_data();
    void signOutRule();
    void timeOut();
    void transportFailure();
    void baseUrlTrailingSlash();
    void refusedBaseUrl();
    void redirectElsewhereRefused();
    void clientDestroyedWhileRunning();
};

void TestApiClient::initTestCase()
{
    qInstallMessageHandler(captureMessage);
}

void TestApiClient::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
    for (const QString &line : std::as_const(g_logLines))
        QVERIFY2(!line.contains("SECRET"), qPrintable(line));
}

void TestApiClient::requests_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body"); // exact JSON text; empty for a GET

    auto row = [](const char *op, const char *method, const char *path, const char *body) {
        QTest::newRow(op) << QString::fromLatin1(op) << QByteArray(method) << QByteArray(path) << QByteArray(body);
    };
    row("fleet", "GET", "/api/machines", "");
    row("ticket", "POST", "/api/ticket", R"({"machine":"m1"})");
    row("me", "GET", "/api/me", "");
    row("login", "POST", "/api/login", R"({"email":"a@b.c","password":"pw"})");
    row("loginFinish", "POST", "/api/login/finish",
        R"({"handle":"h","credentialId":"cid","authenticatorData":"ad","clientDataJSON":"cd","signature":"sig"})");
    row("loginRecovery", "POST", "/api/login/recovery", R"({"handle":"h","code":"code-1"})");
    row("signup", "POST", "/api/signup", R"({"email":"a@b.c","password":"pw"})");
    row("logout", "POST", "/api/logout", "{}");
    row("credentials", "GET", "/api/webauthn/credentials", "");
    row("deleteCredential", "POST", "/api/webauthn/credentials/delete", R"({"id":"c1"})");
    row("registerOptions", "POST", "/api/webauthn/register/options", "{}");
    row("registerVerify", "POST", "/api/webauthn/register/verify",
        R"({"handle":"h","attestationObject":"att","clientDataJSON":"cd","label":"Mac"})");
    row("recoveryRemaining", "GET", "/api/account/recovery", "");
    row("regenerateRecovery", "POST", "/api/account/recovery/regenerate", R"({"current_password":"pw"})");
    row("changeEmail", "POST", "/api/account/email", R"({"current_password":"pw","new_email":"n@x"})");
    row("changePassword", "POST", "/api/account/password", R"({"current_password":"pw","new_password":"pw2"})");
    row("deleteAccount", "POST", "/api/account/delete", R"({"current_password":"pw","confirm":"DELETE"})");
    row("accountSessions", "GET", "/api/account/sessions", "");
    row("revokeSession", "POST", "/api/account/sessions/revoke", R"({"id":"s1"})");
    row("revokeOtherSessions", "POST", "/api/account/sessions/revoke-others", "{}");
    row("telegramStatus", "GET", "/api/telegram/status", "");
    row("telegramLink", "POST", "/api/telegram/link", "{}");
    row("telegramUnlink", "POST", "/api/telegram/unlink", "{}");
    row("renameMachine", "POST", "/api/machines/rename", R"({"id":"m1","label":"Box"})");
    row("deleteMachine", "POST", "/api/machines/delete", R"({"id":"m1"})");
    row("createPairing", "POST", "/api/pair", R"({"label":"Box"})");
    row("createPreview", "POST", "/api/previews/create", R"({"machine":"m1","port":8080,"label":"web"})");
    row("createPreview no label", "POST", "/api/previews/create", R"({"machine":"m1","port":3000,"label":null})");
    row("listPreviews", "POST", "/api/previews/list", R"({"machine":"m1"})");
    row("deletePreview", "POST", "/api/previews/delete", R"({"token":"p1"})");
    row("registerPush", "POST", "/api/push/register", R"({"platform":"apns","token":"dev"})");
    row("unregisterPush", "POST", "/api/push/unregister", R"({"token":"dev"})");
    row("setPushMute", "POST", "/api/push/mute", R"({"machine":"m1","session":"s1","muted":true})");
    row("syncKey", "GET", "/api/synckey", "");
    row("putSyncKey", "POST", "/api/synckey", R"({"sync_salt":"s","wrapped_dk":"w","password":"pw"})");
    row("workspaceBlob", "POST", "/api/workspace/get", R"({"machine":"m1"})");
    row("putWorkspaceBlob", "POST", "/api/workspace/put", R"({"machine":"m1","blob":"b"})");
    row("pinnedBlob", "POST", "/api/pinned/get", "{}");
    row("putPinnedBlob", "POST", "/api/pinned/put", R"({"blob":"b"})");
}

void TestApiClient::requests()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    CannedHttpServer server;
    server.respond(200, kUniversalAnswer);
    ApiClient client(server.baseUrl());
    const Invoke invoke = operations().value(op);
    QVERIFY(invoke);
    QCOMPARE(outcome(asText(invoke(client))), QStringLiteral("ok"));
    QCOMPARE(server.requests().size(), 1);
    const auto &request = server.requests().constFirst();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(request.body, body);
}

void TestApiClient::headers_data()
{
    QTest::addColumn<QString>("token"); // "" for none
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("authorization"); // "" for no header at all

    QTest::newRow("no token GET") << ""
                                  << "me" << QByteArray();
    QTest::newRow("no token POST") << ""
                                   << "deleteMachine" << QByteArray();
    QTest::newRow("token GET") << "A"
                               << "me" << QByteArray("Bearer A");
    QTest::newRow("token POST") << "A"
                                << "deleteMachine" << QByteArray("Bearer A");
    QTest::newRow("logout signed out") << ""
                                       << "logout" << QByteArray("Bearer L");
    QTest::newRow("logout other token") << "A"
                                        << "logout" << QByteArray("Bearer L");
    QTest::newRow("unregister with bearer") << "A"
                                            << "unregisterPush bearer" << QByteArray("Bearer B");
    QTest::newRow("unregister without bearer") << "A"
                                               << "unregisterPush" << QByteArray("Bearer A");
}

void TestApiClient::headers()
{
    QFETCH(QString, token);
    QFETCH(QString, op);
    QFETCH(QByteArray, authorization);

    CannedHttpServer server;
    server.respond(200, kUniversalAnswer);
    ApiClient client(server.baseUrl());
    if (!token.isEmpty())
        client.setToken(token);
    QCOMPARE(outcome(asText(operations().value(op)(client))), QStringLiteral("ok"));
    QCOMPARE(server.requests().size(), 1);
    const auto &request = server.requests().constFirst();

    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    QCOMPARE(request.header("user-agent"), QByteArray("quenmar-app (" + platformName().toUtf8() + ")"));
    qsizetype userAgents = 0;
    for (const auto &h : request.headers)
        userAgents += h.first.compare("user-agent", Qt::CaseInsensitive) == 0;
    QCOMPARE(userAgents, 1);
    QVERIFY(request.indexOf("content-type") < request.indexOf("user-agent"));
    if (authorization.isEmpty()) {
        QVERIFY(!request.hasHeader("authorization"));
    } else {
        QCOMPARE(request.header("authorization"), authorization);
        QVERIFY(request.indexOf("user-agent") < request.indexOf("authorization"));
    }
}

void TestApiClient::answers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray json = "application/json";
    auto row = [](const char *name, const char *op, int status, const QByteArray &type, const QByteArray &body,
                  const QString &expected) {
        QTest::newRow(name) << QString::fromLatin1(op) << status << type << body << expected;
    };

    // Decoding the body.
    row("object", "me", 200, json, R"({"email":"a@b.c"})", "a@b.c");
    row("empty body is an empty object", "me", 200, json, "", "");
    row("email null", "me", 200, json, R"({"email":null})", "");
    row("email number", "me", 200, json, R"({"email":5,"x":"SECRET"})", "shape");
    row("array body", "me", 200, json, R"(["SECRET"])", "shape");
    row("string body", "me", 200, json, R"("SECRET")", "shape");
    row("malformed body", "me", 200, json, R"({"email":"SECRET")", "shape");
    row("whitespace body", "me", 200, json, "  ", "shape");
    row("utf-8 json", "me", 200, json, "{\"email\":\"\xC3\xA9\"}", "\u00E9");
    row("json with bad utf-8", "me", 200, json, "{\"email\":\"SECRET\xE9\"}", "shape");
    row("json truncated utf-8", "me", 200, "application/json; charset=utf-8", "{\"email\":\"SECRET\"}\xC3", "shape");
    row("named latin-1", "me", 200, "application/json; charset=ISO-8859-1", "{\"email\":\"\xE9\"}", "\u00E9");
    row("quoted charset", "me", 200, "application/json; charset=\"utf-8\"", "{\"email\":\"\xC3\xA9\"}", "\u00E9");
    row("text without charset is latin-1", "me", 200, "text/plain", "{\"email\":\"\xC3\xA9\"}", "\u00C3\u00A9");
    row("unknown charset is latin-1", "me", 200, "application/json; charset=x-klingon", "{\"email\":\"\xE9\"}",
        "\u00E9");
    row("no content type is latin-1", "me", 200, "", "{\"email\":\"\xE9\"}", "\u00E9");
    row("ascii with high byte", "me", 200, "application/json; charset=us-ascii", "{\"email\":\"\xE9\"}", "shape");

    // Statuses of 400 and more.
    row("500 empty", "me", 500, json, "", "ApiError(500: error)");
    row("404 error null", "me", 404, json, R"({"error":null})", "ApiError(404: error)");
    row("409 word", "signup", 409, json, R"({"error":"email taken","detail":"SECRET"})", "ApiError(409: email taken)");
    row("401 other word", "login", 401, json, R"({"error":"bad credentials"})", "ApiError(401: bad credentials)");
    row("429", "login", 429, json, R"({"error":"slow down"})", "ApiError(429: slow down)");
    row("502 html page", "me", 502, "text/html", "<html>SECRET</html>", "shape");
    row("400 error number", "me", 400, json, R"({"error":5})", "shape");
    row("399 is success", "me", 399, json, R"({"email":"a"})", "a");

    // Reading each operation's answer.
    row("fleet latest empty", "fleet", 200, json, R"({"latest_build":"","machines":[]})", "null|");
    row("fleet latest number", "fleet", 200, json, R"({"latest_build":7,"machines":[]})", "null|");
    row("fleet machines", "fleet", 200, json,
        R"({"latest_build":"b9","machines":[{"id":"m1","label":"Box"},{"id":"m2"}]})", "b9|m1:Box,m2:");
    row("fleet machines missing", "fleet", 200, json, R"({"latest_build":"b9"})", "shape");
    row("ticket", "ticket", 200, json, R"({"ticket":"tk1"})", "tk1");
    row("ticket missing", "ticket", 200, json, R"({"tiket":"SECRET"})", "shape");
    row("ticket null", "ticket", 200, json, R"({"ticket":null})", "shape");
    row("signup token", "signup", 200, json, R"({"token":"tok"})", "tok");
    row("signup token missing", "signup", 200, json, R"({})", "shape");
    row("loginFinish token", "loginFinish", 200, json, R"({"token":"tok"})", "tok");
    row("loginFinish token number", "loginFinish", 200, json, R"({"token":1})", "shape");
    row("loginRecovery token", "loginRecovery", 200, json, R"({"token":"tok"})", "tok");
    row("recovery remaining fraction", "recoveryRemaining", 200, json, R"({"remaining":3.7})", "3");
    row("recovery remaining absent", "recoveryRemaining", 200, json, R"({})", "0");
    row("recovery remaining null", "recoveryRemaining", 200, json, R"({"remaining":null})", "0");
    row("recovery remaining text", "recoveryRemaining", 200, json, R"({"remaining":"3"})", "shape");
    row("pairing", "createPairing", 200, json, R"({"command":"cmd","code":"123"})", "cmd");
    row("pairing without code", "createPairing", 200, json, R"({"command":"cmd"})", "shape");
    row("email changed", "changeEmail", 200, json, R"({"email":"srv@x"})", "srv@x");
    row("email absent", "changeEmail", 200, json, R"({})", "new@x");
    row("email null", "changeEmail", 200, json, R"({"email":null})", "new@x");
    row("email number", "changeEmail", 200, json, R"({"email":1})", "shape");
    row("label renamed", "renameMachine", 200, json, R"({"label":"Srv"})", "Srv");
    row("label null", "renameMachine", 200, json, R"({"label":null})", "Box");
    row("codes absent", "registerVerify", 200, json, R"({})", "null");
    row("codes null", "registerVerify", 200, json, R"({"recoveryCodes":null})", "null");
    row("codes", "registerVerify", 200, json, R"({"recoveryCodes":["a","b"]})", "a,b");
    row("codes of numbers", "registerVerify", 200, json, R"({"recoveryCodes":[1]})", "shape");
    row("regenerated", "regenerateRecovery", 200, json, R"({"recoveryCodes":["a"]})", "a");
    row("regenerated missing", "regenerateRecovery", 200, json, R"({})", "shape");
    row("sync key absent", "syncKey", 200, json, R"({})", "null");
    row("sync key null", "syncKey", 200, json, R"({"synckey":null})", "null");
    row("sync key", "syncKey", 200, json, R"({"synckey":{"sync_salt":"s","wrapped_dk":"w"}})", "s|w");
    row("sync key text", "syncKey", 200, json, R"({"synckey":"SECRET"})", "shape");
    row("sync key partial", "syncKey", 200, json, R"({"synckey":{"sync_salt":"s"}})", "shape");
    row("blob absent", "workspaceBlob", 200, json, R"({})", "null");
    row("blob", "workspaceBlob", 200, json, R"({"blob":"b64"})", "b64");
    row("blob number", "workspaceBlob", 200, json, R"({"blob":7})", "shape");
    row("pinned blob null", "pinnedBlob", 200, json, R"({"blob":null})", "null");
    row("login finished", "login", 200, json, R"({"twofa":false,"token":"tok"})", "false|tok|");
    row("login passkey step", "login", 200, json,
        R"({"twofa":true,"handle":"h","challenge":"c","rpId":"r","allowCredentials":[]})", "true|null|h");
    row("login token only", "login", 200, json, R"({"token":"SECRET"})", "shape");
    row("credentials", "credentials", 200, json, R"({"credentials":[{"id":"c1","label":"Mac"},{"id":"c2"}]})",
        "c1:Mac,c2:");
    row("credentials bad item", "credentials", 200, json, R"({"credentials":[{"label":"Mac"}]})", "shape");
    row("credentials missing", "credentials", 200, json, R"({})", "shape");
    row("previews", "listPreviews", 200, json, R"({"previews":[{"token":"p","url":"u","port":80.0}]})", "p:80");
    row("preview created", "createPreview", 200, json, R"({"token":"p","url":"u","port":8080.0})", "p|u|8080");
    row("preview created without url", "createPreview", 200, json, R"({"token":"p","port":8080})", "shape");
    row("sessions", "accountSessions", 200, json, R"({"sessions":[{"id":"s1","current":true},{"id":"s2"}]})", "s1*,s2");
    row("telegram empty", "telegramStatus", 200, json, R"({})", "false|false");
    row("telegram linked", "telegramStatus", 200, json, R"({"configured":true,"linked":true})", "true|true");
    row("telegram link", "telegramLink", 200, json, R"({"url":"https://t.example/x"})", "https://t.example/x");
    row("telegram link missing", "telegramLink", 200, json, R"({})", "shape");
}

void TestApiClient::answers()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    CannedHttpServer server;
    server.respond(status, body, contentType);
    ApiClient client(server.baseUrl());
    const Render render = renderers().value(op);
    QVERIFY(render);
    QString message;
    QCOMPARE(outcome(render(client), &message), expected);
    // Bodies carry passwords and tokens: no error text may repeat them.
    QVERIFY2(!message.contains("SECRET"), qPrintable(message));
}

void TestApiClient::signOutRule_data()
{
    QTest::addColumn<QString>("token"); // the client's token when the request starts; "" for none
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("tokenAtAnswer"); // "=" unchanged, "" cleared, else a new token
    QTest::addColumn<bool>("signsOut");

    QTest::newRow("GET with current token") << "A"
                                            << "me" << 401 << "unauthorized"
                                            << "=" << true;
    QTest::newRow("POST with current token") << "A"
                                             << "deleteMachine" << 401 << "unauthorized"
                                             << "=" << true;
    QTest::newRow("unregister without bearer") << "A"
                                               << "unregisterPush" << 401 << "unauthorized"
                                               << "=" << true;
    QTest::newRow("same token set again") << "A"
                                          << "me" << 401 << "unauthorized"
                                          << "A" << true;
    QTest::newRow("other word") << "A"
                                << "me" << 401 << "bad credentials"
                                << "=" << false;
    QTest::newRow("403 unauthorized") << "A"
                                      << "me" << 403 << "unauthorized"
                                      << "=" << false;
    QTest::newRow("no token sent") << ""
                                   << "me" << 401 << "unauthorized"
                                   << "=" << false;
    QTest::newRow("logout bearer") << "A"
                                   << "logout" << 401 << "unauthorized"
                                   << "=" << false;
    QTest::newRow("logout while signed out") << ""
                                             << "logout" << 401 << "unauthorized"
                                             << "=" << false;
    QTest::newRow("unregister with bearer") << "A"
                                            << "unregisterPush bearer" << 401 << "unauthorized"
                                            << "=" << false;
    QTest::newRow("stale: new sign-in meanwhile") << "A"
                                                  << "me" << 401 << "unauthorized"
                                                  << "B" << false;
    QTest::newRow("stale: signed out meanwhile") << "A"
                                                 << "deleteMachine" << 401 << "unauthorized"
                                                 << "" << false;
}

void TestApiClient::signOutRule()
{
    QFETCH(QString, token);
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QString, word);
    QFETCH(QString, tokenAtAnswer);
    QFETCH(bool, signsOut);

    CannedHttpServer server;
    server.respond(status, R"({"error":")" + word.toUtf8() + R"("})");
    server.setHolding(true);
    ApiClient client(server.baseUrl());
    if (!token.isEmpty())
        client.setToken(token);
    int hookRuns = 0;
    client.setOnUnauthorized([&hookRuns]() -> QCoro::Task<> {
        ++hookRuns;
        co_return;
    });

    QSignalSpy received(&server, &CannedHttpServer::received);
    QCoro::Task<QString> task = asText(operations().value(op)(client));
    QVERIFY(received.wait());
    if (tokenAtAnswer != QLatin1String("="))
        client.setToken(tokenAtAnswer.isEmpty() ? std::nullopt : std::optional<QString>(tokenAtAnswer));
    server.release();

    // The caller always sees the failure, also after the hook ran.
    QCOMPARE(outcome(std::move(task)), QStringLiteral("ApiError(%1: %2)").arg(status).arg(word));
    QCOMPARE(hookRuns, signsOut ? 1 : 0);
}

void TestApiClient::timeOut()
{
    QCOMPARE(ApiClient(QStringLiteral("https://x.example")).timeout(), 20000ms);

    CannedHttpServer server;
    server.setHolding(true);
    ApiClient client(server.baseUrl());
    client.setTimeout(150ms);
    QCOMPARE(outcome(asText(client.deleteMachine("m1"))), QStringLiteral("timeout"));
    QCOMPARE(server.requests().size(), 1);
    // Nothing is retried, and an answer arriving after the limit changes nothing.
    server.release();
    QCOMPARE(server.requests().size(), 1);
}

void TestApiClient::transportFailure()
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    client.setToken(QStringLiteral("SECRET-token"));
    QString message;
    QCOMPARE(outcome(client.me(), &message), QStringLiteral("network"));
    QVERIFY(!message.contains("SECRET"));

    // A connection the server drops before any answer is a network failure too.
    CannedHttpServer server;
    server.setDropping(true);
    ApiClient dropped(server.baseUrl());
    QCOMPARE(outcome(dropped.me()), QStringLiteral("network"));
    QVERIFY(!server.requests().isEmpty());
}

void TestApiClient::baseUrlTrailingSlash()
{
    CannedHttpServer server;
    server.respond(200, R"({"email":"a"})");
    ApiClient client(server.baseUrl() + "/");
    QCOMPARE(client.baseUrl(), server.baseUrl());
    QCOMPARE(outcome(client.me()), QStringLiteral("a"));
    QCOMPARE(server.requests().constFirst().path, QByteArray("/api/me"));
}

void TestApiClient::refusedBaseUrl()
{
    // The client itself refuses to send passwords and tokens in the clear beyond this machine.
    QVERIFY_THROWS_EXCEPTION(ApiBaseUrlError, ApiClient(QStringLiteral("http://api.example.com")));
    QVERIFY_THROWS_EXCEPTION(ApiBaseUrlError, ApiClient(QStringLiteral("ftp://127.0.0.1")));
    QCOMPARE(ApiClient(QStringLiteral("https://api.example.com/")).baseUrl(),
             QStringLiteral("https://api.example.com"));
}

void TestApiClient::redirectElsewhereRefused()
{
    // A redirect to another origin would carry the bearer token there: it is not followed.
    CannedHttpServer server;
    const QByteArray elsewhere = server.baseUrl().replace("127.0.0.1", "localhost").toUtf8() + "/api/me";
    server.respond(302, "", "application/json", "Location: " + elsewhere + "\r\n");
    ApiClient client(server.baseUrl());
    client.setToken(QStringLiteral("tok"));
    QCOMPARE(outcome(asText(client.deleteMachine("m1"))), QStringLiteral("network"));
    QCOMPARE(server.requests().size(), 1);
}

void TestApiClient::clientDestroyedWhileRunning()
{
    CannedHttpServer server;
    server.setHolding(true);
    auto client = std::make_unique<ApiClient>(server.baseUrl());
    QSignalSpy received(&server, &CannedHttpServer::received);
    QCoro::Task<QString> task = client->me();
    QVERIFY(received.wait());
    client.reset();
    // The caller gets a failure, not a request that waits forever or touches freed memory.
    QCOMPARE(outcome(std::move(task)), QStringLiteral("network"));
    server.release();
}

QUENMAR_TEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
