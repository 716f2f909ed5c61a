#include "service/front_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace quenmar::standin {

namespace {
constexpr int kMaxHeadBytes = 32 * 1024;
constexpr int kHeadTimeoutMs = 15000;
constexpr qint64 kMaxDrainBytes = 64 * 1024 * 1024;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}
} // namespace

FrontServer::FrontServer(qint64 maxBodyBytes, QObject *parent) : QTcpServer(parent), m_maxBodyBytes(maxBodyBytes)
{
    m_wsServer = new QWebSocketServer(QStringLiteral("quenmar-standin"), QWebSocketServer::NonSecureMode, this);
    m_wsServer->setMaxPendingConnections(1000);
    connect(m_wsServer, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *ws = m_wsServer->nextPendingConnection())
            Q_EMIT webSocketConnected(ws);
    });
}

FrontServer::~FrontServer() = default;

QByteArray FrontServer::errorResponse(int status, const QByteArray &word)
{
    QByteArray body = "{\"error\":\"" + word + "\"}";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

void FrontServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        socket->deleteLater();
        return;
    }
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    timer->setObjectName(QStringLiteral("head-timer"));
    connect(timer, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timer->start(kHeadTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this, [this, socket] { inspect(socket); }, Qt::QueuedConnection);
}

void FrontServer::refuse(QTcpSocket *socket, int status, const QByteArray &word, qint64 drainBytes)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write(errorResponse(status, word));
    if (drainBytes <= 0 || drainBytes > kMaxDrainBytes) {
        socket->disconnectFromHost();
        return;
    }
    // Read and discard the body the client is still sending, so that closing the
    // connection does not reset it before the client has read the answer.
    auto left = std::make_shared<qint64>(drainBytes);
    auto drain = [socket, left] {
        *left -= socket->readAll().size();
        if (*left <= 0)
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::readyRead, socket, drain);
    if (auto *timer = socket->findChild<QTimer *>(QStringLiteral("head-timer"), Qt::FindDirectChildrenOnly))
        timer->start(kHeadTimeoutMs);
    drain();
}

void FrontServer::inspect(QTcpSocket *socket)
{
    const QByteArray peeked = socket->peek(kMaxHeadBytes);
    const int end = peeked.indexOf("\r\n\r\n");
    if (end < 0) {
        if (peeked.size() >= kMaxHeadBytes)
            refuse(socket, 431, "headers too large", kMaxDrainBytes);
        return;
    }
    if (auto *timer = socket->findChild<QTimer *>(QStringLiteral("head-timer"), Qt::FindDirectChildrenOnly))
        timer->stop();

    const QList<QByteArray> lines = peeked.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        refuse(socket, 400, "bad request");
        return;
    }
    RequestHead head;
    head.method = requestLine[0];
    head.url = QUrl::fromEncoded(requestLine[1], QUrl::StrictMode);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            refuse(socket, 400, "bad request");
            return;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (head.headers.contains(name))
            head.headers[name] += ", " + value;
        else
            head.headers.insert(name, value);
    }
    if (!head.url.isValid()) {
        refuse(socket, 400, "bad request");
        return;
    }

    const bool upgrade = head.headers.value("upgrade").toLower().contains("websocket");
    if (upgrade) {
        const UpgradeDecision decision = m_gate ? m_gate(head) : UpgradeDecision{};
        if (!decision.accept) {
            refuse(socket, decision.status, decision.errorWord);
            return;
        }
        disconnect(socket, nullptr, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_wsServer->handleConnection(socket);
        return;
    }

    if (head.headers.value("transfer-encoding").toLower().contains("chunked")) {
        refuse(socket, 400, "chunked body");
        return;
    }
    if (head.headers.contains("content-length")) {
        bool ok = false;
        const qint64 length = head.headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0) {
            refuse(socket, 400, "bad request");
            return;
        }
        if (length > m_maxBodyBytes) {
            refuse(socket, 400, "too large", end + 4 + length);
            return;
        }
    }

    // Hand the connection, unread, to the HTTP server bound to this listener.
    disconnect(socket, nullptr, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
    Q_EMIT newConnection();
    QMetaObject::invokeMethod(
        socket, [socket] { Q_EMIT socket->readyRead(); }, Qt::QueuedConnection);
}

} // namespace quenmar::standin
