#pragma once

// The one seam through which the application reads the time and starts timers.
//
// Every object that waits, polls, retries or debounces takes a `Clock &` and starts its timers
// through it instead of using QTimer or QDateTime directly. Production code passes
// `Clock::system()`; tests pass a ManualClock and move time forward by hand, so a test of a
// 60-second retry or a 600 ms debounce runs in no time and never depends on the machine's
// speed.
//
// Rules every implementation keeps:
// - Timers fire on the thread that started them (the UI event loop), one callback at a time.
// - A timer is owned by the handle `start`/`singleShot`/`repeating` return. Destroying the
//   handle cancels the timer; so does cancel(). A cancelled timer never calls its callback
//   again, not even when it was already due.
// - A handle may be destroyed or cancelled from inside its own callback.
// - Nothing here blocks: a timer only runs its callback later from the event loop (or, for
//   the manual clock, from inside advance()).
//
// Owners keep the handle as a member, so an owner's timers end with the owner and a callback
// that captures `this` can never outlive it.

#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenmar {

// A started timer. Destroying it cancels it.
class Timer
{
public:
    virtual ~Timer() = default;
    Timer() = default;
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // Stops the timer for good; a later call does nothing.
    virtual void cancel() = 0;
    // True while the timer can still fire: a single-shot timer until it fired or was
    // cancelled, a repeating one until it was cancelled.
    virtual bool isActive() const = 0;
};

using TimerHandle = std::unique_ptr<Timer>;

class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time in milliseconds since the Unix epoch.
    virtual int64_t nowMs() const = 0;

    // Calls `onFire` once, `delay` from now (a delay below zero counts as zero).
    virtual TimerHandle singleShot(std::chrono::milliseconds delay, std::function<void()> onFire) = 0;
    // Calls `onFire` every `interval` (at least 1 ms) until cancelled.
    virtual TimerHandle repeating(std::chrono::milliseconds interval, std::function<void()> onFire) = 0;

    // Suspends the calling coroutine for `delay`. The timer lives in the coroutine's frame:
    // destroying a suspended coroutine cancels it.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    // The clock of the running application: the system time and Qt timers.
    static Clock &system();
};

// The system time and Qt's timers on the calling thread's event loop. Delays under two seconds
// use precise timers (a 600 ms debounce must not fire early); longer ones use coarse timers,
// which may be a few percent off and let the system group wake-ups.
class SystemClock final : public Clock
{
public:
    int64_t nowMs() const override;
    TimerHandle singleShot(std::chrono::milliseconds delay, std::function<void()> onFire) override;
    TimerHandle repeating(std::chrono::milliseconds interval, std::function<void()> onFire) override;
};

// A clock whose time moves only when advance() is called; for tests and tools. It fires due
// timers from inside advance(), in the order of their deadlines (timers due at the same
// moment in the order they were started), with nowMs() reading each timer's deadline while its
// callback runs. A timer started by a callback with a deadline inside the step fires within
// the same advance(). Single thread only.
class ManualClock final : public Clock
{
public:
    // 14 November 2023, 22:13:20 UTC: a fixed, plausible starting time.
    static constexpr int64_t kDefaultStartMs = 1'700'000'000'000;

    explicit ManualClock(int64_t startMs = kDefaultStartMs);
    ~ManualClock() override;

    int64_t nowMs() const override { return m_elapsed + m_offset; }
    TimerHandle singleShot(std::chrono::milliseconds delay, std::function<void()> onFire) override;
    TimerHandle repeating(std::chrono::milliseconds interval, std::function<void()> onFire) override;

    // Moves the time forward by `step` (zero fires what is due now), firing timers on the way.
    void advance(std::chrono::milliseconds step);
    // Moves the wall time without firing anything, as when the system clock is set. Timers keep
    // their deadlines relative to the old time.
    void jumpTo(int64_t nowMs) { m_offset = nowMs - m_elapsed; }

    // The number of active timers.
    int activeTimers() const;
    // The time until the earliest active timer fires; nullopt when none is active.
    std::optional<std::chrono::milliseconds> nextDue() const;

    struct Entry;

private:
    TimerHandle start(std::chrono::milliseconds delay, std::chrono::milliseconds interval, bool repeat,
                      std::function<void()> onFire);
    // Deadlines are kept on the clock's own scale (time advanced so far), which jumpTo does not
    // move; the wall time is that plus an offset.
    int64_t m_elapsed = 0;
    int64_t m_offset = 0;
    uint64_t m_nextOrder = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace quenmar
