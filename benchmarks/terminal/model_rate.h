#pragma once

#include "core/terminal/terminal_model.h"

#include <QElapsedTimer>

namespace bench {

// Bytes per second a bare model of this size takes the input at, written in 16 KiB chunks
// (as output events arrive) for about `ms` milliseconds: the baseline of the view benchmarks.
inline double modelAloneRate(int columns, int rows, const QByteArray &input, int ms = 2000)
{
    quenmar::terminal::TerminalModel alone(columns, rows, 1000);
    QElapsedTimer t;
    t.start();
    qsizetype done = 0;
    while (t.elapsed() < ms) {
        for (qsizetype at = 0; at < input.size(); at += 16 * 1024) {
            const qsizetype n = qMin<qsizetype>(16 * 1024, input.size() - at);
            alone.writeBytes(QByteArrayView(input.constData() + at, n));
            done += n;
        }
    }
    return double(done) / (double(t.nsecsElapsed()) / 1e9);
}

} // namespace bench
