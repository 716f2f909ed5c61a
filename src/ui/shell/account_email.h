#pragma once

#include "core/state/container.h"

#include <QString>

namespace quenmar::appstate {

// The signed-in account's e-mail ("" when the service gives none), read once and kept until
// the next sign-in or sign-out, so the next account never sees the last one's.
extern const state::FutureProvider<QString> accountEmailProvider;

} // namespace quenmar::appstate
