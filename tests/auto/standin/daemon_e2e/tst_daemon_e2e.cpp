// The machine daemon end to end: a real daemon process with real shells, driven through an
// in-test relay by a client that speaks the wire layouts.

#include "common/test_main.h"
#include "support/daemon_harness.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>

#include <set>

using namespace harness;

// Compares JSON values and shows both on failure.
#define JCOMPARE(actual, expected)                                                                                     \
    do {                                                                                                               \
        const Json a_ = (actual), e_ = (expected);                                                                     \
        QVERIFY2(a_ == e_,                                                                                             \
                 qPrintable(QStringLiteral("got %1, want %2")                                                          \
                                .arg(QString::fromStdString(a_.dump()), QString::fromStdString(e_.dump()))));          \
    } while (false)

namespace {

const QString kMachine = QStringLiteral("m-e2e");
const QString kSecret = QStringLiteral("secret-e2e");

struct Rig
{
    FakeRelay relay{kSecret};
    DaemonProcess daemon;
    std::unique_ptr<Client> client;

    explicit Rig(const QStringList &extra = {})
    {
        daemon.writeMachine(kMachine, kSecret, relay.serverUrl());
        Pipe pipe{[this](const QByteArray &f) { relay.send(f); }, &relay.received};
        client = std::make_unique<Client>(pipe, kMachine);
        const auto [code, out] = runTool({QStringLiteral("enrol"), QStringLiteral("--data"), daemon.data(),
                                          QStringLiteral("--device"), client->deviceB64()});
        if (code != 0)
            qWarning() << "enrol failed" << out;
        daemon.start(relay.serverUrl(), extra);
    }
    bool up()
    {
        return waitUntil([this] { return relay.connected(); });
    }

    Client other(QByteArray seed = qc::randomBytes(32))
    {
        return Client(Pipe{[this](const QByteArray &f) { relay.send(f); }, &relay.received}, kMachine, seed);
    }

    // Starts a session and waits for "started".
    bool start(const QString &id, const QString &cmd, const QString &cwd = QString())
    {
        const size_t since = client->mark();
        OJson body;
        body["t"] = "start";
        body["cmd"] = str(cmd);
        body["args"] = OJson::array();
        body["cwd"] = str(cwd);
        client->cmd(id, body);
        return client->waitKind(QStringLiteral("started"), since, id).has_value();
    }

    // Sends "list" and returns the snapshot that answers it.
    std::optional<Json> list()
    {
        const size_t since = client->mark();
        client->cmd(QString(), OJson{{"t", "list"}});
        const auto c = client->waitKind(QStringLiteral("sessions"), since);
        return c ? std::optional<Json>(c->msg) : std::nullopt;
    }
};

const Json *entry(const Json &sessions, const QString &id)
{
    for (const Json &e : sessions["sessions"]) {
        if (e.value("id", std::string()) == str(id))
            return &e;
    }
    return nullptr;
}

} // namespace

class DaemonE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linkUsesMachineAndSecret();
    void shellEchoWithCountedInput();
    void replayAfterReconnect();
    void sizeOwnership();
    void startRenameStopAndExit_data();
    void startRenameStopAndExit();
    void refusesBadCommands_data();
    void refusesBadCommands();
    void enrolWhileRunning();
    void agentWaitsIsAnsweredAndChats();
    void uploads();
    void filesRoundTrip();
    void filesConfinement_data();
    void filesConfinement();
    void vitalsAndPorts();
    void faultHooks();
    void delayedKind();
    void forgetsTheOldestKeys();
    void startsInTheGivenDirectory();
    void sessionsStartWithTheDaemon();
    void uploadsGoToTheFolderGiven();
    void agentTakesPastesAndLogsThem();
    void namesWithControlsAreListedAndRead();
    void fleetRunsMachinesInOneProcess();
    void riduvazoEnrollsAndShowsTheFleet();
    void badRunOptions_data();
    void badRunOptions();
};

void DaemonE2E::linkUsesMachineAndSecret()
{
    Rig rig;
    QVERIFY(rig.up());
    QCOMPARE(rig.relay.lastPath, QStringLiteral("/daemon"));
    QVERIFY(rig.relay.lastQuery.contains(QStringLiteral("machine=") + kMachine));
    QVERIFY(rig.relay.lastQuery.contains(QStringLiteral("build=")));
    QCOMPARE(rig.relay.refused, 0);
}

void DaemonE2E::shellEchoWithCountedInput()
{
    Rig rig;
    QVERIFY(rig.up());
    QVERIFY(rig.start(QStringLiteral("s-echo01"), QString()));
    const auto snap = rig.list();
    QVERIFY(snap);
    QVERIFY(entry(*snap, QStringLiteral("s-echo01")));
    JCOMPARE((*snap)["caps"], Json::array({"chat"}));
    JCOMPARE((*entry(*snap, QStringLiteral("s-echo01")))["hooks"], Json("none"));

    auto ch = rig.client->attach(QStringLiteral("s-echo01"));
    QVERIFY(ch);
    JCOMPARE(ch->keys["session"], Json("s-echo01"));
    // The computed result appears only when the shell ran the line.
    rig.client->input(*ch, "echo hello-$((6*7))\r");
    QVERIFY(rig.client->waitText(*ch, "hello-42"));

    // A repeated counter and a key the daemon never saw are dropped; later input still works.
    rig.client->input(*ch, "echo dup-$((2+2))\r", 0);
    Client::Channel stranger = *ch;
    stranger.pair = qc::generateEphemeral();
    rig.client->input(stranger, "echo stranger-$((5+5))\r", 7);
    rig.client->input(*ch, "echo after-$((3+3))\r");
    QVERIFY(rig.client->waitText(*ch, "after-6"));
    QVERIFY(!rig.client->text(*ch).contains("dup-4"));
    QVERIFY(!rig.client->text(*ch).contains("stranger-10"));

    // After "detach" the key no longer types into the session.
    rig.client->cmd(QStringLiteral("s-echo01"), OJson{{"t", "detach"}, {"pub", str(qc::b64(ch->pair.pub))}});
    auto second = rig.client->attach(QStringLiteral("s-echo01"));
    QVERIFY(second);
    const size_t afterDetach = rig.client->mark();
    rig.client->input(*ch, "echo detached-$((4+4))\r");
    rig.client->input(*second, "echo second-$((5+4))\r");
    QVERIFY(rig.client->waitText(*second, "second-9", afterDetach));
    QVERIFY(!rig.client->text(*second, afterDetach).contains("detached-8"));

    // Output counters rise strictly.
    uint64_t last = 0;
    for (const auto &[c, b] : rig.client->outputs(*ch)) {
        QVERIFY(c > last);
        last = c;
    }
}

void DaemonE2E::replayAfterReconnect()
{
    Rig rig;
    QVERIFY(rig.up());
    QVERIFY(rig.start(QStringLiteral("s-replay"), QString()));
    auto first = rig.client->attach(QStringLiteral("s-replay"));
    QVERIFY(first);
    rig.client->input(*first, "echo before-$((20+1))\r");
    QVERIFY(rig.client->waitText(*first, "before-21"));
    const uint64_t seen = rig.client->outputs(*first).back().first;

    // The relay link drops; the daemon comes back on its own.
    rig.relay.dropDaemon();
    QVERIFY(waitUntil([&] { return rig.relay.connections == 2 && rig.relay.connected(); }));

    const size_t since = rig.client->mark();
    auto again = rig.client->attach(QStringLiteral("s-replay"));
    QVERIFY(again);
    JCOMPARE(again->keys["replay"], Json(true));
    QCOMPARE(again->key, first->key); // the session keeps its key across attaches
    const auto replay = rig.client->waitKind(QStringLiteral("replay"), since, QStringLiteral("s-replay"));
    QVERIFY(replay);
    JCOMPARE(replay->msg["forPub"], Json(str(qc::b64(again->pair.pub))));
    const auto data = rig.client->openB64(again->key, replay->msg["data"], "s-replay|o");
    QVERIFY(data);
    QVERIFY(data->contains("before-21"));
    QVERIFY(replay->msg["upto"].get<uint64_t>() >= seen);
    // The replay box is bound to its stream: it does not open as live output.
    QVERIFY(!rig.client->openB64(again->key, replay->msg["data"], "s-replay|o|" + u64(seen)));

    // Input after the reattach continues under the new key pair's own counters.
    rig.client->input(*again, "echo later-$((30+1))\r");
    QVERIFY(rig.client->waitText(*again, "later-31", since));
}

