#pragma once

// A test client of the machine daemon, built from the wire layouts alone: relay frames, the
// signed command envelope, sealed output/input with their associated data, key unwrapping.
// It drives a real daemon process through an in-test relay (FakeRelay) or the stand-in relay.

#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"
#include "core/relay/frame.h"

#include "support/wait.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harness {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;
namespace qc = quenmar::crypto;
namespace qr = quenmar::relay;

inline QByteArray u64(uint64_t v)
{
    QByteArray out(8, '\0');
    for (int i = 7; i >= 0; --i, v >>= 8)
        out[i] = char(v & 0xff);
    return out;
}

inline uint64_t readU64(const QByteArray &b)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | uint8_t(b[i]);
    return v;
}

inline QByteArray dump(const OJson &j)
{
    const std::string s = j.dump();
    return QByteArray(s.data(), qsizetype(s.size()));
}

inline std::string str(const QString &s)
{
    return s.toStdString();
}

using quenmar::testing::waitUntil;

// Plays the relay's side of the daemon link: accepts the daemon's WebSocket and exchanges raw
// frames with it.
class FakeRelay final : public QObject
{
public:
    explicit FakeRelay(QString secret) : m_secret(std::move(secret))
    {
        m_server = std::make_unique<QWebSocketServer>(QStringLiteral("fake-relay"), QWebSocketServer::NonSecureMode);
        m_server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *ws = m_server->nextPendingConnection()) {
                const QNetworkRequest req = ws->request();
                lastPath = ws->requestUrl().path();
                lastQuery = ws->requestUrl().query();
                lastAuthorization = QString::fromUtf8(req.rawHeader("Authorization"));
                if (lastAuthorization != QStringLiteral("Bearer ") + m_secret) {
                    ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
                    ws->deleteLater();
                    ++refused;
                    continue;
                }
                if (m_socket)
                    m_socket->deleteLater();
                ws->setParent(this); // the server hands it over unowned
                m_socket = ws;
                ++connections;
                QObject::connect(ws, &QWebSocket::binaryMessageReceived, this,
                                 [this](const QByteArray &m) { received.push_back(m); });
            }
        });
    }

    QString serverUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()); }
    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &frame)
    {
        if (m_socket)
            m_socket->sendBinaryMessage(frame);
    }
    void dropDaemon()
    {
        if (m_socket) {
            m_socket->close();
            m_socket = nullptr;
        }
    }

    std::vector<QByteArray> received;
    int connections = 0;
    int refused = 0;
    QString lastPath, lastQuery, lastAuthorization;

private:
    QString m_secret;
    std::unique_ptr<QWebSocketServer> m_server;
    QWebSocket *m_socket = nullptr;
};

// Where frames go and come from: the fake relay's daemon socket, or a client socket of a real relay.
struct Pipe
{
    std::function<void(const QByteArray &)> send;
    std::vector<QByteArray> *received = nullptr;
};

struct Control
{
    QString channel;
    Json msg;
};

// One signing device with its channels' key pairs.
class Client
{
public:
    Client(Pipe pipe, QString machineId, QByteArray seed = qc::randomBytes(32))
        : m_pipe(std::move(pipe)), m_machine(std::move(machineId)), m_seed(std::move(seed)),
          m_pub(qc::ed25519PublicKey(m_seed))
    {
    }

    QString deviceB64() const { return qc::b64(m_pub); }
    QByteArray seed() const { return m_seed; }

