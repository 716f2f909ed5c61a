#pragma once

#include "core/account/passkey_authenticator.h"
#include "core/api/api_client.h"
#include "core/storage/key_value_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quenmar {

class MachinesNotifier;

// The signed-in state of the application. The session token lives in two places at once: the
// API client (for requests) and the key-value store under "session:token" (for the next
// start); this class keeps them together and holds no state of its own.
//
// Signing in: with e-mail and password, followed by a passkey when the service asks for one;
// with a recovery code in place of the passkey; or by creating an account. When the service
// answers the password with "twofa": false it has already started a session: that token is
// kept and nothing more is sent (so a recovery code is not spent). Every failure reaches the
// caller and leaves nothing stored.
//
// Signing out (endSession, used by logout and by the API client's sign-out hook) forgets what
// belongs to the account on this device: the token, the workspace data key ("quenmar:dk") and
// the cached machine list ("cache:machines"), and resets the machine list. What belongs to the
// device stays: its signing key, pinned machine keys, passkeys, mutes, launch history,
// preferences and the push token.
//
// Threading: UI thread only. The API client, authenticator, store and machine list must
// outlive the controller.
class AuthController final : public QObject
{
    Q_OBJECT

public:
    using BeforeLogout = std::function<QCoro::Task<>(QString oldToken)>;

    static const QString kTokenKey;      // "session:token"
    static const QString kDataKeyKey;    // "quenmar:dk"
    static const QString kMachinesCache; // "cache:machines"

    AuthController(ApiClient &api, PasskeyAuthenticator &passkeys, KeyValueStore &store,
                   MachinesNotifier *machines = nullptr, QObject *parent = nullptr);

    // The stored token, which also becomes the API client's token; nullopt when none is
    // stored. No network request.
    QCoro::Task<std::optional<QString>> loadToken();
    QCoro::Task<> loginWithPasskey(QString email, QString password);
    QCoro::Task<> loginWithRecovery(QString email, QString password, QString code);
    QCoro::Task<> signup(QString email, QString password);
    // Whether the account has at least one passkey; request failures reach the caller.
    QCoro::Task<bool> hasPasskey();
    // Registers a passkey on this device under `label`; the service's new recovery codes, or
    // nullopt when it sent none.
    QCoro::Task<std::optional<QStringList>> registerThisDevicePasskey(QString label);

    // Signs out: endSession, then, when a token was set, in the background and without
    // waiting: `before` with the old token (its failure ignored), then the service's sign-out
    // with that token (its failure ignored). Fails only when the store failed, after every
    // deletion was tried and the background part was started.
    QCoro::Task<> logout(BeforeLogout before = {});
    // Clears the token in memory, resets the machine list, emits sessionEnded(), then deletes
    // the account's keys from the store (each one tried even when another fails). Answers the
    // token that was set; rethrows the first store failure at the end.
    QCoro::Task<std::optional<QString>> endSession();

Q_SIGNALS:
    // A sign-in, recovery sign-in or sign-up stored its token.
    void sessionStarted();
    // The session ended (sign-out or the service's rejection of the token).
    void sessionEnded();

private:
    struct Ended
    {
        std::optional<QString> token;
        std::exception_ptr failure;
    };
    QCoro::Task<Ended> forget();
    QCoro::Task<> persist(QString token);

    ApiClient &m_api;
    PasskeyAuthenticator &m_passkeys;
    KeyValueStore &m_store;
    MachinesNotifier *m_machines;
    // Shared with the background part of a sign-out, which must not outlive the controller.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~AuthController() override;
};

} // namespace quenmar
