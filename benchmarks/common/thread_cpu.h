#pragma once

// CPU time of the calling thread, for figures that set what a thread got done against the time
// it actually ran: on a busy machine a thread that is ready to run still waits for a core, and
// a window's render threads take cores from the UI thread.

#include <ctime>

namespace quenmar::bench {

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace quenmar::bench
