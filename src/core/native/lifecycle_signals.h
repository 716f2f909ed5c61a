#pragma once

#include "core/account/app_lifecycle.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

namespace quenmar {

// What the application's windows show, as the UI reports it.
enum class WindowPresence {
    active,   // one of the application's windows is active
    inactive, // a window is shown but none is active
    hidden,   // every window is minimised or hidden (or there is none)
};

// Derives the application's lifecycle state on a Linux desktop:
//
//   | signal                                                        | state                |
//   |---------------------------------------------------------------|----------------------|
//   | a window active / none active / all minimised or hidden       | resumed / inactive / hidden |
//   | logind PrepareForSleep(true), the session's LockedHint true,  | paused               |
//   | the session not Active, the screen saver active               |                      |
//   | all of those over again                                       | the windows' state   |
//   | the application is about to quit                              | detached (for good)  |
//
// so waking from sleep or unlocking is a return to the foreground. logind is read on the
// `system` bus (its manager's PrepareForSleep and this process's session's properties), the
// screen saver on the `session` bus (org.freedesktop.ScreenSaver ActiveChanged and GetActive).
// Signals are only taken from the owner of each service's well-known name. A service that is
// missing, or a bus that is not connected, adds nothing.
//
// UI thread only. It starts reading the services when constructed; stateChanged is emitted
// only when the derived state changes.
class LifecycleSignals final : public QObject
{
    Q_OBJECT

public:
    LifecycleSignals(QDBusConnection system, QDBusConnection session, QObject *parent = nullptr);
    ~LifecycleSignals() override;

    AppState state() const { return m_state; }

    void setWindowPresence(WindowPresence presence);
    // Ends the lifecycle: detached from now on. Called on the application's aboutToQuit.
    void setQuitting();

    // True once the initial reads of every service have finished (answered or failed).
    bool settled() const { return m_pendingReads == 0; }

Q_SIGNALS:
    void stateChanged(quenmar::AppState state);
    void settledChanged();

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    QCoro::Task<> watchLogind();
    QCoro::Task<> watchScreenSaver();
    void readDone();
    void applySessionProperties(const QVariantMap &properties);
    void update();

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
    WindowPresence m_window = WindowPresence::active;
    bool m_sleeping = false;
    bool m_locked = false;
    bool m_sessionInactive = false;
    bool m_screenSaver = false;
    bool m_quitting = false;
    int m_sessionSignals = 0;
    int m_screenSaverSignals = 0;
    int m_pendingReads = 2;
    AppState m_state = AppState::resumed;
};

} // namespace quenmar