    // The envelope exactly as a signing device writes it; `tamper` may change it before sending.
    QByteArray envelope(const QString &channel, const OJson &body,
                        int64_t ts = QDateTime::currentMSecsSinceEpoch()) const
    {
        const QByteArray nonce = qc::randomBytes(16);
        const QByteArray bodyBytes = dump(body);
        const QByteArray msg = QByteArray(quenmar::crypto::kCommandLabel) + '|' + m_machine.toUtf8() + '|'
            + channel.toUtf8() + '|' + QByteArray::number(qlonglong(ts)) + '|' + nonce + bodyBytes;
        OJson env;
        env["dev"] = str(qc::b64(m_pub));
        env["ts"] = ts;
        env["nonce"] = str(qc::b64(nonce));
        env["body"] = str(qc::b64(bodyBytes));
        env["sig"] = str(qc::b64(qc::ed25519Sign(m_seed, msg)));
        return dump(env);
    }
    void sendRaw(uint8_t type, const QString &channel, const QByteArray &payload) const
    {
        m_pipe.send(qr::encodeFrame(type, channel, payload));
    }
    void cmd(const QString &channel, const OJson &body) const { sendRaw(32, channel, envelope(channel, body)); }

    size_t mark() const { return m_pipe.received->size(); }

    std::vector<Control> controls(size_t since = 0) const
    {
        std::vector<Control> out;
        for (size_t i = since; i < m_pipe.received->size(); ++i) {
            const auto f = qr::decodeFrame((*m_pipe.received)[i]);
            if (!f || f->type != 33)
                continue;
            Json j = Json::parse(f->payload.constBegin(), f->payload.constEnd(), nullptr, false);
            if (j.is_object())
                out.push_back({f->channel, j});
        }
        return out;
    }

