#include "service/relay_hub.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWebSocket>

#include <nlohmann/json.hpp>

namespace quenmar::standin {

namespace {
constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

struct Parsed
{
    quint8 type;
    QByteArray channel;
    QByteArray payload;
};

std::optional<Parsed> parseFrame(const QByteArray &m)
{
    if (m.size() < 2)
        return std::nullopt;
    const int len = quint8(m[1]);
    if (m.size() < 2 + len)
        return std::nullopt;
    return Parsed{quint8(m[0]), m.mid(2, len), m.mid(2 + len)};
}

QByteArray buildFrame(quint8 type, const QByteArray &channel, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(2 + channel.size() + payload.size());
    out.append(char(type)).append(char(quint8(channel.size()))).append(channel).append(payload);
    return out;
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void prepare(QWebSocket *ws)
{
    ws->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
    ws->setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
}
} // namespace

RelayHub::RelayHub(FaultPlan *faults, SeenCallback seen, int seenIntervalMs, QObject *parent)
    : QObject(parent), m_faults(faults), m_seen(std::move(seen))
{
    m_seenTimer.setInterval(seenIntervalMs);
    connect(&m_seenTimer, &QTimer::timeout, this, &RelayHub::refreshSeen);
    m_seenTimer.start();
}

RelayHub::~RelayHub()
{
    const auto clients = m_clients.keys();
    const auto daemons = m_daemons.keys();
    m_clients.clear();
    m_daemons.clear();
    for (QWebSocket *ws : clients) {
        ws->disconnect(this);
        delete ws;
    }
    for (QWebSocket *ws : daemons) {
        ws->disconnect(this);
        delete ws;
    }
}

void RelayHub::attachClient(QWebSocket *ws, const QString &machine)
{
    prepare(ws);
    ws->setParent(this);
    m_clients.insert(ws, ClientLink{machine, {}, std::nullopt});
    connect(ws, &QWebSocket::binaryMessageReceived, this, [this, ws](const QByteArray &m) { onClientMessage(ws, m); });
    connect(ws, &QWebSocket::textMessageReceived, this,
            [this, ws](const QString &m) { onClientMessage(ws, m.toUtf8()); });
    connect(ws, &QWebSocket::disconnected, this, [this, ws] { forget(ws); });
}

void RelayHub::attachDaemon(QWebSocket *ws, const QString &machine, const QString &build)
{
    prepare(ws);
    ws->setParent(this);
    // One link per machine: a new link replaces the old one.
    if (QWebSocket *old = m_daemonOf.value(machine)) {
        m_daemons.remove(old);
        m_daemonOf.remove(machine);
        old->disconnect(this);
        old->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("replaced by a new link"));
        old->deleteLater();
    }
    m_daemons.insert(ws, DaemonLink{machine, build});
    m_daemonOf.insert(machine, ws);
    connect(ws, &QWebSocket::binaryMessageReceived, this, [this, ws](const QByteArray &m) { onDaemonMessage(ws, m); });
    connect(ws, &QWebSocket::textMessageReceived, this,
            [this, ws](const QString &m) { onDaemonMessage(ws, m.toUtf8()); });
    connect(ws, &QWebSocket::disconnected, this, [this, ws] { forget(ws); });
    if (m_seen)
        m_seen(machine, build);
}

void RelayHub::dropMachine(const QString &machine)
{
    QList<QWebSocket *> doomed;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        if (it->machine == machine)
            doomed.append(it.key());
    if (QWebSocket *d = m_daemonOf.value(machine))
        doomed.append(d);
    for (QWebSocket *ws : doomed) {
        m_clients.remove(ws);
        if (m_daemons.remove(ws))
            m_daemonOf.remove(machine);
        m_held.remove(ws);
        ws->disconnect(this);
        ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("machine removed"));
        ws->deleteLater();
    }
}

int RelayHub::cutLinks(const QString &machine, bool clients, bool daemon)
{
    QList<QWebSocket *> cut;
    if (clients) {
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
            if (it->machine == machine)
                cut.append(it.key());
    }
    if (QWebSocket *d = m_daemonOf.value(machine); d && daemon)
        cut.append(d);
    // Closed the way a fault closes a link: forget() runs when each one is gone.
    for (QWebSocket *ws : cut)
        ws->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("cut"));
    return int(cut.size());
}

MachineLinkState RelayHub::state(const QString &machine) const
{
    MachineLinkState s;
    s.daemon = m_daemonOf.contains(machine);
    for (const ClientLink &c : m_clients) {
        if (c.machine != machine)
            continue;
        ++s.clients;
        if (c.active.value_or(false))
            ++s.activeClients;
    }
    return s;
}

