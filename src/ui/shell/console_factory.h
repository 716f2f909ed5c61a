#pragma once

// Attaches the desktop console to its page over the application's state container: the
// controller's seams (router, host channels, store, font size, machine list, push, sheets,
// theme), the agents and machines pages fed from the fleet, the machine list, the pins and
// the sync status, and the account e-mail. The container must outlive the page.

#include "core/state/container.h"
#include "core/ui_logic/router.h"
#include "ui/shell/shell_view_model.h"

namespace quenmar::channels {
class BinaryMessenger;
}

namespace quenmar::ui {

void attachConsole(ShellViewModel &page, state::Container &container, Navigator &navigator,
                   channels::BinaryMessenger *messenger);

} // namespace quenmar::ui
