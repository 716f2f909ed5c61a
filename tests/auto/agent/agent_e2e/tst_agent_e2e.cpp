// Answering agents, chat logs and uploads against the real stand-in daemon and its agent
// simulator, without attaching to the agents' sessions: through the stand-in service's relay,
// and through an in-test relay that can also forge, drop or inject what the daemon sends.

#include "common/test_main.h"
#include "daemon_bridge.h"
#include "support/await_task.h"
#include "support/daemon_harness.h"
#include "support/standin/standin_rig.h"

#include "core/agent/ask_reply.h"
#include "core/agent/chat_model.h"
#include "core/agent/paced_input.h"
#include "core/session/session_errors.h"
#include "core/session/terminal_session.h"
#include "core/storage/key_value_store.h"

#include <QtTest>

using namespace quenmar;
using namespace std::chrono_literals;
using agent_e2e::DaemonBridge;
using quenmar::testing::outcome;
using quenmar::testing::Result;
using wire::Json;

namespace {

const QString kMachine = QStringLiteral("m-agents");
const QString kSecret = QStringLiteral("secret-agents");

QCoro::Task<Result<bool>> replied(TerminalSession *session, QString id, QList<QByteArray> chunks)
{
    SendBytes send = [session, id](QByteArray chunk) { return session->reply(id, chunk); };
    return outcome(sendChunks(send, std::move(chunks)));
}

struct Rig
{
    explicit Rig(const QStringList &daemonOptions = {})
    {
        daemon.writeMachine(kMachine, kSecret, bridge.serverUrl());
        const auto [code, out] = harness::runTool({QStringLiteral("enrol"), QStringLiteral("--data"), daemon.data(),
                                                   QStringLiteral("--device"), crypto::b64(device.pub)});
        if (code != 0)
            qWarning() << "enrol failed" << out;
        startDaemon(daemonOptions);
    }
    ~Rig()
    {
        if (session)
            session->dispose();
    }

    void startDaemon(const QStringList &options) { daemon.start(bridge.serverUrl(), options); }
    bool up()
    {
        return harness::waitUntil([this] { return bridge.daemonConnected(); });
    }

    // A new engine over a new relay link (the old one, if any, is disposed).
    void connectEngine()
    {
        if (session)
            session->dispose();
        TerminalSession::Timings t;
        t.uploadAnswer = 1500ms;
        session = std::make_unique<TerminalSession>(bridge.clientRelay(), kMachine, device, pins, t);
        QObject::connect(session.get(), &TerminalSession::sessionsChanged, [this](const SessionMap &m) {
            views = m;
            ++mapsSeen;
        });
        QObject::connect(session.get(), &TerminalSession::security,
                         [this](const crypto::MitmError &e) { security << e.toString(); });
        QObject::connect(session.get(), &TerminalSession::output,
                         [this](const OutputEvent &e) { outputs[e.sessionId] += e.bytes; });
        // As the connection does: the session list (and with it the daemon's capabilities) first.
        QCoro::waitFor(session->list());
        harness::waitUntil([this] { return session->viewsKnown(); });
    }

    bool startSession(const QString &id, const QString &cmd)
    {
        QCoro::waitFor(session->start(id, cmd, QString()));
        return harness::waitUntil([&] { return views.contains(id); });
    }

    // Waits for the session's question of this kind.
    std::optional<Ask> waitAsk(const QString &id, AskKind kind)
    {
        std::optional<Ask> found;
        harness::waitUntil([&] {
            const auto v = views.value(id);
            if (v && v->ask() && v->ask()->kind == kind && v->status() == SessionStatus::waiting)
                found = v->ask();
            return found.has_value();
        });
        return found;
    }

    // Every frame before this point has been handled once the answer to a new "list" is in.
    bool settle()
    {
        const int before = mapsSeen;
        QCoro::waitFor(session->list());
        return harness::waitUntil([&] { return mapsSeen > before; });
    }

    DaemonBridge bridge{kSecret};
    harness::DaemonProcess daemon;
    crypto::Device device = crypto::Device::fromSeed(crypto::randomBytes(32));
    InMemoryKeyValueStore store;
    crypto::TofuStore pins{store};
    std::unique_ptr<TerminalSession> session;
    SessionMap views;
    int mapsSeen = 0;
    QStringList security;
    QHash<QString, QByteArray> outputs;
};

QString pad(int size)
{
    return QString(size, u'p');
}

} // namespace

class TestAgentE2E final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersThroughTheServiceRelay();
    void answersAgentWithoutAttaching();
    void chatLogsGoToTheirOwnClient();
    void uploads();
    void changedDaemonKeyBlocksThePeekPath();
};

