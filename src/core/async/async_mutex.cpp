#include "core/async/async_mutex.h"

#include "core/async/resume.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace quenmar::async {

struct AsyncMutex::State
{
    bool locked = false;
    std::deque<std::coroutine_handle<>> waiters;
};

AsyncMutex::AsyncMutex() : m_state(std::make_shared<State>()) {}

bool AsyncMutex::isLocked() const
{
    return m_state->locked;
}

AsyncMutex::Guard &AsyncMutex::Guard::operator=(Guard &&other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void AsyncMutex::Guard::release()
{
    if (const std::shared_ptr<State> state = std::exchange(m_state, nullptr))
        AsyncMutex::unlock(*state);
}

AsyncMutex::LockAwaiter::~LockAwaiter()
{
    // A frame destroyed while it waits gives up its place in the queue.
    if (m_waiter)
        std::erase(m_state->waiters, m_waiter);
}

bool AsyncMutex::LockAwaiter::await_ready() noexcept
{
    if (m_state->locked)
        return false;
    m_state->locked = true;
    return true;
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_waiter = waiter;
    m_state->waiters.push_back(waiter);
}

void AsyncMutex::unlock(State &state)
{
    if (state.waiters.empty()) {
        state.locked = false;
        return;
    }
    // The lock stays taken: the turn passes straight to the oldest waiter.
    const std::coroutine_handle<> next = state.waiters.front();
    state.waiters.pop_front();
    detail::resumeFromEventLoop(next);
}

AsyncMutex AsyncMutex::forKey(const QString &key)
{
    static QHash<QString, std::weak_ptr<State>> locks;
    for (auto it = locks.begin(); it != locks.end();) {
        if (it.value().expired())
            it = locks.erase(it);
        else
            ++it;
    }
    if (std::shared_ptr<State> existing = locks.value(key).lock())
        return AsyncMutex(std::move(existing));
    auto created = std::make_shared<State>();
    locks.insert(key, created);
    return AsyncMutex(std::move(created));
}

} // namespace quenmar::async
