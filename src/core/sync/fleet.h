#pragma once

// The fleet aggregate: the polled machine list joined with every machine's live session map
// and workspace document, and the pure functions the views count and list sessions with.
//
// buildFleet asks for a machine's session map and document only when the machine was seen
// within the last 300000 ms; the application's fleet provider passes functions that watch
// them, so the machines asked for at a recompute are exactly those whose connection the fleet
// keeps open. The time test is made only at a recompute: the clock alone moves no machine.

#include "core/account/machines_notifier.h"
#include "core/api/records.h"
#include "core/session/session_model.h"
#include "core/state/async_value.h"
#include "core/sync/pinned.h"
#include "core/sync/workspace_doc.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quenmar {

enum class MachineConn { connecting, connected, enrollNeeded, error, offline };

// A machine last seen this long ago or longer, or never, is offline.
inline constexpr int64_t kOfflineAfterMs = 300000;

bool seenRecently(const std::optional<int64_t> &lastSeenMs, int64_t nowMs);
// The state of a watched machine from its session map value: an error (even beside an
// earlier map) is `enrollNeeded` for NoDaemonResponse and `error` otherwise; a map (also one
// that is loading again) is `connected`; nothing yet is `connecting`.
MachineConn connOf(const state::AsyncValue<SessionMap> &sessions);
// `offline` unless seen recently, else connOf(sessions).
MachineConn machineConn(const std::optional<int64_t> &lastSeenMs, int64_t nowMs,
                        const state::AsyncValue<SessionMap> &sessions);

struct FleetState
{
    // The machine list exactly as its provider holds it: loading (with the value it had, if
    // any), its value (stale when read from the cache or kept after a failed refresh), or its
    // error.
    state::AsyncValue<MachinesState> machines;
    QHash<QString, MachineConn> conn;                      // every listed machine
    QMap<QString, SessionMap> sessions;                    // connected machines only
    QMap<QString, std::optional<WorkspaceDoc>> workspaces; // every machine that is not offline
    QSet<QString> unreadable;                              // documents that do not open with the key

    // The list's machines in the service's order; empty while the list has no value.
    const QList<Machine> &machineList() const;
    // Machine id -> label (possibly empty) for every listed machine.
    QHash<QString, QString> labels() const;
};

// One session as the lists show it.
struct FleetRow
{
    QString machineId;
    QString label; // the machine's label from the list, or its id when it is not listed
    SessionViewPtr view;
    std::optional<Workspace> workspace;
};

using SessionsOf = std::function<state::AsyncValue<SessionMap>(const QString &machineId)>;
using WorkspaceDocOf = std::function<state::AsyncValue<std::optional<WorkspaceDoc>>(const QString &machineId)>;

// The aggregate at `nowMs`. `sessionsOf` and `workspaceOf` are called once for each machine
// that is not offline, in list order, and for no other.
FleetState buildFleet(const state::AsyncValue<MachinesState> &machines, int64_t nowMs, const SessionsOf &sessionsOf,
                      const WorkspaceDocOf &workspaceOf);

// Waiting sessions over the whole fleet (the badge count), on one machine, and one machine's
// sessions; 0 for a machine without a map.
int fleetAsking(const FleetState &fleet);
int machineAsking(const FleetState &fleet, const QString &machineId);
int sessionCount(const FleetState &fleet, const QString &machineId);

// The rows of the pinned sessions that exist, in pin order.
QList<FleetRow> fleetPinned(const FleetState &fleet, const QList<Pin> &pins);

// Every session whose status is one of `statuses` and which is not in `except`, ordered by
// the status's place in `statuses`, then by sequence number (higher first), then by machine id.
QList<FleetRow> fleetSection(const FleetState &fleet, const QList<SessionStatus> &statuses,
                             const QSet<Pin> &except = {});

// A short age: "a while" without a time (or at 0), else whole seconds, minutes, hours (up to
// 23) or days with their unit letter ("59s", "1m", "23h", "1d"). A time in the future is "0s".
QString qzAgo(const std::optional<int64_t> &atMs, int64_t nowMs);

// A list as a fetch leaves it: these machines, fresh.
state::AsyncValue<MachinesState> fetchedMachines(QList<Machine> machines);

} // namespace quenmar
