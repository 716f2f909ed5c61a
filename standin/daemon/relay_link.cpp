#include "daemon/relay_link.h"

#include "daemon/daemon.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <cstdio>

namespace quenmar::standin::daemon {

RelayLink::RelayLink(Daemon &daemon, const QString &server, const QString &machineId, const QString &build,
                     const QString &secret, QObject *parent)
    : QObject(parent), m_daemon(daemon), m_url(endpoint(server, machineId, build)), m_secret(secret),
      m_machineId(machineId)
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &RelayLink::connectNow);
    connect(&m_daemon, &Daemon::frameOut, this, [this](const QByteArray &frame) {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->sendBinaryMessage(frame);
    });
}

QUrl RelayLink::endpoint(const QString &server, const QString &machineId, const QString &build)
{
    QUrl url(server);
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/daemon"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("machine"), QString::fromLatin1(QUrl::toPercentEncoding(machineId)));
    q.addQueryItem(QStringLiteral("build"), QString::fromLatin1(QUrl::toPercentEncoding(build)));
    url.setQuery(q);
    return url;
}

void RelayLink::start()
{
    connectNow();
}

void RelayLink::connectNow()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setMaxAllowedIncomingMessageSize(16 * 1024 * 1024);
    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_delayMs = std::min(500, m_maxDelayMs);
        m_daemon.setLinkUp(true);
        std::fprintf(stdout, "quenmar-standin-daemon: connected to %s (machine %s)\n",
                     qPrintable(m_url.toString(QUrl::RemoveQuery)), qPrintable(m_machineId));
        std::fflush(stdout);
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &message) { m_daemon.handleFrame(message); });
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { m_daemon.handleFrame(message.toUtf8()); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        m_daemon.setLinkUp(false);
        retry();
    });
    QNetworkRequest request(m_url);
    request.setRawHeader("Authorization", "Bearer " + m_secret.toUtf8());
    m_socket->open(request);
}

void RelayLink::retry()
{
    if (m_retry->isActive())
        return;
    m_retry->start(std::min(m_delayMs, m_maxDelayMs));
    m_delayMs = std::min(m_delayMs * 2, m_maxDelayMs);
}

} // namespace quenmar::standin::daemon
