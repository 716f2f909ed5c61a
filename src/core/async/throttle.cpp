#include "core/async/throttle.h"

#include <utility>

namespace quenmar::async {

Throttle::Throttle(Clock &clock, std::chrono::milliseconds interval, std::function<void()> action)
    : m_clock(clock), m_interval(interval), m_action(std::move(action))
{
}

void Throttle::request()
{
    if (m_timer && m_timer->isActive()) {
        m_pending = true;
        return;
    }
    run();
}

void Throttle::run()
{
    m_pending = false;
    // The interval starts before the action runs, so that a request the action itself makes
    // waits for its end rather than running the action again inside it.
    m_timer = m_clock.singleShot(m_interval, [this] { intervalEnded(); });
    if (m_action)
        m_action();
}

void Throttle::intervalEnded()
{
    if (m_pending)
        run(); // replaces the timer that is calling this, which the clock allows
}

} // namespace quenmar::async
