#include "core/api/api_client.h"

#include "core/api/api_base_url.h"
#include "core/api/records_list.h"
#include "core/wire/strict_json.h"

#include "core/async/spawn.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

namespace quenmar {

using wire::Json;
using wire::OrderedJson;
using wire::toStd;

namespace {
// Runs a hook as a task of its own, so that even a hook that fails before its first wait
// fails only that task.
QCoro::Task<void> runHook(ApiClient::UnauthorizedHook hook)
{
    co_await hook();
}
} // namespace

QString platformName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType().toLower();
#endif
}

namespace {

struct MediaType
{
    QByteArray type;    // lower case, e.g. "application/json"
    QByteArray charset; // lower case, empty when not given
};

MediaType parseMediaType(const QByteArray &header)
{
    MediaType out;
    const QList<QByteArray> parts = header.split(';');
    out.type = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        out.charset = value.toLower();
    }
    return out;
}

[[noreturn]] void malformedText()
{
    throw wire::JsonShapeError("response body: malformed text for its charset");
}

QString decodeWith(QStringConverter::Encoding encoding, const QByteArray &body)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        malformedText();
    return text;
}

QString decodeAscii(const QByteArray &body)
{
    for (char c : body) {
        if (static_cast<unsigned char>(c) >= 0x80)
            malformedText();
    }
    return QString::fromLatin1(body);
}

// A body of exactly one key.
OrderedJson single(const char *key, std::string value)
{
    OrderedJson body = OrderedJson::object();
    body[key] = std::move(value);
    return body;
}

NetworkError::Kind networkErrorKind(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::SslHandshakeFailedError)
        return NetworkError::Kind::Tls;
    if (error == QNetworkReply::OperationCanceledError)
        return NetworkError::Kind::Aborted;
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError)
        return NetworkError::Kind::Client;
    if (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied)
        return NetworkError::Kind::Client;
    return NetworkError::Kind::Socket;
}

} // namespace

QString decodeResponseText(const QByteArray &body, const QByteArray &contentType)
{
    const MediaType media = parseMediaType(contentType);
    if (media.charset.isEmpty()) {
        if (media.type == "application/json")
            return decodeWith(QStringConverter::Utf8, body);
        return QString::fromLatin1(body);
    }
    if (media.charset == "us-ascii" || media.charset == "ascii")
        return decodeAscii(body);
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForName(media.charset.constData());
    if (encoding && *encoding != QStringConverter::System)
        return decodeWith(*encoding, body);
    // A charset we do not know.
    return QString::fromLatin1(body);
}

struct ApiClient::Shared
{
    QNetworkAccessManager http;
    QSet<QNetworkReply *> running;
    bool clientAlive = true;
};

ApiClient::ApiClient(QString baseUrl)
    : m_baseUrl(checkedApiBaseUrl(baseUrl)), m_shared(std::make_shared<Shared>()),
      m_userAgent(QStringLiteral("quenmar-app (%1)").arg(platformName()))
{
    m_shared->http.setAutoDeleteReplies(false);
}

ApiClient::~ApiClient()
{
    // Every running request fails as aborted; none reads this client again.
    m_shared->clientAlive = false;
    const QSet<QNetworkReply *> running = std::exchange(m_shared->running, {});
    for (QNetworkReply *reply : running)
        reply->abort();
}

QList<std::pair<QByteArray, QByteArray>> ApiClient::headers(const std::optional<QString> &bearer) const
{
    QList<std::pair<QByteArray, QByteArray>> out;
    out.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    out.append({QByteArrayLiteral("user-agent"), m_userAgent.toUtf8()});
    const std::optional<QString> &token = bearer ? bearer : m_token;
    if (token)
        out.append({QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()});
    return out;
}

QCoro::Task<Json> ApiClient::get(QString path)
{
    return send(std::move(path), std::nullopt, std::nullopt);
}

QCoro::Task<Json> ApiClient::post(QString path, OrderedJson body, std::optional<QString> bearer)
{
    return send(std::move(path), wire::dump(body), std::move(bearer));
}

