// End-to-end checks of the stand-in relay: daemon and client links, tickets,
// frame routing, presence, last contact and injected faults.

#include "common/test_main.h"
#include "support/standin/standin_fixture.h"

#include <QtTest>

using namespace quenmar::standin::test;

namespace {

struct Machine
{
    QString id;
    QByteArray secret;
};

} // namespace

class TestStandinRelay : public QObject
{
    Q_OBJECT

private:
    StandinProcess m_standin;
    std::unique_ptr<HttpClient> m_http;
    QString m_token;
    Machine m_machine;

    QString signUp(HttpClient &http, const QString &email)
    {
        const HttpAnswer a =
            http.post(QStringLiteral("/api/signup"), {{"email", email.toStdString()}, {"password", "correct horse"}});
        return a.ok() ? qs(a.text("token")) : QString();
    }

    Machine pairMachine(HttpClient &http, const QString &token, const char *build = "b-1")
    {
        const HttpAnswer pairing = http.post(QStringLiteral("/api/pair"), {{"label", "box"}}, token);
        if (!pairing.ok())
            return {};
        const HttpAnswer claim = http.post(QStringLiteral("/daemon/claim"),
                                           {{"code", pairing.text("code")}, {"label", "host"}, {"build", build}});
        if (!claim.ok())
            return {};
        return {qs(claim.text("machine_id")), QByteArray::fromStdString(claim.text("secret"))};
    }

    QString ticketFor(HttpClient &http, const QString &token, const QString &machine)
    {
        return qs(http.post(QStringLiteral("/api/ticket"), {{"machine", machine.toStdString()}}, token).text("ticket"));
    }

    QUrl termUrl(const QString &machine, const QString &ticket) const
    {
        QUrl url(m_standin.baseUrl);
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/term"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("machine"), machine);
        q.addQueryItem(QStringLiteral("ticket"), ticket);
        url.setQuery(q);
        return url;
    }

    QUrl daemonUrl(const QString &machine, const QString &build = QStringLiteral("b-2")) const
    {
        QUrl url(m_standin.baseUrl);
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/daemon"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("machine"), machine);
        q.addQueryItem(QStringLiteral("build"), build);
        url.setQuery(q);
        return url;
    }

    bool openClient(Peer &peer, const QString &machine)
    {
        return peer.open(termUrl(machine, ticketFor(*m_http, m_token, machine)));
    }

    Json relayState(const QString &machine)
    {
        return m_http->get(QStringLiteral("/standin/relay?machine=") + machine, m_token).body;
    }