void DaemonE2E::sizeOwnership()
{
    Rig rig;
    QVERIFY(rig.up());
    const QString id = QStringLiteral("s-sizes1");
    QVERIFY(rig.start(id, QString()));
    auto a = rig.client->attach(id);
    auto b = rig.client->attach(id);
    QVERIFY(a && b);
    JCOMPARE(a->keys["cols"], Json(80));
    JCOMPARE(a->keys["rows"], Json(24));

    auto sizeCmd = [&](const Client::Channel &ch, const char *verb, int cols, int rows) {
        OJson body;
        body["t"] = verb;
        body["cols"] = cols;
        body["rows"] = rows;
        body["pub"] = str(qc::b64(ch.pair.pub));
        rig.client->cmd(id, body);
    };
    auto sttySize = [&](Client::Channel &ch, const QByteArray &expect) {
        const size_t since = rig.client->mark();
        rig.client->input(ch, "stty size\r");
        return rig.client->waitText(ch, expect, since);
    };

    size_t since = rig.client->mark();
    sizeCmd(*a, "focus", 100, 30);
    auto size = rig.client->waitKind(QStringLiteral("size"), since, id);
    QVERIFY(size);
    JCOMPARE(size->msg["cols"], Json(100));
    JCOMPARE(size->msg["owner"], Json(str(qc::b64(a->pair.pub))));
    QVERIFY(sttySize(*a, "30 100"));

    // A resize from a client that does not own the size is ignored...
    sizeCmd(*b, "resize", 90, 20);
    QVERIFY(sttySize(*a, "30 100"));
    // ...until it claims the size with focus.
    since = rig.client->mark();
    sizeCmd(*b, "focus", 90, 20);
    size = rig.client->waitKind(QStringLiteral("size"), since, id);
    QVERIFY(size);
    JCOMPARE(size->msg["owner"], Json(str(qc::b64(b->pair.pub))));
    QVERIFY(sttySize(*a, "20 90"));
    // The owner's own resizes apply.
    sizeCmd(*b, "resize", 70, 15);
    QVERIFY(sttySize(*b, "15 70"));

    // A new attach learns the size and its owner from "keys"; a size of 1 column is refused.
    auto c = rig.client->attach(id);
    QVERIFY(c);
    JCOMPARE(c->keys["cols"], Json(70));
    JCOMPARE(c->keys["owner"], Json(str(qc::b64(b->pair.pub))));
    since = rig.client->mark();
    sizeCmd(*c, "focus", 1, 10);
    const auto err = rig.client->waitKind(QStringLiteral("error"), since, id);
    QVERIFY(err);
    // After the owner detaches, anyone's resize applies again.
    rig.client->cmd(id, OJson{{"t", "detach"}, {"pub", str(qc::b64(b->pair.pub))}});
    sizeCmd(*a, "resize", 60, 12);
    QVERIFY(sttySize(*a, "12 60"));
}

void DaemonE2E::startRenameStopAndExit_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("code");
    QTest::newRow("stopped shell") << QString() << true << 129; // hang-up
    // The others wait for a line, so they are still running when renamed.
    QTest::newRow("clean exit") << QStringLiteral("read x; exit 0") << false << 0;
    QTest::newRow("failing command") << QStringLiteral("read x; exit 3") << false << 3;
    QTest::newRow("missing program") << QStringLiteral("read x; no-such-program-xyz") << false << 127;
}

void DaemonE2E::startRenameStopAndExit()
{
    QFETCH(QString, cmd);
    QFETCH(bool, stop);
    QFETCH(int, code);
    Rig rig;
    QVERIFY(rig.up());
    QTemporaryDir work;
    const QString id = QStringLiteral("s-life01");
    QVERIFY(rig.start(id, cmd, work.path()));

    size_t since = rig.client->mark();
    rig.client->cmd(id, OJson{{"t", "rename"}, {"name", "build ✓"}});
    const auto renamed = rig.client->waitKind(QStringLiteral("renamed"), since, id);
    QVERIFY(renamed);
    JCOMPARE(renamed->msg["name"], Json("build ✓"));
    if (stop) {
        const auto snap = rig.list();
        QVERIFY(snap && entry(*snap, id));
        JCOMPARE((*entry(*snap, id))["name"], Json("build ✓"));
        JCOMPARE((*entry(*snap, id))["cmd"], Json(str(cmd)));
        rig.client->cmd(id, OJson{{"t", "stop"}});
    } else {
        auto ch = rig.client->attach(id);
        QVERIFY(ch);
        rig.client->input(*ch, "\r");
    }
    const auto exited = rig.client->waitKind(QStringLiteral("exited"), 0, id);
    QVERIFY(exited);
    JCOMPARE(exited->msg["code"], Json(code));
    const auto snap = rig.list();
    QVERIFY(snap);
    QVERIFY(!entry(*snap, id));
    // The id is free again and commands for the gone session are refused.
    since = rig.client->mark();
    rig.client->cmd(id, OJson{{"t", "rename"}, {"name", "x"}});
    QVERIFY(rig.client->waitKind(QStringLiteral("error"), since, id));
}

void DaemonE2E::refusesBadCommands_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("unsigned") << QStringLiteral("unsigned");
    QTest::newRow("signature for another channel") << QStringLiteral("channel");
    QTest::newRow("signature for another machine") << QStringLiteral("machine");
    QTest::newRow("unenrolled device") << QStringLiteral("unenrolled");
    QTest::newRow("stale timestamp") << QStringLiteral("stale");
    QTest::newRow("altered body") << QStringLiteral("body");
    QTest::newRow("not json") << QStringLiteral("garbage");
}

void DaemonE2E::refusesBadCommands()
{
    QFETCH(QString, fault);
    Rig rig;
    QVERIFY(rig.up());
    const QString id = QStringLiteral("s-bad001");
    OJson body;
    body["t"] = "start";
    body["cmd"] = "";
    body["args"] = OJson::array();
    body["cwd"] = "";
    QByteArray env = rig.client->envelope(id, body);
    Json parsed = Json::parse(env.constBegin(), env.constEnd());
    auto resign = [&](Client &c, const QString &channel, int64_t ts) { return c.envelope(channel, body, ts); };
    if (fault == QLatin1String("unsigned")) {
        parsed["sig"] = str(qc::b64(QByteArray(64, '\0')));
        env = QByteArray::fromStdString(parsed.dump());
    } else if (fault == QLatin1String("channel")) {
        env = resign(*rig.client, QStringLiteral("s-other1"), QDateTime::currentMSecsSinceEpoch());
    } else if (fault == QLatin1String("machine")) {
        Client elsewhere(Pipe{[](const QByteArray &) {}, &rig.relay.received}, QStringLiteral("m-other"),
                         rig.client->seed());
        env = resign(elsewhere, id, QDateTime::currentMSecsSinceEpoch());
    } else if (fault == QLatin1String("unenrolled")) {
        Client stranger = rig.other();
        env = resign(stranger, id, QDateTime::currentMSecsSinceEpoch());
    } else if (fault == QLatin1String("stale")) {
        env = resign(*rig.client, id, QDateTime::currentMSecsSinceEpoch() - 60 * 60 * 1000);
    } else if (fault == QLatin1String("body")) {
        OJson other = body;
        other["cmd"] = "echo injected";
        parsed["body"] = str(qc::b64(dump(other)));
        env = QByteArray::fromStdString(parsed.dump());
    } else {
        env = "{not json";
    }
    const size_t since = rig.client->mark();
    rig.client->sendRaw(32, id, env);
    const auto snap = rig.list(); // answered after the bad frame, which the daemon took first
    QVERIFY(snap);
    QVERIFY(!entry(*snap, id));
    for (const Control &c : rig.client->controls(since))
        QVERIFY2(c.msg.value("t", std::string()) != "started", "a refused command ran");

    // The same envelope, signed properly, runs once; sent again it is a replay and is dropped.
    const QByteArray good = rig.client->envelope(id, body);
    rig.client->sendRaw(32, id, good);
    QVERIFY(rig.client->waitKind(QStringLiteral("started"), since, id));
    rig.client->cmd(id, OJson{{"t", "stop"}});
    QVERIFY(rig.client->waitKind(QStringLiteral("exited"), since, id));
    const size_t beforeReplay = rig.client->mark();
    rig.client->sendRaw(32, id, good);
    QVERIFY(rig.list());
    for (const Control &c : rig.client->controls(beforeReplay))
        QVERIFY2(c.msg.value("t", std::string()) != "started", "a replayed command ran");
}

