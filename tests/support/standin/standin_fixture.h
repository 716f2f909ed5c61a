#pragma once

// Runs the stand-in service as a child process on a free loopback port and talks to
// it over real HTTP and WebSocket connections.

#include "support/wait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/types.h>

namespace quenmar::standin::test {

using Json = nlohmann::json;

inline QString standinProgram()
{
    return QStringLiteral(QUENMAR_BINARY_DIR "/bin/quenmar-standin");
}

using quenmar::testing::waitUntil;

class StandinProcess
{
public:
    ~StandinProcess() { stop(); }

    // Starts the service on a fresh data folder (or `dataDir`) and reads its address.
    bool start(const QStringList &extra = {}, const QString &dataDir = {})
    {
        if (dataDir.isEmpty() && !m_dir)
            m_dir = std::make_unique<QTemporaryDir>();
        m_dataDir = dataDir.isEmpty() ? m_dir->path() : dataDir;
        m_output.clear();
        m_errors.clear();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--data"),
                         m_dataDir,
                         QStringLiteral("--password-iterations"),
                         QStringLiteral("1000")};
        args += extra;
        m_process->start(standinProgram(), args);
        if (!m_process->waitForStarted(10000))
            return false;
        static const QRegularExpression ready(
            QStringLiteral("^quenmar-standin listening on (http://127\\.0\\.0\\.1:(\\d+))$"),
            QRegularExpression::MultilineOption);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            const auto match = ready.match(QString::fromUtf8(m_output));
            if (match.hasMatch()) {
                baseUrl = match.captured(1);
                port = quint16(match.captured(2).toUInt());
                return true;
            }
            if (m_process->state() != QProcess::Running)
                return false;
            if (m_process->waitForReadyRead(500))
                m_output += m_process->readAllStandardOutput();
            m_errors += m_process->readAllStandardError();
        }
        return false;
    }

    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            resume();
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_output += m_process->readAllStandardOutput();
        m_errors += m_process->readAllStandardError();
        m_process.reset();
    }

    QByteArray output() const { return m_output; }
    // Everything the process wrote so far, on both channels.
    QByteArray allOutput()
    {
        if (m_process) {
            m_output += m_process->readAllStandardOutput();
            m_errors += m_process->readAllStandardError();
        }
        return m_output + m_errors;
    }
    QString dataDir() const { return m_dataDir; }
    // Freezes the whole service: connections are still accepted by the system, nothing answers.
    void pause() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    QString baseUrl;
    quint16 port = 0;

private:
    void signal(int number)
    {
        if (m_process && m_process->state() != QProcess::NotRunning)
            ::kill(pid_t(m_process->processId()), number);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_dataDir;
    QByteArray m_output;
    QByteArray m_errors;
};

struct HttpAnswer
{
    int status = 0;
    QByteArray raw;
    Json body; // discarded when the body is not JSON

    bool ok() const { return status == 200 && body.is_object(); }
    std::string error() const
    {
        return body.is_object() && body.contains("error") && body["error"].is_string()
            ? body["error"].get<std::string>()
            : std::string();
    }
    std::string text(const char *key) const
    {
        return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                               : std::string();
    }
};

class HttpClient
{
public:
    explicit HttpClient(QString baseUrl) : m_base(std::move(baseUrl)) {}

    HttpAnswer send(const QByteArray &method, const QString &path, const QByteArray &body, const QString &token = {},
                    const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("User-Agent", "quenmar-tests");
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        for (const auto &[k, v] : headers)
            request.setRawHeader(k, v);
        QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
        QTimer::singleShot(20000, reply, &QNetworkReply::abort);
        waitUntil([reply] { return reply->isFinished(); }, 30000);
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.raw = reply->readAll();
        answer.body = Json::parse(answer.raw.constData(), answer.raw.constData() + answer.raw.size(), nullptr, false);
        reply->deleteLater();
        return answer;
    }

    HttpAnswer get(const QString &path, const QString &token = {}) { return send("GET", path, {}, token); }
    HttpAnswer post(const QString &path, const Json &body, const QString &token = {})
    {
        return send("POST", path, QByteArray::fromStdString(body.dump()), token);
    }

private:
    QString m_base;
    QNetworkAccessManager m_nam;
};

inline QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// The HTTP status a WebSocket upgrade request gets (101 when accepted).
inline int upgradeStatus(quint16 port, const QByteArray &target, const QByteArray &extraHeaders = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write("GET " + target
                 + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                   "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 + extraHeaders + "\r\n");
    QByteArray head;
    QElapsedTimer clock;
    clock.start();
    while (!head.contains("\r\n") && clock.elapsed() < 5000) {
        if (socket.waitForReadyRead(500))
            head += socket.readAll();
    }
    const QList<QByteArray> parts = head.left(head.indexOf("\r\n")).split(' ');
    return parts.size() >= 2 ? parts[1].toInt() : -1;
}

// One end of a relay link: a client ("/term") or a daemon ("/daemon").
class Peer
{
public:
    Peer()
    {
        QObject::connect(&ws, &QWebSocket::binaryMessageReceived, [this](const QByteArray &m) { frames.append(m); });
        QObject::connect(&ws, &QWebSocket::disconnected, [this] { closed = true; });
    }

    bool open(const QUrl &url, const QByteArray &bearer = {})
    {
        QNetworkRequest request(url);
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        ws.open(request);
        return waitUntil([this] { return ws.state() == QAbstractSocket::ConnectedState || closed; }, 10000)
            && ws.state() == QAbstractSocket::ConnectedState;
    }

    void send(quint8 type, const QByteArray &channel, const QByteArray &payload = {})
    {
        ws.sendBinaryMessage(frame(type, channel, payload));
    }

    static QByteArray frame(quint8 type, const QByteArray &channel, const QByteArray &payload = {})
    {
        QByteArray out;
        out.append(char(type)).append(char(quint8(channel.size()))).append(channel).append(payload);
        return out;
    }

    // Waits for `count` frames in total.
    bool waitFrames(int count, int timeoutMs = 10000)
    {
        return waitUntil([this, count] { return frames.size() >= count; }, timeoutMs);
    }

    QWebSocket ws;
    QList<QByteArray> frames;
    bool closed = false;
};

} // namespace quenmar::standin::test
