#pragma once

// Blocking wait for a task in tests, exceptions included. QCoro::waitFor never returns when
// the awaited task throws, so the exception is caught inside and raised again here.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace quenmar::testing {

namespace detail {
template<typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> captureVoid(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

template<typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::captureVoid(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        auto result = QCoro::waitFor(detail::capture<T>(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace quenmar::testing
