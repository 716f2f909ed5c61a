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
inline const auto machinePortsProvider = state::StreamFamily<QList<PortInfo>, QString>(
    "machinePortsProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
    [](state::StreamRef<QList<PortInfo>> &ref, const QString &machineId) { buildMachinePorts(ref, machineId); });

// The machine's previews, fetched once per creation; the sheet invalidates it after it creates
// or deletes one.
inline const auto machinePreviewsProvider = state::FutureFamily<QList<Preview>, QString>(
    "machinePreviewsProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
    [](state::Ref &ref, const QString &machineId) -> QCoro::Task<QList<Preview>> {
        const auto api = ref.read(apiClientProvider);
        co_return co_await api->listPreviews(machineId);
    });

} // namespace quenmar::appstate
