#pragma once

#include "core/state/async_value.h"
#include "core/sync/sync_key.h"

#include <QString>

namespace quenmar::testing {

// A sync status value as tests compare it: "loading", "error", "none", "locked" or "ready".
inline QString syncStatusWord(const state::AsyncValue<SyncStatus> &v)
{
    if (v.hasError())
        return QStringLiteral("error");
    if (v.isLoading())
        return QStringLiteral("loading");
    switch (*v.value()) {
    case SyncStatus::none:
        return QStringLiteral("none");
    case SyncStatus::locked:
        return QStringLiteral("locked");
    case SyncStatus::ready:
        return QStringLiteral("ready");
    }
    return {};
}

} // namespace quenmar::testing
