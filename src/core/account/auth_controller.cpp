#include "core/account/auth_controller.h"

#include "core/account/account_errors.h"
#include "core/account/machines_notifier.h"
#include "core/account/store_keys.h"
#include "core/async/spawn.h"

namespace quenmar {

const QString AuthController::kTokenKey = QStringLiteral("session:token");
const QString AuthController::kDataKeyKey = QString::fromLatin1(kDataKeyStoreKey);
const QString AuthController::kMachinesCache = QStringLiteral("cache:machines");

namespace {

// The token of a finished sign-in; an absent or empty one means the service started no session.
QString requireToken(const std::optional<QString> &token)
{
    if (!token || token->isEmpty())
        throw MissingSessionToken();
    return *token;
}

// The background part of a sign-out. It holds the old token itself, so a sign-in that starts
// meanwhile is not disturbed; every failure is ignored.
QCoro::Task<> signOutInBackground(std::shared_ptr<bool> alive, ApiClient *api, AuthController::BeforeLogout before,
                                  QString token)
{
    if (before) {
        try {
            co_await before(token);
        } catch (...) {
        }
    }
    if (!*alive)
        co_return;
    co_await api->logout(token);
}

} // namespace

AuthController::AuthController(ApiClient &api, PasskeyAuthenticator &passkeys, KeyValueStore &store,
                               MachinesNotifier *machines, QObject *parent)
    : QObject(parent), m_api(api), m_passkeys(passkeys), m_store(store), m_machines(machines)
{
}

AuthController::~AuthController()
{
    *m_alive = false;
}

QCoro::Task<std::optional<QString>> AuthController::loadToken()
{
    const std::optional<QString> token = co_await m_store.read(kTokenKey);
    if (token)
        m_api.setToken(*token);
    co_return token;
}

QCoro::Task<> AuthController::persist(QString token)
{
    const std::optional<QString> previous = m_api.token();
    m_api.setToken(token);
    try {
        co_await m_store.write(kTokenKey, token);
    } catch (...) {
        // Not stored: the application stays as signed in (or out) as it was.
        m_api.setToken(previous);
        throw;
    }
    Q_EMIT sessionStarted();
}

QCoro::Task<> AuthController::loginWithPasskey(QString email, QString password)
{
    const LoginChallenge challenge = co_await m_api.login(email, password);
    QString token;
    if (!challenge.twofa) {
        token = requireToken(challenge.token);
    } else {
        const AssertionResult assertion =
            co_await m_passkeys.assertion(challenge.rpId, challenge.challenge, challenge.allowCredentials);
        token = requireToken(co_await m_api.loginFinish(challenge.handle, assertion));
    }
    co_await persist(token);
}

QCoro::Task<> AuthController::loginWithRecovery(QString email, QString password, QString code)
{
    const LoginChallenge challenge = co_await m_api.login(email, password);
    QString token;
    if (!challenge.twofa)
        token = requireToken(challenge.token);
    else
        token = requireToken(co_await m_api.loginRecovery(challenge.handle, code));
    co_await persist(token);
}

QCoro::Task<> AuthController::signup(QString email, QString password)
{
    const QString token = requireToken(co_await m_api.signup(email, password));
    co_await persist(token);
}

QCoro::Task<bool> AuthController::hasPasskey()
{
    const QList<Credential> credentials = co_await m_api.credentials();
    co_return !credentials.isEmpty();
}

QCoro::Task<std::optional<QStringList>> AuthController::registerThisDevicePasskey(QString label)
{
    const RegisterOptions options = co_await m_api.registerOptions();
    const WebAuthnJson::Registration registration = co_await m_passkeys.create(options);
    co_return co_await m_api.registerVerify(options.handle, registration.attestationObject, registration.clientDataJSON,
                                            label);
}

QCoro::Task<AuthController::Ended> AuthController::forget()
{
    Ended ended;
    ended.token = m_api.token();
    m_api.setToken(std::nullopt);
    if (m_machines)
        m_machines->reset();
    Q_EMIT sessionEnded();
    for (const QString &key : {kTokenKey, kDataKeyKey, kMachinesCache}) {
        try {
            co_await m_store.remove(key);
        } catch (...) {
            if (!ended.failure)
                ended.failure = std::current_exception();
        }
    }
    co_return ended;
}

QCoro::Task<std::optional<QString>> AuthController::endSession()
{
    const Ended ended = co_await forget();
    if (ended.failure)
        std::rethrow_exception(ended.failure);
    co_return ended.token;
}

QCoro::Task<> AuthController::logout(BeforeLogout before)
{
    const Ended ended = co_await forget();
    if (ended.token)
        async::spawn(signOutInBackground(m_alive, &m_api, std::move(before), *ended.token),
                     async::ignoreError); // the service forgets the token in its own time
    if (ended.failure)
        std::rethrow_exception(ended.failure);
}

} // namespace quenmar
