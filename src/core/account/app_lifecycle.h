#pragma once

#include <QObject>

namespace quenmar {

class MachinesNotifier;
class PushRegistrar;

// The application's lifecycle states as the platform reports them (on Linux through
// LifecycleSignals).
enum class AppState { resumed, inactive, hidden, paused, detached };

// False for paused and detached, true otherwise.
bool isForeground(AppState state);

// Turns lifecycle changes into the two application-wide values, whether the application is in
// the foreground (initially true) and a counter of returns to the foreground (initially 0), and
// reacts to them:
// - a return to the foreground (the flag goes from false to true) counts one tick, refreshes
//   the machine list and clears the push badge;
// - a change to resumed while already in the foreground (the window became active again)
//   refreshes the machine list only when it holds no data or stale data.
// Both reactions are started, never awaited, and their failures are ignored.
//
// UI thread only; the machine list and the push registrar (either may be null) must outlive it.
class AppLifecycle final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool foreground READ foreground NOTIFY foregroundChanged)
    Q_PROPERTY(int resumeTick READ resumeTick NOTIFY resumeTickChanged)

public:
    explicit AppLifecycle(MachinesNotifier *machines = nullptr, PushRegistrar *push = nullptr,
                          QObject *parent = nullptr);

    bool foreground() const { return m_foreground; }
    int resumeTick() const { return m_resumeTick; }

    void onStateChanged(AppState state);

Q_SIGNALS:
    void foregroundChanged(bool foreground);
    void resumeTickChanged(int resumeTick);

private:
    MachinesNotifier *m_machines;
    PushRegistrar *m_push;
    bool m_foreground = true;
    int m_resumeTick = 0;
};

} // namespace quenmar
