#include "daemon/daemon.h"

#include "daemon/daemon_crypto.h"
#include "daemon/relay_frame.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace quenmar::standin::daemon {

namespace {

constexpr qint64 kMaxUpload = 10 * 1024 * 1024;
constexpr int kMaxLine = 1024 * 1024;
const QString kFiles = QStringLiteral("files");

int64_t nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::string s(const QString &q)
{
    return q.toStdString();
}

void note(const QString &text)
{
    std::fprintf(stderr, "quenmar-standin-daemon: %s\n", qPrintable(text));
}

QByteArray aad(const QString &channel, const char *stream)
{
    return channel.toUtf8() + '|' + stream;
}

// Outside text fit for a log line: control characters become "?".
QString printable(const QString &text)
{
    QString out = text.left(64);
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = QLatin1Char('?');
    }
    return out;
}

// What the daemon reads of the whole computer. The daemons of one process (a fleet on one
// computer) share one reading when their timers fire close together, so a fleet does not
// walk /proc once per machine.
struct ComputerReadings
{
    qint64 at = -1;
    std::optional<CpuTimes> cpu;
    std::optional<MemoryUse> mem;
    std::vector<PortEntry> ports;
};

const ComputerReadings &computerReadings(qint64 maxAgeMs)
{
    static ComputerReadings readings;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (readings.at < 0 || now - readings.at > maxAgeMs || now < readings.at) {
        readings.cpu = parseCpuTimes(readProcFile(QStringLiteral("/proc/stat")));
        readings.mem = parseMemInfo(readProcFile(QStringLiteral("/proc/meminfo")));
        readings.ports = listeningPorts();
        readings.at = now;
    }
    return readings;
}

bool validSessionId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^s-[a-z0-9]{1,32}$"));
    return re.match(id).hasMatch();
}

} // namespace

Daemon::Daemon(DataFolder &data, QString machineId, DaemonOptions options, QObject *parent)
    : QObject(parent), m_data(data), m_machineId(std::move(machineId)), m_opt(std::move(options)),
      m_identity(data.identity(m_opt.faults.newIdentity)), m_identityPub(x25519PublicOf(m_identity)),
      m_verifier(
          m_machineId,
          [this](const QString &dev, bool reload) {
              if (reload)
                  m_devices = m_data.devices();
              return m_devices.contains(dev);
          },
          m_opt.timestampWindowMs),
      m_devices(data.devices()), m_exchange(data.filePath(QStringLiteral("files"))),
      m_uploadDir(m_opt.uploadDir.isEmpty() ? data.filePath(QStringLiteral("uploads")) : m_opt.uploadDir),
      m_agentLogDir(data.filePath(QStringLiteral("agent-logs")))
{
    QDir().mkpath(m_uploadDir);
    QDir().mkpath(m_agentLogDir);
    prepareHelpers();
    if (m_opt.demoLimits) {
        const int64_t now = nowMs();
        auto window = [now](double used, int64_t inSeconds, int minutes) {
            OrderedJson w;
            w["used"] = used;
            w["resets_at"] = now / 1000 + inSeconds;
            w["window_minutes"] = minutes;
            return w;
        };
        OrderedJson claude;
        claude["agent"] = "claude";
        claude["at"] = now;
        claude["five_hour"] = window(12.5, 90 * 60, 300);
        claude["seven_day"] = window(40.0, 26 * 3600, 10080);
        m_limits["claude"] = claude;
        OrderedJson codex;
        codex["agent"] = "codex";
        codex["at"] = now;
        codex["five_hour"] = window(71.0, 3 * 3600, 300);
        m_limits["codex"] = codex;
    }

    m_hooks = new QLocalServer(this);
    m_hooks->setSocketOptions(QLocalServer::UserAccessOption);
    m_hooksPath = data.filePath(QStringLiteral("hooks.sock"));
    if (m_hooksPath.toLocal8Bit().size() > 100)
        m_hooksPath = QDir::tempPath() + QStringLiteral("/quenmar-hooks-")
            + QString::fromLatin1(sha256(data.path().toUtf8()).toHex().left(16)) + QStringLiteral(".sock");
    QLocalServer::removeServer(m_hooksPath);
    if (!m_hooks->listen(m_hooksPath))
        note(QStringLiteral("agent hooks unavailable: ") + m_hooks->errorString());
    connect(m_hooks, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *sock = m_hooks->nextPendingConnection()) {
            connect(sock, &QLocalSocket::readyRead, this, [this, sock] {
                QByteArray &buf = m_hookBuffers[sock];
                buf.append(sock->readAll());
                int nl;
                while ((nl = buf.indexOf('\n')) >= 0) {
                    const QByteArray line = buf.left(nl);
                    buf.remove(0, nl + 1);
                    hookLine(sock, line);
                }
                if (buf.size() > kMaxLine)
                    sock->abort();
            });
            connect(sock, &QLocalSocket::disconnected, this, [this, sock] {
                hookClosed(sock);
                sock->deleteLater();
            });
        }
    });

    m_vitalsTimer = new QTimer(this);
    m_vitalsTimer->setInterval(std::max(200, m_opt.statsIntervalMs));
    connect(m_vitalsTimer, &QTimer::timeout, this, &Daemon::tickVitals);
    m_vitalsTimer->start();
    m_cpu = parseCpuTimes(readProcFile(QStringLiteral("/proc/stat")));
    QTimer::singleShot(300, this, &Daemon::tickVitals);

    // Sessions that come with the daemon, as if a client had started them before it linked.
    for (const QString &line : m_opt.startSessions) {
        const QString id = QStringLiteral("s-start%1").arg(m_sessions.size() + 1);
        if (const auto why = launch(id, line.trimmed(), {}, QString()))
            note(QStringLiteral("session %1 not started: %2").arg(id, *why));
    }
}

