#pragma once

#include "core/account/needs_you.h"
#include "core/async/clock.h"
#include "core/session/session_model.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quenmar {

// Raises one "needs you" notice per waiting spell of a session. It takes every session map of
// its machines, notices sessions that enter the waiting status, waits 600 ms to let short waits
// pass, and hands the notice to the sink without waiting for it (a session muted by then gets
// none, and its wait counts as over). A session stays announced
// until a later map shows it not waiting, gone or muted; then its next wait is a new spell. A
// map of one machine never touches what was announced for another.
//
// Threading: UI thread only; its timers go through the clock and end with the watcher (or
// dispose()). The sink, the clock and the two functions must stay valid while it lives. A
// failing show() is not observed: that notice is lost and the session stays announced.
class WaitingWatcher final
{
public:
    using MutedTest = std::function<bool(const QString &machineId, const QString &sessionId)>;
    using LabelLookup = std::function<std::optional<QString>(const QString &machineId)>;
    static constexpr std::chrono::milliseconds kDelay{600};

    WaitingWatcher(NotificationSink &sink, MutedTest muted, LabelLookup label, Clock &clock = Clock::system());
    ~WaitingWatcher();
    WaitingWatcher(const WaitingWatcher &) = delete;
    WaitingWatcher &operator=(const WaitingWatcher &) = delete;

    // Takes the latest session map of a machine.
    void onSnapshot(const QString &machineId, const SessionMap &sessions);
    // Cancels every pending notice; later maps are still taken.
    void dispose();

    // The joined ids announced and not yet over (for tests and diagnostics).
    QSet<QString> announced() const { return m_announced; }

private:
    void fire(const QString &machineId, const QString &sessionId);

    NotificationSink &m_sink;
    MutedTest m_muted;
    LabelLookup m_label;
    Clock &m_clock;
    QSet<QString> m_announced;
    QHash<QString, SessionMap> m_latest;
    QHash<QString, std::shared_ptr<Timer>> m_pending;
};

} // namespace quenmar
