#include "core/account/app_lifecycle.h"

#include "core/account/machines_notifier.h"
#include "core/account/push_registrar.h"
#include "core/async/spawn.h"

namespace quenmar {

bool isForeground(AppState state)
{
    return state != AppState::paused && state != AppState::detached;
}

AppLifecycle::AppLifecycle(MachinesNotifier *machines, PushRegistrar *push, QObject *parent)
    : QObject(parent), m_machines(machines), m_push(push)
{
}

void AppLifecycle::onStateChanged(AppState state)
{
    const bool previous = m_foreground;
    const bool now = isForeground(state);
    m_foreground = now;
    if (previous != now)
        Q_EMIT foregroundChanged(now);
    if (now && !previous) {
        ++m_resumeTick;
        Q_EMIT resumeTickChanged(m_resumeTick);
        // Neither is awaited: the machine list shows its own failure, and a badge that could
        // not be cleared changes nothing.
        if (m_machines)
            async::spawn(m_machines->refresh(), async::ignoreError);
        if (m_push)
            async::spawn(m_push->clearBadge(), async::ignoreError);
    } else if (previous && state == AppState::resumed && m_machines) {
        const auto &data = m_machines->state();
        if (!data || data->stale)
            async::spawn(m_machines->refresh(), async::ignoreError);
    }
}

} // namespace quenmar
