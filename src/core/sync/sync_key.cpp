#include "core/sync/sync_key.h"

#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"
#include "core/errors/errors.h"
#include "core/sync/sync_errors.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <utility>

namespace quenmar {

namespace {

// Runs `work` on a worker of the global pool and hands its result (or its exception) back
// through the future. The worker's OpenSSL state is freed before the result is handed back, so
// none of it is left to the thread's own end (which can come after the application has quit).
template<typename T, typename Work>
QFuture<T> runOnWorker(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        crypto::releaseThreadState();
        promise->finish();
    });
    return future;
}

QByteArray ownCopy(const QByteArray &bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

QString ownCopy(const QString &text)
{
    return QString(text.constData(), text.size());
}

// The password's own copies and the key-encryption key, zeroed when the work is done.
class KekScope final
{
public:
    KekScope(QString password, const QByteArray &salt, int iterations)
        : m_password(std::move(password)), m_utf8(m_password.toUtf8())
    {
        m_kek = crypto::pbkdf2HmacSha256(m_utf8, salt, iterations, crypto::kKeySize);
    }
    ~KekScope()
    {
        crypto::wipe(m_kek);
        crypto::wipe(m_utf8);
        crypto::wipe(m_password);
    }
    KekScope(const KekScope &) = delete;
    KekScope &operator=(const KekScope &) = delete;

    const QByteArray &kek() const { return m_kek; }

private:
    QString m_password;
    QByteArray m_utf8;
    QByteArray m_kek;
};

const QByteArray &dkLabel()
{
    static const QByteArray label(crypto::kSyncDkLabel);
    return label;
}

std::optional<QByteArray> decodedRecordField(const QString &text)
{
    auto bytes = crypto::fromB64(text);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

void notify(const std::function<void()> &f)
{
    if (f)
        f();
}

} // namespace

QFuture<QByteArray> deriveKek(QString password, QByteArray salt, int iterations)
{
    return runOnWorker<QByteArray>([password = ownCopy(password), salt = ownCopy(salt), iterations]() mutable {
        KekScope scope(std::move(password), salt, iterations);
        return ownCopy(scope.kek());
    });
}

QFuture<std::optional<QByteArray>> unwrapDk(QString password, QByteArray salt, QByteArray wrapped, int iterations)
{
    return runOnWorker<std::optional<QByteArray>>(
        [password = ownCopy(password), salt = ownCopy(salt), wrapped = ownCopy(wrapped), iterations]() mutable {
            KekScope scope(std::move(password), salt, iterations);
            return crypto::open(scope.kek(), wrapped, dkLabel());
        });
}

QFuture<QByteArray> wrapDk(QString password, QByteArray salt, QByteArray dataKey, int iterations)
{
    return runOnWorker<QByteArray>(
        [password = ownCopy(password), salt = ownCopy(salt), dataKey = ownCopy(dataKey), iterations]() mutable {
            KekScope scope(std::move(password), salt, iterations);
            return crypto::seal(scope.kek(), dataKey, dkLabel());
        });
}

QCoro::Task<std::optional<QByteArray>> readDataKey(KeyValueStore &store)
{
    const std::optional<QString> stored = co_await store.read(QString::fromLatin1(kDataKeyStoreKey));
    if (!stored)
        co_return std::nullopt;
    auto bytes = crypto::fromB64(*stored);
    if (!bytes || bytes->size() != kDataKeySize)
        co_return std::nullopt;
    co_return bytes;
}

DataKeyReader dataKeyFromStore(KeyValueStore &store)
{
    return [&store] { return readDataKey(store); };
}

QCoro::Task<SyncStatus> syncStatus(std::optional<QByteArray> dataKey, SyncService &service)
{
    if (dataKey)
        co_return SyncStatus::ready;
    const auto record = co_await service.syncKey();
    co_return record ? SyncStatus::locked : SyncStatus::none;
}

struct SyncKeys::State
{
    SyncService &service;
    KeyValueStore &store;
    SyncNotices notices;
    int iterations;

    struct Stored
    {
        bool exists = false;
        std::optional<QByteArray> dataKey; // when the password opened it
    };

    // The account's record, opened with `password` on a worker.
    QCoro::Task<Stored> unwrapStored(QString password)
    {
        const auto record = co_await service.syncKey();
        if (!record)
            co_return Stored{};
        const auto salt = decodedRecordField(record->salt);
        const auto wrapped = decodedRecordField(record->wrappedDk);
        if (!salt || !wrapped)
            throw SyncFormatError(QStringLiteral("the stored workspace key is not base64"));
        const auto dataKey = co_await unwrapDk(password, *salt, *wrapped, iterations);
        if (dataKey && dataKey->size() != kDataKeySize)
            throw SyncFormatError(QStringLiteral("the stored workspace key has the wrong size"));
        co_return Stored{true, dataKey};
    }

    QCoro::Task<> keepLocally(const QByteArray &dataKey)
    {
        co_await store.write(QString::fromLatin1(kDataKeyStoreKey), crypto::b64(dataKey));
        notify(notices.dataKeyChanged);
        notify(notices.statusChanged);
    }
};

SyncKeys::SyncKeys(SyncService &service, KeyValueStore &store, SyncNotices notices, int iterations)
    : m_state(std::make_shared<State>(State{service, store, std::move(notices), iterations}))
{
}

int SyncKeys::iterations() const
{
    return m_state->iterations;
}

QCoro::Task<QByteArray> SyncKeys::setUp(QString password)
{
    return setUpWith(m_state, std::move(password));
}

QCoro::Task<bool> SyncKeys::unlock(QString password)
{
    return unlockWith(m_state, std::move(password));
}

QCoro::Task<bool> SyncKeys::unlockOrSetUp(QString password)
{
    return unlockOrSetUpWith(m_state, std::move(password));
}

QCoro::Task<> SyncKeys::rewrap(QString oldPassword, QString newPassword)
{
    return rewrapWith(m_state, std::move(oldPassword), std::move(newPassword));
}

QCoro::Task<> SyncKeys::forgetLocalKey()
{
    return forgetWith(m_state);
}

QCoro::Task<> SyncKeys::forgetWith(std::shared_ptr<State> s)
{
    co_await s->store.remove(QString::fromLatin1(kDataKeyStoreKey));
    notify(s->notices.dataKeyChanged);
    notify(s->notices.statusChanged);
}

QCoro::Task<QByteArray> SyncKeys::setUpWith(std::shared_ptr<State> s, QString password)
{
    if (co_await s->service.syncKey()) {
        notify(s->notices.statusChanged);
        throw SyncKeyExistsException();
    }
    const QByteArray dataKey = crypto::randomBytes(kDataKeySize);
    const QByteArray salt = crypto::randomBytes(kSyncSaltSize);
    const QByteArray wrapped = co_await wrapDk(password, salt, dataKey, s->iterations);
    co_await s->service.putSyncKey(crypto::b64(salt), crypto::b64(wrapped), password);

    // The service keeps whichever record came last. Reading it back tells a setup that lost a
    // race with another device from one that won: only the winner's key may seal anything.
    const auto stored = co_await s->service.syncKey();
    const bool ours =
        stored && decodedRecordField(stored->salt) == salt && decodedRecordField(stored->wrappedDk) == wrapped;
    if (!ours) {
        notify(s->notices.statusChanged);
        throw SyncKeyExistsException();
    }
    co_await s->keepLocally(dataKey);
    co_return dataKey;
}

QCoro::Task<bool> SyncKeys::unlockWith(std::shared_ptr<State> s, QString password)
{
    const State::Stored stored = co_await s->unwrapStored(std::move(password));
    if (!stored.dataKey)
        co_return false;
    co_await s->keepLocally(*stored.dataKey);
    co_return true;
}

QCoro::Task<bool> SyncKeys::unlockOrSetUpWith(std::shared_ptr<State> s, QString password)
{
    const State::Stored stored = co_await s->unwrapStored(password);
    if (stored.exists) {
        if (!stored.dataKey)
            co_return false;
        co_await s->keepLocally(*stored.dataKey);
        co_return true;
    }
    bool lostTheRace = false;
    try {
        co_await setUpWith(s, password);
    } catch (const SyncKeyExistsException &) {
        lostTheRace = true;
    } catch (const ApiError &e) {
        // The service checks the password of every wrap against the account's.
        if (e.status() == 401 && e.error() == QLatin1String("bad credentials"))
            co_return false;
        throw;
    }
    if (lostTheRace)
        co_return co_await unlockWith(s, std::move(password));
    co_return true;
}

QCoro::Task<> SyncKeys::rewrapWith(std::shared_ptr<State> s, QString oldPassword, QString newPassword)
{
    const State::Stored stored = co_await s->unwrapStored(std::move(oldPassword));
    if (!stored.exists)
        co_return;
    if (!stored.dataKey)
        throw WorkspaceRewrapException();
    const QByteArray newSalt = crypto::randomBytes(kSyncSaltSize);
    const QByteArray rewrapped = co_await wrapDk(newPassword, newSalt, *stored.dataKey, s->iterations);
    co_await s->service.putSyncKey(crypto::b64(newSalt), crypto::b64(rewrapped), newPassword);
}

} // namespace quenmar
