#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <algorithm>

class QTimer;
class QWebSocket;

namespace quenmar::standin::daemon {

class Daemon;

// The daemon's WebSocket to the relay: ws(s)://host/daemon?machine=<id>&build=<build> with the
// machine secret as a bearer token. Reconnects after 0.5 s, doubling to 8 s (or to the limit
// given with setMaxRetryDelay).
class RelayLink final : public QObject
{
    Q_OBJECT
public:
    RelayLink(Daemon &daemon, const QString &server, const QString &machineId, const QString &build,
              const QString &secret, QObject *parent = nullptr);

    void start();
    void setMaxRetryDelay(int ms) { m_maxDelayMs = std::max(100, ms); }
    static QUrl endpoint(const QString &server, const QString &machineId, const QString &build);

private:
    void connectNow();
    void retry();

    Daemon &m_daemon;
    QUrl m_url;
    QString m_secret;
    QWebSocket *m_socket = nullptr;
    QTimer *m_retry = nullptr;
    int m_delayMs = 500;
    int m_maxDelayMs = 8000;
    QString m_machineId;
    bool m_announced = false;
};

} // namespace quenmar::standin::daemon
