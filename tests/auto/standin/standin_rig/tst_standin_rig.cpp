// The stand-in rig as the end-to-end tests of the application use it: a service restarted on its
// port with its data, the commands the application shows run as a user pastes them, daemons
// restarted with a new identity, a fleet in one process with agents waiting, and what the rig
// reads back (tokens revoked, links, commands taken, messages an agent took). A client built
// from the wire layouts alone checks each through the real relay.

#include "common/test_main.h"
#include "support/daemon_harness.h"
#include "support/standin/standin_rig.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrlQuery>

#include <set>

using namespace harness;
using quenmar::testing::StandinRig;

namespace {

// A client's relay link to one machine, opened with a fresh ticket.
struct Link
{
    QWebSocket ws;
    std::vector<QByteArray> received;

    bool open(StandinRig &rig, const QString &machine)
    {
        const auto answer = rig.post(QStringLiteral("/api/ticket"), Json{{"machine", str(machine)}});
        if (!answer || !answer->contains("ticket"))
            return false;
        QObject::connect(&ws, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray &m) { received.push_back(m); });
        QUrl url(rig.baseUrl());
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/term"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("machine"), machine);
        q.addQueryItem(QStringLiteral("ticket"), QString::fromStdString((*answer)["ticket"].get<std::string>()));
        url.setQuery(q);
        ws.open(url);
        return waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; });
    }
    Pipe pipe()
    {
        return Pipe{[this](const QByteArray &f) { ws.sendBinaryMessage(f); }, &received};
    }
    void subscribe(const QString &channel) { ws.sendBinaryMessage(qr::encodeFrame(16, channel, {})); }
};

// The session list a machine answers, or nothing when no answer comes within `ms`.
std::optional<Json> listOf(Client &client, int ms = 15000)
{
    const size_t since = client.mark();
    client.cmd(QString(), OJson{{"t", "list"}});
    const auto snap = client.waitKind(QStringLiteral("sessions"), since, QStringLiteral("*"), ms);
    return snap ? std::optional<Json>(snap->msg) : std::nullopt;
}

std::map<std::string, std::string> statuses(const Json &snap)
{
    std::map<std::string, std::string> out;
    for (const Json &s : snap["sessions"])
        out[s.value("id", std::string())] = s.value("status", std::string());
    return out;
}

QByteArray fingerprintOf(const QByteArray &pub)
{
    return "SHA256:"
        + QCryptographicHash::hash(pub, QCryptographicHash::Sha256).toBase64(QByteArray::OmitTrailingEquals);
}

quenmar::crypto::Device deviceOf(const Client &client)
{
    return quenmar::crypto::Device::fromSeed(client.seed());
}

} // namespace

class TestStandinRig final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serviceRestartKeepsPortDataAndSessions();
    void pairingAndEnrolCommandsRunAsShown();
    void newIdentityOnRestart();
    void fleetWithWaitingAgents();
    void accountsTokensAndLinks();
    void commandsTakenAndAgentMessages();
};

