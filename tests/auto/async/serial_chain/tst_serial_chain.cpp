// Jobs that run strictly one at a time, in the order they were posted.

#include "common/test_main.h"
#include "core/async/completer.h"
#include "core/async/serial_chain.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using quenmar::async::Completer;
using quenmar::async::SerialChain;

namespace {

struct Log
{
    QStringList lines;
    int running = 0;
    int mostAtOnce = 0;
};

// A job that marks its start, waits for `gate` (or, without one, a turn of the event loop),
// then marks its end, or fails when `fail` is set.
QCoro::Task<void> job(QString name, std::shared_ptr<Log> log, Completer<> gate, bool useGate, bool fail)
{
    log->lines << name + QStringLiteral("+");
    log->mostAtOnce = std::max(log->mostAtOnce, ++log->running);
    if (useGate)
        co_await gate.future();
    else
        co_await QCoro::sleepFor(1ms);
    --log->running;
    if (fail)
        throw std::runtime_error("job failed");
    log->lines << name + QStringLiteral("-");
}

SerialChain::Job step(const QString &name, const std::shared_ptr<Log> &log, bool fail = false)
{
    return [name, log, fail] { return job(name, log, Completer<>(), false, fail); };
}

SerialChain::Job gated(const QString &name, const std::shared_ptr<Log> &log, const Completer<> &gate)
{
    return [name, log, gate] { return job(name, log, gate, true, false); };
}

} // namespace

class TestSerialChain final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Posted together, jobs that each wait still run one after another, in order; a failing job
    // loses only itself; a job posted by a running job runs after the ones already waiting.
    void oneAtATimeInOrder()
    {
        auto log = std::make_shared<Log>();
        SerialChain chain;
        QVERIFY(chain.idle());
        chain.post(step(QStringLiteral("a"), log));
        QVERIFY(!chain.idle());
        QCOMPARE(log->lines, QStringList({QStringLiteral("a+")})); // the first starts inside post
        chain.post([&chain, log]() -> QCoro::Task<void> {
            log->lines << QStringLiteral("b");
            chain.post(step(QStringLiteral("e"), log));
            co_return;
        });
        chain.post(step(QStringLiteral("c"), log, true));
        chain.post(step(QStringLiteral("d"), log));
        QVERIFY(QTest::qWaitFor([&] { return chain.idle(); }));
        QCOMPARE(log->lines.join(u' '), QStringLiteral("a+ a- b c+ d+ d- e+ e-"));
        QCOMPARE(log->mostAtOnce, 1);
    }

    void clearDropsWhatHasNotStarted()
    {
        auto log = std::make_shared<Log>();
        Completer<> gate;
        SerialChain chain;
        chain.post(gated(QStringLiteral("a"), log, gate));
        chain.post(step(QStringLiteral("b"), log));
        chain.clear();
        chain.post(step(QStringLiteral("c"), log));
        gate.complete();
        QVERIFY(QTest::qWaitFor([&] { return chain.idle(); }));
        QCOMPARE(log->lines.join(u' '), QStringLiteral("a+ a- c+ c-"));
    }

    // A chain destroyed while a job runs lets that job finish and starts no other.
    void destroyedChainStartsNothingMore()
    {
        auto log = std::make_shared<Log>();
        Completer<> gate;
        {
            SerialChain chain;
            chain.post(gated(QStringLiteral("a"), log, gate));
            chain.post(step(QStringLiteral("b"), log));
        }
        gate.complete();
        // A wrongly started "b" would begin in the same turn as the end of "a".
        QVERIFY(QTest::qWaitFor([&] { return log->lines.size() >= 2; }));
        QCOMPARE(log->lines.join(u' '), QStringLiteral("a+ a-"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSerialChain)
#include "tst_serial_chain.moc"
