#pragma once

// Fire-and-forget for coroutines: the one way to start a task that nobody awaits.
//
//     spawn(session->list(), ignoreError);
//     spawn(save(doc), [self](std::exception_ptr e) { if (self) self->showError(e); });
//
// Threading: the task runs on the thread that started it, like any QCoro task; `onError` is
// called there too, at most once, when the task fails.
//
// Lifetime: the task runs to its end on its own, however long the caller lives; its frame goes
// away when it ends. It is never cancelled, so it must not touch an object that may die first
// without checking (a QPointer, a weak_ptr or a shared state of its own). The same holds for
// `onError`.
//
// Never: lets a failure pass unseen by choice of the caller (`onError` is required; a caller
// that really does not care says so with `ignoreError`), calls `onError` for a task that
// succeeded, or waits for the task. An exception thrown by `onError` itself is dropped.

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <type_traits>

namespace quenmar::async {

using ErrorHandler = std::function<void(std::exception_ptr)>;

// For `spawn`: the caller knows the failure changes nothing and nobody needs to learn of it.
void ignoreError(std::exception_ptr error);

namespace detail {
void spawnTask(QCoro::Task<void> task, ErrorHandler onError);

template<typename T>
QCoro::Task<void> withoutValue(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

// Lets `task` run to its end without waiting for it; a failure goes to `onError`.
template<typename T>
void spawn(QCoro::Task<T> task, ErrorHandler onError)
{
    if constexpr (std::is_void_v<T>)
        detail::spawnTask(std::move(task), std::move(onError));
    else
        detail::spawnTask(detail::withoutValue(std::move(task)), std::move(onError));
}

} // namespace quenmar::async
