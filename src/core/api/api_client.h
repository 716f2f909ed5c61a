#pragma once

#include "core/api/records.h"
#include "core/errors/errors.h"
#include "core/wire/json_fwd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace quenmar {

// The lower-case name of this operating system as the user agent names it ("linux", "macos").
QString platformName();

// Decodes a response body with the charset of its content type: UTF-8 for "application/json"
// without a charset, the named charset when it is one we know, Latin-1 otherwise. Malformed
// input raises wire::JsonShapeError; nothing is replaced.
QString decodeResponseText(const QByteArray &body, const QByteArray &contentType);

// The application's one client of the service API. Every request under "/api/" goes through
// it: it adds the headers (content type, user agent, bearer token), limits each whole request
// to the time-out, turns the answer into a JSON object or an ApiError and reads each
// operation's result strictly (failures raise wire::JsonShapeError).
//
// A network failure or the time-out raises NetworkError (kind Timeout for the latter); a status
// of 400 or more raises ApiError with the service's error word. A 401 "unauthorized"
// answered to a request sent with the current token starts the sign-out hook (not awaited)
// before the ApiError is thrown. Error texts never carry request or response bodies.
class ApiClient final
{
public:
    using UnauthorizedHook = std::function<QCoro::Task<>()>;
    static constexpr std::chrono::milliseconds kDefaultTimeout{20000};

    // Requests still running when the client is destroyed fail with NetworkError (Aborted).
    // `baseUrl` must pass checkedApiBaseUrl (https, or plain http on a loopback host), else
    // ApiBaseUrlError is thrown; trailing slashes are dropped.
    explicit ApiClient(QString baseUrl);
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    QString baseUrl() const { return m_baseUrl; }
    QString userAgent() const { return m_userAgent; }

    std::optional<QString> token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    void setOnUnauthorized(UnauthorizedHook hook) { m_onUnauthorized = std::move(hook); }

    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The headers of a request, in the order they are sent.
    QList<std::pair<QByteArray, QByteArray>> headers(const std::optional<QString> &bearer = std::nullopt) const;

    // Machines and relay.
    QCoro::Task<FleetListing> fleet();
    QCoro::Task<QString> ticket(QString machineId);
    QCoro::Task<QString> renameMachine(QString machineId, QString label);
    QCoro::Task<> deleteMachine(QString machineId);
    QCoro::Task<PairingInfo> createPairing(QString label);
    QCoro::Task<Preview> createPreview(QString machineId, int64_t port, std::optional<QString> label);
    QCoro::Task<QList<Preview>> listPreviews(QString machineId);
    QCoro::Task<> deletePreview(QString previewToken);

    // Sign-in and passkeys.
    QCoro::Task<QString> me();
    QCoro::Task<LoginChallenge> login(QString email, QString password);
    QCoro::Task<QString> loginFinish(QString handle, AssertionResult assertion);
    QCoro::Task<QString> loginRecovery(QString handle, QString code);
    QCoro::Task<QString> signup(QString email, QString password);
    QCoro::Task<> logout(QString token);
    QCoro::Task<QList<Credential>> credentials();
    QCoro::Task<> deleteCredential(QString credentialId);
    QCoro::Task<RegisterOptions> registerOptions();
    QCoro::Task<std::optional<QStringList>> registerVerify(QString handle, QString attestationObject,
                                                           QString clientDataJSON, QString label);

    // Account.
    QCoro::Task<int64_t> recoveryRemaining();
    QCoro::Task<QStringList> regenerateRecovery(QString currentPassword);
    QCoro::Task<QString> changeEmail(QString currentPassword, QString newEmail);
    QCoro::Task<> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<> deleteAccount(QString currentPassword, QString confirm);
    QCoro::Task<QList<AccountSession>> accountSessions();
    QCoro::Task<> revokeSession(QString sessionId);
    QCoro::Task<> revokeOtherSessions();
    QCoro::Task<TelegramStatus> telegramStatus();
    QCoro::Task<QString> telegramLink();
    QCoro::Task<> telegramUnlink();

    // Push.
    QCoro::Task<> registerPush(QString deviceToken);
    QCoro::Task<> unregisterPush(QString deviceToken, std::optional<QString> bearer = std::nullopt);
    QCoro::Task<> setPushMute(QString machineId, QString sessionId, bool muted);

    // Sync.
    QCoro::Task<std::optional<SyncKeyRecord>> syncKey();
    QCoro::Task<> putSyncKey(QString salt, QString wrappedDk, QString password);
    QCoro::Task<std::optional<QString>> workspaceBlob(QString machineId);
    QCoro::Task<> putWorkspaceBlob(QString machineId, QString blob);
    QCoro::Task<std::optional<QString>> pinnedBlob();
    QCoro::Task<> putPinnedBlob(QString blob);

private:
    QCoro::Task<wire::Json> get(QString path);
    QCoro::Task<wire::Json> post(QString path, wire::OrderedJson body, std::optional<QString> bearer = std::nullopt);
    QCoro::Task<wire::Json> send(QString path, std::optional<QByteArray> body, std::optional<QString> bearer);
    wire::Json parse(int status, const QByteArray &body, const QByteArray &contentType, bool current,
                     const std::optional<QString> &sentToken);

    QString m_baseUrl;
    // The network manager and the running requests live as long as the last request that uses
    // them, so a request can finish cleanly after the client is gone.
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::optional<QString> m_token;
    QString m_userAgent;
    UnauthorizedHook m_onUnauthorized;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
};

} // namespace quenmar
