#include "service/api_server.h"

#include "service/crypto_util.h"
#include "service/database.h"
#include "service/fault_plan.h"
#include "service/relay_hub.h"
#include "service/webauthn.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace quenmar::standin {

using Json = nlohmann::json;

namespace {

constexpr qint64 kChallengeTtlMs = 5 * 60 * 1000;
constexpr qint64 kTicketTtlMs = 60 * 1000;
// The pairing sheet tells the user that a code lasts 15 minutes.
constexpr qint64 kPairingTtlMs = 15 * 60 * 1000;
constexpr qint64 kTelegramTtlMs = 10 * 60 * 1000;
constexpr int kRecoveryCodeCount = 10;
constexpr int kMinPasswordLength = 8;
constexpr int kMaxPasswordLength = 1024;
constexpr int kMaxEmailLength = 254;
constexpr int kMaxLabelLength = 100;
constexpr int kMaxBlobLength = 200 * 1024;
constexpr int kMaxTokenLength = 4096;

// A refusal: the status and the error word of the answer.
struct Refusal
{
    int status;
    const char *word;
};

qint64 nowMs()
{
    return serviceNowMs();
}

std::string s(const QString &q)
{
    return q.toStdString();
}

QString q(const std::string &v)
{
    return QString::fromStdString(v);
}

ApiReply json(const Json &body, int status = 200)
{
    return ApiReply{status, QByteArray::fromStdString(body.dump()), "application/json"};
}

ApiReply error(int status, const char *word)
{
    return json(Json{{"error", word}}, status);
}

ApiReply html(const QString &title, const QString &text)
{
    QString page = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                  "<body><h1>%1</h1><p>%2</p></body></html>")
                       .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    return ApiReply{200, page.toUtf8(), "text/html; charset=utf-8"};
}

// Strict readers of request keys.
const Json *find(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString text(const Json &body, const char *key, int maxLength = 4096)
{
    const Json *v = find(body, key);
    if (!v)
        throw Refusal{400, "missing fields"};
    if (!v->is_string())
        throw Refusal{400, "bad request"};
    const QString out = q(v->get<std::string>());
    if (out.size() > maxLength)
        throw Refusal{400, "too large"};
    return out;
}

QString nonEmptyText(const Json &body, const char *key, int maxLength = 4096)
{
    const QString out = text(body, key, maxLength);
    if (out.isEmpty())
        throw Refusal{400, "missing fields"};
    return out;
}

std::optional<QString> optionalText(const Json &body, const char *key, int maxLength = 4096)
{
    const Json *v = find(body, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw Refusal{400, "bad request"};
    const QString out = q(v->get<std::string>());
    if (out.size() > maxLength)
        throw Refusal{400, "too large"};
    return out;
}

qint64 integer(const Json &body, const char *key)
{
    const Json *v = find(body, key);
    if (!v)
        throw Refusal{400, "missing fields"};
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw Refusal{400, "bad request"};
        return qint64(u);
    }
    throw Refusal{400, "bad request"};
}

bool boolean(const Json &body, const char *key)
{
    const Json *v = find(body, key);
    if (!v)
        throw Refusal{400, "missing fields"};
    if (!v->is_boolean())
        throw Refusal{400, "bad request"};
    return v->get<bool>();
}

QByteArray binary(const Json &body, const char *key)
{
    const auto bytes = fromBase64Any(nonEmptyText(body, key, 64 * 1024));
    if (!bytes)
        throw Refusal{400, "bad request"};
    return *bytes;
}

bool plausibleEmail(const QString &email)
{
    if (email.isEmpty() || email.size() > kMaxEmailLength)
        return false;
    const int at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != email.lastIndexOf(QLatin1Char('@')) || at == email.size() - 1)
        return false;
    for (QChar c : email)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

void checkNewPassword(const QString &password)
{
    if (password.size() < kMinPasswordLength)
        throw Refusal{400, "weak password"};
    if (password.size() > kMaxPasswordLength)
        throw Refusal{400, "too large"};
}

QString shortId(const char *prefix, int bytes = 8)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray raw = randomBytes(bytes * 2);
    QString out = QString::fromLatin1(prefix);
    for (int i = 0; i < raw.size(); ++i)
        out.append(QLatin1Char(alphabet[quint8(raw[i]) % 36]));
    return out;
}

// Codes people type: unambiguous upper-case letters and digits, in groups.
QString humanCode(int groups, int groupLength)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"; // 32 symbols
    const QByteArray raw = randomBytes(groups * groupLength);
    QString out;
    for (int g = 0; g < groups; ++g) {
        if (g)
            out.append(QLatin1Char('-'));
        for (int i = 0; i < groupLength; ++i)
            out.append(QLatin1Char(alphabet[quint8(raw[g * groupLength + i]) & 31]));
    }
    return out;
}

// Upper case without spaces or dashes, the way codes are compared.
QString normalizeCode(const QString &code)
{
    QString out;
    for (QChar c : code)
        if (!c.isSpace() && c != QLatin1Char('-'))
            out.append(c.toUpper());
    return out;
}

QByteArray recoveryDigest(const QByteArray &salt, const QString &code)
{
    return sha256(salt + normalizeCode(code).toUtf8());
}

QVariant nullable(const QString &v)
{
    return v.isEmpty() ? QVariant() : QVariant(v);
}

Json jsonOrNull(const QVariant &v)
{
    if (v.isNull())
        return nullptr;
    return s(v.toString());
}

} // namespace

