#pragma once

// A mutual-exclusion lock for coroutines: holders run one after another, in the order they
// asked. It makes a read-compare-write on a store one step with respect to every other holder,
// and runs the operations of a store one at a time.
//
//     const AsyncMutex::Guard guard = co_await m_mutex.lock();
//     ... // no other holder runs until the guard goes
//
// Threading: one thread (the application's event loop). It never blocks the thread: a caller
// that has to wait is suspended.
//
// Lifetime: an AsyncMutex is a handle; copies share one lock. The lock itself lives as long as
// any handle, guard or waiter, so it may be dropped by its owner while a holder still runs (the
// waiting ones then still get their turn). A guard releases the lock when it is destroyed or
// released.
//
// Never: lets two holders run at once, lets a newcomer pass a waiter, or resumes the next
// holder inside the release: the turn passes through the event loop (at once without an
// application object), so a long queue never nests one holder in another.

#include <QString>

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace quenmar::async {

class AsyncMutex final
{
    struct State;

public:
    // Holds the lock until destroyed or released; move-only.
    class [[nodiscard]] Guard final
    {
    public:
        Guard() = default;
        Guard(Guard &&other) noexcept = default;
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        // Hands the lock on now; afterwards the guard holds nothing.
        void release();
        bool holds() const { return m_state != nullptr; }

    private:
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    // Returned by lock(); co_await it straight away (it gives the Guard).
    class [[nodiscard]] LockAwaiter final
    {
    public:
        // Movable only before it is awaited (a compiler may move it into the coroutine frame).
        LockAwaiter(LockAwaiter &&other) noexcept
            : m_state(std::move(other.m_state)), m_waiter(std::exchange(other.m_waiter, {}))
        {
        }
        LockAwaiter(const LockAwaiter &) = delete;
        LockAwaiter &operator=(const LockAwaiter &) = delete;
        LockAwaiter &operator=(LockAwaiter &&) = delete;
        ~LockAwaiter();

        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(m_state); }

    private:
        friend class AsyncMutex;
        explicit LockAwaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
        std::coroutine_handle<> m_waiter;
    };

    AsyncMutex();

    // co_await mutex.lock() gives a Guard once every earlier holder has released the lock.
    LockAwaiter lock() const { return LockAwaiter(m_state); }
    bool isLocked() const;

    // The process-wide lock named `key`, shared by every caller that names it while anyone
    // holds a handle to it, holds it or waits for it. Use on the application's thread only.
    static AsyncMutex forKey(const QString &key);

private:
    explicit AsyncMutex(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    static void unlock(State &state);

    std::shared_ptr<State> m_state;
};

} // namespace quenmar::async
