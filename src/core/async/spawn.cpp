#include "core/async/spawn.h"

namespace quenmar::async {

void ignoreError(std::exception_ptr error)
{
    static_cast<void>(error);
}

namespace detail {

namespace {

QCoro::Task<void> runToEnd(QCoro::Task<void> task, ErrorHandler onError)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !onError)
        co_return;
    try {
        onError(failure);
    } catch (...) {
        // Nothing is left to tell.
    }
}

} // namespace

void spawnTask(QCoro::Task<void> task, ErrorHandler onError)
{
    // The task of runToEnd is dropped here: a QCoro task whose handle is gone frees its frame
    // itself when it ends.
    QCoro::Task<void> running = runToEnd(std::move(task), std::move(onError));
    static_cast<void>(running);
}

} // namespace detail

} // namespace quenmar::async
