// A lock for coroutines: one holder at a time, in the order they asked.

#include "common/test_main.h"
#include "core/async/async_mutex.h"
#include "core/async/completer.h"
#include "core/async/spawn.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using quenmar::async::AsyncMutex;
using quenmar::async::Completer;
using quenmar::async::ignoreError;
using quenmar::async::spawn;

namespace {

struct Shared
{
    int value = 0;
    int holders = 0;
    int mostAtOnce = 0;
    QStringList log;
};

// Read, wait, write back one more: without the lock overlapping holders would lose updates.
QCoro::Task<void> increment(AsyncMutex mutex, int name, std::shared_ptr<Shared> shared)
{
    const AsyncMutex::Guard guard = co_await mutex.lock();
    shared->mostAtOnce = std::max(shared->mostAtOnce, ++shared->holders);
    const int read = shared->value;
    co_await QCoro::sleepFor(1ms);
    shared->value = read + 1;
    shared->log << QString::number(name);
    --shared->holders;
}

// Takes the lock through a handle it does not own, holds it until `gate`, then releases it
// early and notes what happens after the release.
QCoro::Task<void> holdUntil(AsyncMutex *mutex, QString name, Completer<> gate, std::shared_ptr<Shared> shared)
{
    AsyncMutex::Guard guard = co_await mutex->lock();
    shared->log << name + QStringLiteral(" holds");
    co_await gate.future();
    guard.release();
    shared->log << name + (guard.holds() ? QStringLiteral(" still holds") : QStringLiteral(" released"));
}

QCoro::Task<void> take(AsyncMutex mutex, QString name, std::shared_ptr<Shared> shared)
{
    const AsyncMutex::Guard guard = co_await mutex.lock();
    shared->log << name + QStringLiteral(" holds");
}

// Holds until `gate`, releases, and at once lets a newcomer "c" ask.
QCoro::Task<void> handOverThenAsk(AsyncMutex mutex, Completer<> gate, std::shared_ptr<Shared> shared)
{
    AsyncMutex::Guard guard = co_await mutex.lock();
    shared->log << QStringLiteral("a holds");
    co_await gate.future();
    guard.release();
    shared->log << QStringLiteral("a released");
    spawn(take(mutex, QStringLiteral("c"), shared), ignoreError);
}

} // namespace

class TestAsyncMutex final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Holders that wait while holding run one after another, in the order they asked, and
    // none of the read-wait-write steps loses an update.
    void holdersTakeTurnsInOrder()
    {
        AsyncMutex mutex;
        auto shared = std::make_shared<Shared>();
        for (int i = 0; i < 6; ++i)
            spawn(increment(mutex, i, shared), ignoreError);
        QVERIFY(mutex.isLocked());
        QVERIFY(QTest::qWaitFor([&] { return shared->log.size() == 6; }));
        QCOMPARE(shared->value, 6);
        QCOMPARE(shared->mostAtOnce, 1);
        QCOMPARE(shared->log.join(u' '), QStringLiteral("0 1 2 3 4 5"));
        QVERIFY(!mutex.isLocked());
    }

    // The next holder starts from the event loop, after the releasing holder went on, and
    // the lock outlives the handle it was taken through.
    void turnPassesThroughTheEventLoop()
    {
        auto mutex = std::make_unique<AsyncMutex>();
        auto shared = std::make_shared<Shared>();
        Completer<> gate;
        spawn(holdUntil(mutex.get(), QStringLiteral("a"), gate, shared), ignoreError);
        spawn(take(*mutex, QStringLiteral("b"), shared), ignoreError);
        const AsyncMutex copy = *mutex;
        mutex.reset();
        QVERIFY(copy.isLocked());
        gate.complete();
        QVERIFY(QTest::qWaitFor([&] { return shared->log.size() == 3; }));
        QCOMPARE(shared->log.join(u", "), QStringLiteral("a holds, a released, b holds"));
        QVERIFY(!copy.isLocked());
    }

    // A newcomer never passes a waiter, even when it asks while the turn is on its way to it.
    void newcomerQueuesBehindWaiters()
    {
        AsyncMutex mutex;
        auto shared = std::make_shared<Shared>();
        Completer<> gate;
        spawn(handOverThenAsk(mutex, gate, shared), ignoreError);
        spawn(take(mutex, QStringLiteral("b"), shared), ignoreError);
        gate.complete();
        QVERIFY(QTest::qWaitFor([&] { return shared->log.size() == 4; }));
        QCOMPARE(shared->log.join(u", "), QStringLiteral("a holds, a released, b holds, c holds"));
    }

    void keyedLocks()
    {
        const AsyncMutex x1 = AsyncMutex::forKey(QStringLiteral("x"));
        const AsyncMutex x2 = AsyncMutex::forKey(QStringLiteral("x"));
        const AsyncMutex y = AsyncMutex::forKey(QStringLiteral("y"));
        auto shared = std::make_shared<Shared>();
        Completer<> gate;
        AsyncMutex holder = x1;
        spawn(holdUntil(&holder, QStringLiteral("x1"), gate, shared), ignoreError);
        QVERIFY(x2.isLocked());
        QVERIFY(!y.isLocked());
        spawn(take(y, QStringLiteral("y"), shared), ignoreError);
        spawn(take(x2, QStringLiteral("x2"), shared), ignoreError);
        QCOMPARE(shared->log.join(u", "), QStringLiteral("x1 holds, y holds"));
        gate.complete();
        QVERIFY(QTest::qWaitFor([&] { return shared->log.size() == 4; }));
        QCOMPARE(shared->log.join(u", "), QStringLiteral("x1 holds, y holds, x1 released, x2 holds"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestAsyncMutex)
#include "tst_async_mutex.moc"
