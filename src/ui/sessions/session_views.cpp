#include "ui/sessions/session_views.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/appstate/sync_providers.h"

namespace quenmar::ui {

using namespace quenmar::appstate;

std::unique_ptr<SessionsViewModel> makeSessionsViewModel(state::Container &container)
{
    return std::make_unique<SessionsViewModel>(std::make_shared<ContainerSessionBackend>(container),
                                               *container.read(clockProvider));
}

std::unique_ptr<VitalsStripModel> makeVitalsStrip(state::Container &container, const Machine &machine)
{
    auto model = std::make_unique<VitalsStripModel>(machine, *container.read(clockProvider));
    VitalsStripModel *m = model.get();
    m->watch(container, vitalsProvider(machine.id), [m](const state::AsyncValue<MachineVitals> &v) {
        m->setReading(v.hasValue() ? *v.value() : MachineVitals());
    });
    m->watch(container, machinesProvider, [m](const state::AsyncValue<MachinesState> &list) {
        m->setLatestBuild(list.hasValue() ? list.value()->latestBuild : std::nullopt);
    });
    return model;
}

std::unique_ptr<JumpSheetModel> makeJumpSheet(state::Container &container, QList<JumpTarget> extra,
                                              JumpSheetModel::OnOpen onOpen, JumpSheetModel::GoRoute goRoute)
{
    auto model = std::make_unique<JumpSheetModel>(std::move(extra), std::move(onOpen), std::move(goRoute));
    JumpSheetModel *m = model.get();
    m->watch(container, fleetProvider, [m](const FleetState &fleet) { m->setFleet(fleet); });
    return model;
}

std::unique_ptr<NewSessionSheetModel> makeNewSessionSheet(state::Container &container, QList<Machine> machines,
                                                          std::optional<QString> machineId,
                                                          NewSessionSheetModel::Start start)
{
    state::Container *c = &container;
    NewSessionSheetModel::Agents agents = [c](const QString &id) -> std::optional<QStringList> {
        if (!c->contains(terminalSessionProvider(id)))
            return std::nullopt;
        const auto engine = c->read(terminalSessionProvider(id));
        if (!engine.isData() || !*engine.value())
            return std::nullopt;
        return (*engine.value())->currentVitals().agents();
    };
    return std::make_unique<NewSessionSheetModel>(std::move(machines), std::move(machineId), std::move(start),
                                                  launchRecentsOf(container.read(launchHistoryProvider)),
                                                  std::move(agents));
}

} // namespace quenmar::ui