Daemon::~Daemon()
{
    if (m_hooks)
        m_hooks->close();
}

void Daemon::setLinkUp(bool up)
{
    m_linkUp = up;
}

// ---- intake ---------------------------------------------------------------------------------

void Daemon::handleFrame(const QByteArray &message)
{
    const auto frame = decodeRelayFrame(message);
    if (!frame)
        return;
    try {
        if (frame->type == kCommand)
            onCommand(frame->channel, frame->payload);
        else if (frame->type == kData)
            onInput(frame->channel, frame->payload);
    } catch (const std::exception &e) {
        note(QStringLiteral("frame on \"%1\" dropped: %2").arg(frame->channel, QString::fromUtf8(e.what())));
    }
}

void Daemon::onCommand(const QString &channel, const QByteArray &payload)
{
    auto r = m_verifier.verify(payload, channel, nowMs());
    if (r.outcome != CommandVerifier::Outcome::Accepted) {
        note(QStringLiteral("command on \"%1\" refused: %2").arg(channel, QString::fromLatin1(outcomeName(r.outcome))));
        return;
    }
    const QString t = stringAt(r.body, "t").value_or(QString());
    logEvent(QStringLiteral("command %1 on \"%2\"").arg(printable(t), printable(channel)));
    if (m_opt.faults.refuse.contains(t)) {
        const QString text = m_opt.faults.refuse.value(t);
        refuse(channel, text.isEmpty() ? QStringLiteral("refused") : text);
        return;
    }
    runCommand(channel, r.body);
}

void Daemon::runCommand(const QString &channel, const Json &cmd)
{
    const QString t = stringAt(cmd, "t").value_or(QString());
    if (channel == kFiles && t.startsWith(QLatin1String("files-"))) {
        cmdFiles(cmd);
        return;
    }
    if (t == QLatin1String("list"))
        cmdList();
    else if (t == QLatin1String("limits"))
        cmdLimits();
    else if (t == QLatin1String("hello"))
        cmdHello(channel, cmd, false);
    else if (t == QLatin1String("peek"))
        cmdHello(channel, cmd, true);
    else if (t == QLatin1String("resize"))
        cmdSize(channel, cmd, false);
    else if (t == QLatin1String("focus"))
        cmdSize(channel, cmd, true);
    else if (t == QLatin1String("detach"))
        cmdDetach(channel, cmd);
    else if (t == QLatin1String("chat"))
        cmdChat(channel, cmd);
    else if (t == QLatin1String("start"))
        cmdStart(channel, cmd);
    else if (t == QLatin1String("stop"))
        cmdStop(channel);
    else if (t == QLatin1String("rename"))
        cmdRename(channel, cmd);
    else if (t == QLatin1String("expose"))
        cmdExpose(cmd, true);
    else if (t == QLatin1String("unexpose"))
        cmdExpose(cmd, false);
    else if (t == QLatin1String("upload"))
        cmdUpload(channel, cmd);
    else
        refuse(channel, QStringLiteral("unknown command"));
}

void Daemon::onInput(const QString &channel, const QByteArray &payload)
{
    Session *sess = channel == kFiles ? m_files.get() : session(channel);
    if (!sess || payload.size() < 8 + 32 + 28)
        return;
    const uint64_t counter = readU64(payload.constData());
    const QByteArray pub = payload.mid(8, 32);
    auto it = sess->pubs.find(pub);
    if (it == sess->pubs.end())
        return;
    if (it->lastInput && counter <= *it->lastInput)
        return;
    const auto plain = open(sess->key, payload.mid(40), aad(channel, "i|") + u64(counter) + pub);
    if (!plain)
        return;
    it->lastInput = counter;
    if (sess->pty)
        sess->pty->write(*plain);
}

// ---- sending --------------------------------------------------------------------------------

