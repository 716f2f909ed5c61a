#pragma once

// When a machine's connection is made again after its link was lost.
//
// Backoff: exponential delays with jitter. Before jitter the delays are base × 2^n capped at
// max (500, 1000, 2000, 4000, 8000, 8000, … ms with the connection's constants); jitter then
// scales each by a factor in [1 − jitter, 1 + jitter), so the cap may be passed by the jitter
// (at most 9600 ms here), never by the doubling, however many attempts were made.
//
// ReconnectPolicy: schedules the next attempt after a loss while the application is in the
// foreground; in the background it only remembers the loss, and the next return to the
// foreground reconnects at once. A healthy link resets the backoff.
//
// Threading: the UI thread. Timers go through the given clock and end with the policy (or
// dispose()); the random source is called on that thread only. Nothing here touches the
// network: `reconnect` does the work.

#include "core/async/clock.h"

#include <chrono>
#include <functional>

namespace quenmar::appstate {

// A source of reals, uniform in [0, 1): an ordinary pseudo-random source, not a secure one.
using UnitRandom = std::function<double()>;

// A UnitRandom over its own generator, seeded from the system.
UnitRandom systemUnitRandom();

class Backoff final
{
public:
    Backoff(std::chrono::milliseconds base, std::chrono::milliseconds max, double jitter, UnitRandom random);

    // The connection's constants: 500 ms, 8 s, 20 %.
    static Backoff forConnection(UnitRandom random);

    // The next delay; counts one attempt.
    std::chrono::milliseconds next();
    void reset() { m_attempt = 0; }
    int attempt() const { return m_attempt; }

private:
    std::chrono::milliseconds m_base;
    std::chrono::milliseconds m_max;
    double m_jitter;
    UnitRandom m_random;
    int m_attempt = 0;
};

class ReconnectPolicy final
{
public:
    // `isForeground` answers at the time of the call; `reconnect` starts a connection attempt.
    ReconnectPolicy(Backoff backoff, std::function<bool()> isForeground, std::function<void()> reconnect, Clock &clock);
    ~ReconnectPolicy();
    ReconnectPolicy(const ReconnectPolicy &) = delete;
    ReconnectPolicy &operator=(const ReconnectPolicy &) = delete;

    // The link was lost, or an attempt failed: in the foreground a retry after the next delay
    // (replacing one already scheduled); in the background the loss is remembered and no timer
    // is started.
    void onLost();
    // The link works (a session map arrived): the next loss starts at the first delay again.
    void onHealthy() { m_backoff.reset(); }
    // The application came back to the foreground: a loss remembered in the background
    // reconnects at once (the backoff does not advance).
    void onResume();
    // An attempt starts by another road: the retry scheduled is no longer needed.
    void cancelPending();
    // No timer fires and nothing reconnects afterwards.
    void dispose();

    bool isScheduled() const { return m_timer && m_timer->isActive(); }
    // The delay of the retry scheduled last (zero before the first).
    std::chrono::milliseconds lastDelay() const { return m_lastDelay; }
    bool isDeferred() const { return m_deferred; }
    bool isDisposed() const { return m_disposed; }
    const Backoff &backoff() const { return m_backoff; }

private:
    Backoff m_backoff;
    std::function<bool()> m_isForeground;
    std::function<void()> m_reconnect;
    Clock &m_clock;
    TimerHandle m_timer;
    std::chrono::milliseconds m_lastDelay{0};
    bool m_deferred = false;
    bool m_disposed = false;
};

} // namespace quenmar::appstate