Api::Api(Database &db, RelayHub &hub, FaultPlan &faults, ApiSettings settings)
    : m_db(db), m_hub(hub), m_faults(faults), m_settings(std::move(settings))
{
    // Unknown e-mails still cost one hash, so sign-in timing does not reveal accounts.
    m_dummyHash = hashPassword(QStringLiteral("not a password"), m_settings.passwordIterations);

    addRoute("POST", "/api/signup", &Api::signup);
    addRoute("POST", "/api/login", &Api::login);
    addRoute("POST", "/api/login/finish", &Api::loginFinish);
    addRoute("POST", "/api/login/recovery", &Api::loginRecovery);
    addRoute("POST", "/api/logout", &Api::logout);
    addRoute("GET", "/api/me", &Api::me);
    addRoute("GET", "/api/webauthn/credentials", &Api::credentials);
    addRoute("POST", "/api/webauthn/credentials/delete", &Api::deleteCredential);
    addRoute("POST", "/api/webauthn/register/options", &Api::registerOptions);
    addRoute("POST", "/api/webauthn/register/verify", &Api::registerVerify);
    addRoute("GET", "/api/account/recovery", &Api::recoveryRemaining);
    addRoute("POST", "/api/account/recovery/regenerate", &Api::recoveryRegenerate);
    addRoute("POST", "/api/account/email", &Api::changeEmail);
    addRoute("POST", "/api/account/password", &Api::changePassword);
    addRoute("POST", "/api/account/delete", &Api::deleteAccount);
    addRoute("GET", "/api/account/sessions", &Api::sessions);
    addRoute("POST", "/api/account/sessions/revoke", &Api::revokeSession);
    addRoute("POST", "/api/account/sessions/revoke-others", &Api::revokeOthers);
    addRoute("GET", "/api/telegram/status", &Api::telegramStatus);
    addRoute("POST", "/api/telegram/link", &Api::telegramLink);
    addRoute("POST", "/api/telegram/unlink", &Api::telegramUnlink);
    addRoute("GET", "/telegram/start", &Api::telegramStart);
    addRoute("GET", "/api/machines", &Api::machines);
    addRoute("POST", "/api/machines/rename", &Api::renameMachine);
    addRoute("POST", "/api/machines/delete", &Api::deleteMachine);
    addRoute("POST", "/api/pair", &Api::pair);
    addRoute("POST", "/daemon/claim", &Api::claim);
    addRoute("POST", "/api/ticket", &Api::ticket);
    addRoute("POST", "/api/previews/create", &Api::previewCreate);
    addRoute("POST", "/api/previews/list", &Api::previewList);
    addRoute("POST", "/api/previews/delete", &Api::previewDelete);
    addRoute("POST", "/api/push/register", &Api::pushRegister);
    addRoute("POST", "/api/push/unregister", &Api::pushUnregister);
    addRoute("POST", "/api/push/mute", &Api::pushMute);
    addRoute("GET", "/api/synckey", &Api::syncKeyGet);
    addRoute("POST", "/api/synckey", &Api::syncKeyPut);
    addRoute("POST", "/api/workspace/get", &Api::workspaceGet);
    addRoute("POST", "/api/workspace/put", &Api::workspacePut);
    addRoute("POST", "/api/pinned/get", &Api::pinnedGet);
    addRoute("POST", "/api/pinned/put", &Api::pinnedPut);
    addRoute("GET", "/standin/relay", &Api::relayState);
    addRoute("POST", "/standin/fault", &Api::faultControl);
    addRoute("POST", "/standin/clock", &Api::clockControl);
    addRoute("POST", "/standin/revoke", &Api::revokeControl);
    addRoute("GET", "/standin/links", &Api::linksControl);
    addRoute("POST", "/standin/cut", &Api::cutControl);
    addRoute("GET", "/health", &Api::health);
}

void Api::setBaseUrl(const QString &baseUrl, const QString &rpId)
{
    m_settings.baseUrl = baseUrl;
    m_settings.rpId = rpId;
}

void Api::addRoute(const char *method, const char *path, Handler handler)
{
    m_routes[QByteArray(path)][QByteArray(method)] = std::move(handler);
}

ApiReply Api::handle(const ApiRequest &request)
{
    const QByteArray path = request.url.path(QUrl::FullyEncoded).toUtf8();
    auto route = m_routes.constFind(path);
    Handler handler;
    if (route == m_routes.cend()) {
        if (request.method == "GET" && path.startsWith("/preview/"))
            handler = &Api::previewPage;
        else
            return error(404, "not found");
    } else {
        const auto method = route->constFind(request.method);
        if (method == route->cend())
            return error(405, "method not allowed");
        handler = *method;
    }

    try {
        Json body = Json::object();
        if (request.method == "POST") {
            if (request.body.size() > m_settings.maxBodyBytes)
                return error(400, "too large");
            if (!request.body.trimmed().isEmpty()) {
                body = Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr,
                                   false);
                if (body.is_discarded())
                    return error(400, "bad json");
                if (!body.is_object())
                    return error(400, "bad request");
            }
        }
        return handler(*this, request, body);
    } catch (const Refusal &r) {
        return error(r.status, r.word);
    } catch (const DbError &) {
        return error(500, "storage");
    } catch (const std::exception &) {
        return error(500, "internal");
    }
}

Api::Caller Api::requireCaller(const ApiRequest &request)
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.left(7).toLower().startsWith("bearer "))
        throw Refusal{401, "unauthorized"};
    const QString token = QString::fromUtf8(header.mid(7).trimmed());
    if (token.isEmpty() || token.size() > 512)
        throw Refusal{401, "unauthorized"};
    QSqlQuery row =
        m_db.exec(QStringLiteral("SELECT s.id, a.id, a.email FROM sessions s JOIN accounts a ON a.id = s.account_id"
                                 " WHERE s.token_digest = ?"),
                  {secretDigest(token)});
    if (!row.next())
        throw Refusal{401, "unauthorized"};
    return Caller{row.value(1).toString(), row.value(0).toString(), row.value(2).toString()};
}

void Api::checkPassword(const QString &accountId, const QString &password)
{
    const QVariant stored = m_db.scalar(QStringLiteral("SELECT password_hash FROM accounts WHERE id = ?"), {accountId});
    if (!stored.isValid() || password.size() > kMaxPasswordLength || !verifyPassword(password, stored.toString()))
        throw Refusal{401, "bad credentials"};
}

