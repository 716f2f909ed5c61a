// The relay link against a real WebSocket server on loopback.

#include "common/test_main.h"
#include "core/relay/relay.h"

#include "support/await_task.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace quenmar::relay;
using quenmar::testing::awaitTask;

class TestRelayLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWebSocketServer> m_server;

    QString base(const QString &path = QString()) const
    {
        return QStringLiteral("ws://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path);
    }

    // The next connection the server accepts.
    QWebSocket *accept()
    {
        if (!m_server->hasPendingConnections()) {
            QSignalSpy spy(m_server.get(), &QWebSocketServer::newConnection);
            if (!spy.wait(5000))
                return nullptr;
        }
        QWebSocket *peer = m_server->nextPendingConnection();
        if (peer)
            peer->setParent(m_server.get());
        return peer;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<QWebSocketServer>(QStringLiteral("relay"), QWebSocketServer::NonSecureMode);
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    }

    void cleanup() { m_server.reset(); }

    void queryValuesArriveAsSent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("plain") << QString() << "m-1"
                               << "abc"
                               << "/term";
        QTest::newRow("reserved characters") << QString() << "a&b=c d"
                                             << "x+y/z?#%25"
                                             << "/term";
        QTest::newRow("non-ASCII, base with a path") << "/relay/" << QStringLiteral("mac \u00e9\u4e2d") << "t=="
                                                     << "/relay/term";
    }

    void queryValuesArriveAsSent()
    {
        QFETCH(QString, path);
        QFETCH(QString, machine);
        QFETCH(QString, ticket);
        QFETCH(QString, expectedPath);
        auto relay = Relay::connect(base(path), machine, ticket);
        QWebSocket *peer = accept();
        QVERIFY(peer);
        const QUrl url = peer->requestUrl();
        QCOMPARE(url.path(), expectedPath);
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("machine"), QUrl::FullyDecoded), machine);
        QCOMPARE(query.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded), ticket);
    }

    void framesCrossBothWays()
    {
        auto relay = Relay::connect(base(), QStringLiteral("m"), QStringLiteral("t"));
        // Queued before the socket is open, sent in order once it is.
        relay->sub(QStringLiteral("s-ab12cd"));
        relay->presence(true);
        QWebSocket *peer = accept();
        QVERIFY(peer);
        QSignalSpy received(peer, &QWebSocket::binaryMessageReceived);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 5000);
        QCOMPARE(received.at(0).at(0).toByteArray(), encodeFrame(16, QStringLiteral("s-ab12cd"), {}));
        QCOMPARE(received.at(1).at(0).toByteArray(), encodeFrame(18, QString(), "{\"active\":true}"));
        QVERIFY(relay->isReady());
        relay->data(QStringLiteral("s-ab12cd"), QByteArray("\0in", 3));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, 5000);
        QCOMPARE(received.at(2).at(0).toByteArray(), encodeFrame(1, QStringLiteral("s-ab12cd"), QByteArray("\0in", 3)));

        peer->sendBinaryMessage(encodeFrame(1, QStringLiteral("s-ab12cd"), QByteArray("\xff\0out", 5)));
        peer->sendTextMessage(QStringLiteral("!") + QChar(0) + QStringLiteral("{\"t\":\"sessions\",\"list\":[]}"));
        peer->sendBinaryMessage(QByteArray("\x01", 1)); // dropped
        peer->sendBinaryMessage(encodeFrame(33, QString(), "{}"));

        const auto first = awaitTask(relay->next());
        QVERIFY(first);
        QCOMPARE(*first, (Frame{1, QStringLiteral("s-ab12cd"), QByteArray("\xff\0out", 5)}));
        const auto second = awaitTask(relay->next());
        QVERIFY(second);
        QCOMPARE(*second, (Frame{33, QString(), "{\"t\":\"sessions\",\"list\":[]}"}));
        const auto third = awaitTask(relay->next());
        QVERIFY(third);
        QCOMPARE(*third, (Frame{33, QString(), "{}"}));

        // Closing ends the server's side and the incoming frames.
        QSignalSpy gone(peer, &QWebSocket::disconnected);
        awaitTask(relay->close());
        QVERIFY(relay->isClosed());
        QVERIFY(gone.size() == 1 || gone.wait(5000));
        QVERIFY(!awaitTask(relay->next()).has_value());
    }

    void serverClosingEndsTheFrames()
    {
        auto relay = Relay::connect(base(), QStringLiteral("m"), QStringLiteral("t"));
        QWebSocket *peer = accept();
        QVERIFY(peer);
        peer->sendBinaryMessage(encodeFrame(33, QString(), "bye"));
        peer->close();
        const auto last = awaitTask(relay->next());
        QVERIFY(last);
        QCOMPARE(last->payload, QByteArray("bye"));
        QVERIFY(!awaitTask(relay->next()).has_value());
    }

    void unreachableRelayIsAnErrorThenTheEnd_data()
    {
        QTest::addColumn<QString>("base");
        // A port that was open a moment ago and is closed now.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QTest::newRow("closed port") << QStringLiteral("ws://127.0.0.1:%1").arg(port);
        QTest::newRow("not a WebSocket scheme") << QStringLiteral("ftp://127.0.0.1:%1").arg(port);
        QTest::newRow("an API base used as it stands") << QStringLiteral("http://127.0.0.1:%1").arg(port);
        QTest::newRow("no host") << QStringLiteral("ws://");
    }

    void unreachableRelayIsAnErrorThenTheEnd()
    {
        QFETCH(QString, base);
        auto relay = Relay::connect(base, QStringLiteral("m"), QStringLiteral("t"));
        relay->sub(QStringLiteral("s-aaaaaa"));
        QVERIFY_THROWS_EXCEPTION(RelayError, awaitTask(relay->next()));
        QVERIFY(!awaitTask(relay->next()).has_value());
        QVERIFY(!relay->isReady());
        awaitTask(relay->close());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestRelayLink)
#include "tst_relay_link.moc"
