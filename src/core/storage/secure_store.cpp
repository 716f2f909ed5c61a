#include "core/storage/secure_store.h"

#include "core/async/async_mutex.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLibrary>
#include <QMap>
#include <QObject>

#include <qt6keychain/keychain.h>

#include <coroutine>

namespace quenmar {

namespace {

// ---------------------------------------------------------------------------------------------
// QtKeychain jobs.

struct JobDeleter
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template<typename T>
using JobPtr = std::unique_ptr<T, JobDeleter>;

template<typename T>
JobPtr<T> makeJob(const QString &service, const QString &key)
{
    JobPtr<T> job(new T(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and resumes once it has finished. The finished signal is connected before the
// job starts (a job may finish at once), and the waiting operation resumes from the event loop,
// after the job has left its own signal emission.
class JobRun
{
public:
    explicit JobRun(QKeychain::Job *job) : m_job(job) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        QKeychain::Job *job = m_job;
        QObject::connect(
            job, &QKeychain::Job::finished, job,
            [job, waiter] {
                QMetaObject::invokeMethod(
                    job, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
        job->start();
    }
    void await_resume() const noexcept {}

private:
    QKeychain::Job *m_job;
};

QCoro::Task<void> runJob(QKeychain::Job *job)
{
    // Named: a temporary awaiter inside co_await is not safe with every compiler.
    JobRun run(job);
    co_await run;
}

[[noreturn]] void failJob(const QKeychain::Job &job)
{
    QString detail = job.errorString();
    if (detail.isEmpty())
        detail = QStringLiteral("error %1").arg(int(job.error()));
    throw StoreError(QStringLiteral("The secure store failed: %1").arg(detail));
}

// ---------------------------------------------------------------------------------------------
// The Secret Service over D-Bus, for what QtKeychain cannot tell: whether "not found" means
// absent, and which items belong to this application.

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kNoPrompt = QStringLiteral("/");
const QString kDefaultAlias = QStringLiteral("default");
const QString kLockedProperty = QStringLiteral("Locked");
const QString kReadAlias = QStringLiteral("ReadAlias");
const QString kGet = QStringLiteral("Get");
const QString kSearchItems = QStringLiteral("SearchItems");
const QString kDelete = QStringLiteral("Delete");

// The attributes QtKeychain's Secret Service back end files each item under.
const QString kSchemaAttribute = QStringLiteral("xdg:schema");
const QString kSchema = QStringLiteral("org.qt.keychain");
const QString kServiceAttribute = QStringLiteral("server");
const QString kKeyAttribute = QStringLiteral("user");

using Attributes = QMap<QString, QString>;

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        return true;
    }();
    Q_UNUSED(registered);
}

QCoro::Task<QDBusMessage> callSecrets(const QString &path, const QString &interface, const QString &method,
                                      const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw StoreError(QString::fromLatin1("The keyring could not be reached: %1 (%2)")
                             .arg(reply.errorMessage(), reply.errorName()));
    }
    co_return reply;
}

QVariant unwrap(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

QList<QDBusObjectPath> paths(const QVariant &value)
{
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

[[noreturn]] void failLocked()
{
    throw StoreError(QString::fromLatin1("The keyring is locked"), StoreError::Kind::locked);
}

// QtKeychain reaches the Secret Service through libsecret, which keeps one connection with
// its encryption session for the whole process. When the keyring service restarts, that
// session is gone ("The session wrapping the secret does not exist") and every later job
// fails with it: dropping libsecret's connection makes the next job open a new one.
void dropSecretServiceConnection()
{
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
}

// Fails unless the Secret Service answers and its default collection exists and is unlocked.
QCoro::Task<void> requireOpenKeyring()
{
    // Argument lists are built before each co_await: GCC 12 rejects braced lists inside one.
    const QVariantList aliasArguments{kDefaultAlias};
    const QDBusMessage alias = co_await callSecrets(kSecretsPath, kServiceInterface, kReadAlias, aliasArguments);
    const QString collection = alias.arguments().value(0).value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == kNoPrompt)
        throw StoreError(QString::fromLatin1("There is no default keyring"));
    const QVariantList lockedArguments{kCollectionInterface, kLockedProperty};
    const QDBusMessage locked = co_await callSecrets(collection, kPropertiesInterface, kGet, lockedArguments);
    const QVariant value = unwrap(locked.arguments().value(0));
    if (value.metaType() != QMetaType::fromType<bool>())
        throw StoreError(QString::fromLatin1("The keyring answered an unexpected lock state"));
    if (value.toBool())
        failLocked();
}

struct Found
{
    QList<QDBusObjectPath> unlocked;
    QList<QDBusObjectPath> locked;
};

QCoro::Task<Found> searchItems(const Attributes &attributes)
{
    registerTypes();
    const QVariantList arguments{QVariant::fromValue(attributes)};
    const QDBusMessage reply = co_await callSecrets(kSecretsPath, kServiceInterface, kSearchItems, arguments);
    if (reply.arguments().size() != 2)
        throw StoreError(QString::fromLatin1("The keyring answered a search unexpectedly"));
    co_return Found{paths(reply.arguments().at(0)), paths(reply.arguments().at(1))};
}

Attributes itemsOf(const QString &service)
{
    return {{kSchemaAttribute, kSchema}, {kServiceAttribute, service}};
}

Attributes itemOf(const QString &service, const QString &key)
{
    Attributes attributes = itemsOf(service);
    attributes.insert(kKeyAttribute, key);
    return attributes;
}

// Fails unless the keyring is open and holds no item of the key, locked or not.
QCoro::Task<void> confirmAbsent(const QString &service, const QString &key)
{
    co_await requireOpenKeyring();
    const Found found = co_await searchItems(itemOf(service, key));
    if (!found.locked.isEmpty())
        failLocked();
    if (!found.unlocked.isEmpty())
        throw StoreError(QString::fromLatin1("The keyring still holds the item"));
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct SecureStore::State
{
    QString service;
    async::AsyncMutex turn; // one operation at a time, first come first served
};

SecureStore::SecureStore(QString service) : m_state(std::make_shared<State>())
{
    m_state->service = std::move(service);
}

SecureStore::~SecureStore() = default;

QString SecureStore::service() const
{
    return m_state->service;
}

// Each operation holds a reference to the shared state, so it can finish after the store is gone.

namespace {

bool failed(const QKeychain::Job &job)
{
    return job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound;
}

// Runs the job that `make` makes. When it fails, a locked or missing keyring is that error;
// otherwise the keyring is open, and the failure may be a connection that outlived the
// keyring service: once more on a new connection. The job that ran last is returned.
template<typename T, typename Make>
QCoro::Task<JobPtr<T>> runOnOpenKeyring(Make make)
{
    JobPtr<T> job = make();
    co_await runJob(job.get());
    if (!failed(*job))
        co_return job;
    co_await requireOpenKeyring();
    dropSecretServiceConnection();
    job = make();
    co_await runJob(job.get());
    co_return job;
}

QCoro::Task<std::optional<QString>> readItem(std::shared_ptr<SecureStore::State> state, QString key)
{
    const async::AsyncMutex::Guard turn = co_await state->turn.lock();
    const auto job = co_await runOnOpenKeyring<QKeychain::ReadPasswordJob>(
        [&] { return makeJob<QKeychain::ReadPasswordJob>(state->service, key); });
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        // A locked or missing keyring can look just like an absent item.
        co_await confirmAbsent(state->service, key);
        co_return std::nullopt;
    default:
        failJob(*job);
    }
}

QCoro::Task<void> writeItem(std::shared_ptr<SecureStore::State> state, QString key, QString value)
{
    const async::AsyncMutex::Guard turn = co_await state->turn.lock();
    const auto job = co_await runOnOpenKeyring<QKeychain::WritePasswordJob>([&] {
        auto made = makeJob<QKeychain::WritePasswordJob>(state->service, key);
        made->setTextData(value);
        return made;
    });
    if (job->error() != QKeychain::NoError)
        failJob(*job);
}

QCoro::Task<void> removeItem(std::shared_ptr<SecureStore::State> state, QString key)
{
    const async::AsyncMutex::Guard turn = co_await state->turn.lock();
    const auto job = co_await runOnOpenKeyring<QKeychain::DeletePasswordJob>(
        [&] { return makeJob<QKeychain::DeletePasswordJob>(state->service, key); });
    if (failed(*job))
        failJob(*job);
    // A locked keyring lets a delete "succeed" without deleting anything.
    co_await confirmAbsent(state->service, key);
}

QCoro::Task<void> removeAllItems(std::shared_ptr<SecureStore::State> state)
{
    const async::AsyncMutex::Guard turn = co_await state->turn.lock();
    co_await requireOpenKeyring();
    const Attributes ours = itemsOf(state->service);
    const Found found = co_await searchItems(ours);
    if (!found.locked.isEmpty())
        failLocked();
    for (const QDBusObjectPath &item : found.unlocked) {
        const QDBusMessage reply = co_await callSecrets(item.path(), kItemInterface, kDelete);
        const QString prompt = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (!prompt.isEmpty() && prompt != kNoPrompt)
            throw StoreError(QString::fromLatin1("The keyring asked for a confirmation; not every item was removed"));
    }
    const Found left = co_await searchItems(ours);
    if (!left.unlocked.isEmpty() || !left.locked.isEmpty())
        throw StoreError(QString::fromLatin1("The keyring still holds items of this application"));
}

} // namespace

QCoro::Task<std::optional<QString>> SecureStore::read(QString key)
{
    return readItem(m_state, std::move(key));
}

QCoro::Task<void> SecureStore::write(QString key, QString value)
{
    return writeItem(m_state, std::move(key), std::move(value));
}

QCoro::Task<void> SecureStore::remove(QString key)
{
    return removeItem(m_state, std::move(key));
}

QCoro::Task<void> SecureStore::deleteAll()
{
    return removeAllItems(m_state);
}

} // namespace quenmar