QString Api::newSession(const QString &accountId, const ApiRequest &request)
{
    const QString token = randomToken(32);
    const QString agent = QString::fromUtf8(request.headers.value("user-agent")).left(256);
    const QString ip = request.remote.isNull() ? QString() : request.remote.toString();
    m_db.exec(QStringLiteral("INSERT INTO sessions (id, account_id, token_digest, created_at, user_agent, ip)"
                             " VALUES (?, ?, ?, ?, ?, ?)"),
              {shortId("as-"), accountId, secretDigest(token), nowMs(), nullable(agent), nullable(ip)});
    return token;
}

QStringList Api::newRecoveryCodes(const QString &accountId)
{
    QStringList codes;
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("DELETE FROM recovery_codes WHERE account_id = ?"), {accountId});
    for (int i = 0; i < kRecoveryCodeCount; ++i) {
        const QString code = humanCode(3, 4);
        const QByteArray salt = randomBytes(16);
        m_db.exec(QStringLiteral("INSERT INTO recovery_codes (account_id, salt, digest) VALUES (?, ?, ?)"),
                  {accountId, salt, recoveryDigest(salt, code)});
        codes.append(code);
    }
    tx.commit();
    return codes;
}

void Api::requireMachine(const QString &accountId, const QString &machineId)
{
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM machines WHERE id = ? AND account_id = ?"), {machineId, accountId})
             .isValid())
        throw Refusal{404, "not found"};
}

QString Api::createAccount(const QString &email, const QString &password)
{
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM accounts WHERE email = ?"), {email}).isValid())
        return {};
    const QString id = shortId("u-");
    m_db.exec(QStringLiteral("INSERT INTO accounts (id, email, password_hash, user_handle, created_at)"
                             " VALUES (?, ?, ?, ?, ?)"),
              {id, email, hashPassword(password, m_settings.passwordIterations), randomToken(16), nowMs()});
    return id;
}

QString Api::accountIdByEmail(const QString &email)
{
    return m_db.scalar(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), {email}).toString();
}

std::pair<QString, QString> Api::createPairing(const QString &accountId, const QString &label)
{
    const QString code = humanCode(2, 4);
    m_db.exec(QStringLiteral("INSERT INTO pairing_codes (code_digest, account_id, label, expires_at)"
                             " VALUES (?, ?, ?, ?)"),
              {secretDigest(normalizeCode(code)), accountId, label, nowMs() + kPairingTtlMs});
    // The daemon's own command line, as a user runs it on the new machine.
    const QString command = QStringLiteral("riduvazo pair --server %1 --code %2").arg(m_settings.baseUrl, code);
    return {code, command};
}

void Api::purgeExpired()
{
    const qint64 now = nowMs();
    m_db.exec(QStringLiteral("DELETE FROM challenges WHERE expires_at <= ?"), {now});
    m_db.exec(QStringLiteral("DELETE FROM tickets WHERE expires_at <= ?"), {now});
    m_db.exec(QStringLiteral("DELETE FROM pairing_codes WHERE expires_at <= ?"), {now});
}

// ---- accounts and sign-in ----------------------------------------------------------------

ApiReply Api::signup(const ApiRequest &request, const Json &body)
{
    const QString email = text(body, "email", 1024).trimmed();
    const QString password = text(body, "password", kMaxPasswordLength + 1);
    if (email.isEmpty() || password.isEmpty())
        return error(400, "missing fields");
    if (!plausibleEmail(email))
        return error(400, "bad email");
    checkNewPassword(password);
    const QString id = createAccount(email, password);
    if (id.isEmpty())
        return error(409, "email taken");
    return json({{"token", s(newSession(id, request))}});
}

ApiReply Api::login(const ApiRequest &request, const Json &body)
{
    const QString email = text(body, "email", 1024).trimmed();
    const QString password = text(body, "password", kMaxPasswordLength + 1);
    if (email.isEmpty() || password.isEmpty())
        return error(400, "missing fields");
    QSqlQuery row = m_db.exec(QStringLiteral("SELECT id, password_hash FROM accounts WHERE email = ?"), {email});
    if (!row.next()) {
        verifyPassword(password, m_dummyHash);
        return error(401, "bad credentials");
    }
    const QString accountId = row.value(0).toString();
    if (password.size() > kMaxPasswordLength || !verifyPassword(password, row.value(1).toString()))
        return error(401, "bad credentials");

    QSqlQuery creds =
        m_db.exec(QStringLiteral("SELECT id FROM credentials WHERE account_id = ? ORDER BY created_at"), {accountId});
    Json allow = Json::array();
    while (creds.next())
        allow.push_back({{"id", s(creds.value(0).toString())}, {"type", "public-key"}});
    if (allow.empty())
        return json({{"twofa", false}, {"token", s(newSession(accountId, request))}});

    const QString handle = randomToken(24);
    const QByteArray challenge = randomBytes(32);
    m_db.exec(QStringLiteral("INSERT INTO challenges (handle, kind, account_id, challenge, expires_at)"
                             " VALUES (?, 'login', ?, ?, ?)"),
              {handle, accountId, challenge, nowMs() + kChallengeTtlMs});
    return json({{"twofa", true},
                 {"handle", s(handle)},
                 {"challenge", s(base64Url(challenge))},
                 {"rpId", s(m_settings.rpId)},
                 {"allowCredentials", allow}});
}

namespace {
// Takes a sign-in or registration handle out of the store (each is good for one try).
struct TakenChallenge
{
    QString accountId;
    QByteArray challenge;
};
std::optional<TakenChallenge> takeChallenge(Database &db, const QString &handle, const char *kind)
{
    if (handle.isEmpty())
        return std::nullopt;
    QSqlQuery row = db.exec(QStringLiteral("SELECT account_id, challenge, expires_at FROM challenges"
                                           " WHERE handle = ? AND kind = ?"),
                            {handle, QString::fromLatin1(kind)});
    if (!row.next())
        return std::nullopt;
    TakenChallenge taken{row.value(0).toString(), row.value(1).toByteArray()};
    const qint64 expires = row.value(2).toLongLong();
    row.finish();
    db.exec(QStringLiteral("DELETE FROM challenges WHERE handle = ?"), {handle});
    if (expires <= nowMs())
        return std::nullopt;
    return taken;
}
} // namespace

