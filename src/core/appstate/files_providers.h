#pragma once

// A machine's file exchange in the state container: the link over its current engine, and the
// controller that the file browser and the files dock watch (its state is the FilesState).

#include "core/appstate/files_controller.h"
#include "core/appstate/machine_connection.h"
#include "core/files/session_files_link.h"
#include "core/state/container.h"

#include <memory>

namespace quenmar::appstate {

using FilesLinkPtr = std::shared_ptr<files::FilesLink>;

// A new link for every engine the machine's connection publishes; loading and errors pass
// through (without the previous link: an engine that was replaced is disposed).
state::AsyncValue<FilesLinkPtr> filesLinkFor(const state::AsyncValue<EnginePtr> &engine);

extern const state::ProviderFamily<state::AsyncValue<FilesLinkPtr>, QString> filesLinkProvider;

// The file-exchange client's timings (tests shorten them).
extern const state::Provider<files::FilesClient::Timings> filesTimingsProvider;

std::shared_ptr<FilesController> makeFilesController(state::Ref &ref, const QString &machineId);

// Rebinds on every link value: a link binds a new client, anything else closes the client and
// keeps the last state. Release disposes the controller.
extern const state::StateNotifierFamily<FilesController, QString> filesProvider;

} // namespace quenmar::appstate
