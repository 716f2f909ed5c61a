#pragma once

// Starts a task that nobody awaits; it runs to its end on its own and its failure is dropped.
// For work whose outcome changes nothing for the caller (a request whose answer arrives by
// another road, a close).

#include <QCoro/QCoroTask>

#include <utility>

namespace quenmar::appstate {

namespace detail {
template<typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}
} // namespace detail

template<typename T>
void detached(QCoro::Task<T> task)
{
    detail::runDetached(std::move(task));
}

} // namespace quenmar::appstate
