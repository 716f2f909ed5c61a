#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <tuple>
#include <utility>

// A loopback HTTP/1.1 server that records each request and answers it with one canned
// response, or holds it unanswered until release() (for late answers and time-outs).
class CannedHttpServer final : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers; // in the order received
        QByteArray body;

        QByteArray header(const QByteArray &name) const
        {
            for (const auto &[k, v] : headers)
                if (k.compare(name, Qt::CaseInsensitive) == 0)
                    return v;
            return {};
        }
        bool hasHeader(const QByteArray &name) const
        {
            for (const auto &h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        }
        // Position of a header in the request, -1 when absent.
        qsizetype indexOf(const QByteArray &name) const
        {
            for (qsizetype i = 0; i < headers.size(); ++i)
                if (headers.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        }
    };

    CannedHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &CannedHttpServer::accept);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // The response to every following request.
    void respond(int status, const QByteArray &body, const QByteArray &contentType = "application/json",
                 const QByteArray &extraHeaders = {})
    {
        m_extraHeaders = extraHeaders;
        m_status = status;
        m_body = body;
        m_contentType = contentType;
    }
    // The response to every following request for `path` (without query), ahead of respond().
    void respondTo(const QByteArray &path, int status, const QByteArray &body)
    {
        m_byPath.insert(path, {status, body});
    }
    void clearPathResponses() { m_byPath.clear(); }
    // Hold following requests unanswered until release().
    void setHolding(bool hold) { m_hold = hold; }
    // Close every following connection as soon as its request has arrived, without an answer.
    void setDropping(bool drop) { m_drop = drop; }
    void release()
    {
        const auto held = std::exchange(m_held, {});
        for (const auto &[s, path] : held)
            if (s)
                answer(s, path);
    }

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void received();

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        m_requests.append(request);
        if (m_drop)
            socket->abort();
        else if (m_hold)
            m_held.append({socket, request.path});
        else
            answer(socket, request.path);
        Q_EMIT received();
    }

    void answer(QTcpSocket *socket, const QByteArray &requestPath)
    {
        int status = m_status;
        QByteArray body = m_body;
        const QByteArray path =
            requestPath.left(requestPath.indexOf('?') < 0 ? requestPath.size() : requestPath.indexOf('?'));
        if (const auto it = m_byPath.constFind(path); it != m_byPath.constEnd())
            std::tie(status, body) = *it;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\n";
        if (!m_contentType.isEmpty())
            out += "Content-Type: " + m_contentType + "\r\n";
        out += m_extraHeaders;
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held;
    QHash<QByteArray, std::pair<int, QByteArray>> m_byPath;
    int m_status = 200;
    QByteArray m_body = "{}";
    QByteArray m_contentType = "application/json";
    QByteArray m_extraHeaders; // whole lines, each ending in CRLF
    bool m_hold = false;
    bool m_drop = false;
};
