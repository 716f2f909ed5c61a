#include "core/crypto/tofu.h"

#include "core/async/async_mutex.h"

namespace quenmar::crypto {

QString MitmError::toString() const
{
    return QStringLiteral("MitmError(machine=%1: fingerprint changed)").arg(m_machine);
}

namespace {
QCoro::Task<PinResult> verifyOrPinIn(KeyValueStore *store, QString machineId, QString fingerprint)
{
    const QString key = TofuStore::storeKey(machineId);
    const async::AsyncMutex mutex =
        async::AsyncMutex::forKey(QStringLiteral("tofu|%1|").arg(quintptr(store), 0, 16) + machineId);
    const async::AsyncMutex::Guard guard = co_await mutex.lock();
    const std::optional<QString> pinned = co_await store->read(key);
    if (!pinned) {
        co_await store->write(key, fingerprint);
        co_return PinResult::pinned;
    }
    if (*pinned == fingerprint)
        co_return PinResult::match;
    throw MitmError(machineId);
}
} // namespace

QCoro::Task<PinResult> TofuStore::verifyOrPin(QString machineId, QString fingerprint)
{
    // Nothing of this object is touched after the first suspension.
    return verifyOrPinIn(m_store, std::move(machineId), std::move(fingerprint));
}

QCoro::Task<std::optional<QString>> TofuStore::pinned(QString machineId)
{
    return m_store->read(storeKey(machineId));
}

} // namespace quenmar::crypto
