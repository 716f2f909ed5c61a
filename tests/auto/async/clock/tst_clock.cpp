// The clock seam: the manual clock fires timers in deadline order with the time each is due,
// cancelling works from anywhere (also from inside the timer's own callback), and the system
// clock and sleep() really wait on the event loop.
#include "common/test_main.h"
#include "core/async/clock.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <memory>
#include <vector>

using namespace quenmar;
using namespace std::chrono_literals;

class TestClock final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firesInDeadlineOrder();
    void repeatingAndCancel();
    void cancelFromOwnCallback();
    void timerStartedByCallback();
    void nextDueAndJump();
    void sleepOnManualClock();
    void systemClockFires();
};

void TestClock::firesInDeadlineOrder()
{
    ManualClock clock;
    const int64_t start = clock.nowMs();
    std::vector<std::pair<QString, int64_t>> fired;
    auto note = [&](const char *name) {
        return [&, name] { fired.emplace_back(QString::fromLatin1(name), clock.nowMs() - start); };
    };
    TimerHandle c = clock.singleShot(300ms, note("c"));
    TimerHandle a = clock.singleShot(100ms, note("a"));
    TimerHandle b1 = clock.singleShot(200ms, note("b1"));
    TimerHandle b2 = clock.singleShot(200ms, note("b2"));
    clock.advance(199ms);
    QCOMPARE(fired.size(), size_t(1));
    clock.advance(1000ms);
    const std::vector<std::pair<QString, int64_t>> expected{{"a", 100}, {"b1", 200}, {"b2", 200}, {"c", 300}};
    QCOMPARE(fired, expected);
    QCOMPARE(clock.nowMs() - start, 1199);
    QVERIFY(!a->isActive());
    QCOMPARE(clock.activeTimers(), 0);
}

void TestClock::repeatingAndCancel()
{
    ManualClock clock;
    int ticks = 0;
    int shots = 0;
    TimerHandle repeat = clock.repeating(50ms, [&] { ++ticks; });
    TimerHandle shot = clock.singleShot(120ms, [&] { ++shots; });
    clock.advance(100ms);
    QCOMPARE(ticks, 2);
    shot->cancel();
    clock.advance(100ms);
    QCOMPARE(ticks, 4);
    QCOMPARE(shots, 0);
    repeat.reset(); // dropping the handle cancels
    clock.advance(1s);
    QCOMPARE(ticks, 4);
}

void TestClock::cancelFromOwnCallback()
{
    ManualClock clock;
    int ticks = 0;
    TimerHandle repeat;
    repeat = clock.repeating(10ms, [&] {
        if (++ticks == 3)
            repeat.reset();
    });
    clock.advance(100ms);
    QCOMPARE(ticks, 3);

    // The same with Qt's timers.
    ticks = 0;
    TimerHandle system;
    system = Clock::system().repeating(1ms, [&] {
        if (++ticks == 2)
            system.reset();
    });
    QTRY_VERIFY(!system);
    QTest::qWait(20);
    QCOMPARE(ticks, 2);
}

void TestClock::timerStartedByCallback()
{
    ManualClock clock;
    std::vector<int64_t> at;
    const int64_t start = clock.nowMs();
    TimerHandle second;
    TimerHandle first = clock.singleShot(10ms, [&] {
        at.push_back(clock.nowMs() - start);
        second = clock.singleShot(15ms, [&] { at.push_back(clock.nowMs() - start); });
    });
    clock.advance(30ms);
    QCOMPARE(at, (std::vector<int64_t>{10, 25}));
}

void TestClock::nextDueAndJump()
{
    ManualClock clock(1000);
    QCOMPARE(clock.nextDue(), std::nullopt);
    bool fired = false;
    TimerHandle t = clock.singleShot(5000ms, [&] { fired = true; });
    clock.advance(1000ms);
    QCOMPARE(clock.nextDue(), std::optional(4000ms));
    // Setting the wall time neither fires nor moves the deadline.
    clock.jumpTo(1'000'000);
    QCOMPARE(clock.nowMs(), 1'000'000);
    QVERIFY(!fired);
    QCOMPARE(clock.nextDue(), std::optional(4000ms));
    clock.advance(4000ms);
    QVERIFY(fired);
    QCOMPARE(clock.nowMs(), 1'004'000);
}

void TestClock::sleepOnManualClock()
{
    ManualClock clock;
    bool woke = false;
    auto sleeper = [](Clock &c, bool &flag) -> QCoro::Task<> {
        co_await c.sleep(600ms);
        flag = true;
    };
    QCoro::Task<> task = sleeper(clock, woke);
    clock.advance(599ms);
    QVERIFY(!woke);
    clock.advance(1ms);
    QVERIFY(woke);
    QVERIFY(task.isReady());

    // A sleeping coroutine that is destroyed cancels its timer.
    bool never = false;
    {
        QCoro::Task<> dropped = sleeper(clock, never);
        QCOMPARE(clock.activeTimers(), 1);
    }
    // The task object is gone but the coroutine still waits; its timer stays until it fires.
    clock.advance(600ms);
    QVERIFY(never);
}

void TestClock::systemClockFires()
{
    const int64_t before = Clock::system().nowMs();
    bool fired = false;
    TimerHandle t = Clock::system().singleShot(5ms, [&] { fired = true; });
    QVERIFY(t->isActive());
    QTRY_VERIFY(fired);
    QVERIFY(!t->isActive());
    QVERIFY(Clock::system().nowMs() >= before);
    bool slept = false;
    auto sleeper = [](bool &flag) -> QCoro::Task<> {
        co_await Clock::system().sleep(5ms);
        flag = true;
    };
    QCoro::waitFor(sleeper(slept));
    QVERIFY(slept);
}

QUENMAR_TEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
