#pragma once

#include "core/terminal/terminal_model.h"

#include "common/thread_cpu.h"

#include <QElapsedTimer>

#include <algorithm>

namespace bench {

// Bytes per second a bare model of this size takes the input at, written in 16 KiB chunks
// (as output events arrive) for about `ms` milliseconds: the baseline of the view benchmarks.
// `perCpuSecond` (optional) gets the bytes per second of the thread's own CPU time.
inline double modelAloneRate(int columns, int rows, const QByteArray &input, int ms = 2000,
                             double *perCpuSecond = nullptr)
{
    quenmar::terminal::TerminalModel alone(columns, rows, 1000);
    QElapsedTimer t;
    const double cpu = quenmar::bench::threadCpuSeconds();
    t.start();
    qsizetype done = 0;
    while (t.elapsed() < ms) {
        for (qsizetype at = 0; at < input.size(); at += 16 * 1024) {
            const qsizetype n = qMin<qsizetype>(16 * 1024, input.size() - at);
            alone.writeBytes(QByteArrayView(input.constData() + at, n));
            done += n;
        }
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (perCpuSecond)
        *perCpuSecond = double(done) / std::max(1e-9, quenmar::bench::threadCpuSeconds() - cpu);
    return double(done) / seconds;
}

} // namespace bench