ApiReply Api::loginFinish(const ApiRequest &request, const Json &body)
{
    const QString handle = text(body, "handle", 256);
    const QString credentialText = nonEmptyText(body, "credentialId", 4096);
    const QByteArray authenticatorData = binary(body, "authenticatorData");
    const QByteArray clientData = binary(body, "clientDataJSON");
    const QByteArray signature = binary(body, "signature");
    const auto credentialId = fromBase64Any(credentialText);
    if (!credentialId || credentialId->isEmpty())
        return error(400, "bad request");

    const auto taken = takeChallenge(m_db, handle, "login");
    if (!taken)
        return error(400, "bad challenge");
    QSqlQuery row = m_db.exec(QStringLiteral("SELECT key_x, key_y, sign_count FROM credentials"
                                             " WHERE id = ? AND account_id = ?"),
                              {base64Url(*credentialId), taken->accountId});
    if (!row.next())
        return error(401, "bad credential");
    const webauthn::Es256Key key{row.value(0).toByteArray(), row.value(1).toByteArray()};
    const quint32 stored = quint32(row.value(2).toLongLong());
    row.finish();

    const auto result = webauthn::verifyAssertion(key, stored, authenticatorData, clientData, signature,
                                                  {taken->challenge, m_settings.rpId});
    if (const auto *f = std::get_if<webauthn::Failure>(&result))
        return json({{"error", s(f->word)}}, 401);
    m_db.exec(QStringLiteral("UPDATE credentials SET sign_count = ? WHERE id = ?"),
              {qint64(std::get<webauthn::Assertion>(result).signCount), base64Url(*credentialId)});
    return json({{"token", s(newSession(taken->accountId, request))}});
}

ApiReply Api::loginRecovery(const ApiRequest &request, const Json &body)
{
    const QString handle = text(body, "handle", 256);
    const QString code = text(body, "code", 128);
    const auto taken = takeChallenge(m_db, handle, "login");
    if (!taken)
        return error(400, "bad challenge");
    if (normalizeCode(code).isEmpty())
        return error(401, "bad recovery code");
    QSqlQuery rows = m_db.exec(QStringLiteral("SELECT id, salt, digest FROM recovery_codes"
                                              " WHERE account_id = ? AND used = 0"),
                               {taken->accountId});
    qint64 match = -1;
    while (rows.next()) {
        if (constantTimeEquals(recoveryDigest(rows.value(1).toByteArray(), code), rows.value(2).toByteArray()))
            match = rows.value(0).toLongLong();
    }
    rows.finish();
    if (match < 0)
        return error(401, "bad recovery code");
    // The update only succeeds once, even for two requests racing with one code.
    if (m_db.execChanged(QStringLiteral("UPDATE recovery_codes SET used = 1 WHERE id = ? AND used = 0"), {match}) != 1)
        return error(401, "bad recovery code");
    return json({{"token", s(newSession(taken->accountId, request))}});
}

ApiReply Api::logout(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    m_db.exec(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {caller.sessionId});
    return json(Json::object());
}

ApiReply Api::me(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    return json({{"email", s(caller.email)}});
}

// ---- passkeys ------------------------------------------------------------------------------

ApiReply Api::credentials(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    QSqlQuery rows = m_db.exec(QStringLiteral("SELECT id, label, created_at FROM credentials"
                                              " WHERE account_id = ? ORDER BY created_at"),
                               {caller.accountId});
    Json list = Json::array();
    while (rows.next())
        list.push_back({{"id", s(rows.value(0).toString())},
                        {"label", s(rows.value(1).toString())},
                        {"created_at", rows.value(2).toLongLong()}});
    return json({{"credentials", list}});
}

ApiReply Api::deleteCredential(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString id = nonEmptyText(body, "id", 4096);
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM credentials WHERE id = ? AND account_id = ?"),
                     {id, caller.accountId})
             .isValid())
        return error(404, "not found");
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM credentials WHERE account_id = ?"), {caller.accountId})
            .toLongLong()
        <= 1)
        return error(409, "last_credential");
    m_db.exec(QStringLiteral("DELETE FROM credentials WHERE id = ? AND account_id = ?"), {id, caller.accountId});
    return json(Json::object());
}

ApiReply Api::registerOptions(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    const QString userHandle =
        m_db.scalar(QStringLiteral("SELECT user_handle FROM accounts WHERE id = ?"), {caller.accountId}).toString();
    QSqlQuery creds = m_db.exec(QStringLiteral("SELECT id FROM credentials WHERE account_id = ? ORDER BY created_at"),
                                {caller.accountId});
    Json exclude = Json::array();
    while (creds.next())
        exclude.push_back({{"id", s(creds.value(0).toString())}, {"type", "public-key"}});

    const QString handle = randomToken(24);
    const QByteArray challenge = randomBytes(32);
    m_db.exec(QStringLiteral("INSERT INTO challenges (handle, kind, account_id, challenge, expires_at)"
                             " VALUES (?, 'register', ?, ?, ?)"),
              {handle, caller.accountId, challenge, nowMs() + kChallengeTtlMs});
    return json({{"handle", s(handle)},
                 {"challenge", s(base64Url(challenge))},
                 {"rpId", s(m_settings.rpId)},
                 {"rpName", "quenmar"},
                 {"user", {{"id", s(userHandle)}, {"name", s(caller.email)}}},
                 {"excludeCredentials", exclude}});
}

