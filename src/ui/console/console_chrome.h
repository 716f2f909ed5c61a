#pragma once

// The small controls around the console's panes and in its place bars that act on the account
// or the device rather than on a view:
// - PaneChrome: the pin toggle, the alerts (mute) toggle and the workspace chip of the pane
//   heads of one view, over the session backend. QML asks it per session; `revision` changes
//   whenever what it shows does.
// - FingerprintModel: the machine's pinned end-to-end key fingerprint for the bar's padlock.
// - NotifyControlsModel: the bar's push-notification switch.
//
// Each takes what it calls as an interface or functions (the make* functions wire them to the
// application's state container), so the rules run over fakes in tests. UI thread only; every asynchronous
// step checks that its model still lives, and a result that belongs to an older question (a
// machine shown before, a switch flipped again) is dropped.

#include "ui/sessions/session_backend.h"
#include "ui/view_model/view_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

class PaneChrome : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ for a console view.")
    // Bumped on every change; bindings that call the functions below depend on it.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    // Follows the backend's pins and mutes while it lives.
    explicit PaneChrome(std::shared_ptr<SessionBackend> backend, QObject *parent = nullptr);

    // The agents installed on a machine, nothing before its vitals arrived; and a watch of them
    // (made for a machine the first time its launches are asked for, kept while this lives).
    using AgentsOf = std::function<std::optional<QStringList>(const QString &machineId)>;
    using WatchAgents = std::function<std::shared_ptr<void>(const QString &machineId, std::function<void()> onChange)>;
    void setAgents(AgentsOf agents, WatchAgents watch);

    int revision() const { return m_revision; }

    // The pin toggle shows only while the pins are known and usable on this device.
    Q_INVOKABLE bool pinShown(const QString &machineId, const QString &sessionId) const;
    Q_INVOKABLE bool pinned(const QString &machineId, const QString &sessionId) const;
    Q_INVOKABLE void togglePin(const QString &machineId, const QString &sessionId);

    // While the mute list loads the toggle is a blank of its size.
    Q_INVOKABLE bool muteReady(const QString &machineId, const QString &sessionId) const;
    Q_INVOKABLE bool muted(const QString &machineId, const QString &sessionId) const;
    // True while that session's toggle waits for its call (the toggle is disabled meanwhile).
    Q_INVOKABLE bool muteBusy(const QString &machineId, const QString &sessionId) const;
    // Stores the opposite of what shows, reads the list again, then tells the service (whose
    // failure is ignored: the local setting stands).
    Q_INVOKABLE void toggleMute(const QString &machineId, const QString &sessionId);

    // The agent launches a pane head offers: for an unmonitored shell, a LaunchCap for each of
    // the machine's installed agents (empty until its vitals arrive); none for anything else.
    Q_INVOKABLE QVariantList launches(const QString &machineId, bool unmonitored) const;

    // An empty workspace id takes the session out of its workspace.
    Q_INVOKABLE void moveSession(const QString &machineId, const QString &sessionId, const QString &workspaceId);

    static QString pinFailed() { return QStringLiteral("Could not save the pin."); }
    static QString moveFailed() { return QStringLiteral("Could not move the session."); }

Q_SIGNALS:
    void changed();
    void toast(const QString &text);

private:
    void bump();
    static QString joined(const QString &machineId, const QString &sessionId);
    static QCoro::Task<void> runToggleMute(QPointer<PaneChrome> self, std::shared_ptr<SessionBackend> backend,
                                           QString machineId, QString sessionId, bool muted);

    std::shared_ptr<SessionBackend> m_backend;
    AgentsOf m_agents;
    WatchAgents m_watchAgents;
    mutable QHash<QString, std::shared_ptr<void>> m_agentWatches;
    QSet<QString> m_muteBusy;
    int m_revision = 0;
};

// The padlock of a machine's bar: hidden until a fingerprint is pinned for the machine.
class FingerprintModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ for the machine bar.")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)

public:
    // The fingerprint pinned for a machine, or nothing.
    using Read = std::function<QCoro::Task<std::optional<QString>>(QString machineId)>;
    explicit FingerprintModel(Read read, QObject *parent = nullptr);

    // Reads the fingerprint of that machine; a read for an earlier machine is dropped.
    void setMachine(const QString &machineId);
    QString machineId() const { return m_machineId; }

    bool shown() const { return m_fingerprint.has_value(); }
    QString fingerprint() const { return m_fingerprint.value_or(QString()); }

    static QString note()
    {
        return QStringLiteral("Pinned on first use. Compare it with `riduvazo status` on the box.");
    }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> load(QPointer<FingerprintModel> self, Read read, QString machineId, quint64 generation);

    Read m_read;
    QString m_machineId;
    std::optional<QString> m_fingerprint;
    quint64 m_generation = 0;
};

// The bell of the place bars and its "Push notifications" switch.
class NotifyControlsModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ for the place bars.")
    // On while unknown.
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)

public:
    struct Ops
    {
        // PushRegistrar.enabled
        std::function<QCoro::Task<bool>()> enabled;
        // PushRegistrar.setEnabled: stores the flag and registers or unregisters this device.
        std::function<QCoro::Task<void>(bool)> setEnabled;
    };
    explicit NotifyControlsModel(Ops ops, QObject *parent = nullptr);

    // The tool is shown: the stored flag is read.
    void start();

    bool enabled() const { return m_enabled.value_or(true); }
    bool known() const { return m_enabled.has_value(); }
    QString icon() const { return enabled() ? QStringLiteral("bell") : QStringLiteral("bell-off"); }

    // The switch shows `on` at once; when storing it fails, the stored flag is read again and
    // shown (unless the switch was flipped again meanwhile).
    Q_INVOKABLE void setEnabled(bool on);

Q_SIGNALS:
    void changed();

private:
    void show(bool on);
    static QCoro::Task<void> read(QPointer<NotifyControlsModel> self, Ops ops, quint64 generation);
    static QCoro::Task<void> store(QPointer<NotifyControlsModel> self, Ops ops, bool on, quint64 generation);

    Ops m_ops;
    std::optional<bool> m_enabled;
    quint64 m_generation = 0;
};

// Over the application's state container. The fingerprints read are kept for the container's
// lifetime (a machine first attached later shows its padlock the next time the app runs).
std::unique_ptr<PaneChrome> makePaneChrome(state::Container &container);
std::unique_ptr<FingerprintModel> makeFingerprintModel(state::Container &container);
std::unique_ptr<NotifyControlsModel> makeNotifyControlsModel(state::Container &container);

} // namespace quenmar::ui
