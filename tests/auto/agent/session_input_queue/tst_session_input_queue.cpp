// The session input queue: sequences of one session never mix, each runs whole with its pauses
// on the injected clock, a failure ends only its own sequence, sessions do not wait for each
// other, and closing the queue fails what still waits.

#include "common/test_main.h"
#include "core/agent/session_input_queue.h"

#include "core/async/clock.h"

#include <QtTest>

#include <coroutine>
#include <stdexcept>

using namespace quenmar;
using namespace std::chrono_literals;

namespace {

// A sender that records every chunk with the clock's time. Chunks named in `failOn` fail; while
// `hold` is set, each send waits until release() (resumed synchronously, no event loop needed).
struct Recorder
{
    explicit Recorder(ManualClock &c) : clock(c) {}

    ManualClock &clock;
    QStringList log; // "<session>:<chunk>@<ms since start>"
    QSet<QByteArray> failOn;
    bool hold = false;
    std::vector<std::coroutine_handle<>> held;

    struct Gate
    {
        Recorder *r;
        bool await_ready() const noexcept { return !r->hold; }
        void await_suspend(std::coroutine_handle<> h) { r->held.push_back(h); }
        void await_resume() const noexcept {}
    };

    void release()
    {
        auto handles = std::exchange(held, {});
        for (auto h : handles)
            h.resume();
    }

    SessionInputQueue::Sender sender()
    {
        return [this](QString, QString sessionId, QByteArray chunk) -> QCoro::Task<void> {
            const int64_t at = clock.nowMs() - ManualClock::kDefaultStartMs;
            co_await Gate{this};
            if (failOn.contains(chunk))
                throw std::runtime_error("link lost");
            log << QStringLiteral("%1:%2@%3").arg(sessionId, QString::fromUtf8(chunk)).arg(at);
        };
    }
};

// What each sequence's done callback reported: "ok" or the failure's message.
struct Outcomes
{
    QStringList seen;
    SessionInputQueue::Done done(const QString &name)
    {
        return [this, name](std::exception_ptr failure) {
            if (!failure) {
                seen << name + QStringLiteral(":ok");
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const SessionInputClosed &) {
                seen << name + QStringLiteral(":closed");
            } catch (const std::exception &e) {
                seen << name + QStringLiteral(":") + QString::fromUtf8(e.what());
            }
        };
    }
};

} // namespace

