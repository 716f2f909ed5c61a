#pragma once

// Makes the console's controllers over the application's state container: the machine view
// and the pinned wall, which share one PaneRegistry wired to the machines' connections (a
// session has one live terminal wherever it shows), the
// preferences in the application's store, and the operations that reach the daemons and the
// pins, and the in-pane ask blocks. The backend outlives every controller it made. UI thread.

#include "core/state/container.h"
#include "core/termpane/pane_registry.h"
#include "ui/console/machine_feed.h"

#include <memory>

class QQmlEngine;

namespace quenmar::ui {

// What a terminal of this application reaches besides its engine: the pasteboard (text here,
// images and files through the host), the pickers (the container's file chooser, else the
// window's dialog made over `engine`), image and upload preparation, and the URL opener.
termpane::PaneServices appPaneServices(state::Container &container, QQmlEngine *engine = nullptr);

class ConsoleBackend final
{
public:
    // `paneServices`: what each terminal reaches besides its engine (clipboard, pickers, toasts).
    ConsoleBackend(state::Container &container, Clock &clock, termpane::PaneServices paneServices = {});
    ~ConsoleBackend();

    // `extra`: operations that replace the container's (say, the confirmed close).
    std::unique_ptr<MachineViewState> makeMachineView(MachineViewServices extra = {});
    std::unique_ptr<PinnedViewState> makePinnedWall(PinnedWallServices extra = {});

    ConsolePrefs &prefs() { return *m_prefs; }

private:
    // The one registry of the console's terminals, made on first use.
    std::shared_ptr<termpane::PaneRegistry> registry();
    // Each view keeps its own in-pane ask blocks.
    std::shared_ptr<AskStore> makeAskStore();

    state::Container &m_container;
    Clock &m_clock;
    termpane::PaneServices m_paneServices;
    std::shared_ptr<KeyValueStore> m_store;
    std::unique_ptr<ConsolePrefs> m_prefs;
    ContainerMachineFeed m_machineFeed;
    ContainerWallFeed m_wallFeed;
    std::shared_ptr<termpane::PaneRegistry> m_registry;
};

} // namespace quenmar::ui
