#include "core/sync/fleet.h"

#include "core/session/session_errors.h"
#include "core/sync/sync_errors.h"

#include <algorithm>

namespace quenmar {

bool seenRecently(const std::optional<int64_t> &lastSeenMs, int64_t nowMs)
{
    return lastSeenMs && nowMs - *lastSeenMs < kOfflineAfterMs;
}

MachineConn connOf(const state::AsyncValue<SessionMap> &sessions)
{
    if (sessions.hasError())
        return sessions.errorAs<NoDaemonResponse>() ? MachineConn::enrollNeeded : MachineConn::error;
    return sessions.hasValue() ? MachineConn::connected : MachineConn::connecting;
}

MachineConn machineConn(const std::optional<int64_t> &lastSeenMs, int64_t nowMs,
                        const state::AsyncValue<SessionMap> &sessions)
{
    return seenRecently(lastSeenMs, nowMs) ? connOf(sessions) : MachineConn::offline;
}

const QList<Machine> &FleetState::machineList() const
{
    static const QList<Machine> none;
    return machines.value() ? machines.value()->machines : none;
}

QHash<QString, QString> FleetState::labels() const
{
    QHash<QString, QString> out;
    out.reserve(machineList().size());
    for (const Machine &m : machineList())
        out.insert(m.id, m.label);
    return out;
}

state::AsyncValue<MachinesState> fetchedMachines(QList<Machine> machines)
{
    MachinesState state;
    state.machines = std::move(machines);
    return state::AsyncValue<MachinesState>::data(std::move(state));
}

FleetState buildFleet(const state::AsyncValue<MachinesState> &machines, int64_t nowMs, const SessionsOf &sessionsOf,
                      const WorkspaceDocOf &workspaceOf)
{
    FleetState fleet;
    fleet.machines = machines;
    for (const Machine &machine : fleet.machineList()) {
        if (!seenRecently(machine.lastSeen, nowMs)) {
            fleet.conn.insert(machine.id, MachineConn::offline);
            continue;
        }
        const state::AsyncValue<SessionMap> sessions = sessionsOf(machine.id);
        const MachineConn conn = connOf(sessions);
        fleet.conn.insert(machine.id, conn);
        if (conn == MachineConn::connected)
            fleet.sessions.insert(machine.id, *sessions.value());
        const state::AsyncValue<std::optional<WorkspaceDoc>> doc = workspaceOf(machine.id);
        fleet.workspaces.insert(machine.id, doc.value() ? *doc.value() : std::nullopt);
        if (doc.errorAs<WorkspacesUnreadableException>())
            fleet.unreadable.insert(machine.id);
    }
    return fleet;
}

namespace {

int waitingIn(const SessionMap &map)
{
    return int(std::count_if(map.views().cbegin(), map.views().cend(),
                             [](const SessionViewPtr &v) { return v->status() == SessionStatus::waiting; }));
}

FleetRow makeRow(const FleetState &fleet, const QHash<QString, QString> &labels, const QString &machineId,
                 const SessionViewPtr &view)
{
    FleetRow row;
    row.machineId = machineId;
    const auto label = labels.constFind(machineId);
    row.label = label != labels.constEnd() ? *label : machineId;
    row.view = view;
    const auto doc = fleet.workspaces.constFind(machineId);
    if (doc != fleet.workspaces.constEnd() && doc->has_value())
        row.workspace = (*doc)->workspaceOf(view->id());
    return row;
}

} // namespace

int fleetAsking(const FleetState &fleet)
{
    int n = 0;
    for (const SessionMap &map : fleet.sessions)
        n += waitingIn(map);
    return n;
}

int machineAsking(const FleetState &fleet, const QString &machineId)
{
    const auto it = fleet.sessions.constFind(machineId);
    return it == fleet.sessions.constEnd() ? 0 : waitingIn(*it);
}

int sessionCount(const FleetState &fleet, const QString &machineId)
{
    const auto it = fleet.sessions.constFind(machineId);
    return it == fleet.sessions.constEnd() ? 0 : it->size();
}

QList<FleetRow> fleetPinned(const FleetState &fleet, const QList<Pin> &pins)
{
    const QHash<QString, QString> labels = fleet.labels();
    QList<FleetRow> rows;
    for (const Pin &pin : pins) {
        const auto map = fleet.sessions.constFind(pin.m);
        if (map == fleet.sessions.constEnd())
            continue;
        if (SessionViewPtr view = map->value(pin.s))
            rows.append(makeRow(fleet, labels, pin.m, view));
    }
    return rows;
}

QList<FleetRow> fleetSection(const FleetState &fleet, const QList<SessionStatus> &statuses, const QSet<Pin> &except)
{
    // Sort small entries and make rows only for what is kept, in its final order.
    struct Entry
    {
        qsizetype rank;
        int64_t seq;
        const QString *machineId;
        const SessionViewPtr *view;
    };
    qsizetype total = 0;
    for (const SessionMap &map : fleet.sessions)
        total += map.size();
    QList<Entry> entries;
    entries.reserve(total);
    for (auto it = fleet.sessions.constBegin(); it != fleet.sessions.constEnd(); ++it) {
        for (const SessionViewPtr &view : it->views()) {
            const qsizetype rank = statuses.indexOf(view->status());
            if (rank < 0 || (!except.isEmpty() && except.contains(Pin{it.key(), view->id()})))
                continue;
            entries.append(Entry{rank, view->seq(), &it.key(), &view});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.seq != b.seq)
            return a.seq > b.seq;
        return *a.machineId < *b.machineId;
    });
    const QHash<QString, QString> labels = fleet.labels();
    QList<FleetRow> rows;
    rows.reserve(entries.size());
    for (const Entry &e : std::as_const(entries))
        rows.append(makeRow(fleet, labels, *e.machineId, *e.view));
    return rows;
}

QString qzAgo(const std::optional<int64_t> &atMs, int64_t nowMs)
{
    if (!atMs || *atMs == 0)
        return QStringLiteral("a while");
    const int64_t d = std::max<int64_t>(0, nowMs - *atMs);
    const int64_t seconds = d / 1000;
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    const int64_t minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    const int64_t hours = minutes / 60;
    if (hours <= 23)
        return QString::number(hours) + QLatin1Char('h');
    return QString::number(hours / 24) + QLatin1Char('d');
}

} // namespace quenmar
