#include "core/async/clock.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <limits>

namespace quenmar {

using std::chrono::milliseconds;

// ---- Clock ----

namespace {

// Resumes the awaiting coroutine when its timer fires. The handle lives in the awaiter, which
// lives in the coroutine frame, so destroying the frame cancels the timer. (Shared: the
// coroutine machinery may copy the awaiter before it suspends.)
class SleepAwaiter
{
public:
    SleepAwaiter(Clock &clock, milliseconds delay) : m_clock(clock), m_delay(delay) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_timer = m_clock.singleShot(m_delay, [waiter] { waiter.resume(); });
    }
    void await_resume() noexcept {}

private:
    Clock &m_clock;
    milliseconds m_delay;
    std::shared_ptr<Timer> m_timer;
};

} // namespace

QCoro::Task<> Clock::sleep(milliseconds delay)
{
    SleepAwaiter awaiter(*this, delay);
    co_await awaiter;
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

// ---- SystemClock ----

namespace {

class QtTimer final : public Timer
{
public:
    QtTimer(milliseconds interval, bool repeat, std::function<void()> onFire)
        : m_timer(new QTimer), m_repeat(repeat), m_onFire(std::move(onFire))
    {
        const auto ms = std::max<milliseconds::rep>(interval.count(), repeat ? 1 : 0);
        m_timer->setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
        m_timer->setSingleShot(!repeat);
        m_timer->setInterval(int(std::min<milliseconds::rep>(ms, std::numeric_limits<int>::max())));
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fire(); });
        m_timer->start();
    }

    ~QtTimer() override
    {
        // The timer may be firing right now (a callback that drops its own handle): let the
        // event loop delete it once the emission is over.
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

    void cancel() override
    {
        m_active = false;
        m_timer->stop();
    }
    bool isActive() const override { return m_active; }

private:
    void fire()
    {
        if (!m_active)
            return;
        if (!m_repeat)
            m_active = false;
        // A copy: the callback may destroy this object.
        const std::function<void()> onFire = m_onFire;
        onFire();
    }

    QTimer *m_timer;
    bool m_repeat;
    bool m_active = true;
    std::function<void()> m_onFire;
};

} // namespace

int64_t SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

TimerHandle SystemClock::singleShot(milliseconds delay, std::function<void()> onFire)
{
    return std::make_unique<QtTimer>(delay, false, std::move(onFire));
}

TimerHandle SystemClock::repeating(milliseconds interval, std::function<void()> onFire)
{
    return std::make_unique<QtTimer>(interval, true, std::move(onFire));
}

// ---- ManualClock ----

struct ManualClock::Entry
{
    int64_t due = 0; // on the clock's own scale
    int64_t interval = 0;
    uint64_t order = 0;
    bool repeat = false;
    bool active = true;
    std::function<void()> onFire;
};

namespace {

class ManualTimer final : public Timer
{
public:
    explicit ManualTimer(std::shared_ptr<ManualClock::Entry> entry) : m_entry(std::move(entry)) {}
    ~ManualTimer() override { cancel(); }
    void cancel() override
    {
        m_entry->active = false;
        m_entry->onFire = nullptr;
    }
    bool isActive() const override { return m_entry->active; }

private:
    std::shared_ptr<ManualClock::Entry> m_entry;
};

} // namespace

ManualClock::ManualClock(int64_t startMs) : m_offset(startMs) {}

ManualClock::~ManualClock() = default;

TimerHandle ManualClock::start(milliseconds delay, milliseconds interval, bool repeat, std::function<void()> onFire)
{
    auto entry = std::make_shared<Entry>();
    entry->due = m_elapsed + std::max<int64_t>(delay.count(), 0);
    entry->interval = std::max<int64_t>(interval.count(), 1);
    entry->order = m_nextOrder++;
    entry->repeat = repeat;
    entry->onFire = std::move(onFire);
    m_entries.push_back(entry);
    return std::make_unique<ManualTimer>(entry);
}

TimerHandle ManualClock::singleShot(milliseconds delay, std::function<void()> onFire)
{
    return start(delay, delay, false, std::move(onFire));
}

TimerHandle ManualClock::repeating(milliseconds interval, std::function<void()> onFire)
{
    const milliseconds step{std::max<int64_t>(interval.count(), 1)};
    return start(step, step, true, std::move(onFire));
}

void ManualClock::advance(milliseconds step)
{
    const int64_t target = m_elapsed + std::max<int64_t>(step.count(), 0);
    for (;;) {
        std::erase_if(m_entries, [](const std::shared_ptr<Entry> &e) { return !e->active; });
        const auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        if (next == m_entries.end() || (*next)->due > target)
            break;
        const std::shared_ptr<Entry> entry = *next;
        m_elapsed = entry->due;
        if (entry->repeat) {
            entry->due += entry->interval;
            entry->order = m_nextOrder++;
        } else {
            entry->active = false;
        }
        // A copy: the callback may cancel its own timer.
        const std::function<void()> onFire = entry->onFire;
        if (onFire)
            onFire();
    }
    m_elapsed = target;
}

int ManualClock::activeTimers() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &e) { return e->active; }));
}

std::optional<milliseconds> ManualClock::nextDue() const
{
    std::optional<int64_t> due;
    for (const auto &e : m_entries) {
        if (e->active && (!due || e->due < *due))
            due = e->due;
    }
    if (!due)
        return std::nullopt;
    return milliseconds(*due - m_elapsed);
}

} // namespace quenmar
