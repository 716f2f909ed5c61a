#pragma once

// Old include path and name of the await helper, kept for tests written against them for now:
// include "common/await_task.h" and call awaitTask instead.

#include "common/await_task.h"

namespace quenmar::testing {

template<typename T>
T await(QCoro::Task<T> task)
{
    return awaitTask(std::move(task));
}

} // namespace quenmar::testing
