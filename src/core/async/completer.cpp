#include "core/async/completer.h"

#include "core/async/resume.h"

#include <algorithm>

namespace quenmar::async::detail {

void CompletionCore::finish()
{
    m_done = true;
    const std::vector<CompletionWait *> waiters = std::exchange(m_waiters, {});
    for (CompletionWait *wait : waiters) {
        wait->stopTimer();
        wait->resumeLater();
    }
}

void CompletionCore::rethrowIfFailed() const
{
    if (error)
        std::rethrow_exception(error);
}

CompletionWait::CompletionWait(std::shared_ptr<CompletionCore> core, std::optional<std::chrono::milliseconds> timeout,
                               Clock &clock)
    : m_core(std::move(core)), m_timeout(timeout), m_clock(&clock)
{
}

CompletionWait::CompletionWait(const CompletionWait &other)
    : m_core(other.m_core), m_timeout(other.m_timeout), m_clock(other.m_clock)
{
}

CompletionWait::~CompletionWait()
{
    // A frame that goes away while it waits (it never does under QCoro, but a generator may)
    // must not leave a dangling entry behind.
    std::erase(m_core->m_waiters, this);
}

void CompletionWait::await_suspend(std::coroutine_handle<> waiter)
{
    m_waiter = waiter;
    m_core->m_waiters.push_back(this);
    if (!m_timeout)
        return;
    m_timer = m_clock->singleShot(*m_timeout, [this] {
        std::erase(m_core->m_waiters, this);
        resumeLater();
    });
}

void CompletionWait::stopTimer()
{
    if (m_timer)
        m_timer->cancel();
}

void CompletionWait::resumeLater()
{
    resumeFromEventLoop(m_waiter);
}

} // namespace quenmar::async::detail
