#pragma once

// The machine view's inputs taken from the application's state container: the machine list,
// the machine's session map, workspace document, file browser and daemon refusals, and the
// pinned sessions. UI thread; the container outlives every watch.

#include "core/state/container.h"
#include "ui/console/machine_view_state.h"
#include "ui/console/pinned_view_state.h"

namespace quenmar::ui {

class ContainerMachineFeed final : public MachineFeed
{
public:
    explicit ContainerMachineFeed(state::Container &container) : m_container(container) {}
    std::shared_ptr<void> watch(const QString &machineId, std::function<void(const MachineSnapshot &)> onChange,
                                std::function<void(const QString &)> onRefusal) override;

    // The snapshot of a machine now.
    MachineSnapshot snapshot(const QString &machineId) const;

private:
    state::Container &m_container;
};

// The pinned wall's inputs: the pins and the fleet.
class ContainerWallFeed final : public WallFeed
{
public:
    explicit ContainerWallFeed(state::Container &container) : m_container(container) {}
    std::shared_ptr<void> watch(std::function<void(const WallSnapshot &)> onChange) override;
    WallSnapshot snapshot() const;

private:
    state::Container &m_container;
};

} // namespace quenmar::ui
