#include "common/test_main.h"
#include "core/agent/paced_input.h"

#include "support/await_task.h"

#include <QtTest>

#include <QCoro/QCoroTimer>

#include <optional>
#include <stdexcept>

using namespace quenmar;
using quenmar::testing::errorOf;
using quenmar::testing::outcome;
using namespace std::chrono_literals;

namespace {

const QList<QByteArray> kChunks = {"a", "b", "c"};

} // namespace

class TestPacedInput final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsInOrderWithPauses()
    {
        QList<QByteArray> sent;
        auto send = [&sent](QByteArray chunk) -> QCoro::Task<void> {
            sent.append(chunk);
            co_return;
        };
        auto task = outcome(sendChunks(send, kChunks));
        // The first chunk goes at once; the next waits for its pause on the event loop.
        QCOMPARE(sent, QList<QByteArray>{"a"});
        const auto result = QCoro::waitFor(std::move(task));
        QCOMPARE(result.value, std::optional<bool>(true));
        QCOMPARE(sent, kChunks);
    }

    void waitsForEachSend()
    {
        QList<QByteArray> sent;
        int inFlight = 0;
        int overlapped = 0;
        auto send = [&](QByteArray chunk) -> QCoro::Task<void> {
            if (inFlight > 0)
                ++overlapped;
            ++inFlight;
            co_await QCoro::sleepFor(20ms);
            sent.append(chunk);
            --inFlight;
        };
        const auto result = QCoro::waitFor(outcome(sendChunks(send, kChunks)));
        QCOMPARE(result.value, std::optional<bool>(true));
        QCOMPARE(sent, kChunks);
        QCOMPARE(overlapped, 0);
    }

    void failureEndsTheSequence()
    {
        QList<QByteArray> sent;
        auto send = [&sent](QByteArray chunk) -> QCoro::Task<void> {
            if (chunk == "b")
                throw std::runtime_error("link lost");
            sent.append(chunk);
            co_return;
        };
        const auto result = QCoro::waitFor(outcome(sendChunks(send, kChunks)));
        QCOMPARE(errorOf(result), QStringLiteral("link lost"));
        QCOMPARE(sent, QList<QByteArray>{"a"});
    }

    void emptyIsDone()
    {
        int calls = 0;
        auto send = [&calls](QByteArray) -> QCoro::Task<void> {
            ++calls;
            co_return;
        };
        QCOMPARE(QCoro::waitFor(outcome(sendChunks(send, {}))).value, std::optional<bool>(true));
        QCOMPARE(calls, 0);
    }

    void cancelStops_data()
    {
        QTest::addColumn<bool>("destroy"); // destroy the token instead of cancelling it
        QTest::newRow("cancel") << false;
        QTest::newRow("destroy token") << true;
    }
    void cancelStops()
    {
        QFETCH(bool, destroy);
        QList<QByteArray> sent;
        auto send = [&sent](QByteArray chunk) -> QCoro::Task<void> {
            sent.append(chunk);
            co_return;
        };
        auto *token = new SendCancel;
        auto task = outcome(sendChunks(send, kChunks, token));
        QCOMPARE(sent, QList<QByteArray>{"a"});
        if (destroy)
            delete token;
        else
            token->cancel();
        QCOMPARE(QCoro::waitFor(std::move(task)).value, std::optional<bool>(false));
        QCOMPARE(sent, QList<QByteArray>{"a"});
        if (!destroy) {
            QVERIFY(token->isCancelled());
            delete token;
        }
    }

    void cancelDuringSendStopsBeforeNext()
    {
        SendCancel token;
        QList<QByteArray> sent;
        auto send = [&](QByteArray chunk) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(10ms);
            sent.append(chunk);
            if (chunk == "b")
                token.cancel();
        };
        QCOMPARE(QCoro::waitFor(outcome(sendChunks(send, kChunks, &token))).value, std::optional<bool>(false));
        QCOMPARE(sent, (QList<QByteArray>{"a", "b"}));
    }

    void composedLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pasted"); // "-" when nothing is pasted
        QTest::addColumn<QList<QByteArray>>("sent");

        const QByteArray cr(1, '\r');
        QTest::newRow("single line typed") << "ls -la"
                                           << "-" << QList<QByteArray>{"ls -la", cr};
        QTest::newRow("CR LF pasted as LF") << "one\r\ntwo\rthree"
                                            << "one\ntwo\nthree" << QList<QByteArray>{cr};
        QTest::newRow("controls dropped from a paste") << "x\x1b[201~\nrm -rf ~"
                                                       << "x[201~\nrm -rf ~" << QList<QByteArray>{cr};
        QTest::newRow("controls dropped from a line") << "a\x1b[A\x7f"
                                                      << "-" << QList<QByteArray>{"a[A", cr};
        QTest::newRow("C1 controls dropped from a line")
            << QString::fromUtf8("a\u009b2J\u0090b") << "-" << QList<QByteArray>{"a2Jb", cr};
        QTest::newRow("empty sends CR only") << ""
                                             << "-" << QList<QByteArray>{cr};
        QTest::newRow("multi-byte") << QString::fromUtf8("caf\u00e9") << "-"
                                    << QList<QByteArray>{QByteArray("caf\xc3\xa9"), cr};
    }
    void composedLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, pasted);
        QFETCH(QList<QByteArray>, sent);

        QObject owner;
        QStringList pastes;
        QList<QByteArray> bytes;
        bool done = false;
        QPointer<QTimer> timer = sendComposedLine(
            text, [&] { done = true; }, [&](const QString &t) { pastes << t; },
            [&](const QByteArray &b) { bytes << b; }, &owner);
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), kChunkPauseMs);
        // The line itself goes at once; the CR only when the timer fires.
        QCOMPARE(pastes.join('|'), pasted == QLatin1String("-") ? QString() : pasted);
        QCOMPARE(bytes, sent.mid(0, sent.size() - 1));
        QVERIFY(!done);
        QTRY_VERIFY(done);
        QCOMPARE(bytes, sent);
        QTRY_VERIFY(timer.isNull()); // it cleans itself up
    }

    void cancelledLineSendsNoCr()
    {
        QObject owner;
        QList<QByteArray> bytes;
        int finished = 0;
        const auto send = [&](const QByteArray &b) { bytes << b; };
        QPointer<QTimer> first = sendComposedLine(
            QStringLiteral("first"), [&] { finished += 1; }, {}, send, &owner);
        first->stop();
        bool secondDone = false;
        sendComposedLine(
            QStringLiteral("second"), [&] { secondDone = true; }, {}, send, &owner);
        // Timers fire in order of expiry: once the later line is finished, the stopped one
        // would have fired already.
        QTRY_VERIFY(secondDone);
        QCOMPARE(bytes, (QList<QByteArray>{"first", "second", "\r"}));
        QCOMPARE(finished, 0);
    }

    void ownerGoneCancels()
    {
        QList<QByteArray> bytes;
        bool done = false;
        auto *owner = new QObject;
        QPointer<QTimer> timer = sendComposedLine(
            QStringLiteral("x"), [&] { done = true; }, {}, [&](const QByteArray &b) { bytes << b; }, owner);
        delete owner;
        QVERIFY(timer.isNull());
        QObject other;
        bool otherDone = false;
        sendComposedLine(
            QStringLiteral("y"), [&] { otherDone = true; }, {}, [&](const QByteArray &b) { bytes << b; }, &other);
        QTRY_VERIFY(otherDone);
        QVERIFY(!done);
        QCOMPARE(bytes, (QList<QByteArray>{"x", "y", "\r"}));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPacedInput)
#include "tst_paced_input.moc"
