#include "core/crypto/async_lock.h"

#include <QHash>

#include <utility>

namespace quenmar::crypto {

AsyncLock::Guard &AsyncLock::Guard::operator=(Guard &&other) noexcept
{
    if (this != &other) {
        release();
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

void AsyncLock::Guard::release()
{
    if (auto lock = std::exchange(m_lock, nullptr))
        lock->unlock();
}

bool AsyncLock::Awaiter::await_ready() noexcept
{
    if (m_lock->m_locked)
        return false;
    m_lock->m_locked = true;
    return true;
}

void AsyncLock::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_lock->m_waiters.push_back(waiter);
}

void AsyncLock::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The lock passes straight to the next waiter; it stays locked.
    auto next = m_waiters.front();
    m_waiters.pop_front();
    next.resume();
}

std::shared_ptr<AsyncLock> AsyncLock::forKey(const QString &key)
{
    static QHash<QString, std::weak_ptr<AsyncLock>> locks;
    for (auto it = locks.begin(); it != locks.end();) {
        if (it.value().expired())
            it = locks.erase(it);
        else
            ++it;
    }
    if (auto existing = locks.value(key).lock())
        return existing;
    auto created = std::make_shared<AsyncLock>();
    locks.insert(key, created);
    return created;
}

} // namespace quenmar::crypto
