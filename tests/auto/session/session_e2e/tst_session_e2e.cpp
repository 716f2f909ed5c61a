// The session engine against the stand-in daemon over the stand-in relay on loopback, with
// real shells on pseudo-terminals.

#include "common/test_main.h"
#include "core/session/terminal_session.h"

#include "core/crypto/primitives.h"
#include "core/media/upload_items.h"
#include "core/storage/key_value_store.h"
#include "support/standin/standin_rig.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenmar;
using quenmar::testing::waitUntil;

namespace {

// One connection: a session engine over a fresh relay link, with what it emitted.
struct Conn
{
    Conn(testing::StandinRig &rig, const crypto::Device &device, KeyValueStore &pins)
    {
        auto relay = rig.connectRelay();
        if (!relay)
            return;
        session = std::make_unique<TerminalSession>(std::move(relay), rig.machineId(), device, crypto::TofuStore(pins));
        QObject::connect(session.get(), &TerminalSession::output,
                         [this](const OutputEvent &e) { text[e.sessionId] += e.bytes; });
        QObject::connect(session.get(), &TerminalSession::security,
                         [this](const crypto::MitmError &e) { security << e.toString(); });
        QObject::connect(session.get(), &TerminalSession::refusal, [this](const QString &t) { refusals << t; });
        QObject::connect(session.get(), &TerminalSession::sessionsChanged, [this](const SessionMap &m) {
            views = m;
            ++maps;
        });
    }
    ~Conn()
    {
        if (session)
            session->dispose();
    }

    bool waitText(const QString &id, const QByteArray &needle) const
    {
        return waitUntil([&] { return text.value(id).contains(needle); });
    }
    bool waitView(const QString &id, const std::function<bool(const SessionView &)> &ok) const
    {
        return waitUntil([&] {
            const auto v = views.value(id);
            return v && ok(*v);
        });
    }

    std::unique_ptr<TerminalSession> session;
    QHash<QString, QByteArray> text;
    QStringList security;
    QStringList refusals;
    SessionMap views;
    int maps = 0;
};

} // namespace

class TestSessionE2e final : public QObject
{
    Q_OBJECT

private:
    testing::StandinRig m_rig;
    crypto::Device m_device = crypto::Device::fromSeed(crypto::randomBytes(32));
    InMemoryKeyValueStore m_store;
    // The daemon stores uploads in a folder whose path a shell would split or expand.
    QTemporaryDir m_uploadBase;
    const QString m_uploads = m_uploadBase.path() + QString::fromUtf8("/up loads ~@:\u00e9t\u00e9");
    const QStringList m_daemonArgs{QStringLiteral("--stats-interval"), QStringLiteral("300"),
                                   QStringLiteral("--fault-refuse"),   QStringLiteral("expose=exposing is off here"),
                                   QStringLiteral("--uploads-dir"),    m_uploads};

    // Starts a shell session and waits until the map lists it.
    bool startShell(Conn &c, const QString &id, const QString &cmd = QString())
    {
        QCoro::waitFor(c.session->start(id, cmd, QString()));
        return c.waitView(id, [](const SessionView &) { return true; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error() + m_rig.logs()));
        QVERIFY2(m_rig.addMachine(m_device, m_daemonArgs), qPrintable(m_rig.error() + m_rig.logs()));
    }

    void connectAndList()
    {
        Conn c(m_rig, m_device, m_store);
        QVERIFY(c.session);
        QCoro::waitFor(c.session->list());
        QVERIFY(waitUntil([&] { return c.session->viewsKnown(); }));
    }

    void attachTypeQueueDetachReattach()
    {
        Conn c(m_rig, m_device, m_store);
        const QString id = TerminalSession::newSessionId();
        QVERIFY(startShell(c, id));
        QCoro::waitFor(c.session->attach(id));
        // Three inputs written before the key arrives leave in order.
        c.session->sendInput(id, "echo ord");
        c.session->sendInput(id, "er-$((6*7))");
        c.session->sendInput(id, "\r");
        QVERIFY2(c.waitText(id, "order-42"), c.text.value(id).constData());
        c.session->sendInput(id, "echo hi\r");
        QVERIFY(waitUntil([&] { return c.text.value(id).count("hi") >= 2; })); // the echo of the line and its output
        QCoro::waitFor(c.session->detach(id));
        c.text.remove(id);
        QCoro::waitFor(c.session->attach(id));
        c.session->sendInput(id, "echo back-$((2+3))\r");
        QVERIFY2(c.waitText(id, "back-5"), c.text.value(id).constData());
    }

