#pragma once

// A mutual-exclusion lock for coroutines on one thread: holders run one after another, in
// the order they asked. Used to make read-compare-write sequences on the key-value store
// atomic with respect to each other.

#include <QString>

#include <coroutine>
#include <deque>
#include <memory>

namespace quenmar::crypto {

class AsyncLock final : public std::enable_shared_from_this<AsyncLock>
{
public:
    // Holds the lock until destroyed; move-only. Keeps the lock object alive.
    class Guard
    {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<AsyncLock> lock) : m_lock(std::move(lock)) {}
        Guard(Guard &&other) noexcept = default;
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }
        void release();

    private:
        std::shared_ptr<AsyncLock> m_lock;
    };

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<AsyncLock> lock) : m_lock(std::move(lock)) {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() { return Guard(m_lock); }

    private:
        std::shared_ptr<AsyncLock> m_lock;
    };

    // co_await lock->lock() gives a Guard. The lock must be owned by a shared_ptr.
    Awaiter lock() { return Awaiter(shared_from_this()); }
    bool isLocked() const { return m_locked; }

    // The process-wide lock for `key` (created on first use, dropped when no one holds or
    // waits for it). Event-loop thread only.
    static std::shared_ptr<AsyncLock> forKey(const QString &key);

private:
    void unlock();
    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace quenmar::crypto
