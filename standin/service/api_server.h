#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <functional>

#include <nlohmann/json_fwd.hpp>

class QHttpServerRequest;
class QTcpSocket;

namespace quenmar::standin {

class Database;
class FaultPlan;
class RelayHub;

struct ApiSettings
{
    QString baseUrl; // e.g. http://127.0.0.1:8080, no trailing slash
    QString rpId;    // host of baseUrl
    int passwordIterations = 600000;
    QString latestBuild; // empty: none announced
    bool testControl = false;
    qint64 maxBodyBytes = 256 * 1024;
};

// A request reduced to what the handlers need; lets the handlers run without a socket.
struct ApiRequest
{
    QByteArray method;
    QUrl url;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    QHostAddress remote;
};

struct ApiReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// Every endpoint of the service: account, passkeys, machines, pairing, previews,
// push, Telegram, sync blobs, plus the daemon's claim and a few stand-in pages.
class Api
{
public:
    Api(Database &db, RelayHub &hub, FaultPlan &faults, ApiSettings settings);

    ApiReply handle(const ApiRequest &request);

    const ApiSettings &settings() const { return m_settings; }
    void setBaseUrl(const QString &baseUrl, const QString &rpId);

    // Creates an account; returns its id or an empty string when the e-mail is taken.
    QString createAccount(const QString &email, const QString &password);
    QString accountIdByEmail(const QString &email);
    // Issues a pairing code for the account; returns {code, command}.
    std::pair<QString, QString> createPairing(const QString &accountId, const QString &label);
    // Drops expired challenges, tickets and pairing codes.
    void purgeExpired();

private:
    struct Caller
    {
        QString accountId;
        QString sessionId;
        QString email;
    };
    using Handler = std::function<ApiReply(Api &, const ApiRequest &, const nlohmann::json &)>;

    void addRoute(const char *method, const char *path, Handler handler);
    Caller requireCaller(const ApiRequest &request);
    void checkPassword(const QString &accountId, const QString &password);
    QString newSession(const QString &accountId, const ApiRequest &request);
    QStringList newRecoveryCodes(const QString &accountId);
    void requireMachine(const QString &accountId, const QString &machineId);

    // Endpoints.
    ApiReply signup(const ApiRequest &, const nlohmann::json &);
    ApiReply login(const ApiRequest &, const nlohmann::json &);
    ApiReply loginFinish(const ApiRequest &, const nlohmann::json &);
    ApiReply loginRecovery(const ApiRequest &, const nlohmann::json &);
    ApiReply logout(const ApiRequest &, const nlohmann::json &);
    ApiReply me(const ApiRequest &, const nlohmann::json &);
    ApiReply credentials(const ApiRequest &, const nlohmann::json &);
    ApiReply deleteCredential(const ApiRequest &, const nlohmann::json &);
    ApiReply registerOptions(const ApiRequest &, const nlohmann::json &);
    ApiReply registerVerify(const ApiRequest &, const nlohmann::json &);
    ApiReply recoveryRemaining(const ApiRequest &, const nlohmann::json &);
    ApiReply recoveryRegenerate(const ApiRequest &, const nlohmann::json &);
    ApiReply changeEmail(const ApiRequest &, const nlohmann::json &);
    ApiReply changePassword(const ApiRequest &, const nlohmann::json &);
    ApiReply deleteAccount(const ApiRequest &, const nlohmann::json &);
    ApiReply sessions(const ApiRequest &, const nlohmann::json &);
    ApiReply revokeSession(const ApiRequest &, const nlohmann::json &);
    ApiReply revokeOthers(const ApiRequest &, const nlohmann::json &);
    ApiReply telegramStatus(const ApiRequest &, const nlohmann::json &);
    ApiReply telegramLink(const ApiRequest &, const nlohmann::json &);
    ApiReply telegramUnlink(const ApiRequest &, const nlohmann::json &);
    ApiReply telegramStart(const ApiRequest &, const nlohmann::json &);
    ApiReply machines(const ApiRequest &, const nlohmann::json &);
    ApiReply renameMachine(const ApiRequest &, const nlohmann::json &);
    ApiReply deleteMachine(const ApiRequest &, const nlohmann::json &);
    ApiReply pair(const ApiRequest &, const nlohmann::json &);
    ApiReply claim(const ApiRequest &, const nlohmann::json &);
    ApiReply ticket(const ApiRequest &, const nlohmann::json &);
    ApiReply previewCreate(const ApiRequest &, const nlohmann::json &);
    ApiReply previewList(const ApiRequest &, const nlohmann::json &);
    ApiReply previewDelete(const ApiRequest &, const nlohmann::json &);
    ApiReply previewPage(const ApiRequest &, const nlohmann::json &);
    ApiReply pushRegister(const ApiRequest &, const nlohmann::json &);
    ApiReply pushUnregister(const ApiRequest &, const nlohmann::json &);
    ApiReply pushMute(const ApiRequest &, const nlohmann::json &);
    ApiReply syncKeyGet(const ApiRequest &, const nlohmann::json &);
    ApiReply syncKeyPut(const ApiRequest &, const nlohmann::json &);
    ApiReply workspaceGet(const ApiRequest &, const nlohmann::json &);
    ApiReply workspacePut(const ApiRequest &, const nlohmann::json &);
    ApiReply pinnedGet(const ApiRequest &, const nlohmann::json &);
    ApiReply pinnedPut(const ApiRequest &, const nlohmann::json &);
    ApiReply relayState(const ApiRequest &, const nlohmann::json &);
    ApiReply faultControl(const ApiRequest &, const nlohmann::json &);
    ApiReply clockControl(const ApiRequest &, const nlohmann::json &);
    ApiReply revokeControl(const ApiRequest &, const nlohmann::json &);
    ApiReply linksControl(const ApiRequest &, const nlohmann::json &);
    ApiReply cutControl(const ApiRequest &, const nlohmann::json &);
    ApiReply health(const ApiRequest &, const nlohmann::json &);

    Database &m_db;
    RelayHub &m_hub;
    FaultPlan &m_faults;
    ApiSettings m_settings;
    QString m_dummyHash;
    QHash<QByteArray, QHash<QByteArray, Handler>> m_routes; // path -> method -> handler
};

// Serves the Api over Qt's HTTP server.
class ApiHttpServer final : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit ApiHttpServer(Api &api, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Api &m_api;
};

} // namespace quenmar::standin