void TestStandinRig::serviceRestartKeepsPortDataAndSessions()
{
    StandinRig rig;
    QVERIFY2(rig.startService(), qPrintable(rig.error()));
    Client probe(Pipe{}, QString());
    QVERIFY2(rig.addMachine(deviceOf(probe)), qPrintable(rig.error() + rig.logs()));
    const quint16 port = rig.port();
    const QString base = rig.baseUrl();

    auto link = std::make_unique<Link>();
    QVERIFY(link->open(rig, rig.machineId()));
    auto client = std::make_unique<Client>(link->pipe(), rig.machineId(), probe.seed());
    const QString id = QStringLiteral("s-count1");
    link->subscribe(id);
    size_t since = client->mark();
    client->cmd(id,
                OJson{{"t", "start"},
                      {"cmd", "i=0; while :; do i=$((i+1)); echo line-$i; sleep 0.05; done"},
                      {"args", OJson::array()},
                      {"cwd", ""}});
    QVERIFY(client->waitKind(QStringLiteral("started"), since, id));

    rig.stopService();
    QVERIFY(!rig.get(QStringLiteral("/api/me")));
    QVERIFY(waitUntil([&] { return link->ws.state() != QAbstractSocket::ConnectedState; }));
    QVERIFY2(rig.resumeService(), qPrintable(rig.error() + rig.logs()));
    QCOMPARE(rig.port(), port);
    QCOMPARE(rig.baseUrl(), base);
    // The data stayed: the same token signs in, the machine is still listed.
    const auto me = rig.get(QStringLiteral("/api/me"));
    QVERIFY2(me, qPrintable(rig.error()));
    QVERIFY((*me)["email"] == Json("demo@quenmar.test"));
    const auto machines = rig.get(QStringLiteral("/api/machines"));
    QVERIFY(machines && (*machines)["machines"].size() == 1);
    QVERIFY((*machines)["machines"][0]["id"] == Json(str(rig.machineId())));

    // The daemon finds the relay again by itself, and its session kept running.
    QVERIFY2(rig.waitLinked(), qPrintable(rig.error() + rig.logs()));
    link = std::make_unique<Link>();
    QVERIFY(link->open(rig, rig.machineId()));
    client = std::make_unique<Client>(link->pipe(), rig.machineId(), probe.seed());
    const auto snap = listOf(*client);
    QVERIFY(snap);
    QCOMPARE(statuses(*snap), (std::map<std::string, std::string>{{"s-count1", "running"}}));
    link->subscribe(id);
    auto ch = client->attach(id);
    QVERIFY(ch);
    static const QRegularExpression number(QStringLiteral("line-(\\d+)"));
    auto last = [&] {
        int n = 0;
        for (const auto &m : number.globalMatch(QString::fromUtf8(client->text(*ch))))
            n = std::max(n, m.captured(1).toInt());
        return n;
    };
    QVERIFY(waitUntil([&] { return last() > 0; }));
    const int first = last();
    QVERIFY(waitUntil([&] { return last() > first; }));

    // Restarting in one step does the same.
    QVERIFY2(rig.restartService(), qPrintable(rig.error()));
    QCOMPARE(rig.port(), port);
    QVERIFY(rig.waitLinked());
}

void TestStandinRig::pairingAndEnrolCommandsRunAsShown()
{
    StandinRig rig;
    QVERIFY2(rig.startService(), qPrintable(rig.error()));
    const QString command = rig.pairingCommand(QStringLiteral("desk"));
    QVERIFY(command.startsWith(QStringLiteral("riduvazo pair --server ") + rig.baseUrl() + QStringLiteral(" --code ")));
    QVERIFY2(rig.runPairingCommand(command), qPrintable(rig.error() + rig.logs()));
    QCOMPARE(rig.machineCount(), 1);
    const auto machines = rig.get(QStringLiteral("/api/machines"));
    QVERIFY(machines && (*machines)["machines"].size() == 1);
    QVERIFY((*machines)["machines"][0]["label"] == Json("desk"));
    QVERIFY((*machines)["machines"][0]["id"] == Json(str(rig.machineId())));
    QVERIFY((*machines)["machines"][0]["last_seen"].is_number());
    // A code pairs once.
    QVERIFY(!rig.runPairingCommand(command));
    QCOMPARE(rig.machineCount(), 1);
    QVERIFY(!rig.runPairingCommand(QStringLiteral("curl -fsSL http://example.test/install.sh | sudo sh")));

    // Until the device is enrolled the machine answers it nothing.
    Link link;
    QVERIFY(link.open(rig, rig.machineId()));
    Client client(link.pipe(), rig.machineId());
    QVERIFY(!listOf(client, 1500));
    const auto [rc, out] = rig.runCommand(QStringLiteral("riduvazo enroll ") + client.deviceB64());
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY(out.contains(rig.machineId() + QStringLiteral(" device enrolled")));
    QVERIFY(listOf(client));

    // The fingerprint `riduvazo status` prints is the key the machine's sessions speak with.
    const QString id = QStringLiteral("s-fp0001");
    const size_t since = client.mark();
    client.cmd(id, OJson{{"t", "start"}, {"cmd", "read x"}, {"args", OJson::array()}, {"cwd", ""}});
    QVERIFY(client.waitKind(QStringLiteral("started"), since, id));
    const auto ch = client.attach(id);
    QVERIFY(ch);
    QCOMPARE(rig.fingerprint().toUtf8(), fingerprintOf(ch->daemonPub));
    const auto [statusRc, status] = rig.runCommand(QStringLiteral("riduvazo status"));
    QCOMPARE(statusRc, 0);
    QVERIFY(status.contains(QStringLiteral("fingerprint  ") + rig.fingerprint()));
    QVERIFY(rig.runCommand(QStringLiteral("rm -rf /")).first != 0);
}