    void replayAfterNewConnectionShowsEveryLineOnce()
    {
        const QString id = TerminalSession::newSessionId();
        const QString record = m_rig.sessionHome() + QStringLiteral("/") + id + QStringLiteral(".txt");
        {
            Conn a(m_rig, m_device, m_store);
            QVERIFY(startShell(a, id));
            QCoro::waitFor(a.session->attach(id));
            a.session->sendInput(
                id,
                QStringLiteral("for i in $(seq 1 40); do echo L$i | tee -a %1; done; echo F-$((1+1))\r")
                    .arg(record)
                    .toUtf8());
            QVERIFY(a.waitText(id, "F-2"));
        }
        Conn b(m_rig, m_device, m_store);
        QCoro::waitFor(b.session->attach(id));
        b.session->sendInput(id,
                             QStringLiteral("for i in $(seq 41 60); do echo L$i | tee -a %1; done; echo G-$((2+2))\r")
                                 .arg(record)
                                 .toUtf8());
        QVERIFY2(b.waitText(id, "G-4"), b.text.value(id).constData());

        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> expected = file.readAll().trimmed().split('\n');
        QCOMPARE(expected.size(), 60);
        QList<QByteArray> shown;
        // A line may follow the shell's prompt when the prompt came after typed-ahead input.
        static const QRegularExpression line(QStringLiteral("^(?:\\$ )?(L\\d+)$"));
        for (const QByteArray &l : b.text.value(id).split('\n')) {
            const auto match = line.match(QString::fromLatin1(l.trimmed()));
            if (match.hasMatch())
                shown << match.captured(1).toLatin1();
        }
        QVERIFY2(shown == expected, b.text.value(id).constData());
    }

    void startRenameStopAndExitCodes()
    {
        Conn c(m_rig, m_device, m_store);
        const QString shell = TerminalSession::newSessionId();
        const QString failing = TerminalSession::newSessionId();
        const QString fine = TerminalSession::newSessionId();
        QVERIFY(startShell(c, shell));
        QCoro::waitFor(c.session->rename(shell, QStringLiteral("⠋ build")));
        QVERIFY(c.waitView(shell, [](const SessionView &v) { return v.name() == QStringLiteral("⠋ build"); }));
        QCOMPARE(c.views.value(shell)->displayName(), QStringLiteral("build"));

        QVERIFY(startShell(c, failing, QStringLiteral("exit 3")));
        QVERIFY(c.waitView(failing, [](const SessionView &v) { return v.status() == SessionStatus::crashed; }));
        QCOMPARE(c.views.value(failing)->exitCode(), std::optional<int64_t>(3));
        QVERIFY(startShell(c, fine, QStringLiteral("true")));
        QVERIFY(c.waitView(fine, [](const SessionView &v) { return v.status() == SessionStatus::done; }));
        QCOMPARE(c.views.value(fine)->exitCode().value_or(0), 0);

        QCoro::waitFor(c.session->stop(shell));
        QVERIFY(waitUntil([&] { return !c.views.contains(shell); }));
        QVERIFY(c.views.contains(failing)); // exits nobody asked for stay listed
        c.session->dismiss(failing);
        QVERIFY(!c.views.contains(failing));
    }

    // An upload into that folder is accepted, and its path typed into the shell reaches the file.
    void uploadPathWithOddFolderIsTypedQuoted()
    {
        Conn c(m_rig, m_device, m_store);
        const QString id = TerminalSession::newSessionId();
        QVERIFY(startShell(c, id));
        QCoro::waitFor(c.session->attach(id));
        c.session->sendInput(id, "echo ready-$((3+4))\r");
        QVERIFY2(c.waitText(id, "ready-7"), c.text.value(id).constData());

        media::UploadItem file;
        file.name = QStringLiteral("notes.txt");
        file.read = []() -> QCoro::Task<QByteArray> { co_return QByteArray("uploaded-and-read\n"); };
        QStringList errors;
        QStringList paths;
        c.session->sendInput(id, "cat ");
        QCoro::waitFor(media::uploadBatch(
            {file},
            [](QByteArray bytes, QString name) -> QCoro::Task<media::PreparedUpload> {
                co_return media::PreparedUpload{bytes, media::sanitizeExt(name)};
            },
            [&](QString e) { errors << e; }, {}, [&](QString typed) { c.session->sendInput(id, typed.toUtf8()); },
            [&](QByteArray bytes, QString ext, std::function<void(double)> progress) -> QCoro::Task<QString> {
                const QString path = co_await c.session->uploadFile(id, bytes, progress, ext);
                paths << path;
                co_return path;
            },
            media::PathTyping::shell));
        QCOMPARE(errors, QStringList());
        QCOMPARE(paths.size(), 1);
        QVERIFY2(paths[0].startsWith(m_uploads + QStringLiteral("/up-")), qPrintable(paths[0]));
        c.session->sendInput(id, "\r");
        QVERIFY2(c.waitText(id, "uploaded-and-read"), c.text.value(id).constData());
        QVERIFY(!c.text.value(id).contains("No such file"));
    }

