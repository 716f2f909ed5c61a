#include "core/account/waiting_watcher.h"

#include "core/agent/ask_reply.h"
#include "core/async/spawn.h"

namespace quenmar {

WaitingWatcher::WaitingWatcher(NotificationSink &sink, MutedTest muted, LabelLookup label, Clock &clock)
    : m_sink(sink), m_muted(std::move(muted)), m_label(std::move(label)), m_clock(clock)
{
}

WaitingWatcher::~WaitingWatcher()
{
    dispose();
}

void WaitingWatcher::onSnapshot(const QString &machineId, const SessionMap &sessions)
{
    m_latest.insert(machineId, sessions);
    QSet<QString> waiting;
    for (const SessionViewPtr &view : sessions.views()) {
        if (view->status() != SessionStatus::waiting)
            continue;
        if (m_muted && m_muted(machineId, view->id()))
            continue;
        const QString joined = joinedSessionId(machineId, view->id());
        waiting.insert(joined);
        if (m_announced.contains(joined))
            continue;
        m_announced.insert(joined);
        const QString sessionId = view->id();
        m_pending.insert(joined,
                         m_clock.singleShot(kDelay, [this, machineId, sessionId] { fire(machineId, sessionId); }));
    }
    const QString prefix = machineId + QLatin1Char('|');
    for (auto it = m_announced.begin(); it != m_announced.end();) {
        if (it->startsWith(prefix) && !waiting.contains(*it)) {
            m_pending.remove(*it); // cancels its timer
            it = m_announced.erase(it);
        } else {
            ++it;
        }
    }
}

void WaitingWatcher::fire(const QString &machineId, const QString &sessionId)
{
    // The handle is dropped after this call returns: the timer is firing right now.
    const QString joined = joinedSessionId(machineId, sessionId);
    const std::shared_ptr<Timer> self = m_pending.take(joined);
    if (m_muted && m_muted(machineId, sessionId)) {
        // Muted meanwhile: no notice, and an unmute while it still waits starts a new spell.
        m_announced.remove(joined);
        return;
    }
    const SessionViewPtr view = m_latest.value(machineId).value(sessionId);
    if (!view || view->status() != SessionStatus::waiting)
        return;
    NeedsYou notice;
    notice.machine = machineId;
    notice.session = sessionId;
    notice.name = view->displayName();
    notice.machineLabel = m_label ? m_label(machineId) : std::nullopt;
    if (view->ask())
        notice.question = askLine(*view->ask());
    async::spawn(m_sink.show(std::move(notice)), async::ignoreError); // a refused notice is lost
}

void WaitingWatcher::dispose()
{
    m_pending.clear();
}

} // namespace quenmar
