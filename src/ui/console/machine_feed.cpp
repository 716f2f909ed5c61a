#include "ui/console/machine_feed.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/files_providers.h"
#include "core/appstate/session_providers.h"
#include "core/appstate/sync_providers.h"
#include "ui/logic/human_error.h"

#include <QPointer>

namespace quenmar::ui {

namespace {

// What one watch holds; dropping it ends every subscription.
struct Watch
{
    std::vector<state::Subscription> subscriptions;
    QMetaObject::Connection refusals;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~Watch()
    {
        *alive = false;
        QObject::disconnect(refusals);
    }
};

} // namespace

MachineSnapshot ContainerMachineFeed::snapshot(const QString &machineId) const
{
    MachineSnapshot s;
    const auto machines = m_container.read(appstate::machinesProvider);
    if (machines.hasValue()) {
        s.listLoaded = true;
        for (const auto &m : machines.value()->machines) {
            if (m.id == machineId) {
                s.machine = m;
                break;
            }
        }
    }
    const auto sessions = m_container.read(appstate::sessionsProvider(machineId));
    s.sessionsKnown = sessions.hasValue();
    if (s.sessionsKnown)
        s.sessions = *sessions.value();
    s.sessionsError = sessions.hasError();
    s.noDaemon = s.sessionsError && sessions.errorAs<NoDaemonResponse>();
    const auto doc = m_container.read(appstate::workspaceDocProvider(machineId));
    if (doc.hasValue())
        s.doc = *doc.value();
    const auto pinned = m_container.read(appstate::pinnedProvider);
    if (pinned.isData() && pinned.value()->usable)
        s.pinnedCount = int(pinned.value()->doc.pins.size());
    const auto files = m_container.read(appstate::filesProvider(machineId));
    if (files.path.isEmpty() && files.entries)
        s.filesCount = int(files.entries->size());
    return s;
}

std::shared_ptr<void> ContainerMachineFeed::watch(const QString &machineId,
                                                  std::function<void(const MachineSnapshot &)> onChange,
                                                  std::function<void(const QString &)> onRefusal)
{
    auto watch = std::make_shared<Watch>();
    auto push = [this, machineId, onChange, alive = std::weak_ptr<bool>(watch->alive)](const auto &) {
        if (auto a = alive.lock(); a && *a)
            onChange(snapshot(machineId));
    };
    auto &subs = watch->subscriptions;
    subs.push_back(m_container.listen(appstate::machinesProvider, push));
    subs.push_back(m_container.listen(appstate::sessionsProvider(machineId), push));
    subs.push_back(m_container.listen(appstate::workspaceDocProvider(machineId), push));
    subs.push_back(m_container.listen(appstate::pinnedProvider, push));
    subs.push_back(m_container.listen(appstate::filesProvider(machineId), push));
    Watch *raw = watch.get();
    subs.push_back(m_container.listen(
        appstate::terminalSessionProvider(machineId),
        [raw, onRefusal](const state::AsyncValue<appstate::EnginePtr> &engine) {
            QObject::disconnect(raw->refusals);
            if (engine.isData() && *engine.value())
                raw->refusals = QObject::connect(engine.value()->get(), &TerminalSession::refusal,
                                                 [onRefusal](const QString &text) {
                                                     if (const std::optional<QString> shown = refusalSentence(text))
                                                         onRefusal(*shown);
                                                 });
        },
        state::Fire::Immediately));
    onChange(snapshot(machineId));
    return watch;
}

WallSnapshot ContainerWallFeed::snapshot() const
{
    WallSnapshot s;
    const auto pins = m_container.read(appstate::pinnedProvider);
    if (pins.hasValue())
        s.pins = *pins.value();
    s.failed = pins.hasError();
    s.fleet = m_container.read(appstate::fleetProvider);
    return s;
}

std::shared_ptr<void> ContainerWallFeed::watch(std::function<void(const WallSnapshot &)> onChange)
{
    auto watch = std::make_shared<Watch>();
    auto push = [this, onChange, alive = std::weak_ptr<bool>(watch->alive)](const auto &) {
        if (auto a = alive.lock(); a && *a)
            onChange(snapshot());
    };
    watch->subscriptions.push_back(m_container.listen(appstate::pinnedProvider, push));
    watch->subscriptions.push_back(m_container.listen(appstate::fleetProvider, push));
    onChange(snapshot());
    return watch;
}

} // namespace quenmar::ui