void Daemon::sendRaw(const QString &kind, const QByteArray &frame)
{
    if (m_opt.faults.drop.contains(kind))
        return;
    const int delay = m_opt.faults.delayMs.value(kind, 0);
    if (delay > 0) {
        QTimer::singleShot(delay, this, [this, frame] {
            if (m_linkUp)
                Q_EMIT frameOut(frame);
        });
        return;
    }
    if (m_linkUp)
        Q_EMIT frameOut(frame);
}

void Daemon::sendControl(const QString &channel, const OrderedJson &msg)
{
    const QString kind = QString::fromStdString(msg.value("t", std::string()));
    sendRaw(kind, encodeRelayFrame(kControl, channel, dumpJson(msg)));
}

void Daemon::logEvent(const QString &text) const
{
    if (!m_opt.logEvents)
        return;
    std::fprintf(stdout, "quenmar-standin-daemon: %s (machine %s)\n", qPrintable(text), qPrintable(m_machineId));
    std::fflush(stdout);
}

void Daemon::refuse(const QString &channel, const QString &message)
{
    OrderedJson m;
    m["t"] = "error";
    m["message"] = s(message);
    sendControl(channel, m);
}

void Daemon::sendOutput(Session &sess, const QByteArray &bytes)
{
    const uint64_t counter = ++sess.outCounter;
    if (sess.replay)
        sess.replay->append(counter, bytes);
    if (!m_linkUp)
        return;
    const QByteArray payload = u64(counter) + seal(sess.key, bytes, aad(sess.id, "o|") + u64(counter));
    sendRaw(QStringLiteral("output"), encodeRelayFrame(kData, sess.id, payload));
}

void Daemon::sendFilesReply(const QByteArray &frame)
{
    if (!frame.isEmpty())
        sendOutput(filesChannel(), frame);
}

void Daemon::sendSize(Session &sess)
{
    OrderedJson m;
    m["t"] = "size";
    m["session"] = s(sess.id);
    m["cols"] = sess.pty->cols();
    m["rows"] = sess.pty->rows();
    if (!sess.owner.isEmpty())
        m["owner"] = s(b64(sess.owner));
    sendControl(sess.id, m);
}

// ---- sessions -------------------------------------------------------------------------------

