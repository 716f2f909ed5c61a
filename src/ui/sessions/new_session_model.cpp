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
      m_agents(std::move(agents))
{
    m_machineId = machineId.value_or(m_machines.isEmpty() ? QString() : m_machines.first().id);
    const QList<LaunchPreset> first = presets();
    m_command = first.isEmpty() ? QString() : first.first().command;
    loadRecent();
}

QVariantList NewSessionSheetModel::machinesList() const
{
    QVariantList out;
    for (const Machine &m : m_machines) {
        out.append(QVariantMap{{QStringLiteral("id"), m.id},
                               {QStringLiteral("label"), m.displayName()},
                               {QStringLiteral("selected"), m.id == m_machineId}});
    }
    return out;
}

QList<LaunchPreset> NewSessionSheetModel::presets() const
{
    return launchPresets(m_agents ? m_agents(m_machineId) : std::nullopt);
}

QVariantList NewSessionSheetModel::presetsList() const
{
    const QString typed = m_command.trimmed();
    QVariantList out;
    for (const LaunchPreset &p : presets()) {
        out.append(QVariantMap{{QStringLiteral("label"), p.label},
                               {QStringLiteral("command"), p.command},
                               {QStringLiteral("selected"), typed == p.command}});
    }
    return out;
}

QVariantList NewSessionSheetModel::recentsList() const
{
    QVariantList out;
    for (const Launch &l : m_recents) {
        const QString cmd = l.cmd.isEmpty() ? QStringLiteral("shell") : l.cmd;
        const QString dir = l.cwd.isEmpty() ? QStringLiteral("~") : l.cwd;
        out.append(QVariantMap{{QStringLiteral("command"), cmd},
                               {QStringLiteral("tail"), l.cwd.isEmpty() ? dir : launchTail(l.cwd)},
                               {QStringLiteral("accessible"), QStringLiteral("Start ") + cmd + QStringLiteral(" in ") + dir}});
    }
    return out;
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
        async::spawn(m_history->remember(machineId, command, directory), async::ignoreError); // a failed write is only a lost hint
    if (start)
        start(machineId, command, directory);
}

void NewSessionSheetModel::loadRecent()
{
    if (m_history)
        loadInto(QPointer<NewSessionSheetModel>(this), m_history, m_machineId);
}

QCoro::Task<> NewSessionSheetModel::loadInto(QPointer<NewSessionSheetModel> self, std::shared_ptr<LaunchRecents> history,
                                             QString machineId)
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
