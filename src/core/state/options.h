#pragma once

// How a provider's members live: kept or released when unwatched, bound to the signed-in
// account or not. Given once, where the provider is defined.

namespace quenmar::state {

// Whether a member stays when nothing watches it.
enum class Release {
    // Lives until the container is disposed (or the account scope is reset, when bound).
    Kept,
    // Released at the end of the event-loop turn in which its last watcher left.
    WhenUnwatched,
};

struct Options
{
    Release release = Release::Kept;
    // Disposed by Container::resetAccountScope() (sign-in, sign-out).
    bool accountBound = false;
};

} // namespace quenmar::state
