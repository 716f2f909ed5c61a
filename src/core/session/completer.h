#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenmar {

// A one-shot result that any number of coroutines can await, completed once from outside
// (with a value or an error). Copies share the same result. Waiters are resumed from the
// event loop, never inside complete(), so completing it never runs a waiter's code in the
// middle of the completer's caller.
template<typename T>
class Completer
{
public:
    Completer() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const { return m_state->done; }
    // Whether both share one result (one is a copy of the other).
    bool sameAs(const Completer &other) const { return m_state == other.m_state; }

    // Completes with a value; false (and nothing changes) when it was already completed.
    bool complete(T value)
    {
        if (m_state->done)
            return false;
        m_state->value = std::move(value);
        finish();
        return true;
    }

    bool completeError(std::exception_ptr error)
    {
        if (m_state->done)
            return false;
        m_state->error = std::move(error);
        finish();
        return true;
    }

    // The result; rethrows the error it was completed with.
    QCoro::Task<T> future() const
    {
        auto state = m_state;
        if (!state->done) {
            // A named awaiter: temporaries in a co_await expression are not safe with every compiler.
            Awaiter awaiter{state, nullptr, std::nullopt};
            co_await awaiter;
        }
        if (state->error)
            std::rethrow_exception(state->error);
        co_return *state->value;
    }

    // The result, or nullopt when `timeout` runs out first; rethrows the error.
    QCoro::Task<std::optional<T>> waitFor(std::chrono::milliseconds timeout) const
    {
        auto state = m_state;
        if (!state->done) {
            Awaiter awaiter{state, std::make_shared<bool>(false), timeout};
            co_await awaiter;
            if (!state->done)
                co_return std::nullopt;
        }
        if (state->error)
            std::rethrow_exception(state->error);
        co_return *state->value;
    }

private:
    struct State
    {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        // Each waiter resumes once: the shared flag records that it was resumed.
        std::vector<std::pair<std::coroutine_handle<>, std::shared_ptr<bool>>> waiters;
    };

    static void resumeLater(std::coroutine_handle<> h, const std::shared_ptr<bool> &resumed)
    {
        if (*resumed)
            return;
        *resumed = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    void finish()
    {
        m_state->done = true;
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto &[h, resumed] : waiters)
            resumeLater(h, resumed);
    }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        std::shared_ptr<bool> flag;
        std::optional<std::chrono::milliseconds> timeout;

        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h)
        {
            auto resumed = flag ? flag : std::make_shared<bool>(false);
            state->waiters.emplace_back(h, resumed);
            if (timeout) {
                std::weak_ptr<State> weak = state;
                QTimer::singleShot(*timeout, QCoreApplication::instance(), [h, resumed, weak] {
                    if (auto s = weak.lock()) {
                        std::erase_if(s->waiters, [&](const auto &w) { return w.second == resumed; });
                    }
                    resumeLater(h, resumed);
                });
            }
        }
        void await_resume() const noexcept {}
    };

    std::shared_ptr<State> m_state;
};

} // namespace quenmar