// The whole road through the service: ticket, relay link, peek key, sealed replies.
void TestAgentE2E::answersThroughTheServiceRelay()
{
    quenmar::testing::StandinRig standin;
    QVERIFY2(standin.startService(), qPrintable(standin.error()));
    const crypto::Device device = crypto::Device::fromSeed(crypto::randomBytes(32));
    QVERIFY2(standin.addMachine(device, {QStringLiteral("--agent-as"), QStringLiteral("claude")}),
             qPrintable(standin.error()));
    InMemoryKeyValueStore store;
    TerminalSession::Timings timings;
    timings.uploadAnswer = 1500ms;
    auto relay = standin.connectRelay();
    QVERIFY(relay);
    TerminalSession session(std::move(relay), standin.machineId(), device, crypto::TofuStore(store), timings);
    SessionMap views;
    QObject::connect(&session, &TerminalSession::sessionsChanged, [&](const SessionMap &m) { views = m; });
    QCoro::waitFor(session.list());

    const QString id = QStringLiteral("s-relay01");
    QCoro::waitFor(session.start(id, QStringLiteral("claude --step-ms 5 --prompt tidy"), QString()));
    std::optional<Ask> permission;
    QVERIFY(quenmar::testing::waitUntil([&] {
        const auto v = views.value(id);
        if (v && v->ask() && v->ask()->kind == AskKind::permission)
            permission = v->ask();
        return permission.has_value();
    }));
    QCOMPARE(permission->tool, std::optional<QString>(QStringLiteral("Bash")));
    const auto allowed = QCoro::waitFor(replied(&session, id, replyChunks(*permission, AskAllow{})));
    QVERIFY2(allowed.value, qPrintable(allowed.error));
    QVERIFY(quenmar::testing::waitUntil([&] {
        const auto v = views.value(id);
        return v && v->ask() && v->ask()->kind == AskKind::done
            && v->ask()->text == QStringLiteral("Done with \"tidy\": the tests pass.");
    }));

    // Uploads through the peek key; then the relay stops passing the daemon's messages.
    const auto stored = QCoro::waitFor(outcome(session.uploadFile(id, "plan", {}, QStringLiteral("md"))));
    QVERIFY2(stored.value, qPrintable(stored.error));
    QVERIFY(stored.value->startsWith(QLatin1Char('/')) && stored.value->endsWith(QStringLiteral(".md")));
    QVERIFY(standin.addFault(QStringLiteral("drop:type=33,dir=down")));
    QCOMPARE(QCoro::waitFor(outcome(session.uploadFile(id, "again"))).error,
             QStringLiteral("UploadError: no response from daemon"));
    session.dispose();
}

void TestAgentE2E::answersAgentWithoutAttaching()
{
    Rig rig({QStringLiteral("--agent-as"), QStringLiteral("claude")});
    QVERIFY(rig.up());
    rig.connectEngine();
    const QString id = QStringLiteral("s-agent1");
    QVERIFY(rig.startSession(id, QStringLiteral("claude --step-ms 5")));

    // The agent asks what to work on; the client reads the question through the peek key.
    const auto input = rig.waitAsk(id, AskKind::input);
    QVERIFY(input);
    QCOMPARE(input->text, QStringLiteral("What should I work on?"));
    QCOMPARE(askHeading(*input), QStringLiteral("Is waiting for your input"));
    const auto typed = QCoro::waitFor(
        replied(rig.session.get(), id, replyChunks(*input, AskText{QStringLiteral("fix the\nparser  ")})));
    QVERIFY2(typed.value, qPrintable(typed.error));

    // It works, then wants to run a command: allowed through the peek path.
    const auto permission = rig.waitAsk(id, AskKind::permission);
    QVERIFY(permission);
    QCOMPARE(askLine(*permission), QStringLiteral("Bash: make test"));
    QCOMPARE(askHeading(*permission), QStringLiteral("Wants to run a command"));
    const auto allowed = QCoro::waitFor(replied(rig.session.get(), id, replyChunks(*permission, AskAllow{})));
    QVERIFY2(allowed.value, qPrintable(allowed.error));

    // The agent went on, ran the tests and stopped with its closing words.
    const auto done = rig.waitAsk(id, AskKind::done);
    QVERIFY(done);
    QCOMPARE(done->text, QStringLiteral("Done with \"fix the parser\": the tests pass."));
    QVERIFY(harness::waitUntil([&] {
        const auto v = rig.views.value(id);
        return v && v->last() && v->last()->text == done->text;
    }));
    QCOMPARE(rig.views.value(id)->last()->user, false);

    // Never attached: one peek request, no hello, and the answers went as sealed replies.
    QCOMPARE(rig.bridge.countCommands("hello"), 0);
    QCOMPARE(rig.bridge.countCommands("peek", id), 1);
    QVERIFY(rig.outputs.value(id).isEmpty());
}

