// The throttle: a lone request runs at once, requests during the interval that follows run
// once at its end, a request from inside the action waits for the interval, and a gathered
// request goes with the throttle.
#include "common/test_main.h"
#include "core/async/throttle.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace quenmar;
using namespace std::chrono_literals;

class TestThrottle final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsAtMostOncePerInterval_data();
    void runsAtMostOncePerInterval();
    void requestFromTheActionWaits();
    void droppedWithTheThrottle();
};

// A script of steps: "r" requests, a number advances the clock by that many milliseconds;
// after each step, the times (ms after the start) the action ran so far.
void TestThrottle::runsAtMostOncePerInterval_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("ran");
    QTest::newRow("a lone request runs at once") << QStringList{"r", "100"} << QList<int>{0};
    QTest::newRow("requests in the interval run once at its end")
        << QStringList{"r", "r", "5", "r", "r", "20"} << QList<int>{0, 16};
    QTest::newRow("no request in the interval: nothing more") << QStringList{"r", "40"} << QList<int>{0};
    QTest::newRow("a request after a quiet interval runs at once")
        << QStringList{"r", "30", "r", "30"} << QList<int>{0, 30};
    QTest::newRow("a steady stream runs once per interval")
        << QStringList{"r", "4", "r", "4", "r", "4", "r", "4", "r", "4", "r", "4", "r", "4", "r", "4", "r", "40"}
        << QList<int>{0, 16, 32, 48};
    QTest::newRow("a request just after a gathered run waits again")
        << QStringList{"r", "1", "r", "16", "r", "40"} << QList<int>{0, 16, 32};
}

void TestThrottle::runsAtMostOncePerInterval()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, ran);
    ManualClock clock;
    const int64_t start = clock.nowMs();
    QList<int> times;
    async::Throttle throttle(clock, 16ms, [&] { times << int(clock.nowMs() - start); });
    for (const QString &step : steps) {
        if (step == u"r")
            throttle.request();
        else
            clock.advance(std::chrono::milliseconds(step.toInt()));
    }
    QCOMPARE(times, ran);
    QVERIFY(!throttle.pending());
}

void TestThrottle::requestFromTheActionWaits()
{
    ManualClock clock;
    int runs = 0;
    std::unique_ptr<async::Throttle> throttle;
    throttle = std::make_unique<async::Throttle>(clock, 16ms, [&] {
        if (++runs == 1)
            throttle->request();
    });
    throttle->request();
    QCOMPARE(runs, 1);
    QVERIFY(throttle->pending());
    clock.advance(15ms);
    QCOMPARE(runs, 1);
    clock.advance(1ms);
    QCOMPARE(runs, 2);
    QVERIFY(!throttle->pending());
}

void TestThrottle::droppedWithTheThrottle()
{
    ManualClock clock;
    int runs = 0;
    auto throttle = std::make_unique<async::Throttle>(clock, 16ms, [&] { ++runs; });
    throttle->request();
    throttle->request();
    QVERIFY(throttle->pending());
    throttle.reset();
    QCOMPARE(clock.activeTimers(), 0);
    clock.advance(100ms);
    QCOMPARE(runs, 1);
}

QUENMAR_TEST_GUILESS_MAIN(TestThrottle)
#include "tst_throttle.moc"
