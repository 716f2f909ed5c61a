// A machine's connection against the stand-in, with the system clock: the service going away
// and coming back, the relay closing the client's link, and a daemon that links after the
// client. Each time the connection returns by itself; the time from the event to the first new
// session map is printed beside the backoff step that was due.
//
// The first case also checks what the user would see: a session's shell prints a numbered
// line every 50 ms; a fresh terminal model fed the new engine's replay and then its live output
// shows the numbers in sequence, each once, past the last one seen before the drop.

#include "common/test_main.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/ports_providers.h"
#include "core/appstate/session_providers.h"
#include "core/crypto/device.h"
#include "core/errors/errors.h"
#include "core/storage/key_value_store.h"
#include "core/terminal/terminal_model.h"

#include "support/standin/standin_rig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

using namespace quenmar;
using namespace quenmar::appstate;
using quenmar::testing::waitUntil;

namespace {

// Every number of the lines "n<number>" in a text, in order.
QList<int> numbersIn(const QStringList &lines)
{
    static const QRegularExpression numbered(QStringLiteral("^n(\\d+)$"));
    QList<int> out;
    for (const QString &line : lines) {
        const auto match = numbered.match(line.trimmed());
        if (match.hasMatch())
            out << match.captured(1).toInt();
    }
    return out;
}

} // namespace

class TestReconnectE2e final : public QObject
{
    Q_OBJECT

private:
    testing::StandinRig m_rig;
    std::shared_ptr<InMemoryKeyValueStore> m_store = std::make_shared<InMemoryKeyValueStore>();
    std::unique_ptr<state::Container> m_container;
    state::Subscription m_engineWatch;
    state::Subscription m_sessionsWatch;
    QElapsedTimer m_clock;
    // Each session map value: when it came, whether it was a map or an error, and the engine
    // that was current then.
    struct Seen
    {
        qint64 at = 0;
        bool map = false;
        bool noDaemon = false;
        std::weak_ptr<TerminalSession> engine; // keeps its identity after the engine went

        bool from(const EnginePtr &other) const { return !engine.owner_before(other) && !other.owner_before(engine); }
    };
    QList<Seen> m_seen;

    QString machine() const { return m_rig.machineId(); }

    EnginePtr engine() const
    {
        const auto value = m_container->read(terminalSessionProvider(machine()));
        return value.isData() ? *value.value() : nullptr;
    }
    const ReconnectPolicy &policy() const
    {
        return *m_container->read(terminalSessionProvider(machine()).notifier())->policy();
    }

    // When the first session map from an engine other than `old` came at or after `since`,
    // or -1.
    qint64 firstMapAfter(qint64 since, const EnginePtr &old = nullptr) const
    {
        for (const Seen &s : m_seen) {
            if (s.map && s.at >= since && !s.from(old))
                return s.at;
        }
        return -1;
    }

    // The current engine once it has sent its session map: where every case starts.
    EnginePtr steadyEngine() const
    {
        EnginePtr current;
        waitUntil([&] {
            current = engine();
            for (const Seen &s : m_seen)
                if (current && s.map && s.from(current))
                    return true;
            return false;
        });
        return current;
    }