    std::optional<Control> waitControl(const std::function<bool(const Control &)> &pred, size_t since,
                                       int ms = 15000) const
    {
        std::optional<Control> found;
        waitUntil(
            [&] {
                for (const Control &c : controls(since)) {
                    if (pred(c)) {
                        found = c;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    std::optional<Control> waitKind(const QString &t, size_t since, const QString &channel = QStringLiteral("*"),
                                    int ms = 15000) const
    {
        return waitControl(
            [&](const Control &c) {
                return c.msg.value("t", std::string()) == str(t)
                    && (channel == QStringLiteral("*") || c.channel == channel);
            },
            since, ms);
    }

    // Attaches a channel: a fresh key pair, "hello", and the session key from "keys".
    struct Channel
    {
        QString id;
        qc::EphemeralKeyPair pair;
        QByteArray key;
        QByteArray daemonPub;
        Json keys;
        uint64_t inCounter = 0;
    };
    std::optional<Channel> attach(const QString &id, const char *verb = "hello")
    {
        Channel ch;
        ch.id = id;
        ch.pair = qc::generateEphemeral();
        const size_t since = mark();
        OJson body;
        body["t"] = verb;
        body["pub"] = str(qc::b64(ch.pair.pub));
        cmd(id, body);
        const QString forPub = qc::b64(ch.pair.pub);
        const auto keys = waitControl(
            [&](const Control &c) {
                return c.msg.value("t", std::string()) == "keys" && c.msg.value("forPub", std::string()) == str(forPub);
            },
            since);
        if (!keys)
            return std::nullopt;
        ch.keys = keys->msg;
        ch.daemonPub = *qc::fromB64(QString::fromStdString(keys->msg["daemonPub"].get<std::string>()));
        const QByteArray wrapKey = qc::deriveWrapKey(ch.pair.priv, ch.daemonPub, id);
        const auto key =
            qc::open(wrapKey, *qc::fromB64(QString::fromStdString(keys->msg["wrap"].get<std::string>())), {});
        if (!key || key->size() != 32)
            return std::nullopt;
        ch.key = *key;
        return ch;
    }

    void input(Channel &ch, const QByteArray &bytes, std::optional<uint64_t> counter = std::nullopt) const
    {
        const uint64_t c = counter ? *counter : ch.inCounter++;
        const QByteArray aad = ch.id.toUtf8() + "|i|" + u64(c) + ch.pair.pub;
        sendRaw(1, ch.id, u64(c) + ch.pair.pub + qc::seal(ch.key, bytes, aad));
    }

    // Output of a channel opened so far, in arrival order, with their counters.
    std::vector<std::pair<uint64_t, QByteArray>> outputs(const Channel &ch, size_t since = 0) const
    {
        std::vector<std::pair<uint64_t, QByteArray>> out;
        for (size_t i = since; i < m_pipe.received->size(); ++i) {
            const auto f = qr::decodeFrame((*m_pipe.received)[i]);
            if (!f || f->type != 1 || f->channel != ch.id || f->payload.size() < 8)
                continue;
            const uint64_t c = readU64(f->payload);
            const auto plain = qc::open(ch.key, f->payload.mid(8), ch.id.toUtf8() + "|o|" + u64(c));
            if (plain)
                out.emplace_back(c, *plain);
        }
        return out;
    }
    QByteArray text(const Channel &ch, size_t since = 0) const
    {
        QByteArray all;
        for (const auto &[c, b] : outputs(ch, since))
            all += b;
        return all;
    }
    bool waitText(const Channel &ch, const QByteArray &needle, size_t since = 0, int ms = 15000) const
    {
        return waitUntil([&] { return text(ch, since).contains(needle); }, ms);
    }

    std::optional<QByteArray> openB64(const QByteArray &key, const Json &value, const QByteArray &aad) const
    {
        if (!value.is_string())
            return std::nullopt;
        const auto box = qc::fromB64(QString::fromStdString(value.get<std::string>()));
        return box ? qc::open(key, *box, aad) : std::nullopt;
    }

private:
    Pipe m_pipe;
    QString m_machine;
    QByteArray m_seed;
    QByteArray m_pub;
};

inline QString daemonProgram()
{
    return QStringLiteral(QUENMAR_BINARY_DIR "/bin/quenmar-standin-daemon");
}

// The same program under the daemon's own name, as the application's sheets spell it.
inline QString riduvazoProgram()
{
    return QStringLiteral(QUENMAR_BINARY_DIR "/bin/riduvazo");
}

// Runs "quenmar-standin-daemon <args>" (or `program`) to completion, with `fleet` as the local
// fleet's folder when given; its exit code and output.
inline std::pair<int, QByteArray> runTool(const QStringList &args, const QString &program = daemonProgram(),
                                          const QString &fleet = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!fleet.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENMAR_FLEET"), fleet);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// A daemon process with its own data folder.
class DaemonProcess
{
public:
    DaemonProcess() { m_home.setAutoRemove(true); }
    ~DaemonProcess() { stop(); }

    QString data() const { return m_dir.path() + QStringLiteral("/data"); }
    QString home() const { return m_home.path(); }

    void writeMachine(const QString &id, const QString &secret, const QString &server, QString folder = QString())
    {
        if (folder.isEmpty())
            folder = data();
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/machine.json"));
        f.open(QIODevice::WriteOnly);
        OJson j;
        j["machine_id"] = str(id);
        j["secret"] = str(secret);
        j["server"] = str(server);
        f.write(dump(j));
    }

    void start(const QString &server, const QStringList &extra = {})
    {
        startWith(
            QStringList{QStringLiteral("run"), QStringLiteral("--server"), server, QStringLiteral("--data"), data()}
            + extra);
    }
    // Runs the daemon program with exactly these arguments.
    void startWith(const QStringList &args)
    {
        stop();
        m_out.clear();
        m_proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("ENV"), QString()); // no shell start-up file
        env.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        m_proc->setProcessEnvironment(env);
        m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc->start(daemonProgram(), args);
        m_proc->waitForStarted();
    }
    // What the daemon printed on its standard output so far.
    QByteArray output()
    {
        if (m_proc)
            m_out += m_proc->readAllStandardOutput();
        return m_out;
    }
    void stop()
    {
        if (m_proc && m_proc->state() != QProcess::NotRunning) {
            m_proc->terminate();
            if (!m_proc->waitForFinished(5000))
                m_proc->kill();
            m_proc->waitForFinished(2000);
        }
        if (m_proc)
            m_out += m_proc->readAllStandardOutput();
        m_proc.reset();
    }
    bool running() const { return m_proc && m_proc->state() == QProcess::Running; }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_proc;
    QByteArray m_out;
};

} // namespace harness
