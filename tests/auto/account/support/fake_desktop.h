#pragma once

// Fake desktop services on the test's private session bus, each on a connection of its own so
// that every message really passes through the bus: the notification server, logind (its
// manager and one session) and the screen saver. Signals are sent by hand with emit*().

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

namespace quenmar::testing {

// A connection of its own on the session bus; closed when destroyed.
class BusPeer
{
public:
    explicit BusPeer(const QString &name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
    }
    ~BusPeer() { QDBusConnection::disconnectFromBus(m_name); }
    QDBusConnection &bus() { return m_bus; }

    void emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        m_bus.send(signal);
    }

    // One round trip from the test's own connection to this one: the signals this peer sent
    // before it have been delivered when it returns true.
    bool roundTrip()
    {
        const QDBusMessage ping =
            QDBusMessage::createMethodCall(m_bus.baseService(), QStringLiteral("/"),
                                           QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping));
        const bool answered = QTest::qWaitFor([&] { return watcher.isFinished(); });
        QCoreApplication::processEvents();
        return answered;
    }

private:
    QString m_name;
    QDBusConnection m_bus;
};

class FakeNotifications final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Sent
    {
        QString app;
        uint replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool answerCapabilities = true;
    QList<Sent> sent;
    uint nextId = 41;

    BusPeer peer{QStringLiteral("fake-notifications")};

    bool start()
    {
        return peer.bus().registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                         QDBusConnection::ExportAllSlots)
            && peer.bus().registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void emitAction(uint id, const QString &action)
    {
        peer.emitSignal(QStringLiteral("/org/freedesktop/Notifications"),
                        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), {id, action});
    }
    void emitClosed(uint id)
    {
        peer.emitSignal(QStringLiteral("/org/freedesktop/Notifications"),
                        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"),
                        {id, uint(2)});
    }

public Q_SLOTS:
    QStringList GetCapabilities()
    {
        if (!answerCapabilities)
            setDelayedReply(true); // never answered
        return capabilities;
    }
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        sent.append({app, replaces, icon, summary, body, actions, hints, timeout});
        return nextId++;
    }
    void CloseNotification(uint) {}
};

class FakeLoginSession final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
    Q_PROPERTY(bool Active READ active)

public:
    bool locked = false;
    bool isActive = true;
    bool lockedHint() const { return locked; }
    bool active() const { return isActive; }
};

class FakeLoginManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    static inline const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_1");

public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
    QDBusObjectPath GetSession(const QString &) { return QDBusObjectPath(kSessionPath); }
};

class FakeScreenSaver final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    bool activeNow = false;

public Q_SLOTS:
    bool GetActive() { return activeNow; }
};

// logind and the screen saver together, as a desktop session has them.
class FakeDesktop
{
public:
    BusPeer peer{QStringLiteral("fake-desktop")};
    FakeLoginManager manager;
    FakeLoginSession session;
    FakeScreenSaver screenSaver;

    bool start()
    {
        QDBusConnection &bus = peer.bus();
        return bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots)
            && bus.registerObject(FakeLoginManager::kSessionPath, &session, QDBusConnection::ExportAllProperties)
            && bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                  QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.login1"))
            && bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }

    void sleep(bool sleeping)
    {
        peer.emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                        QStringLiteral("PrepareForSleep"), {sleeping});
    }
    void setSession(const QString &property, bool value)
    {
        (property == QLatin1String("LockedHint") ? session.locked : session.isActive) = value;
        QVariantMap changed{{property, value}};
        peer.emitSignal(FakeLoginManager::kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                        QStringLiteral("PropertiesChanged"),
                        {QStringLiteral("org.freedesktop.login1.Session"), changed, QStringList()});
    }
    void screenSaverActive(bool active)
    {
        screenSaver.activeNow = active;
        // Desktops send it under another path than the one GetActive is called on.
        peer.emitSignal(QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), {active});
    }
};

} // namespace quenmar::testing
