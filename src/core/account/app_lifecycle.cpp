#include "core/account/app_lifecycle.h"

#include "core/account/machines_notifier.h"
#include "core/native/push_registrar.h"

namespace quenmar {

namespace {

QCoro::Task<> clearBadgeQuietly(PushRegistrar *push)
{
    try {
        co_await push->clearBadge();
    } catch (...) {
    }
}

} // namespace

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
        if (m_machines)
            m_machines->refresh();
        if (m_push)
            clearBadgeQuietly(m_push);
    } else if (previous && state == AppState::resumed && m_machines) {
        const auto &data = m_machines->state();
        if (!data || data->stale)
            m_machines->refresh();
    }
}

} // namespace quenmar
