// A one-shot result awaited by several coroutines.

#include "common/test_main.h"
#include "core/async/completer.h"
#include "core/async/spawn.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;
using quenmar::async::Completer;
using quenmar::async::ignoreError;
using quenmar::async::spawn;

namespace {

// Appends what the waiter got: "value:<v>" or "error:<what>".
QCoro::Task<void> await(Completer<QString> completer, QStringList *log)
{
    try {
        const QString value = co_await completer.future();
        log->append(QStringLiteral("value:") + value);
    } catch (const std::exception &e) {
        log->append(QStringLiteral("error:") + QString::fromUtf8(e.what()));
    }
}

// Appends "value:<v>" or "timeout" after a bounded wait.
QCoro::Task<void> awaitFor(Completer<int> completer, std::chrono::milliseconds timeout, quenmar::Clock &clock,
                           QStringList *log)
{
    const std::optional<int> value = co_await completer.waitFor(timeout, clock);
    log->append(value ? QStringLiteral("value:%1").arg(*value) : QStringLiteral("timeout"));
}

QCoro::Task<void> awaitVoid(Completer<> completer, std::chrono::milliseconds timeout, QStringList *log)
{
    const bool completed = co_await completer.waitFor(timeout);
    log->append(completed ? QStringLiteral("completed") : QStringLiteral("timeout"));
}

} // namespace

class TestCompleter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every waiter gets the one result, whether it came before or after the wait began.
    void everyWaiterGetsTheResult_data()
    {
        QTest::addColumn<bool>("early");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("value, then waiters") << true << false << "value:v";
        QTest::newRow("waiters, then value") << false << false << "value:v";
        QTest::newRow("error, then waiters") << true << true << "error:boom";
        QTest::newRow("waiters, then error") << false << true << "error:boom";
    }
    void everyWaiterGetsTheResult()
    {
        QFETCH(bool, early);
        QFETCH(bool, failed);
        QFETCH(QString, expected);
        Completer<QString> completer;
        const auto settle = [&] {
            if (failed)
                QVERIFY(completer.fail(std::runtime_error("boom")));
            else
                QVERIFY(completer.complete(QStringLiteral("v")));
        };
        QStringList log;
        if (early)
            settle();
        // A copy shares the result.
        spawn(await(completer, &log), ignoreError);
        spawn(await(Completer<QString>(completer), &log), ignoreError);
        if (!early)
            settle();
        QVERIFY(QTest::qWaitFor([&] { return log.size() == 2; }));
        QCOMPARE(log, QStringList({expected, expected}));
        QVERIFY(completer.isCompleted());
    }

    // complete() never runs a waiter inside the call: the waiter resumes from the event loop.
    void waitersResumeFromTheEventLoop()
    {
        Completer<QString> completer;
        QStringList log;
        spawn(await(completer, &log), ignoreError);
        QVERIFY(completer.complete(QStringLiteral("later")));
        QVERIFY(log.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return !log.isEmpty(); }));
        QCOMPARE(log, QStringList({QStringLiteral("value:later")}));
    }

    void completesOnlyOnce()
    {
        Completer<QString> completer;
        QVERIFY(!completer.isCompleted());
        QVERIFY(completer.complete(QStringLiteral("first")));
        QVERIFY(!completer.complete(QStringLiteral("second")));
        QVERIFY(!completer.fail(std::runtime_error("late")));
        QStringList log;
        spawn(await(completer, &log), ignoreError);
        QVERIFY(QTest::qWaitFor([&] { return !log.isEmpty(); }));
        QCOMPARE(log, QStringList({QStringLiteral("value:first")}));

        Completer<QString> other;
        QVERIFY(!other.sameAs(completer));
        QVERIFY(Completer<QString>(completer).sameAs(completer));
    }

    // A waiter whose time runs out leaves alone the other waiters, which still get the value
    // that comes later; the late value does not wake the timed-out waiter a second time, and
    // no timer is left behind.
    void timeOutEndsOnlyItsOwnWait()
    {
        quenmar::ManualClock clock;
        Completer<int> completer;
        QStringList shortLog, longLog;
        spawn(awaitFor(completer, 20ms, clock, &shortLog), ignoreError);
        spawn(awaitFor(completer, 60s, clock, &longLog), ignoreError);
        QCOMPARE(clock.activeTimers(), 2);
        clock.advance(19ms);
        QCoreApplication::processEvents();
        QVERIFY(shortLog.isEmpty());
        clock.advance(1ms);
        QVERIFY(QTest::qWaitFor([&] { return !shortLog.isEmpty(); }));
        QCOMPARE(shortLog, QStringList({QStringLiteral("timeout")}));
        QVERIFY(longLog.isEmpty());
        QCOMPARE(clock.activeTimers(), 1);
        QVERIFY(completer.complete(7));
        QCOMPARE(clock.activeTimers(), 0);
        QVERIFY(QTest::qWaitFor([&] { return !longLog.isEmpty(); }));
        QCOMPARE(longLog, QStringList({QStringLiteral("value:7")}));
        // The late value's resumptions were all queued together: none reached the timed-out one.
        QCOMPARE(shortLog, QStringList({QStringLiteral("timeout")}));
        // Once completed, a bounded wait answers at once.
        QStringList lateLog;
        spawn(awaitFor(completer, 0ms, clock, &lateLog), ignoreError);
        QCOMPARE(lateLog, QStringList({QStringLiteral("value:7")}));
    }

    void voidCompleter()
    {
        Completer<> completer;
        QStringList log;
        spawn(awaitVoid(completer, 20ms, &log), ignoreError);
        QVERIFY(QTest::qWaitFor([&] { return !log.isEmpty(); }));
        spawn(awaitVoid(completer, 60s, &log), ignoreError);
        QVERIFY(completer.complete());
        QVERIFY(!completer.complete());
        QVERIFY(QTest::qWaitFor([&] { return log.size() == 2; }));
        QCOMPARE(log, QStringList({QStringLiteral("timeout"), QStringLiteral("completed")}));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestCompleter)
#include "tst_completer.moc"
