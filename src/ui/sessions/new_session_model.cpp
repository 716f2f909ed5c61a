#include "ui/sessions/new_session_model.h"

#include "core/async/spawn.h"

namespace quenmar::ui {

namespace {

class HistoryRecents final : public LaunchRecents
{
public:
    explicit HistoryRecents(std::shared_ptr<LaunchHistory> history) : m_history(std::move(history)) {}
    QCoro::Task<QList<Launch>> recent(QString machineId) override { return m_history->recent(std::move(machineId)); }
    QCoro::Task<> remember(QString machineId, QString cmd, QString cwd) override
    {
        return m_history->remember(std::move(machineId), std::move(cmd), std::move(cwd));
    }

private:
    std::shared_ptr<LaunchHistory> m_history;
};

} // namespace

std::shared_ptr<LaunchRecents> launchRecentsOf(std::shared_ptr<LaunchHistory> history)
{
    if (!history)
        return nullptr;
    return std::make_shared<HistoryRecents>(std::move(history));
}

NewSessionSheetModel::NewSessionSheetModel(QList<Machine> machines, std::optional<QString> machineId, Start start,
                                           std::shared_ptr<LaunchRecents> history, Agents agents, QObject *parent)
    : ViewModel(parent), m_machines(std::move(machines)), m_start(std::move(start)), m_history(std::move(history)),
      m_agents(std::move(agents)),
      m_machineRows(new KeyedListModel({QByteArrayLiteral("name"), QByteArrayLiteral("chosen")}, this)),
      m_presetRows(new KeyedListModel(
          {QByteArrayLiteral("name"), QByteArrayLiteral("command"), QByteArrayLiteral("chosen")}, this)),
      m_recentRows(new KeyedListModel(
          {QByteArrayLiteral("command"), QByteArrayLiteral("tail"), QByteArrayLiteral("accessible")}, this))
{
    m_machineId = machineId.value_or(m_machines.isEmpty() ? QString() : m_machines.first().id);
    const QList<LaunchPreset> first = presets();
    m_command = first.isEmpty() ? QString() : first.first().command;
    connect(this, &NewSessionSheetModel::machineChanged, this, &NewSessionSheetModel::updateMachineRows);
    connect(this, &NewSessionSheetModel::presetsChanged, this, &NewSessionSheetModel::updatePresetRows);
    connect(this, &NewSessionSheetModel::recentsChanged, this, &NewSessionSheetModel::updateRecentRows);
    updateMachineRows();
    updatePresetRows();
    updateRecentRows();
    loadRecent();
}

void NewSessionSheetModel::updateMachineRows()
{
    QList<KeyedListModel::Row> rows;
    rows.reserve(m_machines.size());
    for (const Machine &m : std::as_const(m_machines))
        rows.append({m.id, {m.displayName(), m.id == m_machineId}});
    m_machineRows->setRows(std::move(rows));
}

QList<LaunchPreset> NewSessionSheetModel::presets() const
{
    return launchPresets(m_agents ? m_agents(m_machineId) : std::nullopt);
}

void NewSessionSheetModel::updatePresetRows()
{
    const QString typed = m_command.trimmed();
    QList<KeyedListModel::Row> rows;
    for (const LaunchPreset &p : presets())
        rows.append({p.label, {p.label, p.command, typed == p.command}});
    m_presetRows->setRows(std::move(rows));
}

void NewSessionSheetModel::updateRecentRows()
{
    QList<KeyedListModel::Row> rows;
    rows.reserve(m_recents.size());
    for (const Launch &l : std::as_const(m_recents)) {
        const QString cmd = l.cmd.isEmpty() ? QStringLiteral("shell") : l.cmd;
        const QString dir = l.cwd.isEmpty() ? QStringLiteral("~") : l.cwd;
        // The command and directory as stored, told apart by a character neither holds.
        rows.append({l.cmd + QChar(0) + l.cwd,
                     {cmd, l.cwd.isEmpty() ? dir : launchTail(l.cwd),
                      QStringLiteral("Start ") + cmd + QStringLiteral(" in ") + dir}});
    }
    m_recentRows->setRows(std::move(rows));
}

void NewSessionSheetModel::setCommand(const QString &command)
{
    if (command == m_command)
        return;
    m_command = command;
    Q_EMIT commandChanged();
    Q_EMIT presetsChanged();
}

void NewSessionSheetModel::setDirectory(const QString &directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    Q_EMIT directoryChanged();
}

void NewSessionSheetModel::pickMachine(const QString &machineId)
{
    if (machineId == m_machineId)
        return;
    m_machineId = machineId;
    m_recents.clear();
    Q_EMIT machineChanged();
    Q_EMIT presetsChanged();
    Q_EMIT recentsChanged();
    loadRecent();
}

void NewSessionSheetModel::choosePreset(int index)
{
    const QList<LaunchPreset> all = presets();
    if (index >= 0 && index < all.size())
        setCommand(all[index].command);
}

void NewSessionSheetModel::start()
{
    startLaunch(m_command.trimmed(), m_directory.trimmed());
}

void NewSessionSheetModel::startRecent(int index)
{
    if (index >= 0 && index < m_recents.size()) {
        const Launch launch = m_recents[index];
        startLaunch(launch.cmd, launch.cwd);
    }
}

void NewSessionSheetModel::startLaunch(const QString &command, const QString &directory)
{
    // The values are copied first: the start action may close the sheet and end this model.
    const QString machineId = m_machineId;
    const Start start = m_start;
    if (m_history)
        async::spawn(m_history->remember(machineId, command, directory),
                     async::ignoreError); // a failed write is only a lost hint
    if (start)
        start(machineId, command, directory);
}

void NewSessionSheetModel::loadRecent()
{
    if (m_history)
        loadInto(QPointer<NewSessionSheetModel>(this), m_history, m_machineId);
}

QCoro::Task<> NewSessionSheetModel::loadInto(QPointer<NewSessionSheetModel> self,
                                             std::shared_ptr<LaunchRecents> history, QString machineId)
{
    QList<Launch> launches;
    try {
        launches = co_await history->recent(machineId);
    } catch (...) {
        co_return; // no recent launches shown
    }
    if (!self || self->m_machineId != machineId)
        co_return; // the sheet is gone, or another machine is selected now
    self->m_recents = std::move(launches);
    Q_EMIT self->recentsChanged();
}

} // namespace quenmar::ui
