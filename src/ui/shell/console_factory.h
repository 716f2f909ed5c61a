#pragma once

// Attaches the desktop console to its page over the application's state container: the
// controller's seams (router, host channels, store, font size, machine list, push, sheets,
// theme), the agents and machines pages fed from the fleet, the machine list, the pins and
// the sync status, the account e-mail, and the machine view and the pinned wall with the
// controls they share. The container (and `engine`, which serves the file dialogs) must
// outlive the page.

#include "core/state/container.h"
#include "ui/logic/quenmar_router.h"
#include "ui/shell/shell_view_model.h"

class QQmlEngine;

namespace quenmar::channels {
class BinaryMessenger;
}

namespace quenmar::ui {

class SessionOperations;

// The console's "New session": the sheet of `operations`, which closes when a session starts;
// the page then opens the new session (its machine view shows it once the machine reports it).
void wireNewSession(ShellViewModel::Console &console, ShellViewModel &page, SessionOperations *operations);

void attachConsole(ShellViewModel &page, state::Container &container, Navigator &navigator,
                   channels::BinaryMessenger *messenger, QQmlEngine *engine = nullptr);

} // namespace quenmar::ui
