#pragma once

#include "core/appstate/app_providers.h"

namespace quenmar::appstate {

// The signed-in account's e-mail ("" when the service gives none), read once and kept until
// the next sign-in or sign-out, so the next account never sees the last one's.
inline const auto accountEmailProvider = state::FutureProvider<QString>(
    "accountEmailProvider", {.release = state::Release::Kept, .accountBound = true},
    [](state::Ref &ref) -> QCoro::Task<QString> {
        auto api = ref.read(apiClientProvider);
        co_return co_await api->me();
    });

} // namespace quenmar::appstate
