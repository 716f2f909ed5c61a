#pragma once

// A session task's result, or the text of its error: a failing task awaited directly would leave
// the test waiting (QCoro::waitFor does not pass exceptions on).

#include "core/errors/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace quenmar::testing {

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