void TestAgentE2E::chatLogsGoToTheirOwnClient()
{
    Rig rig({QStringLiteral("--agent-as"), QStringLiteral("claude")});
    QVERIFY(rig.up());
    rig.connectEngine();
    const QString id = QStringLiteral("s-chat01");
    // A long task makes the chat log larger than 4096 bytes.
    const QString task = QStringLiteral("refactor-") + pad(3000);
    QVERIFY(rig.startSession(id, QStringLiteral("claude --step-ms 5 --prompt ") + task));
    const auto permission = rig.waitAsk(id, AskKind::permission);
    QVERIFY(permission);
    QVERIFY(QCoro::waitFor(replied(rig.session.get(), id, replyChunks(*permission, AskAllow{}))).value);
    QVERIFY(rig.waitAsk(id, AskKind::done));

    QList<ChatState> states;
    auto watch = rig.session->watchChat(nullptr, id, [&](const ChatState &s) { states << s; });
    QVERIFY(harness::waitUntil([&] { return !states.isEmpty() && states.last().messages; }));
    const ChatState mine = states.last();
    QVERIFY(mine.supported);
    QCOMPARE(mine.messages->size(), 2);
    QCOMPARE(mine.messages->at(0).role, ChatRole::user);
    QCOMPARE(mine.messages->at(0).text, task);
    QCOMPARE(mine.messages->at(1).role, ChatRole::agent);
    QCOMPARE(mine.messages->at(1).did.last(), QStringLiteral("Ran make test"));
    QCOMPARE(rig.bridge.countCommands("chat", id), 1);
    QCOMPARE(chatTimeline(mine, {}).size(), 2);
    QCOMPARE(chatPreview(mine.messages->at(1).text), mine.messages->at(1).text);

    // Another client reads the same log with its own key: its large answer reaches this
    // engine too, and is dropped there.
    harness::Client other(harness::Pipe{rig.bridge.rawSender(), &rig.bridge.rawReceived}, kMachine);
    QCOMPARE(harness::runTool({QStringLiteral("enrol"), QStringLiteral("--data"), rig.daemon.data(),
                               QStringLiteral("--device"), other.deviceB64()})
                 .first,
             0);
    auto otherPeek = other.attach(id, "peek");
    QVERIFY(otherPeek);
    const size_t since = other.mark();
    other.cmd(id, harness::OJson{{"t", "chat"}, {"pub", crypto::b64(otherPeek->pair.pub).toStdString()}});
    const auto otherLog = other.waitControl(
        [&](const harness::Control &c) {
            return c.msg.value("t", std::string()) == "chat" && c.msg.contains("forPub");
        },
        since);
    QVERIFY(otherLog);
    QVERIFY(otherLog->msg.dump().size() > 4096);
    QVERIFY(rig.settle());
    QCOMPARE(states.size(), 2);

    // What is addressed to another key is not even decoded: a large session list for another
    // key never reaches the session map, while the same list for this engine's peek key does.
    auto ghostList = [&](const QString &ghost, const QString &forPub) {
        harness::OJson m;
        m["t"] = "sessions";
        m["forPub"] = forPub.toStdString();
        m["sessions"] = harness::OJson::array({harness::OJson{{"id", ghost.toStdString()}}});
        m["pad"] = pad(5000).toStdString();
        return harness::dump(m);
    };
    QString enginePeek;
    for (const auto &c : rig.bridge.commands) {
        if (c.body.value("t", std::string()) == "peek")
            enginePeek = QString::fromStdString(c.body["pub"].get<std::string>());
    }
    QVERIFY(!enginePeek.isEmpty());
    rig.bridge.inject(33, QString(), ghostList(QStringLiteral("s-ghost1"), crypto::b64(otherPeek->pair.pub)));
    rig.bridge.inject(33, QString(), ghostList(QStringLiteral("s-ghost2"), enginePeek));
    QVERIFY(rig.settle());
    QVERIFY(!rig.views.contains(QStringLiteral("s-ghost1")));
    QVERIFY(rig.views.contains(QStringLiteral("s-ghost2")));
}