ApiReply Api::registerVerify(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString handle = text(body, "handle", 256);
    const QByteArray attestation = binary(body, "attestationObject");
    const QByteArray clientData = binary(body, "clientDataJSON");
    QString label = optionalText(body, "label", kMaxLabelLength).value_or(QString()).trimmed();
    if (label.isEmpty())
        label = QStringLiteral("passkey");

    const auto taken = takeChallenge(m_db, handle, "register");
    if (!taken || taken->accountId != caller.accountId)
        return error(400, "bad challenge");
    const auto result = webauthn::verifyRegistration(attestation, clientData, {taken->challenge, m_settings.rpId});
    if (const auto *f = std::get_if<webauthn::Failure>(&result))
        return json({{"error", s(f->word)}}, 400);
    const auto &reg = std::get<webauthn::Registration>(result);
    const QString credentialId = base64Url(reg.credentialId);
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM credentials WHERE id = ?"), {credentialId}).isValid())
        return error(409, "bad credential");
    m_db.exec(QStringLiteral("INSERT INTO credentials (id, account_id, label, key_x, key_y, sign_count, created_at)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {credentialId, caller.accountId, label, reg.key.x, reg.key.y, qint64(reg.signCount), nowMs()});

    // The first passkey of an account comes with its recovery codes.
    Json answer = {{"id", s(credentialId)}};
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM recovery_codes WHERE account_id = ?"), {caller.accountId})
            .toLongLong()
        == 0) {
        Json codes = Json::array();
        for (const QString &code : newRecoveryCodes(caller.accountId))
            codes.push_back(s(code));
        answer["recoveryCodes"] = codes;
    }
    return json(answer);
}

// ---- account -------------------------------------------------------------------------------

ApiReply Api::recoveryRemaining(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    const qint64 remaining = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM recovery_codes"
                                                        " WHERE account_id = ? AND used = 0"),
                                         {caller.accountId})
                                 .toLongLong();
    return json({{"remaining", remaining}});
}

ApiReply Api::recoveryRegenerate(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    checkPassword(caller.accountId, text(body, "current_password", kMaxPasswordLength + 1));
    Json codes = Json::array();
    for (const QString &code : newRecoveryCodes(caller.accountId))
        codes.push_back(s(code));
    return json({{"recoveryCodes", codes}});
}

ApiReply Api::changeEmail(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString password = text(body, "current_password", kMaxPasswordLength + 1);
    const QString email = text(body, "new_email", 1024).trimmed();
    checkPassword(caller.accountId, password);
    if (!plausibleEmail(email))
        return error(400, "bad email");
    const QVariant owner = m_db.scalar(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), {email});
    if (owner.isValid() && owner.toString() != caller.accountId)
        return error(409, "email taken");
    m_db.exec(QStringLiteral("UPDATE accounts SET email = ? WHERE id = ?"), {email, caller.accountId});
    return json({{"email", s(email)}});
}

ApiReply Api::changePassword(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString current = text(body, "current_password", kMaxPasswordLength + 1);
    const QString next = text(body, "new_password", kMaxPasswordLength + 1);
    checkPassword(caller.accountId, current);
    checkNewPassword(next);
    // A new password signs out every other session; the one that changed it stays.
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE id = ?"),
              {hashPassword(next, m_settings.passwordIterations), caller.accountId});
    m_db.exec(QStringLiteral("DELETE FROM sessions WHERE account_id = ? AND id <> ?"),
              {caller.accountId, caller.sessionId});
    tx.commit();
    return json(Json::object());
}

ApiReply Api::deleteAccount(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString password = text(body, "current_password", kMaxPasswordLength + 1);
    const QString confirm = text(body, "confirm", 1024).trimmed();
    checkPassword(caller.accountId, password);
    if (confirm.compare(caller.email, Qt::CaseInsensitive) != 0)
        return error(400, "confirm mismatch");
    QSqlQuery rows = m_db.exec(QStringLiteral("SELECT id FROM machines WHERE account_id = ?"), {caller.accountId});
    QStringList machineIds;
    while (rows.next())
        machineIds.append(rows.value(0).toString());
    rows.finish();
    m_db.exec(QStringLiteral("DELETE FROM accounts WHERE id = ?"), {caller.accountId});
    for (const QString &id : machineIds)
        m_hub.dropMachine(id);
    return json(Json::object());
}

ApiReply Api::sessions(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    QSqlQuery rows = m_db.exec(QStringLiteral("SELECT id, created_at, user_agent, ip FROM sessions"
                                              " WHERE account_id = ? ORDER BY created_at DESC, id"),
                               {caller.accountId});
    Json list = Json::array();
    while (rows.next()) {
        list.push_back({{"id", s(rows.value(0).toString())},
                        {"created_at", rows.value(1).toLongLong()},
                        {"user_agent", jsonOrNull(rows.value(2))},
                        {"ip", jsonOrNull(rows.value(3))},
                        {"country", nullptr},
                        {"current", rows.value(0).toString() == caller.sessionId}});
    }
    return json({{"sessions", list}});
}

ApiReply Api::revokeSession(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString id = nonEmptyText(body, "id", 256);
    if (m_db.execChanged(QStringLiteral("DELETE FROM sessions WHERE id = ? AND account_id = ?"), {id, caller.accountId})
        != 1)
        return error(404, "not found");
    return json(Json::object());
}

ApiReply Api::revokeOthers(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    m_db.exec(QStringLiteral("DELETE FROM sessions WHERE account_id = ? AND id <> ?"),
              {caller.accountId, caller.sessionId});
    return json(Json::object());
}

// ---- Telegram ------------------------------------------------------------------------------

ApiReply Api::telegramStatus(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    const bool linked =
        m_db.scalar(QStringLiteral("SELECT linked FROM telegram WHERE account_id = ?"), {caller.accountId}).toInt()
        == 1;
    return json({{"configured", true}, {"linked", linked}});
}

ApiReply Api::telegramLink(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    const QString code = randomToken(18);
    m_db.exec(
        QStringLiteral("INSERT INTO telegram (account_id, linked, link_code_digest, link_expires_at)"
                       " VALUES (?, 0, ?, ?) ON CONFLICT(account_id) DO UPDATE SET"
                       " link_code_digest = excluded.link_code_digest, link_expires_at = excluded.link_expires_at"),
        {caller.accountId, secretDigest(code), nowMs() + kTelegramTtlMs});
    return json({{"url", s(m_settings.baseUrl + QStringLiteral("/telegram/start?code=") + code)}});
}