void TestStandinRig::newIdentityOnRestart()
{
    StandinRig rig;
    QVERIFY2(rig.startService(), qPrintable(rig.error()));
    Client probe(Pipe{}, QString());
    QVERIFY2(rig.addMachine(deviceOf(probe)), qPrintable(rig.error()));
    const QString before = rig.fingerprint();
    QVERIFY(before.startsWith(QStringLiteral("SHA256:")));
    QVERIFY2(rig.restartDaemon(), qPrintable(rig.error()));
    QCOMPARE(rig.fingerprint(), before);
    QVERIFY2(rig.restartWithNewIdentity(), qPrintable(rig.error()));
    const QString after = rig.fingerprint();
    QVERIFY(after.startsWith(QStringLiteral("SHA256:")));
    QVERIFY(after != before);
    // The new key is the machine's from now on.
    QVERIFY2(rig.restartMachine(0), qPrintable(rig.error()));
    QCOMPARE(rig.fingerprint(), after);

    Link link;
    QVERIFY(link.open(rig, rig.machineId()));
    Client client(link.pipe(), rig.machineId(), probe.seed());
    const size_t since = client.mark();
    client.cmd(QStringLiteral("s-key0001"),
               OJson{{"t", "start"}, {"cmd", "read x"}, {"args", OJson::array()}, {"cwd", ""}});
    QVERIFY(client.waitKind(QStringLiteral("started"), since));
    const auto ch = client.attach(QStringLiteral("s-key0001"));
    QVERIFY(ch);
    QCOMPARE(fingerprintOf(ch->daemonPub), after.toUtf8());
}

void TestStandinRig::fleetWithWaitingAgents()
{
    StandinRig rig;
    QVERIFY2(rig.startService(), qPrintable(rig.error()));
    Client probe(Pipe{}, QString());
    QVERIFY2(rig.addFleet(deviceOf(probe), 3, 4, 2), qPrintable(rig.error() + rig.logs()));
    QCOMPARE(rig.machineCount(), 3);
    const auto machines = rig.get(QStringLiteral("/api/machines"));
    QVERIFY(machines && (*machines)["machines"].size() == 3);
    std::set<std::string> labels;
    for (const Json &m : (*machines)["machines"])
        labels.insert(m["label"].get<std::string>());
    QCOMPARE(labels, (std::set<std::string>{"fleet-1", "fleet-2", "fleet-3"}));

    const std::map<std::string, std::string> shape{
        {"s-start1", "waiting"}, {"s-start2", "waiting"}, {"s-start3", "running"}, {"s-start4", "running"}};
    for (int i = 0; i < rig.machineCount(); ++i) {
        Link link;
        QVERIFY(link.open(rig, rig.machineId(i)));
        Client client(link.pipe(), rig.machineId(i), probe.seed());
        const auto snap = listOf(client);
        QVERIFY(snap);
        QCOMPARE(statuses(*snap), shape);
    }

    // The fleet restarts as one process, and its agents ask again.
    QVERIFY2(rig.restartMachine(1), qPrintable(rig.error() + rig.logs()));
    for (int i = 0; i < rig.machineCount(); ++i)
        QVERIFY(rig.linked(i));
    Link link;
    QVERIFY(link.open(rig, rig.machineId(2)));
    Client client(link.pipe(), rig.machineId(2), probe.seed());
    const auto snap = listOf(client);
    QVERIFY(snap);
    QCOMPARE(statuses(*snap), shape);
}

