#pragma once

// The time of one call, from batches grown until one runs for at least 200 ms. The function
// takes nothing, or the index of the call within its batch.

#include <QElapsedTimer>

#include <type_traits>

namespace quenmar::bench {

template<typename F>
double nanosPerCall(F &&f)
{
    for (long n = 16;; n *= 2) {
        QElapsedTimer timer;
        timer.start();
        for (long i = 0; i < n; ++i) {
            if constexpr (std::is_invocable_v<F &, long>)
                f(i);
            else
                f();
        }
        const qint64 ns = timer.nsecsElapsed();
        if (ns >= 200'000'000)
            return double(ns) / double(n);
    }
}

} // namespace quenmar::bench
