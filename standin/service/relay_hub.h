#pragma once

#include "service/fault_plan.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QWebSocket;

// The relay: per machine, any number of client links and at most one daemon link,
// with frames routed between them.
//
// From a client: types 1 and 32 go to the machine's daemon unchanged; 16 and 17
// subscribe and unsubscribe a channel; 18 records presence; 19 is answered with
// type 34 on the empty channel. From the daemon: 33 goes to every client of the
// machine, 1 to the clients subscribed to its channel. Frames for a machine whose
// daemon is not linked are dropped.
namespace quenmar::standin {

inline constexpr quint8 kFrameData = 1;
inline constexpr quint8 kFrameSub = 16;
inline constexpr quint8 kFrameUnsub = 17;
inline constexpr quint8 kFramePresence = 18;
inline constexpr quint8 kFramePing = 19;
inline constexpr quint8 kFrameCommand = 32;
inline constexpr quint8 kFrameControl = 33;
inline constexpr quint8 kFramePong = 34;

struct MachineLinkState
{
    bool daemon = false;
    int clients = 0;
    int activeClients = 0; // clients whose last presence said active
};

class RelayHub final : public QObject
{
    Q_OBJECT
public:
    // `seen` is called with (machine id, build or empty) when a daemon link opens,
    // every `seenIntervalMs` while it is up, and once when it closes.
    using SeenCallback = std::function<void(const QString &machine, const QString &build)>;

    RelayHub(FaultPlan *faults, SeenCallback seen, int seenIntervalMs = 10000, QObject *parent = nullptr);
    ~RelayHub() override;

    // Both take ownership of the socket.
    void attachClient(QWebSocket *ws, const QString &machine);
    void attachDaemon(QWebSocket *ws, const QString &machine, const QString &build);

    // Closes every link of the machine (it was deleted).
    void dropMachine(const QString &machine);
    // Closes the machine's client links and/or its daemon link as a network fault would; the
    // peers may link again. Returns how many links it closed.
    int cutLinks(const QString &machine, bool clients, bool daemon);

    MachineLinkState state(const QString &machine) const;

private:
    struct ClientLink
    {
        QString machine;
        QSet<QByteArray> subscriptions;
        std::optional<bool> active;
    };
    struct DaemonLink
    {
        QString machine;
        QString build;
    };

    void onClientMessage(QWebSocket *ws, const QByteArray &message);
    void onDaemonMessage(QWebSocket *ws, const QByteArray &message);
    void deliver(QWebSocket *to, const QByteArray &frame, int delayMs);
    // Sends the link's held frames that are due, in their order, and waits for the next.
    void releaseHeld(QWebSocket *to);
    // Applies the fault plan to a frame arriving on `ws`: the delay to send it with, or
    // nullopt when the plan drops it or closes the link.
    std::optional<int> faultDelay(QWebSocket *ws, FrameDirection direction, quint8 type, const QByteArray &channel);
    void forget(QWebSocket *ws);
    void refreshSeen();

    FaultPlan *m_faults;
    SeenCallback m_seen;
    QHash<QWebSocket *, ClientLink> m_clients;
    QHash<QWebSocket *, DaemonLink> m_daemons;
    QHash<QString, QWebSocket *> m_daemonOf;
    struct HeldFrame
    {
        qint64 at;
        QByteArray frame;
    };
    // Frames held back for a link, oldest first; what follows a held frame waits behind it.
    QHash<QWebSocket *, QList<HeldFrame>> m_held;
    QTimer m_seenTimer;
};

} // namespace quenmar::standin