Daemon::Session *Daemon::session(const QString &channel)
{
    auto it = m_sessions.find(channel);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

Daemon::Session &Daemon::filesChannel()
{
    if (!m_files) {
        m_files = std::make_unique<Session>();
        m_files->id = kFiles;
        m_files->key = randomBytes(32);
    }
    return *m_files;
}

QString Daemon::sealedAsk(const Session &sess) const
{
    return b64(seal(sess.key, dumpJson(sess.ask), aad(sess.id, "a")));
}

QString Daemon::sealedChat(const Session &sess, bool full, std::optional<size_t> only) const
{
    OrderedJson wire;
    OrderedJson msgs = OrderedJson::array();
    if (only) {
        msgs.push_back(sess.chat.at(*only));
    } else {
        for (const OrderedJson &m : sess.chat)
            msgs.push_back(m);
    }
    wire["msgs"] = std::move(msgs);
    wire["full"] = full;
    return b64(seal(sess.key, dumpJson(wire), aad(sess.id, "c")));
}

OrderedJson Daemon::sessionEntry(const Session &sess) const
{
    OrderedJson e;
    e["id"] = s(sess.id);
    e["status"] = sess.waiting ? "waiting" : "running";
    e["cmd"] = s(sess.cmd);
    e["name"] = s(sess.name);
    e["seq"] = sess.seq;
    e["hooks"] = s(sess.hooks);
    if (sess.waiting)
        e["ask"] = s(sealedAsk(sess));
    if (!sess.chat.empty())
        e["last"] = s(sealedChat(sess, false, sess.chat.size() - 1));
    return e;
}

void Daemon::cmdList()
{
    OrderedJson list = OrderedJson::array();
    for (const auto &[id, sess] : m_sessions)
        list.push_back(sessionEntry(*sess));
    OrderedJson m;
    m["t"] = "sessions";
    m["caps"] = OrderedJson::array({"chat"});
    m["sessions"] = std::move(list);
    sendControl(QString(), m);
    sendAgents();
    sendPorts();
    if (m_stats)
        sendControl(QString(), *m_stats);
}

void Daemon::cmdLimits()
{
    for (const auto &[agent, reading] : m_limits) {
        OrderedJson m;
        m["t"] = "limits";
        m["limits"] = reading;
        sendControl(QString(), m);
    }
}

void Daemon::cmdHello(const QString &channel, const Json &cmd, bool peek)
{
    const auto pubText = stringAt(cmd, "pub");
    const auto pub = pubText ? unb64(*pubText) : std::nullopt;
    if (!pub || pub->size() != 32) {
        refuse(channel, QStringLiteral("bad public key"));
        return;
    }
    Session *sess = channel == kFiles ? &filesChannel() : session(channel);
    if (!sess) {
        refuse(channel, QStringLiteral("no such session"));
        return;
    }
    QByteArray wrapKey;
    try {
        wrapKey = deriveWrapKey(m_identity, *pub, channel);
    } catch (const CryptoError &) {
        refuse(channel, QStringLiteral("bad public key"));
        return;
    }
    // Clients that went away without "detach" leave their keys behind: keep the newest ones.
    constexpr qsizetype kMaxPubs = 64;
    if (!sess->pubs.contains(*pub) && sess->pubs.size() >= kMaxPubs) {
        auto oldest = sess->pubs.end();
        for (auto it = sess->pubs.begin(); it != sess->pubs.end(); ++it) {
            if (it.key() != sess->owner && (oldest == sess->pubs.end() || it->since < oldest->since))
                oldest = it;
        }
        if (oldest != sess->pubs.end())
            sess->pubs.erase(oldest);
    }
    PubState &st = sess->pubs[*pub];
    st.peek = st.peek || peek;
    st.since = ++m_pubOrder;
    if (m_opt.faults.withholdKeys)
        return;

    const bool replay = !peek && sess->replay && !sess->replay->isEmpty();
    OrderedJson keys;
    keys["t"] = "keys";
    keys["session"] = s(channel);
    keys["forPub"] = s(*pubText);
    keys["daemonPub"] = s(b64(m_identityPub));
    keys["wrap"] = s(b64(seal(wrapKey, sess->key, QByteArray())));
    if (sess->pty) {
        keys["cols"] = sess->pty->cols();
        keys["rows"] = sess->pty->rows();
        if (!sess->owner.isEmpty())
            keys["owner"] = s(b64(sess->owner));
    }
    if (replay)
        keys["replay"] = true;
    sendControl(channel, keys);

    if (replay && !m_opt.faults.withholdReplay) {
        // Built in one step with its counter: nothing can slip between the two.
        OrderedJson r;
        r["t"] = "replay";
        r["session"] = s(channel);
        r["forPub"] = s(*pubText);
        r["data"] = s(b64(seal(sess->key, sess->replay->contents(), aad(channel, "o"))));
        r["upto"] = sess->replay->upto();
        sendControl(channel, r);
    }
    if (channel == kFiles && !peek)
        sendFilesReply(m_exchange.listing(QString()));
}

void Daemon::cmdSize(const QString &channel, const Json &cmd, bool claim)
{
    Session *sess = session(channel);
    if (!sess) {
        refuse(channel, QStringLiteral("no such session"));
        return;
    }
    const auto cols = intAt(cmd, "cols"), rows = intAt(cmd, "rows");
    const auto pubText = stringAt(cmd, "pub");
    const auto pub = pubText ? unb64(*pubText) : std::nullopt;
    if (!cols || !rows || *cols < 2 || *rows < 2 || *cols > 1000 || *rows > 1000 || !pub) {
        refuse(channel, QStringLiteral("bad size"));
        return;
    }
    if (!sess->pubs.contains(*pub)) {
        refuse(channel, QStringLiteral("not attached"));
        return;
    }
    if (!claim && !sess->owner.isEmpty() && sess->owner != *pub)
        return; // another client owns the size; it keeps it until this one claims it
    const bool changed = sess->pty->cols() != *cols || sess->pty->rows() != *rows || sess->owner != *pub;
    sess->owner = *pub;
    sess->pty->resize(int(*cols), int(*rows));
    if (changed || claim)
        sendSize(*sess);
}

void Daemon::cmdDetach(const QString &channel, const Json &cmd)
{
    Session *sess = channel == kFiles ? m_files.get() : session(channel);
    const auto pubText = stringAt(cmd, "pub");
    const auto pub = pubText ? unb64(*pubText) : std::nullopt;
    if (!sess || !pub)
        return;
    sess->pubs.remove(*pub);
    if (sess->owner == *pub)
        sess->owner.clear();
}

void Daemon::cmdChat(const QString &channel, const Json &cmd)
{
    Session *sess = session(channel);
    const auto pubText = stringAt(cmd, "pub");
    if (!sess) {
        refuse(channel, QStringLiteral("no such session"));
        return;
    }
    if (!pubText || !unb64(*pubText)) {
        refuse(channel, QStringLiteral("bad public key"));
        return;
    }
    OrderedJson m;
    m["t"] = "chat";
    m["session"] = s(channel);
    m["forPub"] = s(*pubText);
    m["data"] = s(sealedChat(*sess, true, std::nullopt));
    sendControl(channel, m);
}

void Daemon::cmdStart(const QString &channel, const Json &cmd)
{
    if (!validSessionId(channel)) {
        refuse(channel, QStringLiteral("bad session id"));
        return;
    }
    if (session(channel)) {
        refuse(channel, QStringLiteral("session already exists"));
        return;
    }
    const auto command = stringAt(cmd, "cmd");
    const auto cwdText = stringAt(cmd, "cwd");
    if ((cmd.contains("cmd") && !command) || (cmd.contains("cwd") && !cwdText)) {
        refuse(channel, QStringLiteral("bad start command"));
        return;
    }
    QStringList args;
    if (auto it = cmd.find("args"); it != cmd.end()) {
        if (!it->is_array()) {
            refuse(channel, QStringLiteral("bad start command"));
            return;
        }
        for (const Json &a : *it) {
            if (!a.is_string()) {
                refuse(channel, QStringLiteral("bad start command"));
                return;
            }
            args << QString::fromStdString(a.get<std::string>());
        }
    }
    if (const auto why = launch(channel, command.value_or(QString()).trimmed(), args, cwdText.value_or(QString()))) {
        refuse(channel, *why);
        return;
    }
    OrderedJson m;
    m["t"] = "started";
    m["cmd"] = s(session(channel)->cmd);
    m["status"] = "running";
    m["hooks"] = "none";
    sendControl(channel, m);
}

std::optional<QString> Daemon::launch(const QString &id, const QString &line, const QStringList &args, QString cwd)
{
    cwd = cwd.trimmed();
    if (cwd.isEmpty() || cwd == QLatin1String("~"))
        cwd = QDir::homePath();
    else if (cwd.startsWith(QLatin1String("~/")))
        cwd = QDir::homePath() + cwd.mid(1);
    if (!QFileInfo(cwd).isDir())
        return QStringLiteral("no such directory: ") + cwd;

    QString shell = qEnvironmentVariable("SHELL");
    if (shell.isEmpty() || !QFileInfo(shell).isExecutable())
        shell = QStringLiteral("/bin/sh");
    PtySession::Spec spec;
    if (line.isEmpty()) {
        spec.program = shell;
    } else if (args.isEmpty()) {
        // The user's own command line, run by their shell as they typed it.
        spec.program = shell;
        spec.arguments = {QStringLiteral("-c"), line};
    } else {
        spec.program = line;
        spec.arguments = args;
    }
    spec.cwd = cwd;
    spec.environment = {
        QStringLiteral("TERM=xterm-256color"),
        QStringLiteral("COLORTERM=truecolor"),
        QStringLiteral("QUENMAR_SESSION=") + id,
        QStringLiteral("QUENMAR_HOOKS=") + m_hooksPath,
        QStringLiteral("QUENMAR_FILES=") + m_exchange.root(),
        QStringLiteral("QUENMAR_AGENT_LOG=") + m_agentLogDir + QLatin1Char('/') + id + QStringLiteral(".log"),
        QStringLiteral("PATH=") + m_data.filePath(QStringLiteral("bin")) + QLatin1Char(':')
            + qEnvironmentVariable("PATH", QStringLiteral("/usr/local/bin:/usr/bin:/bin")),
    };

    auto sess = std::make_unique<Session>();
    sess->id = id;
    sess->cmd = line;
    sess->seq = ++m_seq;
    sess->key = randomBytes(32);
    sess->replay = std::make_unique<ReplayBuffer>(m_opt.replayBytes);
    auto *pty = new PtySession(this);
    sess->pty = pty;
    try {
        pty->start(spec);
    } catch (const std::exception &e) {
        delete pty;
        return QStringLiteral("cannot start: ") + QString::fromUtf8(e.what());
    }
    m_sessions.emplace(id, std::move(sess));
    connect(pty, &PtySession::output, this, [this, id](const QByteArray &bytes) {
        if (Session *sp = session(id))
            sendOutput(*sp, bytes);
    });
    connect(pty, &PtySession::exited, this, [this, id](int code) { sessionExited(id, code); });
    return std::nullopt;
}

void Daemon::cmdStop(const QString &channel)
{
    Session *sess = session(channel);
    if (!sess) {
        refuse(channel, QStringLiteral("no such session"));
        return;
    }
    sess->pty->terminate();
}

void Daemon::cmdRename(const QString &channel, const Json &cmd)
{
    Session *sess = session(channel);
    const auto name = stringAt(cmd, "name");
    if (!sess) {
        refuse(channel, QStringLiteral("no such session"));
        return;
    }
    if (!name || name->size() > 200) {
        refuse(channel, QStringLiteral("bad name"));
        return;
    }
    sess->name = *name;
    OrderedJson m;
    m["t"] = "renamed";
    m["name"] = s(*name);
    sendControl(channel, m);
}

void Daemon::cmdExpose(const Json &cmd, bool expose)
{
    const auto port = intAt(cmd, "port");
    if (!port || *port < 1 || *port > 65535) {
        refuse(QString(), QStringLiteral("bad port"));
        return;
    }
    if (expose)
        m_exposed.insert(int(*port));
    else
        m_exposed.remove(int(*port));
    sendPorts();
}

void Daemon::sessionExited(const QString &id, int code)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    OrderedJson m;
    m["t"] = "exited";
    m["code"] = code;
    sendControl(id, m);
    for (auto h = m_hookSessions.begin(); h != m_hookSessions.end(); ++h) {
        if (h.value() == id)
            h.value().clear();
    }
    it->second->pty->deleteLater();
    m_sessions.erase(it);
}

