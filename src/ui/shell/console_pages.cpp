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
    : ViewModel(parent), m_field(field), m_sessions(sessions), m_dismiss(std::move(dismiss)),
      m_refresh(std::move(refresh)),
      m_rows(new KeyedListModel({QByteArrayLiteral("kind"), QByteArrayLiteral("title"), QByteArrayLiteral("count"),
                                 QByteArrayLiteral("clearable"), QByteArrayLiteral("row"),
                                 QByteArrayLiteral("machineId"), QByteArrayLiteral("sessionId"),
                                 QByteArrayLiteral("machineLabel"), QByteArrayLiteral("block")},
                                this))
{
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
    listRows();
    Q_EMIT changed();
}

void AgentsPageModel::recompute()
{
    m_sections = agentsSections(m_fleet, m_pins.value_or(QList<Pin>()));
    if (m_field)
        m_field->setRows(m_sections.waiting);
    listRows();
    Q_EMIT changed();
}

void AgentsPageModel::listRows()
{
    // Every row carries every role, typed, so that a delegate's properties always take a value.
    const auto row = [](const QString &kind, const QString &title = QString(), int count = 0, bool clearable = false,
                        const QVariant &session = QVariant()) {
        return QVariantList{kind,      title,     count,
                            clearable, session,   QString(),
                            QString(), QString(), QVariant::fromValue<QObject *>(nullptr)};
    };
    QList<KeyedListModel::Row> list{{QStringLiteral("top"), row(QStringLiteral("top"))}};
    if (m_field) {
        // The field's own entries: machineId, sessionId, title, machineLabel, block.
        for (const KeyedListModel::Row &entry : m_field->entryRows()) {
            const QVariantList &v = entry.values;
            list.append({entry.key,
                         {QStringLiteral("ask"), v.value(2).toString(), 0, false, QVariant(), v.value(0).toString(),
                          v.value(1).toString(), v.value(3).toString(), v.value(4)}});
        }
        if (!m_field->entryRows().isEmpty())
            list.append({QStringLiteral("askEnd"), row(QStringLiteral("askEnd"))});
    }
    if (stale())
        list.append({QStringLiteral("stale"), row(QStringLiteral("stale"))});
    if (!unlockText().isEmpty())
        list.append({QStringLiteral("unlock"), row(QStringLiteral("unlock"))});
    const auto section = [&](const QString &title, const QList<FleetRow> &rows, bool clearable) {
        QList<KeyedListModel::Row> shown;
        for (const FleetRow &r : rows) {
            if (!r.view)
                continue;
            shown.append({QStringLiteral("row:%1:%2/%3").arg(title, r.machineId, r.view->id()),
                          row(QStringLiteral("session"), QString(), 0, false,
                              QVariant::fromValue(SessionRowData::of(r.machineId, r.view, r.label, r.workspace)))});
        }
        if (shown.isEmpty())
            return;
        list.append(
            {QStringLiteral("head:") + title, row(QStringLiteral("head"), title, int(shown.size()), clearable)});
        list.append(shown);
    };
    section(QStringLiteral("Pinned"), m_sections.pinned, false);
    section(QStringLiteral("Working"), m_sections.working, false);
    section(QStringLiteral("Finished"), m_sections.finished, true);
    m_rows->setRows(std::move(list));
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
    const std::optional<QString> latest =
        m_fleet.machines.hasValue() ? m_fleet.machines.value()->latestBuild : std::nullopt;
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
