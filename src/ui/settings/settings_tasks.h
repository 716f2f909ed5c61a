#pragma once

// The one way the settings models wait: a request is started, and its value or failure reaches
// the model only while the model still exists. A model gone meanwhile changes nothing and
// shows nothing; the request itself finishes against the service.

#include "core/async/spawn.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace quenmar::ui::settings_tasks {

// Awaits `task`; then, while `owner` lives, calls `onValue` with its value (nothing for a void
// task) or `onFailure` with its exception.
template<typename T, typename Owner, typename OnValue, typename OnFailure>
QCoro::Task<> delivered(QPointer<Owner> owner, QCoro::Task<T> task, OnValue onValue, OnFailure onFailure)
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

// `delivered`, started at once and left to run.
template<typename T, typename Owner, typename OnValue, typename OnFailure>
void deliver(QPointer<Owner> owner, QCoro::Task<T> task, OnValue onValue, OnFailure onFailure)
{
    // Never fails: the task's failure goes to onFailure.
    async::spawn(delivered(std::move(owner), std::move(task), std::move(onValue), std::move(onFailure)),
                 async::ignoreError);
}

} // namespace quenmar::ui::settings_tasks