void DaemonE2E::enrolWhileRunning()
{
    Rig rig;
    QVERIFY(rig.up());
    Client newcomer = rig.other();
    size_t since = rig.client->mark();
    newcomer.cmd(QString(), OJson{{"t", "list"}});
    QVERIFY(rig.list()); // the enrolled device's answer arrives; the newcomer got none before it
    int answers = 0;
    for (const Control &c : rig.client->controls(since))
        answers += c.msg.value("t", std::string()) == "sessions";
    QCOMPARE(answers, 1);

    const auto [code, out] = runTool({QStringLiteral("enrol"), QStringLiteral("--data"), rig.daemon.data(),
                                      QStringLiteral("--device"), newcomer.deviceB64()});
    QCOMPARE(code, 0);
    since = rig.client->mark();
    newcomer.cmd(QString(), OJson{{"t", "list"}});
    QVERIFY(newcomer.waitKind(QStringLiteral("sessions"), since));

    const auto [badCode, badOut] = runTool({QStringLiteral("enrol"), QStringLiteral("--data"), rig.daemon.data(),
                                            QStringLiteral("--device"), QStringLiteral("not-a-key")});
    QVERIFY(badCode != 0);
}

void DaemonE2E::agentWaitsIsAnsweredAndChats()
{
    Rig rig({QStringLiteral("--agent-as"), QStringLiteral("claude")});
    QVERIFY(rig.up());
    const QString id = QStringLiteral("s-agent1");
    QVERIFY(rig.start(id, QStringLiteral("claude --prompt build --step-ms 5")));

    // A peek key opens what the daemon seals for the session without attaching to it.
    auto peek = rig.client->attach(id, "peek");
    QVERIFY(peek);
    QVERIFY(!peek->keys.contains("replay"));

    auto waitingAsk = [&](size_t since, const char *kind) -> std::optional<Json> {
        const auto st = rig.client->waitControl(
            [&](const Control &c) {
                return c.channel == id && c.msg.value("t", std::string()) == "status"
                    && c.msg.value("status", std::string()) == "waiting";
            },
            since);
        const auto ask = rig.client->waitControl(
            [&](const Control &c) {
                return c.msg.value("t", std::string()) == "ask" && c.msg.value("session", std::string()) == str(id)
                    && !c.msg.value("data", std::string()).empty();
            },
            since);
        if (!st || !ask || st->msg.value("hooks", std::string()) != "claude")
            return std::nullopt;
        const auto plain = rig.client->openB64(peek->key, ask->msg["data"], id.toUtf8() + "|a");
        if (!plain)
            return std::nullopt;
        Json j = Json::parse(plain->constBegin(), plain->constEnd());
        if (j.value("kind", std::string()) != kind)
            return std::nullopt;
        return j;
    };
    const auto permission = waitingAsk(0, "permission");
    QVERIFY(permission);
    JCOMPARE((*permission)["tool"], Json("Bash"));
    QVERIFY((*permission)["at"].is_number_integer());

    // The snapshot carries the sealed question and the last chat line.
    auto snap = rig.list();
    QVERIFY(snap && entry(*snap, id));
    JCOMPARE((*entry(*snap, id))["status"], Json("waiting"));
    QVERIFY(rig.client->openB64(peek->key, (*entry(*snap, id))["ask"], id.toUtf8() + "|a"));

    // Answer through a reply under the peek key: Enter allows the command.
    size_t since = rig.client->mark();
    rig.client->input(*peek, "\r");
    QVERIFY(rig.client->waitControl(
        [&](const Control &c) {
            return c.channel == id && c.msg.value("t", std::string()) == "status"
                && c.msg.value("status", std::string()) == "running";
        },
        since));
    // Finished: it waits for the next task with its closing words.
    const auto done = waitingAsk(since, "done");
    QVERIFY(done);
    QVERIFY(done->value("text", std::string()).find("the tests pass") != std::string::npos);

    since = rig.client->mark();
    rig.client->input(*peek, "ship it\r");
    QVERIFY(waitingAsk(since, "permission"));

    // Esc refuses the command; the agent says so and waits again.
    since = rig.client->mark();
    rig.client->input(*peek, "\x1b");
    const auto refused = waitingAsk(since, "done");
    QVERIFY(refused);
    QVERIFY(refused->value("text", std::string()).find("as you asked") != std::string::npos);

    // The whole log, as answered to "chat" for the peek key.
    since = rig.client->mark();
    rig.client->cmd(id, OJson{{"t", "chat"}, {"pub", str(qc::b64(peek->pair.pub))}});
    const auto chat = rig.client->waitControl(
        [&](const Control &c) { return c.msg.value("t", std::string()) == "chat" && c.msg.contains("forPub"); }, since);
    QVERIFY(chat);
    JCOMPARE(chat->msg["forPub"], Json(str(qc::b64(peek->pair.pub))));
    const auto wire = rig.client->openB64(peek->key, chat->msg["data"], id.toUtf8() + "|c");
    QVERIFY(wire);
    const Json log = Json::parse(wire->constBegin(), wire->constEnd());
    JCOMPARE(log["full"], Json(true));
    const Json &msgs = log["msgs"];
    QCOMPARE(msgs.size(), size_t(4));
    JCOMPARE(msgs[0]["role"], Json("user"));
    JCOMPARE(msgs[0]["text"], Json("build"));
    JCOMPARE(msgs[1]["role"], Json("agent"));
    QVERIFY(msgs[1]["text"].get<std::string>().find("tests pass") != std::string::npos);
    JCOMPARE(msgs[1]["steps"], Json(4));
    JCOMPARE(msgs[2]["text"], Json("ship it"));
    JCOMPARE(msgs[3]["role"], Json("agent"));
    for (size_t i = 0; i < msgs.size(); ++i)
        JCOMPARE(msgs[i]["n"], Json(i + 1));

    // Usage windows and the installed agents.
    since = rig.client->mark();
    rig.client->cmd(QString(), OJson{{"t", "limits"}});
    const auto limits = rig.client->waitKind(QStringLiteral("limits"), since);
    QVERIFY(limits);
    JCOMPARE(limits->msg["limits"]["agent"], Json("claude"));
    JCOMPARE(limits->msg["limits"]["five_hour"]["window_minutes"], Json(300));
    snap = rig.list();
    const auto agents = rig.client->waitKind(QStringLiteral("agents"), since);
    QVERIFY(agents);
    const Json names = agents->msg["agents"];
    QVERIFY(std::find(names.begin(), names.end(), Json("claude")) != names.end());
    QVERIFY(std::find(names.begin(), names.end(), Json("agentsim")) != names.end());
}

