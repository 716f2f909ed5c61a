#pragma once

// A one-shot result that coroutines await.
//
// A Completer is completed once, from outside, with a value or an error; any number of
// coroutines await it with `future()` or `waitFor()`. Copies share one result, so one copy can
// sit in a table of pending work while the waiting coroutine holds another.
//
// Threading: one thread, the one whose event loop runs the waiters (the application's).
// Waiters are resumed from the event loop, never inside `complete()`: completing never runs a
// waiter's code in the middle of the caller. Without an application object (a program that
// has not made one yet) they are resumed at once instead.
//
// Lifetime: the shared result lives as long as any copy or any waiter. A waiter stays
// suspended until the result is set or its own time runs out, so an owner that goes away with
// waiters pending must complete them first (usually with an error); otherwise they are never
// resumed. A waiter whose time ran out leaves no timer behind; neither does one that was
// resumed by the result. Bounded waits run on a Clock (the system's unless one is given), so a
// test moves their time by hand.
//
// Never: completes twice (a later call answers false and changes nothing), resumes a waiter
// twice, or runs a waiter inside the call that completed it.

#include "core/async/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quenmar::async {

namespace detail {

class CompletionWait;

// The part of a Completer's shared result that does not depend on its value type: whether it
// is set, its error, and the coroutines waiting for it.
class CompletionCore
{
public:
    CompletionCore() = default;
    CompletionCore(const CompletionCore &) = delete;
    CompletionCore &operator=(const CompletionCore &) = delete;

    bool isDone() const { return m_done; }
    // Marks the result set and resumes every waiter from the event loop.
    void finish();
    void rethrowIfFailed() const;

    std::exception_ptr error;

private:
    friend class CompletionWait;
    bool m_done = false;
    std::vector<CompletionWait *> m_waiters;
};

// Suspends one coroutine until the result is set or, when given, the time on `clock` runs out.
// Lives in the waiting coroutine's frame: always a named object (co_await on a temporary
// awaiter is not safe with every compiler).
class CompletionWait final
{
public:
    CompletionWait(std::shared_ptr<CompletionCore> core, std::optional<std::chrono::milliseconds> timeout,
                   Clock &clock);
    // A copy before the wait (a compiler may await a copy of a named awaiter): the same core
    // and time, nothing of a wait in progress.
    CompletionWait(const CompletionWait &other);
    CompletionWait &operator=(const CompletionWait &) = delete;
    ~CompletionWait();

    bool await_ready() const noexcept { return m_core->isDone(); }
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

private:
    friend class CompletionCore;
    void stopTimer();
    void resumeLater();

    std::shared_ptr<CompletionCore> m_core;
    std::optional<std::chrono::milliseconds> m_timeout;
    Clock *m_clock;
    std::coroutine_handle<> m_waiter;
    TimerHandle m_timer;
};

} // namespace detail

template<typename T = void>
class Completer
{
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    // What waitFor() answers: for a value type the value or nullopt when the time ran out;
    // for Completer<void> true when it completed, false when the time ran out.
    using WaitResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<Stored>>;

    Completer() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const { return m_state->isDone(); }
    // Whether both share one result (one is a copy of the other).
    bool sameAs(const Completer &other) const { return m_state == other.m_state; }

    // Completes with a value; false (and nothing changes) when it was already completed.
    template<typename U = T>
    requires(!std::is_void_v<U>) bool complete(U value)
    {
        if (m_state->isDone())
            return false;
        m_state->value = std::move(value);
        m_state->finish();
        return true;
    }

    bool complete() requires std::is_void_v<T>
    {
        if (m_state->isDone())
            return false;
        m_state->value = std::monostate{};
        m_state->finish();
        return true;
    }

    // Completes with an error that every waiter rethrows; false when already completed.
    bool completeError(std::exception_ptr error)
    {
        if (m_state->isDone())
            return false;
        m_state->error = std::move(error);
        m_state->finish();
        return true;
    }

    // The same with an exception object: fail(UploadError(...)).
    template<typename E>
    bool fail(E error)
    {
        return completeError(std::make_exception_ptr(std::move(error)));
    }

    // The result (a copy of the value); rethrows the error it was completed with.
    QCoro::Task<T> future() const
    {
        const std::shared_ptr<State> state = m_state;
        if (!state->isDone()) {
            detail::CompletionWait wait(state, std::nullopt, Clock::system());
            co_await wait;
        }
        state->rethrowIfFailed();
        if constexpr (!std::is_void_v<T>)
            co_return std::as_const(*state->value); // a copy: QCoro moves from a non-const value
    }

    // The result, or "not completed" (see WaitResult) when `timeout` on `clock` runs out first;
    // rethrows the error it was completed with.
    QCoro::Task<WaitResult> waitFor(std::chrono::milliseconds timeout, Clock &clock = Clock::system()) const
    {
        const std::shared_ptr<State> state = m_state;
        if (!state->isDone()) {
            detail::CompletionWait wait(state, timeout, clock);
            co_await wait;
        }
        if (!state->isDone()) {
            if constexpr (std::is_void_v<T>)
                co_return false;
            else
                co_return std::nullopt;
        }
        state->rethrowIfFailed();
        if constexpr (std::is_void_v<T>)
            co_return true;
        else
            co_return std::as_const(*state->value); // a copy: QCoro moves from a non-const value
    }

private:
    struct State final : detail::CompletionCore
    {
        std::optional<Stored> value;
    };

    std::shared_ptr<State> m_state;
};

} // namespace quenmar::async
