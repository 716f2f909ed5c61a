#pragma once

// Plays the service's relay between real daemon processes and the clients of one test: the
// daemon connects to it over a WebSocket as to the relay; clients are engine relays built from
// parts (no socket) or raw harness clients. Frames follow the relay's routing: commands and
// input go to the daemon, control messages to every client, output to the clients subscribed
// to its channel. A test can rewrite or drop what the daemon sends, or inject frames of its own.

#include "core/crypto/primitives.h"
#include "core/relay/frame.h"
#include "core/relay/message_stream.h"
#include "core/relay/relay.h"
#include "core/wire/strict_json.h"

#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <vector>

namespace agent_e2e {

namespace qr = quenmar::relay;

class DaemonBridge final : public QObject
{
public:
    // Rewrites a frame from the daemon (return true) or drops it (return false).
    using DownFilter = std::function<bool(qr::Frame &frame)>;

    explicit DaemonBridge(QString secret) : m_secret(std::move(secret))
    {
        m_server = std::make_unique<QWebSocketServer>(QStringLiteral("bridge"), QWebSocketServer::NonSecureMode);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *ws = m_server->nextPendingConnection()) {
                if (QString::fromUtf8(ws->request().rawHeader("Authorization"))
                    != QStringLiteral("Bearer ") + m_secret) {
                    ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
                    ws->deleteLater();
                    continue;
                }
                if (m_daemon)
                    m_daemon->deleteLater();
                ws->setParent(this); // the server hands it over unowned
                m_daemon = ws;
                connect(ws, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &m) { fromDaemon(m); });
            }
        });
    }

    QString serverUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()); }
    bool daemonConnected() const { return m_daemon && m_daemon->state() == QAbstractSocket::ConnectedState; }

    // A relay link for an engine, ready at once.
    std::unique_ptr<qr::Relay> clientRelay()
    {
        auto link = std::make_shared<Link>();
        link->incoming = std::make_shared<qr::MessageStream>();
        m_links.push_back(link);
        auto ready = std::make_shared<qr::ReadySignal>();
        std::weak_ptr<Link> weak = link;
        auto relay = qr::Relay::fromParts(
            link->incoming, [this, weak](const QByteArray &message) { fromClient(weak.lock(), message); },
            [weak]() -> QCoro::Task<void> {
                if (auto l = weak.lock()) {
                    l->open = false;
                    l->incoming->end();
                }
                co_return;
            },
            ready);
        ready->complete();
        return relay;
    }

    // A raw client: whatever it sends goes up as it is; it receives every frame the daemon
    // sends (in `received`).
    std::function<void(const QByteArray &)> rawSender()
    {
        return [this](const QByteArray &frame) { toDaemon(frame); };
    }
    std::vector<QByteArray> rawReceived;

    // Sends a frame to every engine client as if the daemon had sent it.
    void inject(uint8_t type, const QString &channel, const QByteArray &payload)
    {
        deliver(qr::Frame{type, channel, payload});
    }

    DownFilter downFilter;

    // The commands engine clients sent, as (channel, body).
    struct SentCommand
    {
        QString channel;
        quenmar::wire::Json body;
    };
    std::vector<SentCommand> commands;
    int countCommands(const char *type, const QString &channel = QStringLiteral("*")) const
    {
        int n = 0;
        for (const auto &c : commands) {
            if (c.body.value("t", std::string()) == type && (channel == QLatin1String("*") || c.channel == channel))
                ++n;
        }
        return n;
    }

private:
    struct Link
    {
        std::shared_ptr<qr::MessageStream> incoming;
        QSet<QString> subscribed;
        bool open = true;
    };

    void toDaemon(const QByteArray &frame)
    {
        if (m_daemon)
            m_daemon->sendBinaryMessage(frame);
    }

    void fromClient(const std::shared_ptr<Link> &link, const QByteArray &message)
    {
        if (!link || !link->open)
            return;
        const auto frame = qr::decodeFrame(message);
        if (!frame)
            return;
        switch (frame->type) {
        case 16:
            link->subscribed.insert(frame->channel);
            break;
        case 17:
            link->subscribed.remove(frame->channel);
            break;
        case 18:
            break; // presence
        case 19:
            link->incoming->addBinary(qr::encodeFrame(34, QString(), QByteArray()));
            break;
        case 32:
            noteCommand(*frame);
            toDaemon(message);
            break;
        case 1:
            toDaemon(message);
            break;
        default:
            break;
        }
    }

    void noteCommand(const qr::Frame &frame)
    {
        try {
            const auto envelope = quenmar::wire::parseObject(frame.payload);
            const auto body = quenmar::crypto::fromB64(QString::fromStdString(envelope.at("body").get<std::string>()));
            if (body)
                commands.push_back({frame.channel, quenmar::wire::parseObject(*body)});
        } catch (const std::exception &) {
        }
    }

    void fromDaemon(const QByteArray &message)
    {
        rawReceived.push_back(message);
        auto frame = qr::decodeFrame(message);
        if (!frame)
            return;
        if (downFilter && !downFilter(*frame))
            return;
        deliver(*frame);
    }

    void deliver(const qr::Frame &frame)
    {
        const QByteArray encoded = qr::encodeFrame(frame.type, frame.channel, frame.payload);
        for (const auto &link : m_links) {
            if (!link->open)
                continue;
            if (frame.type == 33 || (frame.type == 1 && link->subscribed.contains(frame.channel)))
                link->incoming->addBinary(encoded);
        }
    }

    QString m_secret;
    std::unique_ptr<QWebSocketServer> m_server;
    QWebSocket *m_daemon = nullptr;
    std::vector<std::shared_ptr<Link>> m_links;
};

} // namespace agent_e2e