void DaemonE2E::uploads()
{
    Rig rig;
    QVERIFY(rig.up());
    const QString id = QStringLiteral("s-upld01");
    QVERIFY(rig.start(id, QString()));
    auto ch = rig.client->attach(id);
    auto peek = rig.client->attach(id, "peek");
    QVERIFY(ch && peek);

    int uploadNo = 0;
    auto send = [&](const Client::Channel &via, const QByteArray &bytes, const QString &ext,
                    const std::function<void(OJson &, int)> &tamper = {}) {
        const QString up = QStringLiteral("u-test%1").arg(++uploadNo);
        const int chunk = 196608;
        const int count = std::max<int>(1, int((bytes.size() + chunk - 1) / chunk));
        for (int i = 0; i < count; ++i) {
            const QByteArray part = bytes.mid(qsizetype(i) * chunk, chunk);
            const QByteArray aad = id.toUtf8() + "|u|" + up.toUtf8() + '|' + u64(uint64_t(i)) + via.pair.pub;
            OJson body;
            body["t"] = "upload";
            body["upload"] = str(up);
            body["ext"] = str(ext);
            body["seq"] = i;
            body["last"] = i == count - 1;
            body["pub"] = str(qc::b64(via.pair.pub));
            body["data"] = str(qc::b64(qc::seal(via.key, part, aad)));
            if (tamper)
                tamper(body, i);
            rig.client->cmd(id, body);
        }
        return up;
    };
    auto answer = [&](const QString &up, size_t since, int ms = 8000) {
        return rig.client->waitControl(
            [&](const Control &c) {
                const auto t = c.msg.value("t", std::string());
                return c.channel == id && (t == "uploaded" || t == "upload-error")
                    && c.msg.value("upload", std::string()) == str(up);
            },
            since, ms);
    };

    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    const QRegularExpression plausible(QStringLiteral("^/.*/(?:up|img)-\\d+-[0-9a-f]{6}\\.[a-z0-9]{1,8}$"));
    for (const auto *via : {&*ch, &*peek}) {
        const size_t since = rig.client->mark();
        const QString up = send(*via, bytes, QStringLiteral("png"));
        const auto done = answer(up, since);
        QVERIFY(done);
        JCOMPARE(done->msg["t"], Json("uploaded"));
        JCOMPARE(done->msg["forPub"], Json(str(qc::b64(via->pair.pub))));
        const QString path = QString::fromStdString(done->msg["path"].get<std::string>());
        QVERIFY2(plausible.match(path).hasMatch(), qPrintable(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }
    { // an empty file is one empty chunk
        const size_t since = rig.client->mark();
        const auto done = answer(send(*ch, QByteArray(), QStringLiteral("txt")), since);
        QVERIFY(done);
        JCOMPARE(done->msg["t"], Json("uploaded"));
        QVERIFY(QString::fromStdString(done->msg["path"].get<std::string>()).contains(QStringLiteral("/up-")));
    }

    struct Bad
    {
        const char *name;
        QByteArray bytes;
        QString ext;
        std::function<void(OJson &, int)> tamper;
    };
    const std::vector<Bad> bad = {
        {"chunk sealed for another stream", QByteArray(10, 'x'), QStringLiteral("txt"),
         [&](OJson &b, int) { b["data"] = str(qc::b64(qc::seal(ch->key, "x", id.toUtf8() + "|o"))); }},
        {"chunks out of order", QByteArray(200000, 'y'), QStringLiteral("txt"),
         [](OJson &b, int i) {
             if (i == 1)
                 b["seq"] = 5;
         }},
        {"extension with a path in it", QByteArray(10, 'z'), QStringLiteral("../sh"), {}},
        {"more than 10 MiB", QByteArray(10 * 1024 * 1024 + 1, 'w'), QStringLiteral("bin"), {}},
    };
    for (const Bad &b : bad) {
        const size_t since = rig.client->mark();
        const auto done = answer(send(*ch, b.bytes, b.ext, b.tamper), since, 30000);
        QVERIFY2(done, b.name);
        QVERIFY2(done->msg["t"] == Json("upload-error"), b.name);
        QVERIFY2(done->msg["message"].is_string(), b.name);
    }
    { // a key that never said hello or peek cannot upload
        Client::Channel stranger = *ch;
        stranger.pair = qc::generateEphemeral();
        const size_t since = rig.client->mark();
        const auto done = answer(send(stranger, "hi", QStringLiteral("txt")), since);
        QVERIFY(done);
        JCOMPARE(done->msg["t"], Json("upload-error"));
    }
}

void DaemonE2E::filesRoundTrip()
{
    Rig rig;
    QVERIFY(rig.up());
    const size_t opened = rig.client->mark();
    auto files = rig.client->attach(QStringLiteral("files"));
    QVERIFY(files);

    // Reply frames come as sealed output on "files": type byte, then the body.
    auto reply = [&](size_t since, char type,
                     const std::function<bool(const Json &)> &pred = {}) -> std::optional<QByteArray> {
        std::optional<QByteArray> found;
        waitUntil([&] {
            for (const auto &[c, f] : rig.client->outputs(*files, since)) {
                if (f.isEmpty() || f[0] != type)
                    continue;
                const QByteArray body = f.mid(1);
                const QByteArray head = type == 2 ? body.left(body.indexOf('\n')) : body;
                const Json j = Json::parse(head.constBegin(), head.constEnd(), nullptr, false);
                if (!pred || pred(j)) {
                    found = body;
                    return true;
                }
            }
            return false;
        });
        return found;
    };
    auto json = [](const QByteArray &b) { return Json::parse(b.constBegin(), b.constEnd()); };
    auto byReq = [](const char *req) { return [req](const Json &j) { return j.value("req", std::string()) == req; }; };

    // The root listing arrives unasked when the channel opens.
    const auto root = reply(opened, 1);
    QVERIFY(root);
    const Json rootList = json(*root);
    JCOMPARE(rootList["path"], Json(""));
    const QString rootPath = QString::fromStdString(rootList["root"].get<std::string>());
    QVERIFY(QFileInfo(rootPath).isDir());

    size_t since = rig.client->mark();
    rig.client->cmd(QStringLiteral("files"), OJson{{"t", "files-mkdir"}, {"path", "docs"}, {"req", "k1-aaaaaa"}});
    QVERIFY(reply(since, 5, byReq("k1-aaaaaa")));

    // Put a file of two chunks into docs.
    QByteArray bytes(250000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13) & 0xff);
    since = rig.client->mark();
    const QString up = QStringLiteral("u-filesput");
    for (int i = 0; i < 2; ++i) {
        const QByteArray part = bytes.mid(i * 196608, 196608);
        const QByteArray aad = QByteArray("files|u|") + up.toUtf8() + '|' + u64(uint64_t(i)) + files->pair.pub;
        OJson body;
        body["t"] = "files-put";
        body["path"] = "docs";
        body["name"] = "data.bin";
        body["upload"] = str(up);
        body["seq"] = i;
        body["last"] = i == 1;
        body["pub"] = str(qc::b64(files->pair.pub));
        body["data"] = str(qc::b64(qc::seal(files->key, part, aad)));
        rig.client->cmd(QStringLiteral("files"), body);
    }
    const auto put = reply(since, 3);
    QVERIFY(put);
    JCOMPARE(json(*put)["ok"], Json(true));
    JCOMPARE(json(*put)["put"], Json(str(up)));
    JCOMPARE(json(*put)["path"], Json("docs/data.bin"));

    // Listing shows it; get brings it back in chunks.
    since = rig.client->mark();
    rig.client->cmd(QStringLiteral("files"), OJson{{"t", "files-list"}, {"req", "l2-bbbbbb"}, {"path", "docs"}});
    const auto list = reply(since, 1, [](const Json &j) { return j.value("path", std::string()) == "docs"; });
    QVERIFY(list);
    const Json entries = json(*list)["files"];
    QCOMPARE(entries.size(), size_t(1));
    JCOMPARE(entries[0]["name"], Json("data.bin"));
    JCOMPARE(entries[0]["size"], Json(250000));
    JCOMPARE(entries[0]["dir"], Json(false));

    QByteArray back;
    for (int off : {0, 196608}) {
        since = rig.client->mark();
        const std::string req = "g3-cccccc:" + std::to_string(off);
        rig.client->cmd(
            QStringLiteral("files"),
            OJson{{"t", "files-get"}, {"req", req}, {"path", "docs/data.bin"}, {"start", off}, {"len", 196608}});
        const auto chunk = reply(since, 2, [&](const Json &j) { return j.value("req", std::string()) == req; });
        QVERIFY(chunk);
        const int nl = chunk->indexOf('\n');
        const Json head = json(chunk->left(nl));
        JCOMPARE(head["off"], Json(off));
        JCOMPARE(head["size"], Json(250000));
        back += chunk->mid(nl + 1);
    }
    QCOMPARE(back, bytes);

    since = rig.client->mark();
    rig.client->cmd(
        QStringLiteral("files"),
        OJson{{"t", "files-move"}, {"path", "docs/data.bin"}, {"to", "docs/renamed.bin"}, {"req", "v4-dddddd"}});
    QVERIFY(reply(since, 5, byReq("v4-dddddd")));
    QVERIFY(QFileInfo::exists(rootPath + QStringLiteral("/docs/renamed.bin")));
    since = rig.client->mark();
    rig.client->cmd(QStringLiteral("files"), OJson{{"t", "files-delete"}, {"path", "docs"}, {"req", "d5-eeeeee"}});
    QVERIFY(reply(since, 5, byReq("d5-eeeeee")));
    QVERIFY(!QFileInfo::exists(rootPath + QStringLiteral("/docs")));
    since = rig.client->mark();
    rig.client->cmd(
        QStringLiteral("files"),
        OJson{{"t", "files-get"}, {"req", "g6-ffffff:0"}, {"path", "docs/renamed.bin"}, {"start", 0}, {"len", 196608}});
    QVERIFY(reply(since, 4, byReq("g6-ffffff:0")));
}

void DaemonE2E::filesConfinement_data()
{
    QTest::addColumn<QString>("t");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("to");
    QTest::newRow("list parent") << "files-list"
                                 << ".."
                                 << "";
    QTest::newRow("list absolute") << "files-list"
                                   << "/etc"
                                   << "";
    QTest::newRow("get through dot-dot") << "files-get"
                                         << "a/../../secret.txt"
                                         << "";
    QTest::newRow("get through link") << "files-get"
                                      << "out/secret.txt"
                                      << "";
    QTest::newRow("list through link") << "files-list"
                                       << "out"
                                       << "";
    QTest::newRow("mkdir through link") << "files-mkdir"
                                        << "out/new"
                                        << "";
    QTest::newRow("move out") << "files-move"
                              << "inside.txt"
                              << "../moved.txt";
    QTest::newRow("move through link") << "files-move"
                                       << "inside.txt"
                                       << "out/moved.txt";
    QTest::newRow("delete root") << "files-delete"
                                 << ""
                                 << "";
    QTest::newRow("delete parent") << "files-delete"
                                   << ".."
                                   << "";
}

void DaemonE2E::filesConfinement()
{
    QFETCH(QString, t);
    QFETCH(QString, path);
    QFETCH(QString, to);
    Rig rig;
    QVERIFY(rig.up());
    // Outside the exchange folder: a secret and a folder a link points at.
    QTemporaryDir outside;
    QFile secret(outside.path() + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("top secret");
    secret.close();
    const QString root = rig.daemon.data() + QStringLiteral("/files");
    QDir().mkpath(root + QStringLiteral("/a"));
    QFile::link(outside.path(), root + QStringLiteral("/out"));
    QFile inside(root + QStringLiteral("/inside.txt"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write("in");
    inside.close();

    auto files = rig.client->attach(QStringLiteral("files"));
    QVERIFY(files);
    const size_t since = rig.client->mark();
    OJson body;
    body["t"] = str(t);
    body["req"] = "x1-abcdef";
    body["path"] = str(path);
    if (!to.isEmpty())
        body["to"] = str(to);
    if (t == QLatin1String("files-get")) {
        body["start"] = 0;
        body["len"] = 196608;
    }
    rig.client->cmd(QStringLiteral("files"), body);
    QVERIFY(waitUntil([&] {
        for (const auto &[c, f] : rig.client->outputs(*files, since)) {
            if (!f.isEmpty() && f[0] == 4)
                return true;
        }
        return false;
    }));
    for (const auto &[c, f] : rig.client->outputs(*files, since)) {
        QVERIFY2(!f.contains("top secret"), "a file outside the exchange was read");
        QVERIFY(f[0] != 5);
    }
    QVERIFY(QFileInfo::exists(outside.path() + QStringLiteral("/secret.txt")));
    QVERIFY(!QFileInfo::exists(outside.path() + QStringLiteral("/new")));
    QVERIFY(!QFileInfo::exists(outside.path() + QStringLiteral("/moved.txt")));
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/inside.txt")));
}

void DaemonE2E::vitalsAndPorts()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const int port = listener.serverPort();
    Rig rig({QStringLiteral("--stats-interval"), QStringLiteral("200"), QStringLiteral("--demo-limits")});
    QVERIFY(rig.up());

    // Usage readings, one message per agent.
    const size_t asked = rig.client->mark();
    rig.client->cmd(QString(), OJson{{"t", "limits"}});
    QVERIFY(waitUntil([&] {
        int n = 0;
        for (const Control &c : rig.client->controls(asked))
            n += c.msg.value("t", std::string()) == "limits";
        return n == 2;
    }));
    std::set<std::string> agents;
    for (const Control &c : rig.client->controls(asked)) {
        if (c.msg.value("t", std::string()) == "limits") {
            agents.insert(c.msg["limits"]["agent"].get<std::string>());
            QVERIFY(c.msg["limits"]["five_hour"]["used"].is_number());
        }
    }
    QCOMPARE(agents, (std::set<std::string>{"claude", "codex"}));

    const auto stats = rig.client->waitKind(QStringLiteral("stats"), 0);
    QVERIFY(stats);
    QVERIFY(stats->msg["cpu"].is_number());
    QVERIFY(stats->msg["mem_total"].get<int64_t>() > 0);
    QVERIFY(stats->msg["mem_used"].get<int64_t>() >= 0);
    QVERIFY(stats->msg["mem_used"].get<int64_t>() <= stats->msg["mem_total"].get<int64_t>());

    auto portEntry = [&](const Json &msg) -> std::optional<Json> {
        for (const Json &p : msg["ports"]) {
            if (p["port"] == Json(port))
                return p;
        }
        return std::nullopt;
    };
    // Other programs may open and close ports meanwhile: wait for the reading that shows ours.
    auto portsWith = [&](size_t since, bool exposed) {
        return rig.client->waitControl(
            [&](const Control &c) {
                if (c.msg.value("t", std::string()) != "ports")
                    return false;
                const auto e = portEntry(c.msg);
                return e && (*e)["exposed"] == Json(exposed);
            },
            since);
    };
    size_t since = rig.client->mark();
    rig.list();
    auto ports = portsWith(since, false);
    QVERIFY(ports);
    // The listener is this test's own process, named as the kernel names it.
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    const std::string self = comm.readAll().trimmed().toStdString();
    JCOMPARE((*portEntry(ports->msg))["proc"], Json(self));

    since = rig.client->mark();
    rig.client->cmd(QString(), OJson{{"t", "expose"}, {"port", port}});
    QVERIFY(portsWith(since, true));
    since = rig.client->mark();
    rig.client->cmd(QString(), OJson{{"t", "expose"}, {"port", 70000}});
    QVERIFY(rig.client->waitKind(QStringLiteral("error"), since, QString()));

    // A port that stops listening leaves the list on the next reading.
    since = rig.client->mark();
    listener.close();
    QVERIFY(rig.client->waitControl(
        [&](const Control &c) { return c.msg.value("t", std::string()) == "ports" && !portEntry(c.msg); }, since));
}

void DaemonE2E::faultHooks()
{
    const QString id = QStringLiteral("s-fault1");
    QByteArray firstIdentity;
    {
        Rig rig({QStringLiteral("--fault-no-replay"), QStringLiteral("--fault-refuse"),
                 QStringLiteral("rename=not today")});
        QVERIFY(rig.up());
        QVERIFY(rig.start(id, QString()));
        auto ch = rig.client->attach(id);
        QVERIFY(ch);
        firstIdentity = ch->daemonPub;
        rig.client->input(*ch, "echo x-$((1+1))\r");
        QVERIFY(rig.client->waitText(*ch, "x-2"));
        size_t since = rig.client->mark();
        auto again = rig.client->attach(id);
        QVERIFY(again);
        JCOMPARE(again->keys["replay"], Json(true));
        QVERIFY(rig.list());
        for (const Control &c : rig.client->controls(since))
            QVERIFY(c.msg.value("t", std::string()) != "replay");
        since = rig.client->mark();
        rig.client->cmd(id, OJson{{"t", "rename"}, {"name", "n"}});
        const auto err = rig.client->waitKind(QStringLiteral("error"), since, id);
        QVERIFY(err);
        JCOMPARE(err->msg["message"], Json("not today"));

        // The same data folder restarted keeps its identity, unless told to make a new one.
        rig.daemon.start(rig.relay.serverUrl());
        QVERIFY(waitUntil([&] { return rig.relay.connections >= 2 && rig.relay.connected(); }));
        QVERIFY(rig.start(id, QString()));
        auto same = rig.client->attach(id);
        QVERIFY(same);
        QCOMPARE(same->daemonPub, firstIdentity);
        rig.daemon.start(rig.relay.serverUrl(), {QStringLiteral("--fault-new-identity")});
        QVERIFY(waitUntil([&] { return rig.relay.connections >= 3 && rig.relay.connected(); }));
        QVERIFY(rig.start(id, QString()));
        auto changed = rig.client->attach(id);
        QVERIFY(changed);
        QVERIFY(changed->daemonPub != firstIdentity);
    }
    {
        Rig rig({QStringLiteral("--fault-no-keys"), QStringLiteral("--fault-drop"), QStringLiteral("started")});
        QVERIFY(rig.up());
        OJson body{{"t", "start"}, {"cmd", ""}, {"args", OJson::array()}, {"cwd", ""}};
        rig.client->cmd(id, body);
        const auto snap = rig.list();
        QVERIFY(snap && entry(*snap, id)); // it started, the announcement was dropped
        QVERIFY(!rig.client->waitKind(QStringLiteral("started"), 0, id, 300));
        Client::Channel ch;
        const size_t since = rig.client->mark();
        rig.client->cmd(id, OJson{{"t", "hello"}, {"pub", str(qc::b64(qc::generateEphemeral().pub))}});
        QVERIFY(rig.list());
        for (const Control &c : rig.client->controls(since))
            QVERIFY(c.msg.value("t", std::string()) != "keys");
    }
}

void DaemonE2E::delayedKind()
{
    // "sessions" held back: the kinds sent with it overtake it.
    Rig rig({QStringLiteral("--fault-delay"), QStringLiteral("sessions=400")});
    QVERIFY(rig.up());
    const size_t since = rig.client->mark();
    QVERIFY(rig.list());
    std::vector<std::string> order;
    for (const Control &c : rig.client->controls(since))
        order.push_back(c.msg.value("t", std::string()));
    QVERIFY(order.size() >= 3);
    QCOMPARE(order.back(), std::string("sessions"));
    QCOMPARE(order.front(), std::string("agents"));
}

void DaemonE2E::forgetsTheOldestKeys()
{
    Rig rig;
    QVERIFY(rig.up());
    const QString id = QStringLiteral("s-many01");
    QVERIFY(rig.start(id, QString()));
    auto oldest = rig.client->attach(id);
    auto owner = rig.client->attach(id);
    QVERIFY(oldest && owner);
    rig.client->cmd(id, OJson{{"t", "focus"}, {"cols", 80}, {"rows", 24}, {"pub", str(qc::b64(owner->pair.pub))}});
    std::optional<Client::Channel> newest;
    for (int i = 0; i < 64; ++i) {
        newest = rig.client->attach(id);
        QVERIFY(newest);
    }
    const size_t since = rig.client->mark();
    rig.client->input(*oldest, "echo oldest-$((1+6))\r");
    rig.client->input(*owner, "echo owner-$((2+6))\r");
    rig.client->input(*newest, "echo newest-$((3+6))\r");
    QVERIFY(rig.client->waitText(*newest, "newest-9", since));
    QVERIFY(rig.client->text(*newest, since).contains("owner-8"));
    QVERIFY(!rig.client->text(*newest, since).contains("oldest-7"));
}

void DaemonE2E::startsInTheGivenDirectory()
{
    Rig rig;
    QVERIFY(rig.up());
    QTemporaryDir work;
    QVERIFY(rig.start(QStringLiteral("s-cwd001"),
                      QStringLiteral("pwd; printf '%s|%s\\n' \"$QUENMAR_SESSION\" \"$TERM\"; read x"), work.path()));
    auto ch = rig.client->attach(QStringLiteral("s-cwd001"));
    QVERIFY(ch);
    QVERIFY(rig.client->waitText(*ch, "s-cwd001|xterm-256color"));
    QVERIFY(rig.client->text(*ch).contains(QFileInfo(work.path()).canonicalFilePath().toUtf8()));

    // An empty directory means the home folder; a missing one is refused.
    QVERIFY(rig.start(QStringLiteral("s-cwd002"), QStringLiteral("pwd; read x")));
    auto home = rig.client->attach(QStringLiteral("s-cwd002"));
    QVERIFY(home);
    QVERIFY(rig.client->waitText(*home, QFileInfo(rig.daemon.home()).canonicalFilePath().toUtf8()));
    const size_t since = rig.client->mark();
    rig.client->cmd(QStringLiteral("s-cwd003"),
                    OJson{{"t", "start"}, {"cmd", ""}, {"args", OJson::array()}, {"cwd", "/no/such/folder"}});
    const auto err = rig.client->waitKind(QStringLiteral("error"), since, QStringLiteral("s-cwd003"));
    QVERIFY(err);
    QVERIFY(err->msg.value("message", std::string()).find("/no/such/folder") != std::string::npos);
    // A session id of another form is refused too.
    rig.client->cmd(QStringLiteral("../x"), OJson{{"t", "start"}, {"cmd", ""}, {"args", OJson::array()}, {"cwd", ""}});
    QVERIFY(rig.client->waitKind(QStringLiteral("error"), since, QStringLiteral("../x")));
}

void DaemonE2E::sessionsStartWithTheDaemon()
{
    Rig rig({QStringLiteral("--session"), QString(), QStringLiteral("--session"),
             QStringLiteral("claude --prompt 'boot task' --step-ms 0"), QStringLiteral("--agent-as"),
             QStringLiteral("claude"), QStringLiteral("--log-events")});
    QVERIFY(rig.up());
    // The agent reaches its question on its own, before any client asked for anything.
    QVERIFY(waitUntil([&] {
        return rig.daemon.output().contains("quenmar-standin-daemon: status waiting on \"s-start2\" (machine m-e2e)\n");
    }));
    const auto snap = rig.list();
    QVERIFY(snap);
    QCOMPARE((*snap)["sessions"].size(), size_t(2));
    const Json *shell = entry(*snap, QStringLiteral("s-start1"));
    const Json *agent = entry(*snap, QStringLiteral("s-start2"));
    QVERIFY(shell && agent);
    JCOMPARE((*shell)["cmd"], Json(""));
    JCOMPARE((*shell)["status"], Json("running"));
    JCOMPARE((*agent)["cmd"], Json("claude --prompt 'boot task' --step-ms 0"));
    JCOMPARE((*agent)["status"], Json("waiting"));
    JCOMPARE((*agent)["hooks"], Json("claude"));
    QVERIFY((*agent)["seq"].get<int>() > (*shell)["seq"].get<int>());

    // The shell is a session like any other.
    auto ch = rig.client->attach(QStringLiteral("s-start1"));
    QVERIFY(ch);
    rig.client->input(*ch, "echo booted-$((6*7))\r");
    QVERIFY(rig.client->waitText(*ch, "booted-42"));

    // Every command it took is in its log, once.
    const QByteArray out = rig.daemon.output();
    QCOMPARE(out.count("quenmar-standin-daemon: command list on \"\" (machine m-e2e)\n"), qsizetype(1));
    QCOMPARE(out.count("quenmar-standin-daemon: command hello on \"s-start1\" (machine m-e2e)\n"), qsizetype(1));
}

void DaemonE2E::uploadsGoToTheFolderGiven()
{
    // A folder whose path a shell would split or expand.
    QTemporaryDir base;
    const QString folder = base.path() + QStringLiteral("/up loads ~@:\u00e9");
    Rig rig({QStringLiteral("--uploads-dir"), folder});
    QVERIFY(rig.up());
    const QString id = QStringLiteral("s-upld02");
    QVERIFY(rig.start(id, QString()));
    auto ch = rig.client->attach(id);
    QVERIFY(ch);
    const QByteArray bytes = "a small file";
    const QString up = QStringLiteral("u-odd1");
    const size_t since = rig.client->mark();
    OJson body;
    body["t"] = "upload";
    body["upload"] = str(up);
    body["ext"] = "txt";
    body["seq"] = 0;
    body["last"] = true;
    body["pub"] = str(qc::b64(ch->pair.pub));
    body["data"] =
        str(qc::b64(qc::seal(ch->key, bytes, id.toUtf8() + "|u|" + up.toUtf8() + '|' + u64(0) + ch->pair.pub)));
    rig.client->cmd(id, body);
    const auto done = rig.client->waitKind(QStringLiteral("uploaded"), since, id);
    QVERIFY(done);
    const QString path = QString::fromStdString(done->msg["path"].get<std::string>());
    QVERIFY2(path.startsWith(folder + QStringLiteral("/up-")), qPrintable(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void DaemonE2E::agentTakesPastesAndLogsThem()
{
    Rig rig({QStringLiteral("--agent-as"), QStringLiteral("claude")});
    QVERIFY(rig.up());
    const QString id = QStringLiteral("s-paste1");
    QVERIFY(rig.start(id, QStringLiteral("claude --step-ms 0")));
    auto ch = rig.client->attach(id);
    QVERIFY(ch);
    QVERIFY(rig.client->waitText(*ch, "What should I work on?"));
    const QString log = rig.daemon.data() + QStringLiteral("/agent-logs/") + id + QStringLiteral(".log");
    auto logged = [&] {
        QFile f(log);
        QStringList texts;
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                const Json j = Json::parse(line.constBegin(), line.constEnd(), nullptr, false);
                if (j.is_object())
                    texts << QString::fromStdString(j.value("text", std::string()));
            }
        }
        return texts;
    };

    // A message of two lines comes as one bracketed paste, then Enter: one message, both lines.
    rig.client->input(*ch, "\x1b[200~two\nlines\x1b[201~");
    QTest::qWait(150);
    rig.client->input(*ch, "\r");
    QVERIFY(rig.client->waitText(*ch, "Allow?"));
    QVERIFY(waitUntil([&] { return logged().size() == 1; }));
    QCOMPARE(logged(), QStringList{QStringLiteral("two\nlines")});

    // At the permission question an Escape refuses, and the answer typed after it is the next
    // message, first letter and all.
    size_t since = rig.client->mark();
    rig.client->input(*ch, "\x1b");
    QTest::qWait(150);
    rig.client->input(*ch, "do this instead\r");
    QVERIFY(rig.client->waitText(*ch, "as you asked", since));
    QVERIFY(rig.client->waitText(*ch, "What next?", since));
    QVERIFY(rig.client->waitText(*ch, "Working on: do this instead", since));
    // An arrow key at the question is no answer; Enter is.
    since = rig.client->mark();
    rig.client->input(*ch, "\x1b[A\r");
    QVERIFY(rig.client->waitText(*ch, "the tests pass", since));
    QCOMPARE(logged(), (QStringList{QStringLiteral("two\nlines"), QStringLiteral("do this instead")}));
}

void DaemonE2E::namesWithControlsAreListedAndRead()
{
    Rig rig;
    QVERIFY(rig.up());
    // A name no client would make: an escape sequence and a right-to-left override in it.
    const QString name = QStringLiteral("bad\x1b[31mname\u202Etxt.exe");
    const QString root = rig.daemon.data() + QStringLiteral("/files");
    QVERIFY(QDir().mkpath(root));
    QFile f(root + QLatin1Char('/') + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("odd but readable");
    f.close();

    const size_t opened = rig.client->mark();
    auto files = rig.client->attach(QStringLiteral("files"));
    QVERIFY(files);
    auto frameOf = [&](size_t since, char type) -> std::optional<QByteArray> {
        std::optional<QByteArray> found;
        waitUntil([&] {
            for (const auto &[c, frame] : rig.client->outputs(*files, since)) {
                if (!frame.isEmpty() && frame[0] == type) {
                    found = frame.mid(1);
                    return true;
                }
            }
            return false;
        });
        return found;
    };
    const auto listing = frameOf(opened, 1);
    QVERIFY(listing);
    const Json list = Json::parse(listing->constBegin(), listing->constEnd());
    QCOMPARE(list["files"].size(), size_t(1));
    JCOMPARE(list["files"][0]["name"], Json(str(name)));

    const size_t since = rig.client->mark();
    rig.client->cmd(
        QStringLiteral("files"),
        OJson{{"t", "files-get"}, {"req", "g1-abcdef:0"}, {"path", str(name)}, {"start", 0}, {"len", 196608}});
    const auto chunk = frameOf(since, 2);
    QVERIFY(chunk);
    QVERIFY(chunk->endsWith("\nodd but readable"));
}

void DaemonE2E::fleetRunsMachinesInOneProcess()
{
    // Two machines, each paired with its own relay, run by one process.
    FakeRelay first{QStringLiteral("secret-1")}, second{QStringLiteral("secret-2")};
    DaemonProcess fleet;
    const QString a = fleet.data() + QStringLiteral("/machine-1");
    const QString b = fleet.data() + QStringLiteral("/machine-2");
    fleet.writeMachine(QStringLiteral("m-one"), QStringLiteral("secret-1"), first.serverUrl(), a);
    fleet.writeMachine(QStringLiteral("m-two"), QStringLiteral("secret-2"), second.serverUrl(), b);
    Client one(Pipe{[&](const QByteArray &f) { first.send(f); }, &first.received}, QStringLiteral("m-one"));
    Client two(Pipe{[&](const QByteArray &f) { second.send(f); }, &second.received}, QStringLiteral("m-two"));
    QCOMPARE(runTool({QStringLiteral("enrol"), one.deviceB64(), QStringLiteral("--data"), a}).first, 0);
    QCOMPARE(runTool({QStringLiteral("enrol"), two.deviceB64(), QStringLiteral("--data"), b}).first, 0);

    fleet.startWith({QStringLiteral("fleet"), QStringLiteral("--data"), fleet.data(), QStringLiteral("--session"),
                     QStringLiteral("echo started-$QUENMAR_SESSION; read x")});
    QVERIFY(waitUntil([&] { return first.connected() && second.connected(); }));
    QCOMPARE(first.lastQuery.contains(QStringLiteral("machine=m-one")), true);
    QCOMPARE(second.lastQuery.contains(QStringLiteral("machine=m-two")), true);

    // Each machine has its own sessions and takes only its own devices' commands.
    for (auto [client, relay] : {std::pair{&one, &first}, std::pair{&two, &second}}) {
        size_t since = client->mark();
        client->cmd(QString(), OJson{{"t", "list"}});
        const auto snap = client->waitKind(QStringLiteral("sessions"), since);
        QVERIFY(snap);
        QCOMPARE(snap->msg["sessions"].size(), size_t(1));
        // What the session printed before anyone attached comes as the replay.
        since = client->mark();
        auto ch = client->attach(QStringLiteral("s-start1"));
        QVERIFY(ch);
        const auto replay = client->waitKind(QStringLiteral("replay"), since, QStringLiteral("s-start1"));
        QVERIFY(replay);
        const auto seen = client->openB64(ch->key, replay->msg["data"], "s-start1|o");
        QVERIFY(seen && seen->contains("started-s-start1"));
        Q_UNUSED(relay);
    }
    // A command signed for the other machine is dropped, even from a device both enrolled.
    QCOMPARE(runTool({QStringLiteral("enrol"), one.deviceB64(), QStringLiteral("--data"), b}).first, 0);
    Client stray(Pipe{[&](const QByteArray &f) { second.send(f); }, &second.received}, QStringLiteral("m-one"),
                 one.seed());
    const size_t since = stray.mark();
    stray.cmd(QString(), OJson{{"t", "list"}});
    QVERIFY(!stray.waitKind(QStringLiteral("sessions"), since, QStringLiteral("*"), 1500));
}

void DaemonE2E::riduvazoEnrollsAndShowsTheFleet()
{
    QTemporaryDir fleetDir;
    const QString fleet = fleetDir.path();
    auto riduvazo = [&](const QStringList &args) { return runTool(args, riduvazoProgram(), fleet); };

    // No machine yet: nothing to enrol on.
    const QString key = Client(Pipe{}, QString()).deviceB64();
    QVERIFY(riduvazo({QStringLiteral("enroll"), key}).first != 0);

    FakeRelay relay{QStringLiteral("s1")};
    DaemonProcess owner;
    const QString m1 = fleet + QStringLiteral("/machine-1");
    const QString m2 = fleet + QStringLiteral("/machine-2");
    owner.writeMachine(QStringLiteral("m-first"), QStringLiteral("s1"), relay.serverUrl(), m1);
    owner.writeMachine(QStringLiteral("m-second"), QStringLiteral("s2"), relay.serverUrl(), m2);
    QVERIFY(QDir().mkpath(fleet + QStringLiteral("/service"))); // not a machine: left alone

    // The enrol command as the application shows it reaches every machine of the local fleet.
    auto [rc, out] = riduvazo({QStringLiteral("enroll"), key});
    QVERIFY2(rc == 0, out.constData());
    QVERIFY(out.contains("m-first device enrolled"));
    QVERIFY(out.contains("m-second device enrolled"));
    for (const QString &m : {m1, m2}) {
        QFile devices(m + QStringLiteral("/devices"));
        QVERIFY(devices.open(QIODevice::ReadOnly));
        QCOMPARE(devices.readAll().trimmed(), key.toLatin1());
    }
    std::tie(rc, out) = riduvazo({QStringLiteral("enroll"), key});
    QVERIFY(out.contains("m-first device was already enrolled"));
    QVERIFY(riduvazo({QStringLiteral("enroll"), QStringLiteral("not-a-key")}).first != 0);
    QVERIFY(riduvazo({QStringLiteral("enroll"), key, QStringLiteral("extra")}).first != 0);
    QVERIFY(!QFileInfo::exists(fleet + QStringLiteral("/service/devices")));

    // Status names each machine; a machine that never ran has no key yet, and reading makes none.
    std::tie(rc, out) = riduvazo({QStringLiteral("status")});
    QCOMPARE(rc, 0);
    QVERIFY(out.contains("machine m-first"));
    QVERIFY(out.contains("machine m-second"));
    QVERIFY(out.contains("fingerprint  (none yet)"));
    QVERIFY(!QFileInfo::exists(m1 + QStringLiteral("/identity.key")));

    // Once the machine runs, its fingerprint is the one of the key its sessions speak with.
    owner.startWith({QStringLiteral("run"), QStringLiteral("--data"), m1});
    QVERIFY(waitUntil([&] { return relay.connected(); }));
    Client client(Pipe{[&](const QByteArray &f) { relay.send(f); }, &relay.received}, QStringLiteral("m-first"));
    QCOMPARE(riduvazo({QStringLiteral("enroll"), client.deviceB64(), QStringLiteral("--data"), m1}).first, 0);
    const size_t since = client.mark();
    client.cmd(QStringLiteral("s-fp0001"),
               OJson{{"t", "start"}, {"cmd", "read x"}, {"args", OJson::array()}, {"cwd", ""}});
    QVERIFY(client.waitKind(QStringLiteral("started"), since));
    const auto ch = client.attach(QStringLiteral("s-fp0001"));
    QVERIFY(ch);
    const QByteArray digest = QCryptographicHash::hash(ch->daemonPub, QCryptographicHash::Sha256);
    const QByteArray expected = "SHA256:" + digest.toBase64(QByteArray::OmitTrailingEquals);
    std::tie(rc, out) = riduvazo({QStringLiteral("status"), QStringLiteral("--data"), m1});
    QCOMPARE(rc, 0);
    QVERIFY2(out.contains("fingerprint  " + expected + "\n"), out.constData());
    QVERIFY(!out.contains("m-second"));
}

void DaemonE2E::badRunOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("retry limit too small") << QStringList{QStringLiteral("--reconnect-max-ms"), QStringLiteral("5")};
    QTest::newRow("retry limit not a number")
        << QStringList{QStringLiteral("--reconnect-max-ms"), QStringLiteral("soon")};
    QTest::newRow("delay without ms") << QStringList{QStringLiteral("--fault-delay"), QStringLiteral("output")};
    QTest::newRow("unknown chunk fault") << QStringList{QStringLiteral("--fault-files-chunk"), QStringLiteral("long")};
    QStringList many;
    for (int i = 0; i < 201; ++i)
        many << QStringLiteral("--session") << QStringLiteral("true");
    QTest::newRow("too many sessions") << many;
}

void DaemonE2E::badRunOptions()
{
    QFETCH(QStringList, options);
    DaemonProcess d;
    d.writeMachine(QStringLiteral("m-opt"), QStringLiteral("s"), QStringLiteral("http://127.0.0.1:9"));
    const auto [rc, out] = runTool(QStringList{QStringLiteral("run"), QStringLiteral("--data"), d.data()} + options);
    QVERIFY2(rc != 0, out.constData());
    QVERIFY(out.startsWith("quenmar-standin-daemon: "));
}

QUENMAR_TEST_GUILESS_MAIN(DaemonE2E)
#include "tst_daemon_e2e.moc"
