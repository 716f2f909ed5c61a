#pragma once

// Trust on first use: the first daemon key fingerprint seen for a machine is pinned in the
// key-value store under "tofu:" + machine id; any later different fingerprint is refused
// with MitmError. A pin is never replaced or removed (only wiping the whole store clears it).

#include "core/errors/errors.h"
#include "core/storage/key_value_store.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace quenmar::crypto {

// A machine's daemon key no longer matches its pinned fingerprint.
class MitmError final : public Error
{
public:
    explicit MitmError(QString machine) : m_machine(std::move(machine)) {}
    QString machine() const { return m_machine; }
    QString typeName() const override { return QStringLiteral("MitmError"); }
    // "MitmError(machine=<id>: fingerprint changed)"
    QString toString() const override;

private:
    QString m_machine;
};

enum class PinResult {
    pinned, // first sight: the fingerprint is now pinned
    match,  // equal to the pin
};

class TofuStore final
{
public:
    // The store must outlive every call in flight.
    explicit TofuStore(KeyValueStore &store) : m_store(&store) {}

    static QString storeKey(const QString &machineId) { return QStringLiteral("tofu:") + machineId; }

    // Pins or checks `fingerprint` for `machineId`. Calls for one machine run one after
    // another (read, compare, write as one step), across every TofuStore on the same store,
    // so two overlapping first contacts with different keys cannot both be accepted.
    // Raises MitmError on a mismatch (the pin stays); store failures propagate.
    QCoro::Task<PinResult> verifyOrPin(QString machineId, QString fingerprint);

    // The pinned fingerprint of `machineId`, or nullopt when none is pinned yet. Only reads:
    // a key is compared with its pin before anything else, but pinned only once it proved
    // usable (verifyOrPin).
    QCoro::Task<std::optional<QString>> pinned(QString machineId);

private:
    KeyValueStore *m_store;
};

} // namespace quenmar::crypto
