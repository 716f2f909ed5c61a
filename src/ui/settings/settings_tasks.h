#pragma once

// The one way the settings models wait: a request is started, and its value or failure reaches
// the model only while the model still exists. A model gone meanwhile changes nothing and
// shows nothing; the request itself finishes against the service.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace quenmar::ui::settings_tasks {

// Awaits `task`; then, while `owner` lives, calls `onValue` with its value (nothing for a void
// task) or `onFailure` with its exception. Started at once, left to run.
template<typename T, typename Owner, typename OnValue, typename OnFailure>
QCoro::Task<> deliver(QPointer<Owner> owner, QCoro::Task<T> task, OnValue onValue, OnFailure onFailure)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!owner)
            co_return;
        if (failure)
            onFailure(failure);
        else
            onValue();
    } else {
        std::optional<T> value;
        try {
            value = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!owner)
            co_return;
        if (failure)
            onFailure(failure);
        else
            onValue(std::move(*value));
    }
}

} // namespace quenmar::ui::settings_tasks
