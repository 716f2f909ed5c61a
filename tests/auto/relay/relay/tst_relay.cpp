// The relay over an in-memory message source: outbox, frame helpers and incoming frames.

#include "common/test_main.h"
#include "core/relay/relay.h"

#include "support/await_task.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTest>

using namespace quenmar::relay;

namespace {

// A transport in memory: records what the relay sends and lets the test feed messages.
struct FakeLink
{
    std::shared_ptr<MessageStream> incoming = std::make_shared<MessageStream>();
    std::shared_ptr<ReadySignal> ready = std::make_shared<ReadySignal>();
    std::shared_ptr<QList<QByteArray>> sent = std::make_shared<QList<QByteArray>>();
    std::shared_ptr<int> closes = std::make_shared<int>(0);

    std::unique_ptr<Relay> relay()
    {
        return Relay::fromParts(
            incoming, [sent = sent](const QByteArray &m) { sent->append(m); },
            [closes = closes]() -> QCoro::Task<void> {
                ++*closes;
                co_return;
            },
            ready);
    }
};

QByteArray frame(int type, const char *channel, const QByteArray &payload = {})
{
    return encodeFrame(static_cast<std::uint8_t>(type), QString::fromUtf8(channel), payload);
}

} // namespace

class TestRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outboxWaitsForReady()
    {
        FakeLink link;
        auto relay = link.relay();
        relay->sub(QStringLiteral("s-aaaaaa"));
        relay->data(QStringLiteral("s-aaaaaa"), "one");
        relay->presence(true);
        QVERIFY(link.sent->isEmpty());
        QVERIFY(!relay->isReady());

        link.ready->complete();
        QVERIFY(relay->isReady());
        const QList<QByteArray> expected{frame(16, "s-aaaaaa"), frame(1, "s-aaaaaa", "one"),
                                         frame(18, "", "{\"active\":true}")};
        QCOMPARE(*link.sent, expected);

        relay->ping();
        QCOMPARE(link.sent->size(), 4);
        QCOMPARE(link.sent->last(), frame(19, ""));
    }

    void failedReadySendsNothing()
    {
        FakeLink link;
        auto relay = link.relay();
        relay->sub(QStringLiteral("files"));
        link.ready->fail(QStringLiteral("refused"));
        relay->data(QStringLiteral("files"), "late");
        link.ready->complete(); // a settled signal does not settle again
        QVERIFY(link.sent->isEmpty());
        QVERIFY(!relay->isReady());
    }

    void readyBeforeConstructionSendsAtOnce()
    {
        FakeLink link;
        link.ready->complete();
        auto relay = link.relay();
        relay->unsub(QStringLiteral("s-bbbbbb"));
        QCOMPARE(*link.sent, QList<QByteArray>{frame(17, "s-bbbbbb")});
    }

    void helpersWriteTheirFrames_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("data") << 0 << frame(1, "s-ab12cd", QByteArray("\0\1", 2));
        QTest::newRow("sub") << 1 << frame(16, "s-ab12cd");
        QTest::newRow("unsub") << 2 << frame(17, "s-ab12cd");
        QTest::newRow("presence true: 15 payload bytes") << 3 << QByteArray("\x12\x00{\"active\":true}", 17);
        QTest::newRow("presence false") << 4 << QByteArray("\x12\x00{\"active\":false}", 18);
        QTest::newRow("ping") << 5 << QByteArray("\x13\x00", 2);
        QTest::newRow("command") << 6 << frame(32, "", "{}");
    }

    void helpersWriteTheirFrames()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, expected);
        FakeLink link;
        link.ready->complete();
        auto relay = link.relay();
        const QString ch = QStringLiteral("s-ab12cd");
        switch (which) {
        case 0:
            relay->data(ch, QByteArray("\0\1", 2));
            break;
        case 1:
            relay->sub(ch);
            break;
        case 2:
            relay->unsub(ch);
            break;
        case 3:
            relay->presence(true);
            break;
        case 4:
            relay->presence(false);
            break;
        case 5:
            relay->ping();
            break;
        case 6:
            relay->send(FrameType::command, QString(), "{}");
            break;
        }
        QCOMPARE(link.sent->size(), 1);
        QCOMPARE(link.sent->first().toHex(), expected.toHex());
    }

    void longChannelIsRefused()
    {
        FakeLink link;
        auto relay = link.relay();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, relay->sub(QString(256, QLatin1Char('x'))));
        link.ready->complete();
        QVERIFY(link.sent->isEmpty());
    }

    void incomingMessagesBecomeFrames()
    {
        FakeLink link;
        auto relay = link.relay();
        link.incoming->addBinary(QByteArray("\x21", 1)); // too short: dropped
        link.incoming->addBinary(frame(1, "s-aaaaaa", "out"));
        link.incoming->addBinary(QByteArray("\x01\x09s-a", 5)); // L past the end: dropped
        link.incoming->addText(QStringLiteral("\x21") + QChar(0) + QStringLiteral("{\"t\":\"sessions\"}"));
        link.incoming->addBinary(QByteArray("\x21\x00", 2));
        link.incoming->end();

        QList<Frame> frames;
        while (auto f = quenmar::testing::awaitTask(relay->next()))
            frames.append(*f);
        const QList<Frame> expected{Frame{1, QStringLiteral("s-aaaaaa"), "out"},
                                    Frame{33, QString(), "{\"t\":\"sessions\"}"}, Frame{33, QString(), {}}};
        QCOMPARE(frames, expected);
        // The end stays the end.
        QVERIFY(!quenmar::testing::awaitTask(relay->next()).has_value());
    }

    void errorsPassThrough()
    {
        FakeLink link;
        auto relay = link.relay();
        link.incoming->addBinary(frame(1, "a", "1"));
        link.incoming->addBinary(QByteArray("\x01\x01\xff", 3)); // channel not UTF-8
        link.incoming->addError(QStringLiteral("connection reset"));
        link.incoming->addBinary(frame(1, "b", "2"));
        link.incoming->end();

        QCOMPARE(quenmar::testing::awaitTask(relay->next())->channel, QStringLiteral("a"));
        QVERIFY_THROWS_EXCEPTION(FrameFormatError, quenmar::testing::awaitTask(relay->next()));
        try {
            quenmar::testing::awaitTask(relay->next());
            QFAIL("the error event was not raised");
        } catch (const RelayError &e) {
            QCOMPARE(e.message(), QStringLiteral("connection reset"));
        }
        QCOMPARE(quenmar::testing::awaitTask(relay->next())->channel, QStringLiteral("b"));
        QVERIFY(!quenmar::testing::awaitTask(relay->next()).has_value());
    }

    // A reader that is busy between frames gets every frame, in order, one at a time.
    void readerGetsFramesOneAtATime()
    {
        FakeLink link;
        auto relay = link.relay();
        QList<QByteArray> seen;
        int inFlight = 0;
        int maxInFlight = 0;
        auto reader = [&]() -> QCoro::Task<void> {
            while (auto f = co_await relay->next()) {
                maxInFlight = std::max(maxInFlight, ++inFlight);
                seen.append(f->payload);
                QTimer busy; // busy with this frame for one turn of the event loop
                busy.setSingleShot(true);
                busy.start(0);
                co_await busy;
                --inFlight;
            }
        };
        auto task = reader();
        QVERIFY(!task.isReady()); // waiting for the first message
        for (int i = 0; i < 5; ++i)
            link.incoming->addBinary(frame(1, "s-aaaaaa", QByteArray::number(i)));
        link.incoming->end();
        QCoro::waitFor(task);
        QCOMPARE(seen, (QList<QByteArray>{"0", "1", "2", "3", "4"}));
        QCOMPARE(maxInFlight, 1);
    }

    void framesGenerator()
    {
        FakeLink link;
        auto relay = link.relay();
        link.incoming->addBinary(frame(1, "x", "1"));
        link.incoming->addBinary(frame(33, "", "2"));
        link.incoming->addError(QStringLiteral("lost"));
        auto consume = [&]() -> QCoro::Task<QList<QByteArray>> {
            QList<QByteArray> payloads;
            auto gen = relay->frames();
            try {
                for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it)
                    payloads.append((*it).payload);
            } catch (const RelayError &) {
                payloads.append("error");
            }
            co_return payloads;
        };
        QCOMPARE(quenmar::testing::awaitTask(consume()), (QList<QByteArray>{"1", "2", "error"}));
    }

    // The reader's own end: a waiting read gets the end at once, unread and later messages
    // are dropped, and nothing of the read keeps the message stream alive.
    void stopReadingEndsTheReader()
    {
        FakeLink link;
        auto relay = link.relay();
        auto waiting = relay->next();
        QVERIFY(!waiting.isReady());
        relay->stopReading();
        QVERIFY(waiting.isReady());
        QVERIFY(!quenmar::testing::awaitTask(std::move(waiting)).has_value());

        FakeLink queued;
        auto other = queued.relay();
        queued.incoming->addBinary(frame(1, "a", "unread"));
        other->stopReading();
        queued.incoming->addBinary(frame(1, "a", "late"));
        QVERIFY(!quenmar::testing::awaitTask(other->next()).has_value());
        QVERIFY(!quenmar::testing::awaitTask(other->next()).has_value());
        other->send(1, QStringLiteral("a"), "still sent"); // sending is close's business
        queued.ready->complete();
        QCOMPARE(queued.sent->size(), 1);

        const std::weak_ptr<MessageStream> stream = link.incoming;
        link.incoming.reset();
        relay.reset();
        QVERIFY(stream.expired());
    }

    void closeRunsTheCloseFunctionAndStopsSending()
    {
        FakeLink link;
        auto relay = link.relay();
        relay->sub(QStringLiteral("a"));
        quenmar::testing::awaitTask(relay->close());
        QCOMPARE(*link.closes, 1);
        QVERIFY(relay->isClosed());
        link.ready->complete();
        relay->sub(QStringLiteral("b"));
        QVERIFY(link.sent->isEmpty());
    }

    void endpoint_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "wss://relay.example"
                               << "m1"
                               << "t1"
                               << "wss://relay.example/term?machine=m1&ticket=t1";
        QTest::newRow("trailing slash, path") << "ws://h:8080/api/"
                                              << "m"
                                              << "t"
                                              << "ws://h:8080/api/term?machine=m&ticket=t";
        QTest::newRow("reserved characters") << "wss://h"
                                             << "a&b=c"
                                             << "x+y/z?#%"
                                             << "wss://h/term?machine=a%26b%3Dc&ticket=x%2By%2Fz%3F%23%25";
        QTest::newRow("space and non-ASCII")
            << "wss://h"
            << "my mac" << QStringLiteral("\u00e9") << "wss://h/term?machine=my%20mac&ticket=%C3%A9";
    }

    void endpoint()
    {
        QFETCH(QString, base);
        QFETCH(QString, machine);
        QFETCH(QString, ticket);
        QFETCH(QString, expected);
        QCOMPARE(Relay::endpoint(base, machine, ticket).toString(QUrl::FullyEncoded), expected);
    }

    void baseFromApiBase_data()
    {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://quenmar.example"
                               << "wss://quenmar.example";
        QTest::newRow("http") << "http://127.0.0.1:8080"
                              << "ws://127.0.0.1:8080";
        QTest::newRow("already ws") << "ws://x"
                                    << "ws://x";
    }

    void baseFromApiBase()
    {
        QFETCH(QString, api);
        QFETCH(QString, expected);
        QCOMPARE(Relay::baseFromApiBase(api), expected);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
