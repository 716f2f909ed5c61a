#include "core/appstate/reconnect_policy.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quenmar::appstate {

using std::chrono::milliseconds;

UnitRandom systemUnitRandom()
{
    auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::global()->generate());
    return [generator] { return generator->generateDouble(); };
}

Backoff::Backoff(milliseconds base, milliseconds max, double jitter, UnitRandom random)
    : m_base(base), m_max(max), m_jitter(jitter), m_random(std::move(random))
{
}

Backoff Backoff::forConnection(UnitRandom random)
{
    return Backoff(milliseconds(500), milliseconds(8000), 0.2, std::move(random));
}

milliseconds Backoff::next()
{
    const double base = double(m_base.count());
    const double max = double(m_max.count());
    // 2^attempt as a real stays exact and finite far beyond where the cap takes over; the
    // attempt count itself stops growing long before it could overflow.
    const double doubled = base * std::ldexp(1.0, std::min(m_attempt, 1000));
    if (m_attempt < 1000)
        ++m_attempt;
    const double capped = std::min(doubled, max);
    double u = m_random ? m_random() : 0.5;
    if (!(u >= 0.0)) // NaN or negative from a broken source
        u = 0.0;
    u = std::min(u, std::nextafter(1.0, 0.0));
    const double factor = 1.0 + m_jitter * (2.0 * u - 1.0);
    return milliseconds(std::llround(capped * factor)); // halves away from zero
}

ReconnectPolicy::ReconnectPolicy(Backoff backoff, std::function<bool()> isForeground, std::function<void()> reconnect,
                                 Clock &clock)
    : m_backoff(std::move(backoff)), m_isForeground(std::move(isForeground)), m_reconnect(std::move(reconnect)),
      m_clock(clock)
{
}

ReconnectPolicy::~ReconnectPolicy() = default;

void ReconnectPolicy::onLost()
{
    if (m_disposed)
        return;
    if (!m_isForeground()) {
        // A timer already running is left to run.
        m_deferred = true;
        return;
    }
    m_lastDelay = m_backoff.next();
    m_timer = m_clock.singleShot(m_lastDelay, [this] {
        if (!m_disposed)
            m_reconnect();
    });
}

void ReconnectPolicy::onResume()
{
    if (m_disposed || !m_deferred)
        return;
    m_deferred = false;
    m_timer.reset();
    m_reconnect();
}

void ReconnectPolicy::cancelPending()
{
    m_timer.reset();
}

void ReconnectPolicy::dispose()
{
    m_disposed = true;
    m_timer.reset();
}

} // namespace quenmar::appstate