ApiReply Api::telegramUnlink(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    m_db.exec(QStringLiteral("UPDATE telegram SET linked = 0, link_code_digest = NULL WHERE account_id = ?"),
              {caller.accountId});
    return json(Json::object());
}

ApiReply Api::telegramStart(const ApiRequest &request, const Json &)
{
    // Stands in for the chat the link opens: visiting it links the account.
    const QString code = QUrlQuery(request.url).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty() || code.size() > 256)
        return error(400, "bad code");
    const int changed = m_db.execChanged(QStringLiteral("UPDATE telegram SET linked = 1, link_code_digest = NULL"
                                                        " WHERE link_code_digest = ? AND link_expires_at > ?"),
                                         {secretDigest(code), nowMs()});
    if (changed != 1)
        return error(400, "bad code");
    return html(QStringLiteral("quenmar notifications"),
                QStringLiteral("Telegram is linked: notifications for your account arrive in this chat."));
}

// ---- machines, pairing, tickets ----------------------------------------------------------

ApiReply Api::machines(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    QSqlQuery rows = m_db.exec(QStringLiteral("SELECT id, label, last_seen, build FROM machines"
                                              " WHERE account_id = ? ORDER BY created_at, id"),
                               {caller.accountId});
    Json list = Json::array();
    while (rows.next()) {
        Json item = {{"id", s(rows.value(0).toString())}, {"label", s(rows.value(1).toString())}};
        item["last_seen"] = rows.value(2).isNull() ? Json(nullptr) : Json(rows.value(2).toLongLong());
        item["build"] = jsonOrNull(rows.value(3));
        list.push_back(item);
    }
    Json answer = {{"machines", list}};
    answer["latest_build"] = m_settings.latestBuild.isEmpty() ? Json(nullptr) : Json(s(m_settings.latestBuild));
    return json(answer);
}

ApiReply Api::renameMachine(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString id = nonEmptyText(body, "id", 256);
    const QString label = text(body, "label", kMaxLabelLength).trimmed();
    if (label.isEmpty())
        return error(400, "bad label");
    requireMachine(caller.accountId, id);
    m_db.exec(QStringLiteral("UPDATE machines SET label = ? WHERE id = ?"), {label, id});
    return json({{"label", s(label)}});
}

ApiReply Api::deleteMachine(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString id = nonEmptyText(body, "id", 256);
    requireMachine(caller.accountId, id);
    m_db.exec(QStringLiteral("DELETE FROM machines WHERE id = ?"), {id});
    m_db.exec(QStringLiteral("DELETE FROM workspace_blobs WHERE account_id = ? AND machine_id = ?"),
              {caller.accountId, id});
    m_db.exec(QStringLiteral("DELETE FROM push_mutes WHERE account_id = ? AND machine_id = ?"), {caller.accountId, id});
    m_hub.dropMachine(id);
    return json(Json::object());
}

ApiReply Api::pair(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString label = optionalText(body, "label", kMaxLabelLength).value_or(QString()).trimmed();
    const auto [code, command] = createPairing(caller.accountId, label);
    return json({{"code", s(code)}, {"command", s(command)}, {"expires_at", nowMs() + kPairingTtlMs}});
}

ApiReply Api::claim(const ApiRequest &, const Json &body)
{
    const QString code = normalizeCode(text(body, "code", 64));
    const QString label = optionalText(body, "label", kMaxLabelLength).value_or(QString()).trimmed();
    const QString build = optionalText(body, "build", kMaxLabelLength).value_or(QString()).trimmed();
    if (code.isEmpty())
        return error(400, "bad code");
    const QString digest = secretDigest(code);
    QSqlQuery row = m_db.exec(QStringLiteral("SELECT account_id, label, expires_at FROM pairing_codes"
                                             " WHERE code_digest = ?"),
                              {digest});
    if (!row.next())
        return error(400, "bad code");
    const QString accountId = row.value(0).toString();
    const QString pairingLabel = row.value(1).toString();
    const qint64 expires = row.value(2).toLongLong();
    row.finish();
    // Single use: only the request that deletes the code may claim it.
    if (m_db.execChanged(QStringLiteral("DELETE FROM pairing_codes WHERE code_digest = ?"), {digest}) != 1)
        return error(400, "bad code");
    if (expires <= nowMs())
        return error(400, "code expired");

    QString machineLabel = pairingLabel;
    if (machineLabel.isEmpty() || machineLabel == QLatin1String("machine"))
        machineLabel = label.isEmpty() ? QStringLiteral("machine") : label;
    const QString id = shortId("m-", 6);
    const QString secret = randomToken(32);
    m_db.exec(QStringLiteral("INSERT INTO machines (id, account_id, label, secret_digest, last_seen, build, created_at)"
                             " VALUES (?, ?, ?, ?, NULL, ?, ?)"),
              {id, accountId, machineLabel, secretDigest(secret), nullable(build), nowMs()});
    return json({{"machine_id", s(id)}, {"secret", s(secret)}});
}

ApiReply Api::ticket(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString machine = nonEmptyText(body, "machine", 256);
    requireMachine(caller.accountId, machine);
    const QString ticket = randomToken(24);
    m_db.exec(
        QStringLiteral("INSERT INTO tickets (ticket_digest, account_id, machine_id, expires_at) VALUES (?, ?, ?, ?)"),
        {secretDigest(ticket), caller.accountId, machine, nowMs() + kTicketTtlMs});
    return json({{"ticket", s(ticket)}});
}

// ---- previews ------------------------------------------------------------------------------