class TestSessionInputQueue final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sequences pushed one after another, run to the end; the table gives the order and the
    // times of every chunk and what each sequence reported.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("pushes"); // "<session>:<chunk>,<chunk>..."
        QTest::addColumn<QStringList>("failOn");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("outcomes");

        QTest::newRow("one sequence 120 ms apart") << QStringList{"s:a,b,c"} << QStringList{}
                                                   << QStringList{"s:a@0", "s:b@120", "s:c@240"} << QStringList{"0:ok"};
        QTest::newRow("back to back messages do not interleave")
            << QStringList{"s:m1,m2,\\r", "s:n1,n2"} << QStringList{}
            << QStringList{"s:m1@0", "s:m2@120", "s:\\r@240", "s:n1@240", "s:n2@360"} << QStringList{"0:ok", "1:ok"};
        QTest::newRow("stop waits its turn")
            << QStringList{"s:hello,\\r", "s:\\e"} << QStringList{}
            << QStringList{"s:hello@0", "s:\\r@120", "s:\\e@120"} << QStringList{"0:ok", "1:ok"};
        QTest::newRow("failure ends only its own sequence")
            << QStringList{"s:a,b,c", "s:d"} << QStringList{"b"} << QStringList{"s:a@0", "s:d@120"}
            << QStringList{"0:link lost", "1:ok"};
        QTest::newRow("sessions do not wait for each other")
            << QStringList{"s:a,b", "t:x,y"} << QStringList{} << QStringList{"s:a@0", "t:x@0", "s:b@120", "t:y@120"}
            << QStringList{"0:ok", "1:ok"};
        QTest::newRow("empty sequence succeeds in its turn")
            << QStringList{"s:a,b", "s:"} << QStringList{} << QStringList{"s:a@0", "s:b@120"}
            << QStringList{"0:ok", "1:ok"};
    }
    void sequences()
    {
        QFETCH(QStringList, pushes);
        QFETCH(QStringList, failOn);
        QFETCH(QStringList, log);
        QFETCH(QStringList, outcomes);

        ManualClock clock;
        Recorder rec(clock);
        for (const QString &f : failOn)
            rec.failOn.insert(f.toUtf8());
        Outcomes out;
        SessionInputQueue queue(clock, rec.sender());
        for (int i = 0; i < pushes.size(); ++i) {
            const QString session = pushes[i].section(QLatin1Char(':'), 0, 0);
            QList<QByteArray> chunks;
            for (const QString &c : pushes[i].section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                chunks << QString(c)
                              .replace(QStringLiteral("\\r"), QStringLiteral("\r"))
                              .replace(QStringLiteral("\\e"), QStringLiteral("\x1b"))
                              .toUtf8();
            queue.push(QStringLiteral("m"), session, chunks, out.done(QString::number(i)));
        }
        clock.advance(1000ms);
        QStringList shown = rec.log;
        shown.replaceInStrings(QStringLiteral("\r"), QStringLiteral("\\r"))
            .replaceInStrings(QStringLiteral("\x1b"), QStringLiteral("\\e"));
        QCOMPARE(shown, log);
        QCOMPARE(out.seen, outcomes);
        QCOMPARE(queue.pending(QStringLiteral("m"), QStringLiteral("s")), 0);
        QCOMPARE(clock.activeTimers(), 0);
    }

    // A slow send holds the pause of its own sequence and every later sequence of the session.
    void waitsForEachSend()
    {
        ManualClock clock;
        Recorder rec(clock);
        rec.hold = true;
        Outcomes out;
        SessionInputQueue queue(clock, rec.sender());
        queue.push(QStringLiteral("m"), QStringLiteral("s"), {"a", "b"}, out.done(QStringLiteral("first")));
        queue.push(QStringLiteral("m"), QStringLiteral("s"), {"c"}, out.done(QStringLiteral("second")));
        QCOMPARE(queue.pending(QStringLiteral("m"), QStringLiteral("s")), 2);
        clock.advance(500ms);
        QVERIFY(rec.log.isEmpty()); // "a" is still being handed over
        rec.release();
        QCOMPARE(rec.log, QStringList{"s:a@0"});
        clock.advance(120ms);
        QCOMPARE(rec.held.size(), size_t(1)); // "b" started 120 ms after "a" was handed over
        rec.release();
        QCOMPARE(out.seen, QStringList{"first:ok"});
        rec.release(); // "c"
        QCOMPARE(rec.log, (QStringList{"s:a@0", "s:b@620", "s:c@620"}));
        QCOMPARE(out.seen, (QStringList{"first:ok", "second:ok"}));
        QCOMPARE(queue.pending(QStringLiteral("m"), QStringLiteral("s")), 0);
    }

    void closingFailsWhatWaits()
    {
        ManualClock clock;
        Recorder rec(clock);
        Outcomes out;
        {
            SessionInputQueue queue(clock, rec.sender());
            queue.push(QStringLiteral("m"), QStringLiteral("s"), {"a", "b"}, out.done(QStringLiteral("running")));
            queue.push(QStringLiteral("m"), QStringLiteral("s"), {"c"}, out.done(QStringLiteral("waiting")));
        }
        QCOMPARE(out.seen, QStringList{"waiting:closed"});
        clock.advance(1000ms);
        QCOMPARE(rec.log, QStringList{"s:a@0"}); // "b" never goes
        QCOMPARE(out.seen, (QStringList{"waiting:closed", "running:closed"}));
        QCOMPARE(clock.activeTimers(), 0);
    }

    void taskFormReportsTheFailure()
    {
        ManualClock clock;
        Recorder rec(clock);
        rec.failOn.insert("x");
        SessionInputQueue queue(clock, rec.sender());
        bool sent = false;
        QString failure;
        const QList<QByteArray> good{QByteArrayLiteral("a")};
        const QList<QByteArray> broken{QByteArrayLiteral("x")};
        auto run = [&]() -> QCoro::Task<> {
            co_await queue.send(QStringLiteral("m"), QStringLiteral("s"), good);
            sent = true;
            try {
                co_await queue.send(QStringLiteral("m"), QStringLiteral("s"), broken);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
        };
        auto task = run();
        QTRY_COMPARE(failure, QStringLiteral("link lost"));
        QVERIFY(sent);
        QCOMPARE(rec.log, QStringList{"s:a@0"});
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSessionInputQueue)
#include "tst_session_input_queue.moc"
