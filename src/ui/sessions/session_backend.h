#pragma once

// What the session rows and the session actions reach of the application: the mute and pin
// state read once when a sheet opens, a notice when either changes, and the actions the sheet
// runs. SessionBackend is the seam; ContainerSessionBackend is the running application's, over
// the state container (the mute store, the pinned sessions, the workspace actions, the machine's
// engine and the service).
//
// The actions are called after the sheet that offered them has closed, so they take every
// value they need as arguments and never refer to a view. UI thread only.

#include "core/state/container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quenmar::ui {

class SessionBackend
{
public:
    virtual ~SessionBackend() = default;

    // Whether a session is muted; nullopt while the mute store is still loading.
    virtual std::optional<bool> muted(const QString &machineId, const QString &sessionId) const = 0;

    struct Pins
    {
        bool loaded = false; // the pinned sessions have been read
        bool usable = false; // and can be changed (the sync key is unlocked, the list readable)
        bool pinned = false;
    };
    virtual Pins pins(const QString &machineId, const QString &sessionId) const = 0;

    // Calls `onChange` whenever the mutes or the pins change, until the returned object goes.
    virtual std::shared_ptr<void> watchMarks(std::function<void()> onChange) = 0;

    // MuteStore.set, then the refresh that makes every row show it, then the service's push
    // mute: three steps the sheet runs in that order.
    virtual QCoro::Task<> setMuted(QString machineId, QString sessionId, bool muted) = 0;
    virtual void refreshMutes() = 0;
    virtual QCoro::Task<> pushMute(QString machineId, QString sessionId, bool muted) = 0;

    virtual QCoro::Task<> togglePin(QString machineId, QString sessionId) = 0;
    virtual QCoro::Task<> forgetPin(QString machineId, QString sessionId) = 0;
    // nullopt takes the session out of its workspace.
    virtual QCoro::Task<> moveSession(QString machineId, QString sessionId, std::optional<QString> workspaceId) = 0;
    // The machine's engine: rename and stop are commands to its daemon.
    virtual QCoro::Task<> rename(QString machineId, QString sessionId, QString name) = 0;
    virtual QCoro::Task<> stop(QString machineId, QString sessionId) = 0;
    // Drops a finished session from this client's list of the machine.
    virtual QCoro::Task<> dismiss(QString machineId, QString sessionId) = 0;
};

class ContainerSessionBackend final : public SessionBackend
{
public:
    // `container` must outlive the backend and every action it started.
    explicit ContainerSessionBackend(state::Container &container);

    std::optional<bool> muted(const QString &machineId, const QString &sessionId) const override;
    Pins pins(const QString &machineId, const QString &sessionId) const override;
    std::shared_ptr<void> watchMarks(std::function<void()> onChange) override;
    QCoro::Task<> setMuted(QString machineId, QString sessionId, bool muted) override;
    void refreshMutes() override;
    QCoro::Task<> pushMute(QString machineId, QString sessionId, bool muted) override;
    QCoro::Task<> togglePin(QString machineId, QString sessionId) override;
    QCoro::Task<> forgetPin(QString machineId, QString sessionId) override;
    QCoro::Task<> moveSession(QString machineId, QString sessionId, std::optional<QString> workspaceId) override;
    QCoro::Task<> rename(QString machineId, QString sessionId, QString name) override;
    QCoro::Task<> stop(QString machineId, QString sessionId) override;
    QCoro::Task<> dismiss(QString machineId, QString sessionId) override;

private:
    state::Container &m_container;
};

} // namespace quenmar::ui