ApiReply Api::previewCreate(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString machine = nonEmptyText(body, "machine", 256);
    const qint64 port = integer(body, "port");
    const QString label = optionalText(body, "label", kMaxLabelLength).value_or(QString()).trimmed();
    if (port < 1 || port > 65535)
        return error(400, "bad port");
    requireMachine(caller.accountId, machine);
    const QString token = randomToken(12);
    m_db.exec(QStringLiteral("INSERT INTO previews (token, account_id, machine_id, port, label, created_at)"
                             " VALUES (?, ?, ?, ?, ?, ?)"),
              {token, caller.accountId, machine, port, label, nowMs()});
    return json({{"token", s(token)},
                 {"label", s(label)},
                 {"url", s(m_settings.baseUrl + QStringLiteral("/preview/") + token + QLatin1Char('/'))},
                 {"port", port}});
}

ApiReply Api::previewList(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString machine = nonEmptyText(body, "machine", 256);
    requireMachine(caller.accountId, machine);
    QSqlQuery rows = m_db.exec(QStringLiteral("SELECT token, label, port FROM previews"
                                              " WHERE account_id = ? AND machine_id = ? ORDER BY created_at, token"),
                               {caller.accountId, machine});
    Json list = Json::array();
    while (rows.next()) {
        const QString token = rows.value(0).toString();
        list.push_back({{"token", s(token)},
                        {"label", s(rows.value(1).toString())},
                        {"url", s(m_settings.baseUrl + QStringLiteral("/preview/") + token + QLatin1Char('/'))},
                        {"port", rows.value(2).toLongLong()}});
    }
    return json({{"previews", list}});
}

ApiReply Api::previewDelete(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString token = nonEmptyText(body, "token", 256);
    if (m_db.execChanged(QStringLiteral("DELETE FROM previews WHERE token = ? AND account_id = ?"),
                         {token, caller.accountId})
        != 1)
        return error(404, "not found");
    return json(Json::object());
}

ApiReply Api::previewPage(const ApiRequest &request, const Json &)
{
    const QStringList parts = request.url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return error(404, "not found");
    QSqlQuery row = m_db.exec(QStringLiteral("SELECT p.port, p.label, m.label FROM previews p"
                                             " JOIN machines m ON m.id = p.machine_id WHERE p.token = ?"),
                              {parts[1]});
    if (!row.next())
        return error(404, "not found");
    return html(
        QStringLiteral("quenmar preview"),
        QStringLiteral("Preview of port %1 on %2%3. The stand-in service does not forward traffic.")
            .arg(row.value(0).toLongLong())
            .arg(row.value(2).toString(),
                 row.value(1).toString().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(row.value(1).toString())));
}

// ---- push ----------------------------------------------------------------------------------

ApiReply Api::pushRegister(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString platform = nonEmptyText(body, "platform", 32);
    const QString token = nonEmptyText(body, "token", kMaxTokenLength);
    m_db.exec(QStringLiteral("INSERT INTO push_tokens (account_id, token, platform, created_at) VALUES (?, ?, ?, ?)"
                             " ON CONFLICT(account_id, token) DO UPDATE SET platform = excluded.platform"),
              {caller.accountId, token, platform, nowMs()});
    return json(Json::object());
}

ApiReply Api::pushUnregister(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString token = nonEmptyText(body, "token", kMaxTokenLength);
    m_db.exec(QStringLiteral("DELETE FROM push_tokens WHERE account_id = ? AND token = ?"), {caller.accountId, token});
    return json(Json::object());
}

ApiReply Api::pushMute(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString machine = nonEmptyText(body, "machine", 256);
    const QString session = nonEmptyText(body, "session", 256);
    const bool muted = boolean(body, "muted");
    requireMachine(caller.accountId, machine);
    if (muted)
        m_db.exec(
            QStringLiteral("INSERT OR IGNORE INTO push_mutes (account_id, machine_id, session_id) VALUES (?, ?, ?)"),
            {caller.accountId, machine, session});
    else
        m_db.exec(QStringLiteral("DELETE FROM push_mutes WHERE account_id = ? AND machine_id = ? AND session_id = ?"),
                  {caller.accountId, machine, session});
    return json(Json::object());
}

// ---- sync ----------------------------------------------------------------------------------

ApiReply Api::syncKeyGet(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    QSqlQuery row =
        m_db.exec(QStringLiteral("SELECT salt, wrapped_dk FROM sync_keys WHERE account_id = ?"), {caller.accountId});
    if (!row.next())
        return json({{"synckey", nullptr}});
    return json({{"synckey", {{"sync_salt", s(row.value(0).toString())}, {"wrapped_dk", s(row.value(1).toString())}}}});
}

ApiReply Api::syncKeyPut(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString salt = nonEmptyText(body, "sync_salt", 1024);
    const QString wrapped = nonEmptyText(body, "wrapped_dk", 4096);
    const QString password = text(body, "password", kMaxPasswordLength + 1);
    // The key is wrapped under the account password; only its holder may replace it.
    checkPassword(caller.accountId, password);
    if (!fromBase64Any(salt) || !fromBase64Any(wrapped))
        return error(400, "bad request");
    m_db.exec(
        QStringLiteral("INSERT INTO sync_keys (account_id, salt, wrapped_dk) VALUES (?, ?, ?)"
                       " ON CONFLICT(account_id) DO UPDATE SET salt = excluded.salt, wrapped_dk = excluded.wrapped_dk"),
        {caller.accountId, salt, wrapped});
    return json(Json::object());
}

ApiReply Api::workspaceGet(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString machine = nonEmptyText(body, "machine", 256);
    requireMachine(caller.accountId, machine);
    const QVariant blob =
        m_db.scalar(QStringLiteral("SELECT blob FROM workspace_blobs WHERE account_id = ? AND machine_id = ?"),
                    {caller.accountId, machine});
    return json({{"blob", blob.isValid() ? Json(s(blob.toString())) : Json(nullptr)}});
}