// ---- uploads --------------------------------------------------------------------------------

void Daemon::uploadFailed(const QString &channel, const QString &pubB64, const QString &id, const QString &message,
                          bool filesPut)
{
    if (filesPut) {
        sendFilesReply(FileExchange::putFrame(id, QString(), false, message));
        return;
    }
    OrderedJson m;
    m["t"] = "upload-error";
    m["forPub"] = s(pubB64);
    m["upload"] = s(id);
    m["message"] = s(message);
    sendControl(channel, m);
}

void Daemon::cmdUpload(const QString &channel, const Json &cmd)
{
    const bool filesPut = channel == kFiles;
    static const QRegularExpression idRe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const auto id = stringAt(cmd, "upload");
    const auto seq = intAt(cmd, "seq");
    const auto last = boolAt(cmd, "last");
    const auto pubText = stringAt(cmd, "pub");
    const auto data = stringAt(cmd, "data");
    const auto pub = pubText ? unb64(*pubText) : std::nullopt;
    const auto box = data ? unb64(*data) : std::nullopt;
    if (!id || !idRe.match(*id).hasMatch() || !seq || *seq < 0 || !last || !pub || pub->size() != 32 || !box) {
        refuse(channel, QStringLiteral("bad upload chunk"));
        return;
    }
    Session *sess = filesPut ? m_files.get() : session(channel);
    if (!sess) {
        if (filesPut)
            refuse(channel, QStringLiteral("not attached"));
        else
            uploadFailed(channel, *pubText, *id, QStringLiteral("no such session"), false);
        return;
    }
    if (!sess->pubs.contains(*pub)) {
        uploadFailed(channel, *pubText, *id, QStringLiteral("not attached"), filesPut);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = sess->uploads.begin(); it != sess->uploads.end();) {
        if (now - it->second.touched > 120000)
            it = sess->uploads.erase(it);
        else
            ++it;
    }
    const QString slot = *pubText + QLatin1Char('/') + *id;
    if (*seq == 0) {
        Upload up;
        up.ext = stringAt(cmd, "ext").value_or(QString());
        up.folder = stringAt(cmd, "path").value_or(QString());
        up.name = stringAt(cmd, "name").value_or(QString());
        sess->uploads[slot] = std::move(up);
    }
    auto it = sess->uploads.find(slot);
    if (it == sess->uploads.end() || it->second.nextSeq != *seq) {
        if (it != sess->uploads.end())
            sess->uploads.erase(it);
        uploadFailed(channel, *pubText, *id, QStringLiteral("chunk out of order"), filesPut);
        return;
    }
    Upload &up = it->second;
    const auto plain =
        open(sess->key, *box, channel.toUtf8() + "|u|" + id->toUtf8() + '|' + u64(uint64_t(*seq)) + *pub);
    if (!plain) {
        sess->uploads.erase(it);
        uploadFailed(channel, *pubText, *id, QStringLiteral("chunk did not open"), filesPut);
        return;
    }
    if (up.data.size() + plain->size() > kMaxUpload) {
        sess->uploads.erase(it);
        uploadFailed(channel, *pubText, *id, QStringLiteral("file too large (max 10 MiB)"), filesPut);
        return;
    }
    up.data.append(*plain);
    up.nextSeq++;
    up.touched = now;
    if (!*last)
        return;

    Upload done = std::move(up);
    sess->uploads.erase(it);
    if (filesPut) {
        QString stored;
        if (auto err = m_exchange.store(done.folder, done.name, done.data, &stored)) {
            sendFilesReply(FileExchange::putFrame(*id, QString(), false, *err));
            return;
        }
        sendFilesReply(FileExchange::putFrame(*id, stored, true, QString()));
        sendFilesReply(m_exchange.listing(done.folder));
        return;
    }
    static const QRegularExpression extRe(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString ext = done.ext.toLower();
    if (!extRe.match(ext).hasMatch()) {
        uploadFailed(channel, *pubText, *id, QStringLiteral("bad file extension"), false);
        return;
    }
    static const QStringList images = {"jpg", "jpeg", "png", "gif", "webp", "heic", "bmp"};
    const QString path = m_uploadDir + QLatin1Char('/') + (images.contains(ext) ? "img-" : "up-") + QString::number(now)
        + QLatin1Char('-') + QString::fromLatin1(randomBytes(3).toHex()) + QLatin1Char('.') + ext;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(done.data) != done.data.size()) {
        uploadFailed(channel, *pubText, *id, QStringLiteral("cannot store the file"), false);
        return;
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.close();
    OrderedJson m;
    m["t"] = "uploaded";
    m["forPub"] = s(*pubText);
    m["upload"] = s(*id);
    m["path"] = s(path);
    sendControl(channel, m);
}

void Daemon::cmdFiles(const Json &cmd)
{
    const QString t = stringAt(cmd, "t").value_or(QString());
    if (t == QLatin1String("files-put")) {
        cmdUpload(kFiles, cmd);
        return;
    }
    if (!m_files) {
        refuse(kFiles, QStringLiteral("not attached"));
        return;
    }
    auto replies = m_exchange.handle(cmd);
    const auto start = intAt(cmd, "start");
    if (t == QLatin1String("files-get") && start && *start > 0 && !m_opt.faults.filesChunk.isEmpty()
        && replies.size() == 1 && replies.front().startsWith(char(2))) {
        if (m_opt.faults.filesChunk == QLatin1String("short"))
            replies.front().chop(1);
        else
            replies.front() =
                m_exchange.chunk(stringAt(cmd, "req").value_or(QString()), stringAt(cmd, "path").value_or(QString()),
                                 *start + 1, FileExchange::kChunk);
    }
    if (replies.empty()) {
        refuse(kFiles, QStringLiteral("unknown command"));
        return;
    }
    for (const QByteArray &r : replies)
        sendFilesReply(r);
}

// ---- agents ---------------------------------------------------------------------------------

void Daemon::setStatus(Session &sess, bool waiting)
{
    sess.waiting = waiting;
    logEvent(QStringLiteral("status %1 on \"%2\"")
                 .arg(waiting ? QStringLiteral("waiting") : QStringLiteral("running"), sess.id));
    OrderedJson m;
    m["t"] = "status";
    m["status"] = waiting ? "waiting" : "running";
    m["hooks"] = s(sess.hooks);
    sendControl(sess.id, m);
    OrderedJson a;
    a["t"] = "ask";
    a["session"] = s(sess.id);
    a["data"] = waiting ? s(sealedAsk(sess)) : std::string();
    sendControl(sess.id, a);
}

void Daemon::addChat(Session &sess, const Json &event)
{
    const QString role = stringAt(event, "role").value_or(QString());
    const auto text = stringAt(event, "text");
    if ((role != QLatin1String("user") && role != QLatin1String("agent")) || !text)
        return;
    OrderedJson m;
    m["role"] = s(role);
    m["n"] = int64_t(sess.chat.size() + 1);
    m["text"] = s(*text);
    m["at"] = nowMs();
    m["steps"] = intAt(event, "steps").value_or(0);
    OrderedJson did = OrderedJson::array();
    if (auto it = event.find("did"); it != event.end() && it->is_array()) {
        for (const Json &d : *it) {
            if (d.is_string())
                did.push_back(d.get<std::string>());
        }
    }
    m["did"] = std::move(did);
    sess.chat.push_back(std::move(m));
    OrderedJson out;
    out["t"] = "chat";
    out["session"] = s(sess.id);
    out["data"] = s(sealedChat(sess, false, sess.chat.size() - 1));
    sendControl(sess.id, out);
}

void Daemon::hookLine(QLocalSocket *socket, const QByteArray &line)
{
    const auto event = parseObject(line);
    if (!event)
        return;
    if (!m_hookSessions.contains(socket)) {
        const QString id = stringAt(*event, "session").value_or(QString());
        if (!session(id)) {
            socket->abort();
            return;
        }
        m_hookSessions.insert(socket, id);
    }
    Session *sess = session(m_hookSessions.value(socket));
    if (!sess)
        return;
    const QString what = stringAt(*event, "event").value_or(QString());
    if (what == QLatin1String("hello")) {
        static const QRegularExpression nameRe(QStringLiteral("^[a-z0-9][a-z0-9-]{0,31}$"));
        const QString agent = stringAt(*event, "agent").value_or(QString());
        sess->hooks = nameRe.match(agent).hasMatch() ? agent : QStringLiteral("agent");
        setStatus(*sess, false);
    } else if (what == QLatin1String("waiting")) {
        const QString kind = stringAt(*event, "kind").value_or(QString());
        const auto text = stringAt(*event, "text");
        if ((kind != QLatin1String("permission") && kind != QLatin1String("input") && kind != QLatin1String("done"))
            || !text)
            return;
        OrderedJson ask;
        ask["kind"] = s(kind);
        ask["text"] = s(*text);
        if (auto tool = stringAt(*event, "tool"); tool && !tool->isEmpty())
            ask["tool"] = s(*tool);
        ask["at"] = nowMs();
        sess->ask = std::move(ask);
        setStatus(*sess, true);
    } else if (what == QLatin1String("running")) {
        if (sess->waiting)
            setStatus(*sess, false);
    } else if (what == QLatin1String("chat")) {
        addChat(*sess, *event);
    } else if (what == QLatin1String("limits")) {
        auto it = event->find("limits");
        if (it == event->end() || !it->is_object())
            return;
        const QString agent = stringAt(*it, "agent").value_or(QStringLiteral("claude"));
        m_limits[agent] = OrderedJson::parse(it->dump());
        OrderedJson m;
        m["t"] = "limits";
        m["limits"] = m_limits[agent];
        sendControl(QString(), m);
    }
}

void Daemon::hookClosed(QLocalSocket *socket)
{
    const QString id = m_hookSessions.take(socket);
    m_hookBuffers.remove(socket);
    if (Session *sess = session(id)) {
        sess->hooks = QStringLiteral("none");
        setStatus(*sess, false);
    }
}

// ---- vitals ---------------------------------------------------------------------------------

void Daemon::tickVitals()
{
    // Half an interval: this daemon's next tick always reads afresh, its neighbours' share it.
    const ComputerReadings &now = computerReadings(std::max(100, m_opt.statsIntervalMs / 2));
    const auto &cpu = now.cpu;
    const auto &mem = now.mem;
    if (cpu && m_cpu && mem) {
        OrderedJson m;
        m["t"] = "stats";
        m["cpu"] = cpuPercent(*m_cpu, *cpu);
        m["mem_used"] = mem->used;
        m["mem_total"] = mem->total;
        m_stats = m;
        sendControl(QString(), m);
    }
    if (cpu)
        m_cpu = cpu;
    std::vector<PortEntry> ports = now.ports;
    const bool changed = ports.size() != m_ports.size()
        || !std::equal(ports.begin(), ports.end(), m_ports.begin(),
                       [](const auto &a, const auto &b) { return a.port == b.port && a.proc == b.proc; });
    m_ports = std::move(ports);
    if (changed)
        sendPorts();
}

void Daemon::sendPorts()
{
    OrderedJson list = OrderedJson::array();
    for (const PortEntry &p : m_ports) {
        OrderedJson e;
        e["port"] = p.port;
        e["proc"] = s(p.proc);
        e["exposed"] = m_exposed.contains(p.port);
        list.push_back(std::move(e));
    }
    OrderedJson m;
    m["t"] = "ports";
    m["ports"] = std::move(list);
    sendControl(QString(), m);
}

void Daemon::sendAgents()
{
    OrderedJson list = OrderedJson::array();
    for (const QString &a : installedAgents())
        list.push_back(s(a));
    OrderedJson m;
    m["t"] = "agents";
    m["agents"] = std::move(list);
    sendControl(QString(), m);
}

QStringList Daemon::installedAgents() const
{
    QStringList out;
    const QString bin = m_data.filePath(QStringLiteral("bin"));
    for (const QString &name : {QStringLiteral("claude"), QStringLiteral("codex")}) {
        if (QFileInfo::exists(bin + QLatin1Char('/') + name) || !QStandardPaths::findExecutable(name).isEmpty())
            out << name;
    }
    if (QFileInfo::exists(bin + QStringLiteral("/agentsim")))
        out << QStringLiteral("agentsim");
    for (const QString &alias : m_opt.agentAliases) {
        if (!out.contains(alias))
            out << alias;
    }
    return out;
}

void Daemon::prepareHelpers()
{
    const QString bin = m_data.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // Links from earlier runs may point at programs that moved or names no longer offered.
    for (const QFileInfo &e : QDir(bin).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (e.isSymLink())
            QFile::remove(e.absoluteFilePath());
    }
    // The daemon's own command, so the commands the application shows can be run in a session.
    const QString self = QCoreApplication::applicationDirPath() + QStringLiteral("/riduvazo");
    if (QFileInfo(self).isExecutable())
        QFile::link(self, bin + QStringLiteral("/riduvazo"));
    QString sim = m_opt.agentSimPath;
    if (sim.isEmpty())
        sim = QCoreApplication::applicationDirPath() + QStringLiteral("/quenmar-agentsim");
    if (!QFileInfo(sim).isExecutable())
        return;
    QFile::link(sim, bin + QStringLiteral("/agentsim"));
    static const QRegularExpression nameRe(QStringLiteral("^[a-z0-9][a-z0-9_-]{0,31}$"));
    for (const QString &alias : m_opt.agentAliases) {
        if (nameRe.match(alias).hasMatch())
            QFile::link(sim, bin + QLatin1Char('/') + alias);
    }
}

} // namespace quenmar::standin::daemon
