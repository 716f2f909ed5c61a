#pragma once

// The session views' models made over the application's state container: the session list's
// view model, a machine's vitals strip, the "Go to" sheet and the new-session sheet. Each
// follows what it shows in the container for as long as it lives. UI thread only; the
// container must outlive the models and everything they started.

#include "core/api/records.h"
#include "core/state/container.h"
#include "ui/sessions/jump_sheet_model.h"
#include "ui/sessions/new_session_model.h"
#include "ui/sessions/session_rows.h"
#include "ui/sessions/vitals_strip_model.h"

#include <memory>
#include <optional>

namespace quenmar::ui {

std::unique_ptr<SessionsViewModel> makeSessionsViewModel(state::Container &container);

// Follows vitalsProvider of the machine and the machine list's newest build.
std::unique_ptr<VitalsStripModel> makeVitalsStrip(state::Container &container, const Machine &machine);

// Follows fleetProvider.
std::unique_ptr<JumpSheetModel> makeJumpSheet(state::Container &container, QList<JumpTarget> extra,
                                              JumpSheetModel::OnOpen onOpen, JumpSheetModel::GoRoute goRoute);

// The launch history of launchHistoryProvider; each machine's agents from its live engine's
// latest vitals (unknown while the connection is not ready).
std::unique_ptr<NewSessionSheetModel> makeNewSessionSheet(state::Container &container, QList<Machine> machines,
                                                          std::optional<QString> machineId,
                                                          NewSessionSheetModel::Start start);

} // namespace quenmar::ui