    void report(const char *what, qint64 waited, std::chrono::milliseconds step)
    {
        std::printf("%s: first new session map %lld ms after it (backoff step due: %lld ms)\n", what,
                    static_cast<long long>(waited), static_cast<long long>(step.count()));
        std::fflush(stdout);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const crypto::Device device = QCoro::waitFor(crypto::loadOrCreateDevice(*m_store));
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error() + m_rig.logs()));
        QVERIFY2(m_rig.addMachine(device), qPrintable(m_rig.error() + m_rig.logs()));
        m_container = std::make_unique<state::Container>(std::vector<state::Override>{
            apiBaseUrlProvider.overrideWithValue(m_rig.baseUrl()),
            secureStoreProvider.overrideWithValue(m_store),
            appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr)),
            // The middle of the jitter range: each backoff step is its nominal delay.
            jitterProvider.overrideWithValue([] { return 0.5; }),
        });
        m_container->read(apiClientProvider)->setToken(m_rig.token());
        m_clock.start();
        m_engineWatch = m_container->listen(terminalSessionProvider(machine()), [](const auto &) {});
        m_sessionsWatch = m_container->listen(
            sessionsProvider(machine()),
            [this](const state::AsyncValue<SessionMap> &v) {
                m_seen << Seen{m_clock.elapsed(), v.isData(), v.errorAs<NoDaemonResponse>() != nullptr, engine()};
            },
            state::Fire::Immediately);
        QVERIFY2(waitUntil([&] { return firstMapAfter(0) >= 0; }), qPrintable(m_rig.logs()));
    }

    void cleanupTestCase()
    {
        m_engineWatch.cancel();
        m_sessionsWatch.cancel();
        m_container.reset();
    }

    // The three session actions reach the machine's engine through the providers.
    void sessionActions()
    {
        QObject scope; // ends the output connections with this case
        const EnginePtr e = steadyEngine();
        QVERIFY(e);
        const QString shell = TerminalSession::newSessionId();
        QByteArray text;
        QObject::connect(e.get(), &TerminalSession::output, &scope, [&](const OutputEvent &o) {
            if (o.sessionId == shell)
                text += o.bytes;
        });
        QCoro::waitFor(e->start(shell, QString(), QString()));
        QVERIFY(waitUntil([&] { return e->views().contains(shell); }));
        QCoro::waitFor(e->attach(shell));
        const auto reply = m_container->read(sessionReplierProvider);
        QCoro::waitFor(reply(machine(), shell, "echo reply-$((40+2))\r"));
        QVERIFY2(waitUntil([&] { return text.contains("reply-42"); }), text.constData());

        const auto upload = m_container->read(sessionUploaderProvider);
        const QString path = QCoro::waitFor(upload(machine(), shell, QByteArrayLiteral("uploaded bytes"),
                                                   {.ext = QStringLiteral("txt"), .onProgress = {}}));
        QVERIFY2(TerminalSession::plausibleUploadPath(path), qPrintable(path));
        QFile stored(path);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArrayLiteral("uploaded bytes"));

        const QString finished = TerminalSession::newSessionId();
        QCoro::waitFor(e->start(finished, QStringLiteral("true"), QString()));
        QVERIFY(waitUntil([&] {
            const auto view = e->views().value(finished);
            return view && view->status() == SessionStatus::done;
        }));
        QCoro::waitFor(m_container->read(sessionDismisserProvider)(machine(), finished));
        QVERIFY(!e->views().contains(finished));
        QCoro::waitFor(e->stop(shell));
    }

    void serviceRestart()
    {
        QObject scope; // ends the output connections with this case
        const EnginePtr first = steadyEngine();
        QVERIFY(first);
        const QString id = TerminalSession::newSessionId();
        QCoro::waitFor(first->start(
            id, QStringLiteral("i=0; while [ $i -lt 1000000 ]; do i=$((i+1)); echo n$i; sleep 0.05; done"), QString()));
        QVERIFY(waitUntil([&] { return first->views().contains(id); }));
        QByteArray before;
        QObject::connect(first.get(), &TerminalSession::output, &scope, [&](const OutputEvent &e) {
            if (e.sessionId == id)
                before += e.bytes;
        });
        QCoro::waitFor(first->attach(id));
        QVERIFY(waitUntil([&] { return numbersIn(QString::fromUtf8(before).split(u'\n')).size() >= 5; }));

        m_rig.stopService();
        QTest::qWait(2000);
        QVERIFY2(m_rig.resumeService(), qPrintable(m_rig.error()));
        const qint64 restarted = m_clock.elapsed();
        const auto due = policy().lastDelay();
        const int lastSeen = numbersIn(QString::fromUtf8(before).split(u'\n')).last();

        QVERIFY2(waitUntil([&] { return firstMapAfter(restarted, first) >= 0; }, 30000), qPrintable(m_rig.logs()));
        const qint64 waited = firstMapAfter(restarted, first) - restarted;
        report("service down 2 s and restarted", waited, due);
        // The retry that was due when the service came back brings the map (with a moment for
        // the link, the daemon's own return and its answer).
        QVERIFY2(waited <= due.count() + 2000, qPrintable(QStringLiteral("%1 ms").arg(waited)));

        const EnginePtr second = engine();
        QVERIFY(second && second != first);
        QVERIFY(first->isDisposed());
        terminal::TerminalModel model(80, 24, 5000);
        QObject::connect(second.get(), &TerminalSession::output, &scope, [&](const OutputEvent &e) {
            if (e.sessionId == id && !e.bytes.isEmpty())
                model.writeBytes(e.bytes);
        });
        QCoro::waitFor(second->attach(id));
        QVERIFY(waitUntil([&] {
            const QList<int> shown = numbersIn(model.lines());
            return !shown.isEmpty() && shown.last() > lastSeen + 10;
        }));
        const QList<int> shown = numbersIn(model.lines());
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY2(shown.at(i) == shown.at(i - 1) + 1, qPrintable(model.lines().join(u'\n')));
        QVERIFY(shown.first() <= lastSeen); // the replay reaches back before the drop
        QCoro::waitFor(second->stop(id));
    }

    void relayClosesTheLink()
    {
        const EnginePtr first = steadyEngine();
        QVERIFY(first);
        QVERIFY(m_rig.addFault(QStringLiteral("close:dir=up,type=32,count=1")));
        const qint64 closed = m_clock.elapsed();
        QCoro::waitFor(first->list()); // the command that the relay answers by closing the link
        QVERIFY(waitUntil([&] { return first->isDisposed(); }));
        QVERIFY2(waitUntil([&] { return firstMapAfter(closed, first) >= 0; }), qPrintable(m_rig.logs()));
        const qint64 waited = firstMapAfter(closed, first) - closed;
        report("relay closed the link", waited, policy().lastDelay());
        QVERIFY2(waited <= policy().lastDelay().count() + 2000, qPrintable(QStringLiteral("%1 ms").arg(waited)));
        QVERIFY(m_rig.clearFaults());
    }

    // The daemon goes; the client's next link finds no daemon: no session map, NoDaemonResponse
    // from 8 s, "list" asked again. When the daemon is back, the next ask brings the map.
    void daemonLinksAfterTheClient()
    {
        const EnginePtr first = steadyEngine();
        QVERIFY(first);
        m_rig.stopDaemon();
        QVERIFY(m_rig.addFault(QStringLiteral("close:dir=up,type=32,count=1")));
        const qint64 dropped = m_clock.elapsed();
        QCoro::waitFor(first->list());
        QVERIFY(waitUntil([&] { return engine() && engine() != first; }));
        QVERIFY(m_rig.clearFaults());
        QVERIFY(waitUntil(
            [&] {
                for (const Seen &s : m_seen)
                    if (s.at >= dropped && s.noDaemon)
                        return true;
                return false;
            },
            20000));

        QVERIFY2(m_rig.restartDaemon(), qPrintable(m_rig.error() + m_rig.logs()));
        const qint64 back = m_clock.elapsed();
        QVERIFY2(waitUntil([&] { return firstMapAfter(back, first) >= 0; }, 20000), qPrintable(m_rig.logs()));
        const qint64 waited = firstMapAfter(back, first) - back;
        report("daemon linked after the client", waited, std::chrono::milliseconds(8000));
        // "list" is asked at most 8 s apart.
        QVERIFY2(waited <= 8000 + 2000, qPrintable(QStringLiteral("%1 ms").arg(waited)));
    }

    // The previews of the machine: fetched once, again after an invalidation.
    void previews()
    {
        auto first = QCoro::waitFor(m_container->read(machinePreviewsProvider(machine()).future()));
        const int before = int(first.size());
        nlohmann::json body;
        body["machine"] = machine().toStdString();
        body["port"] = 8080;
        QVERIFY(m_rig.post(QStringLiteral("/api/previews/create"), body));
        auto subscription = m_container->listen(machinePreviewsProvider(machine()), [](const auto &) {});
        m_container->invalidate(machinePreviewsProvider(machine()));
        const auto after = QCoro::waitFor(m_container->read(machinePreviewsProvider(machine()).future()));
        QCOMPARE(int(after.size()), before + 1);
        QCOMPARE(after.last().port, 8080);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestReconnectE2e)
#include "tst_reconnect_e2e.moc"