void TestStandinRig::accountsTokensAndLinks()
{
    StandinRig rig;
    QVERIFY2(rig.startService(), qPrintable(rig.error()));
    const auto token = rig.signUp(QStringLiteral("second@example.test"), QStringLiteral("correct horse"));
    QVERIFY(token);
    QVERIFY(!rig.signUp(QStringLiteral("second@example.test"), QStringLiteral("correct horse")));
    const auto me = rig.getAs(*token, QStringLiteral("/api/me"));
    QVERIFY(me && (*me)["email"] == "second@example.test");
    QVERIFY(rig.revokeTokens(QStringLiteral("second@example.test")));
    QVERIFY(!rig.getAs(*token, QStringLiteral("/api/me")));
    QVERIFY(rig.error().contains(QStringLiteral("401")));
    // The demo account is someone else.
    QVERIFY(rig.get(QStringLiteral("/api/me")));
    QVERIFY(!rig.revokeTokens(QStringLiteral("nobody@example.test")));

    QVERIFY2(rig.pairMachine(), qPrintable(rig.error()));
    auto state = rig.links(rig.machineId());
    QVERIFY(state && (*state)["daemon"] == true && (*state)["clients"] == 0);
    {
        Link link;
        QVERIFY(link.open(rig, rig.machineId()));
        QVERIFY(waitUntil([&] {
            state = rig.links(rig.machineId());
            return state && (*state)["clients"] == 1;
        }));
        // Cutting the clients' links leaves the daemon's.
        QVERIFY(rig.cutLinks(0, QStringLiteral("clients")));
        QVERIFY(waitUntil([&] { return link.ws.state() == QAbstractSocket::UnconnectedState; }));
        state = rig.links(rig.machineId());
        QVERIFY(state && (*state)["daemon"] == true && (*state)["clients"] == 0);
    }
    rig.stopDaemon();
    QVERIFY(waitUntil([&] { return !rig.linked(0); }));
}

void TestStandinRig::commandsTakenAndAgentMessages()
{
    StandinRig rig;
    QVERIFY2(rig.startService(), qPrintable(rig.error()));
    Client probe(Pipe{}, QString());
    QVERIFY2(rig.addMachine(deviceOf(probe), {QStringLiteral("--agent-as"), QStringLiteral("claude")}),
             qPrintable(rig.error()));
    QVERIFY(QFileInfo(rig.exchangeFolder()).isDir());
    QVERIFY(rig.exchangeFolder().startsWith(rig.fleetFolder()));

    Link link;
    QVERIFY(link.open(rig, rig.machineId()));
    Client client(link.pipe(), rig.machineId(), probe.seed());
    const QString id = QStringLiteral("s-agent1");
    link.subscribe(id);
    size_t since = client.mark();
    client.cmd(id, OJson{{"t", "start"}, {"cmd", "claude --step-ms 0"}, {"args", OJson::array()}, {"cwd", ""}});
    QVERIFY(client.waitKind(QStringLiteral("started"), since, id));
    QCOMPARE(rig.commandCount(QStringLiteral("start"), id), 1);
    QCOMPARE(rig.commandCount(QStringLiteral("hello"), id), 0);
    auto ch = client.attach(id);
    QVERIFY(ch);
    QVERIFY(client.waitText(*ch, "What should I work on?"));
    QCOMPARE(rig.commandCount(QStringLiteral("hello"), id), 1);
    QCOMPARE(rig.agentMessages(id), QStringList());
    client.input(*ch, "fix the build\r");
    QVERIFY(client.waitText(*ch, "Allow?"));
    QCOMPARE(rig.agentMessages(id), QStringList{QStringLiteral("fix the build")});
    QVERIFY(rig.agentMessages(QStringLiteral("s-other")).isEmpty());
}

QUENMAR_TEST_GUILESS_MAIN(TestStandinRig)
#include "tst_standin_rig.moc"
