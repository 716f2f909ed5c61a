#pragma once

// Runs an action at most once per interval, however often it is asked for. A request after a
// quiet interval runs the action at once; requests during the interval that follows are
// gathered and run it once, at that interval's end, which starts the next interval. So a value
// that changes hundreds of times while a fleet fills is passed on at most once per frame, the
// last time with its final state, and a lone change still goes out without delay.
//
// Threading: the thread of the clock's timers (the UI thread). The clock must outlive the
// throttle; destroying the throttle drops a gathered request.

#include "core/async/clock.h"

#include <chrono>
#include <functional>

namespace quenmar::async {

class Throttle final
{
public:
    // About one frame of a 60 Hz display.
    static constexpr std::chrono::milliseconds kFrame{16};

    Throttle(Clock &clock, std::chrono::milliseconds interval, std::function<void()> action);
    Throttle(const Throttle &) = delete;
    Throttle &operator=(const Throttle &) = delete;

    // The action should run: now when no interval is under way, else at the end of this one.
    void request();
    // A request waits for the end of the interval under way.
    bool pending() const { return m_pending; }

private:
    void run();
    void intervalEnded();

    Clock &m_clock;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_action;
    TimerHandle m_timer;
    bool m_pending = false;
};

} // namespace quenmar::async