    void refusalReachesTheStream()
    {
        Conn c(m_rig, m_device, m_store);
        QCoro::waitFor(c.session->expose(8080));
        QVERIFY(waitUntil([&] { return !c.refusals.isEmpty(); }));
        QCOMPARE(c.refusals.first(), QStringLiteral("exposing is off here"));
    }

    void probeAnswersWhileTheRelayDoes()
    {
        Conn c(m_rig, m_device, m_store);
        QVERIFY(QCoro::waitFor(c.session->probe()));
        QVERIFY(m_rig.addFault(QStringLiteral("drop")));
        // Any frame heard answers a probe: one already on its way when the relay began to drop
        // (a session list, vitals) can answer the first. With nothing getting through, a later
        // probe goes unanswered.
        bool answered = true;
        for (int tries = 0; tries < 3 && answered; ++tries)
            answered = QCoro::waitFor(c.session->probe());
        QVERIFY(m_rig.clearFaults());
        QVERIFY(!answered);
        QVERIFY(QCoro::waitFor(c.session->probe()));
    }

    void vitalsAndPortsArrive()
    {
        Conn c(m_rig, m_device, m_store);
        QList<MachineVitals> vitals;
        QList<QList<PortInfo>> ports;
        auto v = c.session->watchVitals(nullptr, [&](const MachineVitals &m) { vitals << m; });
        auto p = c.session->watchPorts(nullptr, [&](const QList<PortInfo> &l) { ports << l; });
        // The daemon sends its port list with the session list and when the list changes; ask
        // for it as the connection does, rather than hope another program opens a port meanwhile.
        QCoro::waitFor(c.session->list());
        QVERIFY(!vitals.isEmpty() && vitals.first().isEmpty());
        QVERIFY(waitUntil([&] { return !vitals.isEmpty() && vitals.last().stats().has_value(); }));
        QVERIFY(vitals.last().stats()->memTotal > 0);
        QVERIFY(waitUntil([&] { return !ports.isEmpty() && !ports.last().isEmpty(); }));
    }

    // Last: it gives the machine a new identity key.
    void newDaemonIdentityGivesOneMitmError()
    {
        const auto pinBefore = QCoro::waitFor(m_store.read(QStringLiteral("tofu:") + m_rig.machineId()));
        QVERIFY(pinBefore.has_value());
        QVERIFY2(m_rig.restartDaemon(m_daemonArgs + QStringList{QStringLiteral("--fault-new-identity")}),
                 qPrintable(m_rig.error()));
        Conn c(m_rig, m_device, m_store);
        const QString id = TerminalSession::newSessionId();
        QVERIFY(startShell(c, id));
        QCoro::waitFor(c.session->attach(id));
        QVERIFY(waitUntil([&] { return !c.security.isEmpty(); }));
        c.session->sendInput(id, "echo never-$((1+1))\r");
        // A full round trip after the key message: nothing more arrives on the security stream.
        const int maps = c.maps;
        QCoro::waitFor(c.session->list());
        QVERIFY(waitUntil([&] { return c.maps > maps; }));
        QCOMPARE(c.security,
                 QStringList({QStringLiteral("MitmError(machine=%1: fingerprint changed)").arg(m_rig.machineId())}));
        QVERIFY(!c.text.value(id).contains("never-2"));
        QCOMPARE(QCoro::waitFor(m_store.read(QStringLiteral("tofu:") + m_rig.machineId())), pinBefore);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSessionE2e)
#include "tst_session_e2e.moc"
