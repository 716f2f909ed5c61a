#pragma once

#include <coroutine>

namespace quenmar::async::detail {

// Resumes a suspended coroutine from the event loop of the application object, after the
// current event has been handled; at once when there is no application object.
void resumeFromEventLoop(std::coroutine_handle<> waiter);

} // namespace quenmar::async::detail
