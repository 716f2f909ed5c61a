#include "core/native/lifecycle_signals.h"

#include "core/async/spawn.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>

#include <QCoro/QCoroDBus>

#include <unistd.h>

namespace quenmar {

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLoginSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QVariant plain(const QVariant &value)
{
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

AppState windowState(WindowPresence presence)
{
    switch (presence) {
    case WindowPresence::active:
        return AppState::resumed;
    case WindowPresence::inactive:
        return AppState::inactive;
    case WindowPresence::hidden:
        return AppState::hidden;
    }
    return AppState::resumed;
}

} // namespace

LifecycleSignals::LifecycleSignals(QDBusConnection system, QDBusConnection session, QObject *parent)
    : QObject(parent), m_system(std::move(system)), m_session(std::move(session))
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &LifecycleSignals::setQuitting);
    // Each read ends on its own (an answer, or none from a missing service) and fails nothing.
    async::spawn(watchLogind(), async::ignoreError);
    async::spawn(watchScreenSaver(), async::ignoreError);
}

LifecycleSignals::~LifecycleSignals() = default;

void LifecycleSignals::setWindowPresence(WindowPresence presence)
{
    m_window = presence;
    update();
}

void LifecycleSignals::setQuitting()
{
    m_quitting = true;
    update();
}

void LifecycleSignals::readDone()
{
    if (--m_pendingReads == 0)
        Q_EMIT settledChanged();
}

QCoro::Task<> LifecycleSignals::watchLogind()
{
    const QPointer<LifecycleSignals> self(this);
    if (!m_system.isConnected()) {
        readDone();
        co_return;
    }
    m_system.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));

    // This process's session: by its process id, else by the session id the login gave it.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, QStringLiteral("GetSessionByPID"));
    call << uint(::getpid());
    QDBusMessage reply = co_await m_system.asyncCall(call);
    if (!self)
        co_return;
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (reply.type() != QDBusMessage::ReplyMessage && !sessionId.isEmpty()) {
        call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, QStringLiteral("GetSession"));
        call << sessionId;
        reply = co_await m_system.asyncCall(call);
        if (!self)
            co_return;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        readDone();
        co_return;
    }
    m_sessionPath = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (m_sessionPath.isEmpty()) {
        readDone();
        co_return;
    }
    m_system.connect(kLogin, m_sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    const int signalsBefore = m_sessionSignals;
    QDBusMessage getAll = QDBusMessage::createMethodCall(kLogin, m_sessionPath, kProperties, QStringLiteral("GetAll"));
    getAll << kLoginSession;
    const QDBusMessage all = co_await m_system.asyncCall(getAll);
    if (!self)
        co_return;
    // A change signalled meanwhile is newer than this answer.
    if (all.type() == QDBusMessage::ReplyMessage && !all.arguments().isEmpty() && m_sessionSignals == signalsBefore) {
        const QDBusArgument arg = all.arguments().constFirst().value<QDBusArgument>();
        QVariantMap properties;
        arg >> properties;
        applySessionProperties(properties);
    }
    readDone();
}

QCoro::Task<> LifecycleSignals::watchScreenSaver()
{
    const QPointer<LifecycleSignals> self(this);
    if (!m_session.isConnected()) {
        readDone();
        co_return;
    }
    // Any object path: desktops publish the interface under more than one.
    m_session.connect(kScreenSaver, QString(), kScreenSaver, QStringLiteral("ActiveChanged"), this,
                      SLOT(onScreenSaverActiveChanged(bool)));
    const int signalsBefore = m_screenSaverSignals;
    const QDBusMessage reply = co_await m_session.asyncCall(
        QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, QStringLiteral("GetActive")));
    if (!self)
        co_return;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && m_screenSaverSignals == signalsBefore) {
        m_screenSaver = plain(reply.arguments().constFirst()).toBool();
        update();
    }
    readDone();
}

void LifecycleSignals::onPrepareForSleep(bool sleeping)
{
    m_sleeping = sleeping;
    update();
}

void LifecycleSignals::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                  const QStringList &invalidated)
{
    if (interface != kLoginSession)
        return;
    ++m_sessionSignals;
    applySessionProperties(changed);
    if (invalidated.contains(QStringLiteral("LockedHint")) || invalidated.contains(QStringLiteral("Active"))) {
        // Read the invalidated values again.
        QDBusMessage getAll =
            QDBusMessage::createMethodCall(kLogin, m_sessionPath, kProperties, QStringLiteral("GetAll"));
        getAll << kLoginSession;
        auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(getAll), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            const QDBusMessage all = watcher->reply();
            if (all.type() != QDBusMessage::ReplyMessage || all.arguments().isEmpty())
                return;
            QVariantMap properties;
            all.arguments().constFirst().value<QDBusArgument>() >> properties;
            applySessionProperties(properties);
        });
    }
}

void LifecycleSignals::applySessionProperties(const QVariantMap &properties)
{
    if (properties.contains(QStringLiteral("LockedHint")))
        m_locked = plain(properties.value(QStringLiteral("LockedHint"))).toBool();
    if (properties.contains(QStringLiteral("Active")))
        m_sessionInactive = !plain(properties.value(QStringLiteral("Active"))).toBool();
    update();
}

void LifecycleSignals::onScreenSaverActiveChanged(bool active)
{
    ++m_screenSaverSignals;
    m_screenSaver = active;
    update();
}

void LifecycleSignals::update()
{
    AppState next;
    if (m_quitting)
        next = AppState::detached;
    else if (m_sleeping || m_locked || m_sessionInactive || m_screenSaver)
        next = AppState::paused;
    else
        next = windowState(m_window);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT stateChanged(next);
}

} // namespace quenmar
