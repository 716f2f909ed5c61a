#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The listening socket in front of the HTTP API. It reads the head of each new
// connection without consuming it, refuses oversized or chunked bodies, lets a
// gate decide WebSocket upgrades before the handshake (so that a refused link
// gets a plain HTTP status), and hands everything else to the HTTP server bound
// to it.
namespace quenmar::standin {

struct RequestHead
{
    QByteArray method;
    QUrl url;                              // path and query of the request target
    QHash<QByteArray, QByteArray> headers; // lower-case names
};

struct UpgradeDecision
{
    bool accept = false;
    int status = 401;
    QByteArray errorWord = "unauthorized";
};

class FrontServer final : public QTcpServer
{
    Q_OBJECT
public:
    using UpgradeGate = std::function<UpgradeDecision(const RequestHead &)>;

    explicit FrontServer(qint64 maxBodyBytes, QObject *parent = nullptr);
    ~FrontServer() override;

    void setUpgradeGate(UpgradeGate gate) { m_gate = std::move(gate); }

    // Builds a complete HTTP/1.1 response with a JSON error body.
    static QByteArray errorResponse(int status, const QByteArray &word);

Q_SIGNALS:
    // A WebSocket that the gate accepted has finished its handshake. The receiver owns it.
    void webSocketConnected(QWebSocket *socket);

protected:
    void incomingConnection(qintptr handle) override;

private:
    void inspect(QTcpSocket *socket);
    // Answers with an error and closes; `drainBytes` > 0 first reads that many bytes
    // (head and body) of the refused request.
    void refuse(QTcpSocket *socket, int status, const QByteArray &word, qint64 drainBytes = 0);

    qint64 m_maxBodyBytes;
    UpgradeGate m_gate;
    QWebSocketServer *m_wsServer = nullptr;
};

} // namespace quenmar::standin