void RelayHub::forget(QWebSocket *ws)
{
    m_clients.remove(ws);
    m_held.remove(ws);
    const auto it = m_daemons.find(ws);
    if (it != m_daemons.end()) {
        const DaemonLink link = *it;
        m_daemons.erase(it);
        if (m_daemonOf.value(link.machine) == ws) {
            m_daemonOf.remove(link.machine);
            if (m_seen)
                m_seen(link.machine, link.build);
        }
    }
    ws->disconnect(this);
    ws->deleteLater();
}

void RelayHub::refreshSeen()
{
    if (!m_seen)
        return;
    for (auto it = m_daemons.cbegin(); it != m_daemons.cend(); ++it)
        m_seen(it->machine, it->build);
}

void RelayHub::deliver(QWebSocket *to, const QByteArray &frame, int delayMs)
{
    // Frames to one link keep their order even when some are held back: one queue per
    // link, released by one timer, so two timers' rounding can never swap them.
    QList<HeldFrame> &held = m_held[to];
    if (held.isEmpty() && delayMs <= 0) {
        to->sendBinaryMessage(frame);
        return;
    }
    const qint64 at = std::max(monotonicMs() + std::max(delayMs, 0), held.isEmpty() ? 0 : held.last().at);
    held.append({at, frame});
    if (held.size() == 1)
        releaseHeld(to);
}

void RelayHub::releaseHeld(QWebSocket *to)
{
    const auto it = m_held.find(to);
    if (it == m_held.end() || !(m_clients.contains(to) || m_daemons.contains(to)))
        return;
    const qint64 now = monotonicMs();
    QList<HeldFrame> &held = *it;
    while (!held.isEmpty() && held.first().at <= now)
        to->sendBinaryMessage(held.takeFirst().frame);
    if (held.isEmpty())
        return;
    QPointer<QWebSocket> target(to);
    QTimer::singleShot(int(held.first().at - now), Qt::PreciseTimer, this, [this, target] {
        if (target)
            releaseHeld(target);
    });
}

std::optional<int> RelayHub::faultDelay(QWebSocket *ws, FrameDirection direction, quint8 type,
                                        const QByteArray &channel)
{
    if (!m_faults)
        return 0;
    const FaultDecision fault = m_faults->decide(direction, type, channel);
    switch (fault.kind) {
    case FaultDecision::Drop:
        return std::nullopt;
    case FaultDecision::Close:
        ws->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("fault"));
        return std::nullopt;
    case FaultDecision::Delay:
        return fault.delayMs;
    case FaultDecision::Pass:
        break;
    }
    return 0;
}

void RelayHub::onClientMessage(QWebSocket *ws, const QByteArray &message)
{
    const auto link = m_clients.find(ws);
    if (link == m_clients.end())
        return;
    const auto frame = parseFrame(message);
    if (!frame)
        return;
    const std::optional<int> faultDelayMs = faultDelay(ws, FrameDirection::Up, frame->type, frame->channel);
    if (!faultDelayMs)
        return;
    const int delay = *faultDelayMs;

    switch (frame->type) {
    case kFrameData:
    case kFrameCommand:
        if (QWebSocket *daemon = m_daemonOf.value(link->machine))
            deliver(daemon, message, delay);
        break;
    case kFrameSub:
        link->subscriptions.insert(frame->channel);
        break;
    case kFrameUnsub:
        link->subscriptions.remove(frame->channel);
        break;
    case kFramePresence: {
        const auto doc = nlohmann::json::parse(frame->payload.constData(),
                                               frame->payload.constData() + frame->payload.size(), nullptr, false);
        if (!doc.is_discarded() && doc.is_object()) {
            const auto active = doc.find("active");
            if (active != doc.end() && active->is_boolean())
                link->active = active->get<bool>();
        }
        break;
    }
    case kFramePing:
        deliver(ws, buildFrame(kFramePong, QByteArray(), QByteArray()), delay);
        break;
    default:
        break;
    }
}

void RelayHub::onDaemonMessage(QWebSocket *ws, const QByteArray &message)
{
    const auto link = m_daemons.find(ws);
    if (link == m_daemons.end())
        return;
    const auto frame = parseFrame(message);
    if (!frame)
        return;
    const std::optional<int> faultDelayMs = faultDelay(ws, FrameDirection::Down, frame->type, frame->channel);
    if (!faultDelayMs)
        return;
    const int delay = *faultDelayMs;
    const QString machine = link->machine;

    if (frame->type == kFrameControl) {
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
            if (it->machine == machine)
                deliver(it.key(), message, delay);
    } else if (frame->type == kFrameData) {
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
            if (it->machine == machine && it->subscriptions.contains(frame->channel))
                deliver(it.key(), message, delay);
    }
}

} // namespace quenmar::standin
