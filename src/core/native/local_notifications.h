#pragma once

#include "core/account/needs_you.h"
#include "core/async/clock.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace quenmar {

// The sink that shows notices as the desktop's own notifications, and routes a tap on one to
// the session it names.
class LocalNotificationSink : public QObject, public NotificationSink
{
    Q_OBJECT

public:
    using TapHandler = std::function<void(const QString &machineId, const QString &sessionId)>;

    using QObject::QObject;
    void setTapHandler(TapHandler handler) { m_onTap = std::move(handler); }

    // The sink of this desktop: a FreedesktopNotificationSink on `bus` when the notification
    // service answers within `deadline`, else a NoopNotificationSink. Never fails.
    static QCoro::Task<std::unique_ptr<LocalNotificationSink>>
    init(QDBusConnection bus, Clock &clock = Clock::system(),
         std::chrono::milliseconds deadline = std::chrono::milliseconds(3000));

protected:
    // Opens the session a tapped notice's payload names ("<machine>|<session>"); a payload
    // with fewer than two parts does nothing.
    void routeTap(const QString &payload);

private:
    TapHandler m_onTap;
};

// Shows nothing; the sink when the desktop has no notification service.
class NoopNotificationSink final : public LocalNotificationSink
{
    Q_OBJECT

public:
    using LocalNotificationSink::LocalNotificationSink;
    QCoro::Task<> show(NeedsYou notice) override;
};

// Notices as desktop notifications (org.freedesktop.Notifications on the given bus).
//
// Each notice is sent with the application name "quenmar", its title as summary and its
// question as body, one "default" action (a click on the notice) and the hint "desktop-entry"
// = "quenmar". Title and body lose their control characters (line breaks and tabs become
// spaces); when the server renders body markup the body's &, < and > are escaped, so an
// agent's question can never inject markup. The server's id of every shown notice is kept with
// its payload until the server reports it closed; an action on any other id (another
// application's notice) is ignored, and only the service's owner is listened to.
//
// UI thread only; the connection must stay open while the sink lives.
class FreedesktopNotificationSink final : public LocalNotificationSink
{
    Q_OBJECT

public:
    static const QString kService; // "org.freedesktop.Notifications"
    static const QString kPath;    // "/org/freedesktop/Notifications"

    // Asks the server for its capabilities (giving up after `deadline`) and listens for
    // ActionInvoked and NotificationClosed. nullptr when the server did not answer in time.
    static QCoro::Task<std::unique_ptr<FreedesktopNotificationSink>> create(QDBusConnection bus, Clock &clock,
                                                                            std::chrono::milliseconds deadline);

    // Completes when the server accepted the notice; its refusal or absence is an error.
    QCoro::Task<> show(NeedsYou notice) override;

    QStringList capabilities() const { return m_capabilities; }
    // The notices shown and not yet closed, by server id (for tests and diagnostics).
    QHash<uint, QString> openNotices() const { return m_open; }

    // A text as a notification shows it: control characters removed (white-space ones become
    // spaces), and &, < and > escaped when `markup`.
    static QString displayText(const QString &text, bool markup);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    explicit FreedesktopNotificationSink(QDBusConnection bus);

    QDBusConnection m_bus;
    QStringList m_capabilities;
    QHash<uint, QString> m_open;
};

} // namespace quenmar
