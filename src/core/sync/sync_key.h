#pragma once

// The account's data key and its wrapping under the account password.
//
// Workspace and pin documents are sealed under one random 32-byte data key per account. The
// service keeps it only wrapped: sealed (label kSyncDkLabel) under a key-encryption key derived
// with PBKDF2-HMAC-SHA256 (600,000 iterations, fresh 16-byte salt per wrap) from the account
// password. Each device keeps the unwrapped key in its key-value store under "quenmar:dk".
//
// Threading: the derivations run on a worker of the global QThreadPool, one task per call; the
// password, salt and wrapped key are copied to it, the resulting bytes copied back, and the
// password's copies and the key-encryption key are zeroed on the worker when it is done.
// Everything else runs on the event loop. Passwords and keys are never logged.
//
// Trust: the password travels to the service with every wrap (the service checks it against
// the account's), so the service could derive the key-encryption key itself; the wrap protects
// the data key at rest on the service, not from the service.

#include "core/account/store_keys.h" // kDataKeyStoreKey
#include "core/storage/key_value_store.h"
#include "core/sync/sync_service.h"

#include <QByteArray>
#include <QCoro/QCoroFuture> // so callers can co_await the worker's futures
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar {

inline constexpr int kKekIterations = 600000;
inline constexpr int kDataKeySize = 32;
inline constexpr int kSyncSaltSize = 16;

// Whether the account has a wrapped data key and whether this device holds the data key.
enum class SyncStatus { none, locked, ready };

// PBKDF2-HMAC-SHA256(UTF-8 of `password`, `salt`, `iterations`, 32 bytes), on a worker. The
// caller owns the key it gets and wipes it (crypto::wipe) when done; unwrapDk and wrapDk never
// let it leave the worker. The iteration count is a parameter for tests only: every device of
// an account must use the same count, kKekIterations.
QFuture<QByteArray> deriveKek(QString password, QByteArray salt, int iterations = kKekIterations);
// Derives the key-encryption key and opens `wrapped` with it, on a worker. nullopt when it
// does not open (a wrong password, another salt, an altered box).
QFuture<std::optional<QByteArray>> unwrapDk(QString password, QByteArray salt, QByteArray wrapped,
                                            int iterations = kKekIterations);
// Derives the key-encryption key and seals `dataKey` under it, on a worker: 60 bytes for a
// 32-byte key.
QFuture<QByteArray> wrapDk(QString password, QByteArray salt, QByteArray dataKey, int iterations = kKekIterations);

// How the owner of a data key is asked for it: the current key, or nullopt when this device
// holds none. The application passes its data-key provider; tests and tools read the store.
using DataKeyReader = std::function<QCoro::Task<std::optional<QByteArray>>()>;

// This device's copy in `store`, or nullopt when there is none. A stored value that is not
// base64 of 32 bytes counts as none: the device is locked and the next unlock replaces it.
QCoro::Task<std::optional<QByteArray>> readDataKey(KeyValueStore &store);
// A reader over `store`, which must outlive it.
DataKeyReader dataKeyFromStore(KeyValueStore &store);

// `ready` when `dataKey` is given, without asking the service; otherwise `locked` when the
// account has a record on the service and `none` when it has not. Request failures propagate.
QCoro::Task<SyncStatus> syncStatus(std::optional<QByteArray> dataKey, SyncService &service);

// What the key operations changed, for the owner to reload what depends on it. Each may be
// left empty.
struct SyncNotices
{
    std::function<void()> dataKeyChanged;                              // the local copy was written
    std::function<void()> statusChanged;                               // the sync status may differ from what was shown
    std::function<void(const QString &machineId)> workspaceDocChanged; // a document was saved
};

// Setup, unlock and re-wrap of the account's data key over the service and this device's
// store, both of which must outlive the object. Calls may still run when the object is
// destroyed; they finish against the service and store.
class SyncKeys final
{
public:
    SyncKeys(SyncService &service, KeyValueStore &store, SyncNotices notices = {}, int iterations = kKekIterations);

    // Makes the account's data key: refuses with SyncKeyExistsException when the account
    // already has a record; otherwise draws the key and a salt, wraps it, sends it with the
    // password, reads the record back and, only when it is the one sent, stores the key on this
    // device. A record that differs (another device set up at the same time and won) keeps
    // nothing here and fails with SyncKeyExistsException; that device's key is then unlocked
    // with the password. Returns the data key.
    QCoro::Task<QByteArray> setUp(QString password);

    // Unwraps the account's data key with `password` and stores it on this device. false when
    // the account has no record or the password does not open it; nothing is written then.
    QCoro::Task<bool> unlock(QString password);

    // What the unlock sheet does: unlock() where the account has a record; where it has none,
    // sets the key up with `password` as the first workspace would (an account's first pin
    // needs a key as much as its first workspace). false when the record does not open with
    // the password, or when the service refuses the password of a setup; nothing is written
    // then. A setup that another device won meanwhile unlocks that device's key instead.
    QCoro::Task<bool> unlockOrSetUp(QString password);

    // After the service accepted a password change: wraps the same data key under
    // `newPassword` with a fresh salt and sends it. Nothing when the account has no record;
    // WorkspaceRewrapException when `oldPassword` does not open the stored key (the service
    // keeps the old wrapping). The local copy is not touched.
    QCoro::Task<> rewrap(QString oldPassword, QString newPassword);

    // Removes this device's copy (sign-out, another account signing in).
    QCoro::Task<> forgetLocalKey();

    int iterations() const;

private:
    struct State;
    static QCoro::Task<QByteArray> setUpWith(std::shared_ptr<State> s, QString password);
    static QCoro::Task<bool> unlockWith(std::shared_ptr<State> s, QString password);
    static QCoro::Task<bool> unlockOrSetUpWith(std::shared_ptr<State> s, QString password);
    static QCoro::Task<> rewrapWith(std::shared_ptr<State> s, QString oldPassword, QString newPassword);
    static QCoro::Task<> forgetWith(std::shared_ptr<State> s);

    std::shared_ptr<State> m_state;
};

} // namespace quenmar
