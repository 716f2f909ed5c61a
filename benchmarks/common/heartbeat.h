#pragma once

// How long the calling thread's event loop was held up: a precise timer beats every interval and
// the longest gap between two beats is kept. Also the plain helpers the responsiveness
// benchmarks share: an idle stretch of the event loop, the median and the maximum of figures.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace quenmar::bench {

class Heartbeat
{
public:
    explicit Heartbeat(int intervalMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_reset) {
                m_reset = false;
                m_longest = 0;
                m_longestAt = now;
            } else if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestAt = m_last;
            }
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_longestAt = 0;
        m_reset = false;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // Forgets the longest gap so far, and the gap under way (it held up what called this): from
    // the next beat on, gaps count again.
    void resetLongest() { m_reset = true; }
    // The longest gap in milliseconds, counting the stretch since the last beat.
    double stop()
    {
        m_timer.stop();
        if (m_clock.nsecsElapsed() - m_last > m_longest) {
            m_longest = m_clock.nsecsElapsed() - m_last;
            m_longestAt = m_last;
        }
        return double(m_longest) / 1e6;
    }
    // When the longest gap began, in milliseconds after start().
    double longestAt() const { return double(m_longestAt) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
    bool m_reset = false;
};

// Runs the event loop for about `ms` milliseconds.
inline void idle(double ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::max(1, int(ms + 0.5)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace quenmar::bench
