#include "ui/shell/console_pages.h"

#include "core/async/spawn.h"
#include "ui/chat/ask_models.h"

#include <QPointer>

namespace quenmar::ui {

QString pagePhase(const state::AsyncValue<MachinesState> &machines)
{
    if (!machines.hasValue())
        return machines.hasError() ? QStringLiteral("error") : QStringLiteral("loading");
    return machines.value()->machines.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

namespace {

double staleTime(const state::AsyncValue<MachinesState> &machines)
{
    return machines.hasValue() && machines.value()->at ? double(*machines.value()->at) : 0.0;
}

} // namespace

AgentsPageModel::AgentsPageModel(AskFieldModel *field, SessionsViewModel *sessions, Dismiss dismiss,
                                 std::function<void()> refresh, QObject *parent)
    : ViewModel(parent), m_field(field), m_sessions(sessions), m_dismiss(std::move(dismiss)), m_refresh(std::move(refresh)),
      m_pinned(new KeyedListModel({QByteArrayLiteral("row")}, this)),
      m_working(new KeyedListModel({QByteArrayLiteral("row")}, this)),
      m_finished(new KeyedListModel({QByteArrayLiteral("row")}, this))
{
    for (KeyedListModel *list : {m_pinned, m_working, m_finished})
        list->setPace(KeyedListModel::PageRowsPerTurn);
    if (m_field)
        m_field->setParent(this);
    if (m_sessions)
        m_sessions->setParent(this);
}

void AgentsPageModel::setFleet(const FleetState &fleet)
{
    m_fleet = fleet;
    recompute();
}

void AgentsPageModel::setPins(const std::optional<QList<Pin>> &pins)
{
    m_pins = pins;
    recompute();
}

void AgentsPageModel::setSyncLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    Q_EMIT changed();
}

void AgentsPageModel::recompute()
{
    m_sections = agentsSections(m_fleet, m_pins.value_or(QList<Pin>()));
    if (m_field)
        m_field->setRows(m_sections.waiting);
    m_pinned->setRows(keyedRowsOf(m_sections.pinned));
    m_working->setRows(keyedRowsOf(m_sections.working));
    m_finished->setRows(keyedRowsOf(m_sections.finished));
    Q_EMIT changed();
}

bool AgentsPageModel::stale() const
{
    return m_fleet.machines.hasValue() && m_fleet.machines.value()->stale;
}

double AgentsPageModel::staleAt() const
{
    return staleTime(m_fleet.machines);
}

QString AgentsPageModel::unlockText() const
{
    if (m_locked)
        return QStringLiteral("Workspaces locked \u2014 tap to unlock");
    if (!m_fleet.unreadable.isEmpty())
        return QStringLiteral("Some workspaces were encrypted with a different key.");
    return QString();
}

QVariantList AgentsPageModel::rowsOf(const QList<FleetRow> &rows)
{
    QVariantList out;
    for (const FleetRow &row : rows)
        out << QVariant::fromValue(SessionRowData::of(row.machineId, row.view, row.label, row.workspace));
    return out;
}

QList<KeyedListModel::Row> AgentsPageModel::keyedRowsOf(const QList<FleetRow> &rows)
{
    QList<KeyedListModel::Row> out;
    out.reserve(rows.size());
    for (const FleetRow &row : rows) {
        if (!row.view)
            continue;
        out.append({row.machineId + QLatin1Char('/') + row.view->id(),
                    {QVariant::fromValue(SessionRowData::of(row.machineId, row.view, row.label, row.workspace))}});
    }
    return out;
}

void AgentsPageModel::refresh()
{
    if (m_refresh)
        m_refresh();
}

void AgentsPageModel::clearFinished()
{
    if (!m_dismiss)
        return;
    QList<Pin> rows;
    for (const FleetRow &row : std::as_const(m_sections.finished))
        rows.append(Pin{row.machineId, row.view->id()});
    async::spawn(
        [](Dismiss dismiss, QList<Pin> rows) -> QCoro::Task<> {
            for (const Pin &row : rows) {
                try {
                    co_await dismiss(row.m, row.s);
                } catch (...) {
                    // One session that cannot be dismissed leaves the others to try.
                }
            }
        }(m_dismiss, rows),
        async::ignoreError);
}

MachinesPageModel::MachinesPageModel(std::function<int64_t()> now, std::function<void()> refresh, QObject *parent)
    : ViewModel(parent), m_now(std::move(now)), m_refresh(std::move(refresh)),
      m_list(new KeyedListModel({QByteArrayLiteral("entry")}, this))
{
    m_list->setPace(KeyedListModel::PageRowsPerTurn);
}

void MachinesPageModel::setFleet(const FleetState &fleet)
{
    m_fleet = fleet;
    recompute();
}

QString MachinesPageModel::headline() const
{
    return machinesSentence(int(m_fleet.machineList().size()), machinesOnline(m_fleet));
}

double MachinesPageModel::staleAt() const
{
    return staleTime(m_fleet.machines);
}

void MachinesPageModel::recompute()
{
    const int64_t now = m_now ? m_now() : 0;
    const std::optional<QString> latest = m_fleet.machines.hasValue() ? m_fleet.machines.value()->latestBuild : std::nullopt;
    m_rows.clear();
    const QList<Machine> machines = m_fleet.machineList();
    QList<KeyedListModel::Row> keyed;
    keyed.reserve(machines.size());
    for (const Machine &m : machines) {
        const MachineStatusLine line = statusLine(m_fleet, m, latest, now);
        m_rows << QVariantMap{{QStringLiteral("id"), m.id},
                              {QStringLiteral("name"), m.displayName()},
                              {QStringLiteral("mark"), line.mark},
                              {QStringLiteral("text"), line.text},
                              {QStringLiteral("role"), line.role},
                              {QStringLiteral("behind"), line.behind},
                              {QStringLiteral("waiting"), machineAsking(m_fleet, m.id)},
                              {QStringLiteral("sessions"), sessionCount(m_fleet, m.id)},
                              {QStringLiteral("conn"), int(line.conn)},
                              {QStringLiteral("label"), m.label},
                              {QStringLiteral("lastSeen"), m.lastSeen ? double(*m.lastSeen) : 0.0}};
        keyed.append({m.id, {m_rows.last()}});
    }
    m_list->setRows(std::move(keyed));
    Q_EMIT changed();
}

void MachinesPageModel::refresh()
{
    if (m_refresh)
        m_refresh();
}

} // namespace quenmar::ui
