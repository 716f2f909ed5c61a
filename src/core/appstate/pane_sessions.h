#pragma once

// The terminal panes' view of the application state: the terminal font size shared by every
// pane, and the session source that wires each pane to its machine's connection
// (terminalSessionProvider).

#include "core/appstate/machine_connection.h"
#include "core/state/container.h"
#include "core/termpane/pane_registry.h"

#include <memory>

namespace quenmar::appstate {

// The terminal font size in points. It keeps no storage of its own: the desktop shell loads it
// from "term:fontsize" and writes it when the user changes it. Readers clamp it (clampFontSize);
// writers may store any value.
class TermFontSize final : public state::StateNotifier<double>
{
public:
    TermFontSize() : StateNotifier(13.0) {}
    void set(double size) { setState(size); }
};

extern const state::StateNotifierProvider<TermFontSize> termFontSizeProvider;

// Each machine's engines as the connection publishes them: the engine when it holds one (also
// the one kept through a reconnect's loading), and whether it is loading.
class ContainerSessionSource final : public termpane::SessionSource
{
public:
    explicit ContainerSessionSource(state::Container &container) : m_container(container) {}
    std::shared_ptr<void> watch(const QString &machineId, std::function<void(termpane::PaneLinkPtr)> onLink,
                                std::function<void(bool)> onLoading) override;

private:
    state::Container &m_container;
};

} // namespace quenmar::appstate
