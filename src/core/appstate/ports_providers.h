#pragma once

// What the ports-and-previews sheet watches for one machine: the ports that listen on it, as its
// daemon reports them through the machine's engine, and the preview links the service holds.

#include "core/api/records.h"
#include "core/appstate/machine_connection.h"
#include "core/state/container.h"

#include <QList>

namespace quenmar::appstate {

void buildMachinePorts(const state::StreamRef<QList<PortInfo>> &ref, const QString &machineId);

// An empty list at once (the sheet draws before the machine answers); then, once the machine's
// engine is there, its current list and every later one. A new engine (a reconnection) starts
// over with the empty list; a failed attempt shows as the error.
extern const state::StreamFamily<QList<PortInfo>, QString> machinePortsProvider;

// The machine's previews, fetched once per creation; the sheet invalidates it after it creates
// or deletes one.
extern const state::FutureFamily<QList<Preview>, QString> machinePreviewsProvider;

} // namespace quenmar::appstate
