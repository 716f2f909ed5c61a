#pragma once

// Waiting for a task in a test, its failure included. QCoro::waitFor alone never returns when the
// awaited task throws, so every helper here catches inside the task and hands the failure back.
//   awaitTask(task)    runs the task to its end; returns its value or rethrows its error;
//   failureOf(task)    the error it ends with, or null;
//   outcome(task)      a task of its value or the text of its error, for awaiting inside other
//                      tasks or for QCoro::waitFor; errorOf names the error of such a result.

#include "core/errors/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace quenmar::testing {

namespace detail {

// The task's value (true for a task without one), or nothing when it throws into `error`.
template<typename T>
QCoro::Task<std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>> settle(QCoro::Task<T> task,
                                                                                  std::exception_ptr *error)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return true;
        } else {
            co_return co_await std::move(task);
        }
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

} // namespace detail

// Runs a task to its end in a nested event loop and returns its value or rethrows its error.
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    [[maybe_unused]] auto result = QCoro::waitFor(detail::settle<T>(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs a task to its end in a nested event loop and returns its error, or null when it succeeds.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::settle<T>(std::move(task), &error));
    return error;
}

// A task's value, or the text of its error.
template<typename T>
struct Result
{
    std::optional<T> value;
    QString error;
};

template<typename T>
QCoro::Task<Result<T>> outcome(QCoro::Task<T> task)
{
    Result<T> r;
    try {
        r.value = co_await std::move(task);
    } catch (const Error &e) {
        r.error = e.toString();
    } catch (const std::exception &e) {
        r.error = QString::fromUtf8(e.what());
    }
    co_return r;
}

inline QCoro::Task<Result<bool>> outcome(QCoro::Task<void> task)
{
    auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return outcome<bool>(wrapped(std::move(task)));
}

template<typename T>
QString errorOf(const Result<T> &r)
{
    return r.value ? QStringLiteral("<no error>") : r.error;
}

} // namespace quenmar::testing