ApiReply Api::workspacePut(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString machine = nonEmptyText(body, "machine", 256);
    const QString blob = nonEmptyText(body, "blob", kMaxBlobLength);
    requireMachine(caller.accountId, machine);
    m_db.exec(QStringLiteral("INSERT INTO workspace_blobs (account_id, machine_id, blob) VALUES (?, ?, ?)"
                             " ON CONFLICT(account_id, machine_id) DO UPDATE SET blob = excluded.blob"),
              {caller.accountId, machine, blob});
    return json(Json::object());
}

ApiReply Api::pinnedGet(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    const QVariant blob =
        m_db.scalar(QStringLiteral("SELECT blob FROM pinned_blobs WHERE account_id = ?"), {caller.accountId});
    return json({{"blob", blob.isValid() ? Json(s(blob.toString())) : Json(nullptr)}});
}

ApiReply Api::pinnedPut(const ApiRequest &request, const Json &body)
{
    const Caller caller = requireCaller(request);
    const QString blob = nonEmptyText(body, "blob", kMaxBlobLength);
    m_db.exec(QStringLiteral("INSERT INTO pinned_blobs (account_id, blob) VALUES (?, ?)"
                             " ON CONFLICT(account_id) DO UPDATE SET blob = excluded.blob"),
              {caller.accountId, blob});
    return json(Json::object());
}

// ---- stand-in extras -----------------------------------------------------------------------

ApiReply Api::relayState(const ApiRequest &request, const Json &)
{
    const Caller caller = requireCaller(request);
    const QString machine = QUrlQuery(request.url).queryItemValue(QStringLiteral("machine"), QUrl::FullyDecoded);
    requireMachine(caller.accountId, machine);
    const MachineLinkState st = m_hub.state(machine);
    return json({{"daemon", st.daemon}, {"clients", st.clients}, {"active_clients", st.activeClients}});
}

ApiReply Api::faultControl(const ApiRequest &, const Json &body)
{
    if (!m_settings.testControl)
        return error(404, "not found");
    if (find(body, "clear") && boolean(body, "clear"))
        m_faults.clear();
    if (const auto rule = optionalText(body, "rule", 256)) {
        QString why;
        const auto parsed = FaultPlan::parseRule(*rule, &why);
        if (!parsed)
            return error(400, "bad fault");
        m_faults.add(*parsed);
    }
    return json(Json::object());
}

ApiReply Api::clockControl(const ApiRequest &, const Json &body)
{
    if (!m_settings.testControl)
        return error(404, "not found");
    const qint64 advance = integer(body, "advance_ms");
    if (advance < 0 || advance > 366LL * 24 * 3600 * 1000)
        return error(400, "bad request");
    advanceServiceClock(advance);
    return json({{"now", nowMs()}});
}

ApiReply Api::revokeControl(const ApiRequest &, const Json &body)
{
    if (!m_settings.testControl)
        return error(404, "not found");
    const QString email = nonEmptyText(body, "email", 1024).trimmed();
    const QString account = accountIdByEmail(email);
    if (account.isEmpty())
        return error(404, "not found");
    const int revoked = m_db.execChanged(QStringLiteral("DELETE FROM sessions WHERE account_id = ?"), {account});
    return json({{"revoked", revoked}});
}

ApiReply Api::linksControl(const ApiRequest &request, const Json &)
{
    // The relay's view of any machine, deleted ones too, without signing in.
    if (!m_settings.testControl)
        return error(404, "not found");
    const QString machine = QUrlQuery(request.url).queryItemValue(QStringLiteral("machine"), QUrl::FullyDecoded);
    if (machine.isEmpty())
        return error(400, "missing fields");
    const MachineLinkState st = m_hub.state(machine);
    return json({{"daemon", st.daemon}, {"clients", st.clients}, {"active_clients", st.activeClients}});
}

ApiReply Api::cutControl(const ApiRequest &, const Json &body)
{
    // Cuts a machine's links at once, whatever traffic they carry.
    if (!m_settings.testControl)
        return error(404, "not found");
    const QString machine = nonEmptyText(body, "machine", 256);
    const QString side = optionalText(body, "side", 16).value_or(QStringLiteral("both"));
    const bool clients = side == QLatin1String("clients") || side == QLatin1String("both");
    const bool daemon = side == QLatin1String("daemon") || side == QLatin1String("both");
    if (!clients && !daemon)
        return error(400, "bad request");
    return json({{"cut", m_hub.cutLinks(machine, clients, daemon)}});
}

ApiReply Api::health(const ApiRequest &, const Json &)
{
    return json({{"ok", true}});
}

// ---- HTTP glue -----------------------------------------------------------------------------

ApiHttpServer::ApiHttpServer(Api &api, QObject *parent) : QAbstractHttpServer(parent), m_api(api) {}

bool ApiHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ApiRequest r;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        r.method = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        r.method = "POST";
        break;
    case QHttpServerRequest::Method::Put:
        r.method = "PUT";
        break;
    case QHttpServerRequest::Method::Delete:
        r.method = "DELETE";
        break;
    case QHttpServerRequest::Method::Head:
        r.method = "HEAD";
        break;
    case QHttpServerRequest::Method::Options:
        r.method = "OPTIONS";
        break;
    default:
        r.method = "OTHER";
        break;
    }
    r.url = request.url();
    for (const auto &[name, value] : request.headers()) {
        const QByteArray key = name.toLower();
        if (r.headers.contains(key))
            r.headers[key] += ", " + value;
        else
            r.headers.insert(key, value);
    }
    r.body = request.body();
    r.remote = request.remoteAddress();

    const ApiReply reply = m_api.handle(r);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(reply.body,
                    {{"Content-Type", reply.contentType}, {"Cache-Control", "no-store"}, {"Connection", "close"}},
                    QHttpServerResponder::StatusCode(reply.status));
    // One request per connection: every request passes the front server's checks.
    socket->disconnectFromHost();
    return true;
}

void ApiHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QByteArray("{\"error\":\"not found\"}"),
                    {{"Content-Type", "application/json"}, {"Connection", "close"}},
                    QHttpServerResponder::StatusCode::NotFound);
    socket->disconnectFromHost();
}

} // namespace quenmar::standin