QCoro::Task<Json> ApiClient::send(QString path, std::optional<QByteArray> body, std::optional<QString> bearer)
{
    // Only a request made with the client's own token can sign the application out, and only
    // while that token is still the current one.
    const bool current = !bearer.has_value();
    const std::optional<QString> sentToken = bearer ? bearer : m_token;

    QNetworkRequest request(QUrl(m_baseUrl + path));
    for (const auto &[name, value] : headers(bearer))
        request.setRawHeader(name, value);
    // Never follow a redirect to another origin: it would carry the bearer token along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    const std::shared_ptr<Shared> shared = m_shared;
    std::unique_ptr<QNetworkReply> reply(body ? shared->http.post(request, *body) : shared->http.get(request));
    shared->running.insert(reply.get());
    const bool finished = co_await qCoro(reply.get()).waitForFinished(m_timeout);
    shared->running.remove(reply.get());
    if (!shared->clientAlive)
        throw NetworkError(NetworkError::Kind::Aborted, QStringLiteral("the client was closed"));
    if (!finished) {
        reply->abort();
        throw NetworkError(NetworkError::Kind::Timeout, QStringLiteral("no complete answer in time"));
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Codes below 200 are connection, TLS and proxy failures: whatever arrived is incomplete.
    // A redirect refused (another origin, or too many) counts among them.
    const bool transportFailed = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (transportFailed || !status.isValid())
        throw NetworkError(networkErrorKind(error), reply->errorString());

    const QByteArray bytes = reply->readAll();
    co_return parse(status.toInt(), bytes, reply->rawHeader("content-type"), current, sentToken);
}

Json ApiClient::parse(int status, const QByteArray &body, const QByteArray &contentType, bool current,
                      const std::optional<QString> &sentToken)
{
    const QString text = decodeResponseText(body, contentType);
    Json obj = text.isEmpty() ? Json::object() : wire::parseObject(text.toUtf8());
    if (status < 400)
        return obj;
    const QString word = wire::optionalString(obj, "error").value_or(QStringLiteral("error"));
    if (status == 401 && current && word == QLatin1String("unauthorized") && sentToken && sentToken == m_token
        && m_onUnauthorized) {
        // Started, not awaited: the caller still gets the ApiError below, and a failing hook
        // must not hide the service's answer.
        async::spawn(runHook(m_onUnauthorized), async::ignoreError);
    }
    throw ApiError(status, word);
}

// ---- Machines and relay ----

QCoro::Task<FleetListing> ApiClient::fleet()
{
    const Json obj = co_await get(QStringLiteral("/api/machines"));
    co_return FleetListing::fromJson(obj);
}

QCoro::Task<QString> ApiClient::ticket(QString machineId)
{
    const Json obj = co_await post(QStringLiteral("/api/ticket"), single("machine", toStd(machineId)));
    co_return wire::requireString(obj, "ticket");
}

QCoro::Task<QString> ApiClient::renameMachine(QString machineId, QString label)
{
    OrderedJson body;
    body["id"] = toStd(machineId);
    body["label"] = toStd(label);
    const Json obj = co_await post(QStringLiteral("/api/machines/rename"), std::move(body));
    co_return wire::optionalString(obj, "label").value_or(label);
}

QCoro::Task<> ApiClient::deleteMachine(QString machineId)
{
    co_await post(QStringLiteral("/api/machines/delete"), single("id", toStd(machineId)));
}

QCoro::Task<PairingInfo> ApiClient::createPairing(QString label)
{
    const Json obj = co_await post(QStringLiteral("/api/pair"), single("label", toStd(label)));
    co_return PairingInfo::fromJson(obj);
}

QCoro::Task<Preview> ApiClient::createPreview(QString machineId, int64_t port, std::optional<QString> label)
{
    OrderedJson body;
    body["machine"] = toStd(machineId);
    body["port"] = port;
    body["label"] = label ? OrderedJson(toStd(*label)) : OrderedJson(nullptr);
    const Json obj = co_await post(QStringLiteral("/api/previews/create"), std::move(body));
    co_return Preview::fromJson(obj);
}

QCoro::Task<QList<Preview>> ApiClient::listPreviews(QString machineId)
{
    const Json obj = co_await post(QStringLiteral("/api/previews/list"), single("machine", toStd(machineId)));
    co_return records::readList<Preview>(obj, "previews", &Preview::fromJson);
}

QCoro::Task<> ApiClient::deletePreview(QString previewToken)
{
    co_await post(QStringLiteral("/api/previews/delete"), single("token", toStd(previewToken)));
}

// ---- Sign-in and passkeys ----

QCoro::Task<QString> ApiClient::me()
{
    const Json obj = co_await get(QStringLiteral("/api/me"));
    co_return wire::optionalString(obj, "email").value_or(QString());
}

QCoro::Task<LoginChallenge> ApiClient::login(QString email, QString password)
{
    OrderedJson body;
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    const Json obj = co_await post(QStringLiteral("/api/login"), std::move(body));
    co_return LoginChallenge::fromJson(obj);
}

QCoro::Task<QString> ApiClient::loginFinish(QString handle, AssertionResult assertion)
{
    OrderedJson body;
    body["handle"] = toStd(handle);
    body["credentialId"] = toStd(assertion.credentialId);
    body["authenticatorData"] = toStd(assertion.authenticatorData);
    body["clientDataJSON"] = toStd(assertion.clientDataJSON);
    body["signature"] = toStd(assertion.signature);
    const Json obj = co_await post(QStringLiteral("/api/login/finish"), std::move(body));
    co_return wire::requireString(obj, "token");
}

QCoro::Task<QString> ApiClient::loginRecovery(QString handle, QString code)
{
    OrderedJson body;
    body["handle"] = toStd(handle);
    body["code"] = toStd(code);
    const Json obj = co_await post(QStringLiteral("/api/login/recovery"), std::move(body));
    co_return wire::requireString(obj, "token");
}

QCoro::Task<QString> ApiClient::signup(QString email, QString password)
{
    OrderedJson body;
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    const Json obj = co_await post(QStringLiteral("/api/signup"), std::move(body));
    co_return wire::requireString(obj, "token");
}

QCoro::Task<> ApiClient::logout(QString token)
{
    co_await post(QStringLiteral("/api/logout"), OrderedJson::object(), std::move(token));
}

QCoro::Task<QList<Credential>> ApiClient::credentials()
{
    const Json obj = co_await get(QStringLiteral("/api/webauthn/credentials"));
    co_return records::readList<Credential>(obj, "credentials", &Credential::fromJson);
}

QCoro::Task<> ApiClient::deleteCredential(QString credentialId)
{
    co_await post(QStringLiteral("/api/webauthn/credentials/delete"), single("id", toStd(credentialId)));
}

QCoro::Task<RegisterOptions> ApiClient::registerOptions()
{
    const Json obj = co_await post(QStringLiteral("/api/webauthn/register/options"), OrderedJson::object());
    co_return RegisterOptions::fromJson(obj);
}

QCoro::Task<std::optional<QStringList>> ApiClient::registerVerify(QString handle, QString attestationObject,
                                                                  QString clientDataJSON, QString label)
{
    OrderedJson body;
    body["handle"] = toStd(handle);
    body["attestationObject"] = toStd(attestationObject);
    body["clientDataJSON"] = toStd(clientDataJSON);
    body["label"] = toStd(label);
    const Json obj = co_await post(QStringLiteral("/api/webauthn/register/verify"), std::move(body));
    const auto codes = obj.find("recoveryCodes");
    if (codes == obj.end() || codes->is_null())
        co_return std::nullopt;
    co_return records::requireStringList(obj, "recoveryCodes");
}

// ---- Account ----

QCoro::Task<int64_t> ApiClient::recoveryRemaining()
{
    const Json obj = co_await get(QStringLiteral("/api/account/recovery"));
    co_return wire::optionalIntFromNumber(obj, "remaining").value_or(0);
}

QCoro::Task<QStringList> ApiClient::regenerateRecovery(QString currentPassword)
{
    const Json obj = co_await post(QStringLiteral("/api/account/recovery/regenerate"),
                                   single("current_password", toStd(currentPassword)));
    co_return records::requireStringList(obj, "recoveryCodes");
}

QCoro::Task<QString> ApiClient::changeEmail(QString currentPassword, QString newEmail)
{
    OrderedJson body;
    body["current_password"] = toStd(currentPassword);
    body["new_email"] = toStd(newEmail);
    const Json obj = co_await post(QStringLiteral("/api/account/email"), std::move(body));
    co_return wire::optionalString(obj, "email").value_or(newEmail);
}

QCoro::Task<> ApiClient::changePassword(QString currentPassword, QString newPassword)
{
    OrderedJson body;
    body["current_password"] = toStd(currentPassword);
    body["new_password"] = toStd(newPassword);
    co_await post(QStringLiteral("/api/account/password"), std::move(body));
}

QCoro::Task<> ApiClient::deleteAccount(QString currentPassword, QString confirm)
{
    OrderedJson body;
    body["current_password"] = toStd(currentPassword);
    body["confirm"] = toStd(confirm);
    co_await post(QStringLiteral("/api/account/delete"), std::move(body));
}

QCoro::Task<QList<AccountSession>> ApiClient::accountSessions()
{
    const Json obj = co_await get(QStringLiteral("/api/account/sessions"));
    co_return records::readList<AccountSession>(obj, "sessions", &AccountSession::fromJson);
}

QCoro::Task<> ApiClient::revokeSession(QString sessionId)
{
    co_await post(QStringLiteral("/api/account/sessions/revoke"), single("id", toStd(sessionId)));
}

QCoro::Task<> ApiClient::revokeOtherSessions()
{
    co_await post(QStringLiteral("/api/account/sessions/revoke-others"), OrderedJson::object());
}

QCoro::Task<TelegramStatus> ApiClient::telegramStatus()
{
    const Json obj = co_await get(QStringLiteral("/api/telegram/status"));
    co_return TelegramStatus::fromJson(obj);
}

QCoro::Task<QString> ApiClient::telegramLink()
{
    const Json obj = co_await post(QStringLiteral("/api/telegram/link"), OrderedJson::object());
    co_return wire::requireString(obj, "url");
}

QCoro::Task<> ApiClient::telegramUnlink()
{
    co_await post(QStringLiteral("/api/telegram/unlink"), OrderedJson::object());
}

// ---- Push ----

QCoro::Task<> ApiClient::registerPush(QString deviceToken)
{
    OrderedJson body;
    body["platform"] = "apns";
    body["token"] = toStd(deviceToken);
    co_await post(QStringLiteral("/api/push/register"), std::move(body));
}

QCoro::Task<> ApiClient::unregisterPush(QString deviceToken, std::optional<QString> bearer)
{
    co_await post(QStringLiteral("/api/push/unregister"), single("token", toStd(deviceToken)), std::move(bearer));
}

QCoro::Task<> ApiClient::setPushMute(QString machineId, QString sessionId, bool muted)
{
    OrderedJson body;
    body["machine"] = toStd(machineId);
    body["session"] = toStd(sessionId);
    body["muted"] = muted;
    co_await post(QStringLiteral("/api/push/mute"), std::move(body));
}

// ---- Sync ----

QCoro::Task<std::optional<SyncKeyRecord>> ApiClient::syncKey()
{
    const Json obj = co_await get(QStringLiteral("/api/synckey"));
    const auto record = obj.find("synckey");
    if (record == obj.end() || record->is_null())
        co_return std::nullopt;
    co_return SyncKeyRecord::fromJson(wire::requireObject(obj, "synckey"));
}

QCoro::Task<> ApiClient::putSyncKey(QString salt, QString wrappedDk, QString password)
{
    OrderedJson body;
    body["sync_salt"] = toStd(salt);
    body["wrapped_dk"] = toStd(wrappedDk);
    body["password"] = toStd(password);
    co_await post(QStringLiteral("/api/synckey"), std::move(body));
}

QCoro::Task<std::optional<QString>> ApiClient::workspaceBlob(QString machineId)
{
    const Json obj = co_await post(QStringLiteral("/api/workspace/get"), single("machine", toStd(machineId)));
    co_return wire::optionalString(obj, "blob");
}

QCoro::Task<> ApiClient::putWorkspaceBlob(QString machineId, QString blob)
{
    OrderedJson body;
    body["machine"] = toStd(machineId);
    body["blob"] = toStd(blob);
    co_await post(QStringLiteral("/api/workspace/put"), std::move(body));
}

QCoro::Task<std::optional<QString>> ApiClient::pinnedBlob()
{
    const Json obj = co_await post(QStringLiteral("/api/pinned/get"), OrderedJson::object());
    co_return wire::optionalString(obj, "blob");
}

QCoro::Task<> ApiClient::putPinnedBlob(QString blob)
{
    co_await post(QStringLiteral("/api/pinned/put"), single("blob", toStd(blob)));
}

} // namespace quenmar