void TestAgentE2E::uploads()
{
    Rig rig;
    QVERIFY(rig.up());
    rig.connectEngine();
    const QString attached = QStringLiteral("s-upatt1");
    const QString peeked = QStringLiteral("s-uppeek");
    QVERIFY(rig.startSession(attached, QString()));
    QVERIFY(rig.startSession(peeked, QString()));
    QCoro::waitFor(rig.session->attach(attached));
    QVERIFY(harness::waitUntil([&] { return !rig.outputs.value(attached).isEmpty(); })); // keyed and shown

    // Attached: two chunks, progress after each, and the stored file's path.
    QByteArray file(TerminalSession::kChunkSize + 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 7);
    QList<double> progress;
    const auto stored = QCoro::waitFor(outcome(rig.session->uploadFile(
        attached, file, [&](double f) { progress << f; }, QStringLiteral("bin"))));
    QVERIFY2(stored.value, qPrintable(stored.error));
    QVERIFY(TerminalSession::plausibleUploadPath(*stored.value));
    QVERIFY(stored.value->endsWith(QStringLiteral(".bin")));
    QCOMPARE(progress, (QList<double>{0.5, 1.0}));
    QFile onDisk(*stored.value);
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    QCOMPARE(onDisk.readAll(), file);

    // Not attached: through the peek key.
    const auto viaPeek = QCoro::waitFor(outcome(rig.session->uploadFile(peeked, "notes\n", {}, QStringLiteral("txt"))));
    QVERIFY2(viaPeek.value, qPrintable(viaPeek.error));
    QFile peekedFile(*viaPeek.value);
    QVERIFY(peekedFile.open(QIODevice::ReadOnly));
    QCOMPARE(peekedFile.readAll(), QByteArray("notes\n"));
    QCOMPARE(rig.bridge.countCommands("peek", peeked), 1);
    QCOMPARE(rig.bridge.countCommands("hello", peeked), 0);

    // Silence: the daemon's answers never arrive.
    rig.bridge.downFilter = [](relay::Frame &f) { return !(f.type == 33 && f.payload.contains("\"t\":\"uploaded\"")); };
    QCOMPARE(QCoro::waitFor(outcome(rig.session->uploadFile(attached, "x"))).error,
             QStringLiteral("UploadError: no response from daemon"));

    // A relay that forges the answer's path with a line break (which would end the typed
    // command early) is refused; shell characters alone are quoted when the path is typed.
    rig.bridge.downFilter = [](relay::Frame &f) {
        if (f.type != 33 || !f.payload.contains("\"t\":\"uploaded\""))
            return true;
        Json m = wire::parseObject(f.payload);
        m["path"] = "/tmp/x\ntouch pwned\n/up-1-abcdef.png";
        f.payload = QByteArray::fromStdString(m.dump());
        return true;
    };
    QCOMPARE(QCoro::waitFor(outcome(rig.session->uploadFile(peeked, "y"))).error,
             QStringLiteral("UploadError: daemon returned an invalid upload path"));
}

void TestAgentE2E::changedDaemonKeyBlocksThePeekPath()
{
    Rig rig;
    QVERIFY(rig.up());
    rig.connectEngine();
    const QString first = QStringLiteral("s-first1");
    QVERIFY(rig.startSession(first, QString()));
    const auto ok = QCoro::waitFor(replied(rig.session.get(), first, {QByteArray("echo hi\r")}));
    QVERIFY2(ok.value, qPrintable(ok.error));
    QVERIFY(QCoro::waitFor(rig.store.read(crypto::TofuStore::storeKey(kMachine))).has_value());

    // The machine comes back with another key.
    rig.daemon.stop();
    QVERIFY(harness::waitUntil([&] { return !rig.bridge.daemonConnected(); }));
    rig.startDaemon({QStringLiteral("--fault-new-identity")});
    QVERIFY(rig.up());
    rig.connectEngine();
    const QString second = QStringLiteral("s-second");
    QVERIFY(rig.startSession(second, QString()));
    const auto refused = QCoro::waitFor(replied(rig.session.get(), second, {QByteArray("\r")}));
    QCOMPARE(refused.error, QStringLiteral("ReplyError: machine fingerprint changed"));
    QCOMPARE(rig.security.size(), 1);
    QCOMPARE(QCoro::waitFor(outcome(rig.session->uploadFile(second, "z"))).error,
             QStringLiteral("UploadError: machine fingerprint changed"));
    QCOMPARE(QCoro::waitFor(replied(rig.session.get(), first, {QByteArray("\r")})).error,
             QStringLiteral("ReplyError: machine fingerprint changed"));
    QCOMPARE(rig.bridge.countCommands("peek", second), 1);
}

QUENMAR_TEST_GUILESS_MAIN(TestAgentE2E)
#include "tst_agent_e2e.moc"