    // Restarts the service with extra options on the same data.
    void restartWith(const QStringList &extra)
    {
        m_standin.stop();
        QVERIFY(m_standin.start(extra, m_standin.dataDir()));
        m_http = std::make_unique<HttpClient>(m_standin.baseUrl);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_standin.start({QStringLiteral("--test-control")}), m_standin.output().constData());
        m_http = std::make_unique<HttpClient>(m_standin.baseUrl);
        m_token = signUp(*m_http, QStringLiteral("relay@example.test"));
        QVERIFY(!m_token.isEmpty());
        m_machine = pairMachine(*m_http, m_token);
        QVERIFY(!m_machine.id.isEmpty());
        QVERIFY(!m_machine.secret.isEmpty());
    }

    void daemonLinkNeedsTheMachineSecret_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        QTest::newRow("no authorization") << QString() << QByteArray() << 401;
        QTest::newRow("wrong secret") << QString() << QByteArray("Bearer not-the-secret") << 401;
        QTest::newRow("unknown machine") << QStringLiteral("m-nosuchmachine") << QByteArray("SECRET") << 401;
        QTest::newRow("basic scheme") << QString() << QByteArray("Basic SECRETONLY") << 401;
        QTest::newRow("right secret") << QString() << QByteArray("SECRET") << 101;
    }

    void daemonLinkNeedsTheMachineSecret()
    {
        QFETCH(QString, machine);
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        if (machine.isEmpty())
            machine = m_machine.id;
        if (authorization == "SECRET")
            authorization = "Bearer " + m_machine.secret;
        else if (authorization == "Basic SECRETONLY")
            authorization = "Basic " + m_machine.secret;
        const QByteArray header = authorization.isEmpty() ? QByteArray() : "Authorization: " + authorization + "\r\n";
        QCOMPARE(upgradeStatus(m_standin.port, "/daemon?machine=" + machine.toUtf8() + "&build=x", header), status);
    }

    void ticketsOpenOneLinkToTheirMachine()
    {
        const Machine other = pairMachine(*m_http, m_token);
        QVERIFY(!other.id.isEmpty());
        const QByteArray machine = m_machine.id.toUtf8();

        QCOMPARE(upgradeStatus(m_standin.port, "/term?machine=" + machine), 401);
        QCOMPARE(upgradeStatus(m_standin.port, "/term?machine=" + machine + "&ticket=made-up"), 401);

        const QByteArray otherTicket = ticketFor(*m_http, m_token, other.id).toUtf8();
        QCOMPARE(upgradeStatus(m_standin.port, "/term?machine=" + machine + "&ticket=" + otherTicket), 403);

        const QByteArray ticket = ticketFor(*m_http, m_token, m_machine.id).toUtf8();
        QVERIFY(!ticket.isEmpty());
        QCOMPARE(upgradeStatus(m_standin.port, "/term?machine=" + machine + "&ticket=" + ticket), 101);
        QCOMPARE(upgradeStatus(m_standin.port, "/term?machine=" + machine + "&ticket=" + ticket), 401);

        // A ticket lasts a minute.
        const QByteArray stale = ticketFor(*m_http, m_token, m_machine.id).toUtf8();
        QVERIFY(m_http->post(QStringLiteral("/standin/clock"), {{"advance_ms", 61000}}).ok());
        QCOMPARE(upgradeStatus(m_standin.port, "/term?machine=" + machine + "&ticket=" + stale), 401);

        // A ticket is only handed out for the caller's own machine.
        const QString stranger = signUp(*m_http, QStringLiteral("stranger@example.test"));
        const HttpAnswer refused =
            m_http->post(QStringLiteral("/api/ticket"), {{"machine", machine.toStdString()}}, stranger);
        QCOMPARE(refused.status, 404);
        QCOMPARE(refused.error(), std::string("not found"));
    }

    void routesFramesBetweenClientsAndDaemon()
    {
        Peer daemon, subscribed, bystander;
        QVERIFY(daemon.open(daemonUrl(m_machine.id), m_machine.secret));
        QVERIFY(openClient(subscribed, m_machine.id));
        QVERIFY(openClient(bystander, m_machine.id));

        // Subscription, presence and ping stay with the relay; data and commands reach
        // the daemon unchanged, subscribed or not.
        subscribed.send(16, "s-aaaaaa");
        subscribed.send(18, "", R"({"active":true})");
        const QByteArray data = Peer::frame(1, "s-aaaaaa", QByteArray("\x00\x01sealed", 8));
        const QByteArray command = Peer::frame(32, "s-bbbbbb", R"({"cmd":"hello"})");
        subscribed.ws.sendBinaryMessage(data);
        bystander.ws.sendBinaryMessage(command);
        QVERIFY(daemon.waitFrames(2));
        QVERIFY(daemon.frames.contains(data));
        QVERIFY(daemon.frames.contains(command));

        // Ping: answered to the sender only, with a frame that is neither 1 nor 33.
        bystander.send(19, "");
        QVERIFY(bystander.waitFrames(1));
        QCOMPARE(bystander.frames.first(), Peer::frame(34, ""));

        // Daemon to clients: type 1 only to subscribers of its channel, type 33 to everyone.
        const QByteArray output = Peer::frame(1, "s-aaaaaa", "output");
        const QByteArray otherOutput = Peer::frame(1, "s-cccccc", "elsewhere");
        const QByteArray control = Peer::frame(33, "s-aaaaaa", R"({"t":"status"})");
        daemon.ws.sendBinaryMessage(output);
        daemon.ws.sendBinaryMessage(otherOutput);
        daemon.ws.sendBinaryMessage(control);
        QVERIFY(subscribed.waitFrames(2));
        QVERIFY(bystander.waitFrames(2));
        QCOMPARE(subscribed.frames, (QList<QByteArray>{output, control}));
        QCOMPARE(bystander.frames.mid(1), QList<QByteArray>{control});

        // After unsubscribing, the channel's output no longer arrives.
        subscribed.send(17, "s-aaaaaa");
        const QByteArray marker = Peer::frame(33, "", R"({"t":"marker"})");
        daemon.ws.sendBinaryMessage(output);
        daemon.ws.sendBinaryMessage(marker);
        QVERIFY(subscribed.waitFrames(3));
        QCOMPARE(subscribed.frames.last(), marker);

        // Nothing of the relay's own frames went to the daemon.
        QCOMPARE(daemon.frames.size(), 2);
    }

    void malformedFramesAreDroppedAndTheLinkLives()
    {
        Peer daemon, client;
        QVERIFY(daemon.open(daemonUrl(m_machine.id), m_machine.secret));
        QVERIFY(openClient(client, m_machine.id));
        client.ws.sendBinaryMessage(QByteArray("\x20", 1));        // one byte
        client.ws.sendBinaryMessage(QByteArray("\x20\x09s-a", 5)); // channel runs past the end
        daemon.ws.sendBinaryMessage(QByteArray("\x21", 1));
        client.ws.sendTextMessage(QStringLiteral(" \x01x{}")); // a text message is read as its bytes
        QVERIFY(daemon.waitFrames(1));
        QCOMPARE(daemon.frames.first(), QByteArray(" \x01x{}"));
        client.send(19, "");
        QVERIFY(client.waitFrames(1));
        QCOMPARE(client.frames, QList<QByteArray>{Peer::frame(34, "")});
    }

    void framesWithoutDaemonAreDropped()
    {
        const Machine lonely = pairMachine(*m_http, m_token);
        Peer client;
        QVERIFY(openClient(client, lonely.id));
        client.send(32, "", "early");
        client.send(19, ""); // the relay has seen the early frame once the pong is back
        QVERIFY(client.waitFrames(1));

        Peer daemon;
        QVERIFY(daemon.open(daemonUrl(lonely.id), lonely.secret));
        QVERIFY(waitUntil([&] { return relayState(lonely.id).value("daemon", false); }));
        client.send(32, "", "late");
        QVERIFY(daemon.waitFrames(1));
        QCOMPARE(daemon.frames, QList<QByteArray>{Peer::frame(32, "", "late")});
    }

    void aNewDaemonLinkReplacesTheOld()
    {
        Peer first, second, client;
        QVERIFY(first.open(daemonUrl(m_machine.id), m_machine.secret));
        QVERIFY(second.open(daemonUrl(m_machine.id), m_machine.secret));
        QVERIFY(waitUntil([&] { return first.closed; }));
        QVERIFY(openClient(client, m_machine.id));
        client.send(32, "", "to the new link");
        QVERIFY(second.waitFrames(1));
        QCOMPARE(second.frames.first(), Peer::frame(32, "", "to the new link"));
        QVERIFY(first.frames.isEmpty());
    }

    void recordsPresence()
    {
        Peer client, quiet;
        QVERIFY(openClient(client, m_machine.id));
        QVERIFY(openClient(quiet, m_machine.id));
        QVERIFY(waitUntil([&] { return relayState(m_machine.id).value("clients", 0) == 2; }));
        QCOMPARE(relayState(m_machine.id).value("active_clients", -1), 0);

        client.send(18, "", R"({"active":true})");
        QVERIFY(waitUntil([&] { return relayState(m_machine.id).value("active_clients", -1) == 1; }));
        quiet.send(18, "", R"({"active":"yes"})"); // not a boolean: ignored
        client.send(18, "", R"({"active":false})");
        QVERIFY(waitUntil([&] { return relayState(m_machine.id).value("active_clients", -1) == 0; }));
    }

    void daemonLinkSetsLastSeenAndBuild()
    {
        const Machine fresh = pairMachine(*m_http, m_token, "claim-build");
        auto find = [&]() -> Json {
            const HttpAnswer list = m_http->get(QStringLiteral("/api/machines"), m_token);
            for (const Json &m : list.body["machines"])
                if (m["id"] == fresh.id.toStdString())
                    return m;
            return Json();
        };
        Json before = find();
        QVERIFY(before.is_object());
        QVERIFY(before["last_seen"].is_null());
        QCOMPARE(before["build"].get<std::string>(), std::string("claim-build"));

        const qint64 opened = QDateTime::currentMSecsSinceEpoch();
        Peer daemon;
        QVERIFY(daemon.open(daemonUrl(fresh.id, QStringLiteral("link-build")), fresh.secret));
        QVERIFY(waitUntil([&] { return find()["last_seen"].is_number_integer(); }));
        const Json after = find();
        QVERIFY(after["last_seen"].get<qint64>() >= opened - 1000);
        QCOMPARE(after["build"].get<std::string>(), std::string("link-build"));
    }

    void lastSeenIsRefreshedWhileLinked()
    {
        restartWith({QStringLiteral("--test-control"), QStringLiteral("--seen-interval-ms"), QStringLiteral("20")});
        const Machine witness = pairMachine(*m_http, m_token);
        auto lastSeen = [&](const QString &id) -> qint64 {
            const HttpAnswer list = m_http->get(QStringLiteral("/api/machines"), m_token);
            for (const Json &m : list.body["machines"])
                if (m["id"] == id.toStdString() && m["last_seen"].is_number_integer())
                    return m["last_seen"].get<qint64>();
            return -1;
        };
        auto clock = [&](qint64 advance) {
            return m_http->post(QStringLiteral("/standin/clock"), {{"advance_ms", advance}})
                .body.value("now", qint64(-1));
        };
        Peer daemon;
        QVERIFY(daemon.open(daemonUrl(m_machine.id), m_machine.secret));
        const qint64 later = clock(3600 * 1000);
        QVERIFY(later > 0);
        QVERIFY(waitUntil([&] { return lastSeen(m_machine.id) >= later; }));

        // The closing time is recorded, and no refresh follows it: once a linked
        // witness machine shows a newer refresh, the closed one still has its closing time.
        daemon.ws.close();
        QVERIFY(waitUntil([&] { return relayState(m_machine.id).value("daemon", true) == false; }));
        const qint64 closedAt = lastSeen(m_machine.id);
        QVERIFY(closedAt >= later);
        const qint64 afterClose = clock(3600 * 1000);
        Peer witnessDaemon;
        QVERIFY(witnessDaemon.open(daemonUrl(witness.id), witness.secret));
        QVERIFY(waitUntil([&] { return lastSeen(witness.id) >= afterClose; }));
        const qint64 tick = clock(60 * 1000); // only a periodic refresh can bring the witness here
        QVERIFY(waitUntil([&] { return lastSeen(witness.id) >= tick; }));
        QCOMPARE(lastSeen(m_machine.id), closedAt);
    }

    void deletingAMachineClosesItsLinks()
    {
        const Machine doomed = pairMachine(*m_http, m_token);
        Peer daemon, client;
        QVERIFY(daemon.open(daemonUrl(doomed.id), doomed.secret));
        QVERIFY(openClient(client, doomed.id));
        QVERIFY(m_http->post(QStringLiteral("/api/machines/delete"), {{"id", doomed.id.toStdString()}}, m_token).ok());
        QVERIFY(waitUntil([&] { return daemon.closed && client.closed; }));
        const QByteArray header = "Authorization: Bearer " + doomed.secret + "\r\n";
        QCOMPARE(upgradeStatus(m_standin.port, "/daemon?machine=" + doomed.id.toUtf8(), header), 401);
    }

    void injectedFaults()
    {
        restartWith({QStringLiteral("--test-control"), QStringLiteral("--fault"),
                     QStringLiteral("drop:type=33,dir=down,count=1"), QStringLiteral("--fault"),
                     QStringLiteral("delay:type=33,dir=down,channel=slow,ms=200"), QStringLiteral("--fault"),
                     QStringLiteral("close:type=32,dir=up,channel=bye")});
        Peer daemon, client;
        QVERIFY(daemon.open(daemonUrl(m_machine.id), m_machine.secret));
        QVERIFY(openClient(client, m_machine.id));
        client.send(16, "s-aaaaaa");
        client.send(19, "");
        QVERIFY(client.waitFrames(1)); // subscription is in place

        const QByteArray first = Peer::frame(33, "", "first");
        const QByteArray second = Peer::frame(33, "", "second");
        const QByteArray slow = Peer::frame(33, "slow", "held back");
        const QByteArray after = Peer::frame(1, "s-aaaaaa", "after the slow one");
        daemon.ws.sendBinaryMessage(first); // dropped once
        daemon.ws.sendBinaryMessage(second);
        daemon.ws.sendBinaryMessage(slow); // delayed; what follows keeps its place behind it
        daemon.ws.sendBinaryMessage(after);
        QVERIFY(client.waitFrames(4));
        QCOMPARE(client.frames.mid(1), (QList<QByteArray>{second, slow, after}));

        client.send(32, "bye", "closing");
        QVERIFY(waitUntil([&] { return client.closed; }));
        QVERIFY(daemon.frames.isEmpty());

        // Rules can be cleared and added while the service runs.
        Peer another;
        QVERIFY(openClient(another, m_machine.id));
        QVERIFY(
            m_http->post(QStringLiteral("/standin/fault"), {{"clear", true}, {"rule", "drop:type=32,dir=up,count=1"}})
                .ok());
        QCOMPARE(m_http->post(QStringLiteral("/standin/fault"), {{"rule", "vanish"}}).error(),
                 std::string("bad fault"));
        another.send(32, "bye", "dropped");
        another.send(32, "bye", "passes");
        QVERIFY(daemon.waitFrames(1));
        QCOMPARE(daemon.frames, QList<QByteArray>{Peer::frame(32, "bye", "passes")});
    }

    void faultSpecsAreChecked_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::newRow("unknown action") << QStringLiteral("explode");
        QTest::newRow("bad direction") << QStringLiteral("drop:dir=sideways");
        QTest::newRow("type out of range") << QStringLiteral("drop:type=300");
        QTest::newRow("unknown key") << QStringLiteral("delay:speed=3");
        QTest::newRow("not key=value") << QStringLiteral("drop:type");
    }

    void faultSpecsAreChecked()
    {
        QFETCH(QString, spec);
        QTemporaryDir dir;
        QProcess process;
        process.start(standinProgram(), {QStringLiteral("--data"), dir.path(), QStringLiteral("--fault"), spec});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("--fault"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestStandinRelay)
#include "tst_standin_relay.moc"
