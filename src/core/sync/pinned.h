#pragma once

// The account's pinned sessions: an ordered list of (machine, session) pairs for the whole
// account, kept on the service as one blob sealed under the data key with kPinnedLabel.
//
// PinnedSync loads the list and changes it. A change shows at once; the writes run one at a
// time and each applies its intent (pin, unpin, move this pair) to the list read from the
// service just before it, so two changes made at once both survive and another device's
// change saved before is kept. While writes are pending the shown list is the last list read
// or written with every pending intent applied; a write that fails drops its intent, so the
// list shows again what the service holds. Two devices saving in the same instant stay
// last-writer-wins (the service keeps no version).
//
// Event-loop thread only. The service and the key reader must outlive the object; calls may
// still run when the object is destroyed and finish against them.

#include "core/state/async_value.h"
#include "core/sync/drag_order.h"
#include "core/sync/sync_key.h"
#include "core/sync/sync_service.h"
#include "core/wire/json_fwd.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quenmar {

struct Pin
{
    QString m; // machine id
    QString s; // session id

    // machine id, "/", session id: unique, since neither id of a pin holds "/".
    QString key() const { return m + QLatin1Char('/') + s; }

    friend bool operator==(const Pin &, const Pin &) = default;
};
size_t qHash(const Pin &pin, size_t seed = 0);

struct PinnedDoc
{
    QList<Pin> pins; // the user's order, no duplicates

    // Any JSON value: not an object, or "pins" not a list, gives the empty document. Entries
    // that are not objects with non-empty "m" and "s" texts free of "/" are skipped, and so is
    // a pin read before.
    static PinnedDoc parse(const wire::Json &json);
    // {"v":1,"pins":[{"m","s"}...]}
    wire::OrderedJson toJson() const;

    bool has(const QString &machineId, const QString &sessionId) const;
    // The pin appended at the end; the same document when it is there already.
    PinnedDoc pin(const QString &machineId, const QString &sessionId) const;
    PinnedDoc unpin(const QString &machineId, const QString &sessionId) const;
    PinnedDoc toggle(const QString &machineId, const QString &sessionId) const;
    // `pin` moved next to `target` on `side` (the order of pin keys through reorder).
    PinnedDoc move(const Pin &pin, const Pin &target, Side side) const;

    friend bool operator==(const PinnedDoc &, const PinnedDoc &) = default;
};

QString encryptPinnedBlob(const QByteArray &dataKey, const PinnedDoc &doc);
// nullopt when the blob does not open with this key; SyncFormatError when it is not base64. A
// blob that opens to something that is not UTF-8 JSON gives the empty document.
std::optional<PinnedDoc> decryptPinnedBlob(const QByteArray &dataKey, const QString &blob);

struct PinnedState
{
    PinnedDoc doc;
    // The list can be changed and saved: a data key is held and the blob opened (or there is
    // none yet).
    bool usable = false;

    friend bool operator==(const PinnedState &, const PinnedState &) = default;
};

class PinnedSync final
{
public:
    PinnedSync(SyncService &service, DataKeyReader dataKey);

    // Called after every change of value().
    void setOnChange(std::function<void()> onChange);

    // Loading until the first load() ends; then the shown state, or the error of a failed load.
    const state::AsyncValue<PinnedState> &value() const;
    // Why the shown state is not usable: WorkspaceLockedException without a data key,
    // WorkspacesUnreadableException for a blob that does not open with the key held. Null
    // while usable. (A blob that is not base64 is the value's error instead.)
    std::exception_ptr unusableReason() const;

    // Reads the list again (at creation and whenever the data key changes). Runs after the
    // writes already waiting. Never fails: a failure becomes the value's error.
    QCoro::Task<> load();

    // Pins the session when the shown list does not have it, else unpins it. Fails when the
    // list is not usable (with unusableReason()), when it could not be loaded (with that
    // error), and with the write's error.
    QCoro::Task<> toggle(QString machineId, QString sessionId);
    // Unpins a session that went away when the shown list has it. Never fails.
    QCoro::Task<> forget(QString machineId, QString sessionId);
    // Moves a pin next to another; written even when the order stays. Fails as toggle.
    QCoro::Task<> move(Pin pin, Pin target, Side side);

private:
    struct State;
    struct Intent;
    static QCoro::Task<> loadWith(std::shared_ptr<State> s);
    using Decide = std::function<std::optional<Intent>(const PinnedDoc &)>;
    static QCoro::Task<> changeWith(std::shared_ptr<State> s, Decide decide, bool silent);
    static QCoro::Task<> writeWith(std::shared_ptr<State> s, Intent intent);

    std::shared_ptr<State> m_state;
};

} // namespace quenmar
