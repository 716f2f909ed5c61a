#include "core/native/local_notifications.h"

#include "core/async/completer.h"
#include "core/errors/errors.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QVariantMap>

#include <QCoro/QCoroDBus>

#include <optional>

namespace quenmar {

const QString FreedesktopNotificationSink::kService = QStringLiteral("org.freedesktop.Notifications");
const QString FreedesktopNotificationSink::kPath = QStringLiteral("/org/freedesktop/Notifications");

namespace {
const QString kApplication = QStringLiteral("quenmar");
const QString kDefaultAction = QStringLiteral("default");
} // namespace

// ---- LocalNotificationSink ----

void LocalNotificationSink::routeTap(const QString &payload)
{
    const auto target = splitSessionId(payload);
    if (target && m_onTap)
        m_onTap(target->first, target->second);
}

QCoro::Task<std::unique_ptr<LocalNotificationSink>> LocalNotificationSink::init(QDBusConnection bus, Clock &clock,
                                                                                std::chrono::milliseconds deadline)
{
    std::unique_ptr<FreedesktopNotificationSink> desktop =
        co_await FreedesktopNotificationSink::create(bus, clock, deadline);
    if (desktop)
        co_return std::unique_ptr<LocalNotificationSink>(std::move(desktop));
    co_return std::unique_ptr<LocalNotificationSink>(std::make_unique<NoopNotificationSink>());
}

QCoro::Task<> NoopNotificationSink::show(NeedsYou)
{
    co_return;
}

// ---- FreedesktopNotificationSink ----

FreedesktopNotificationSink::FreedesktopNotificationSink(QDBusConnection bus) : m_bus(std::move(bus)) {}

QCoro::Task<std::unique_ptr<FreedesktopNotificationSink>>
FreedesktopNotificationSink::create(QDBusConnection bus, Clock &clock, std::chrono::milliseconds deadline)
{
    if (!bus.isConnected())
        co_return std::unique_ptr<FreedesktopNotificationSink>();
    std::unique_ptr<FreedesktopNotificationSink> sink(new FreedesktopNotificationSink(bus));
    // Signals only from the owner of the service's name.
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), sink.get(),
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), sink.get(),
                SLOT(onNotificationClosed(uint, uint)));

    async::Completer<QDBusMessage> answer;
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"))),
        sink.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, sink.get(), [answer, watcher]() mutable {
        answer.complete(watcher->reply());
        watcher->deleteLater();
    });
    const std::optional<QDBusMessage> reply = co_await answer.waitFor(deadline, clock);
    if (!reply || reply->type() != QDBusMessage::ReplyMessage || reply->arguments().isEmpty())
        co_return std::unique_ptr<FreedesktopNotificationSink>();
    sink->m_capabilities = reply->arguments().constFirst().toStringList();
    co_return sink;
}

QString FreedesktopNotificationSink::displayText(const QString &text, bool markup)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f')
                out.append(QLatin1Char(' '));
            continue;
        }
        if (markup && c == u'&')
            out.append(QStringLiteral("&amp;"));
        else if (markup && c == u'<')
            out.append(QStringLiteral("&lt;"));
        else if (markup && c == u'>')
            out.append(QStringLiteral("&gt;"));
        else
            out.append(c);
    }
    return out;
}

QCoro::Task<> FreedesktopNotificationSink::show(NeedsYou notice)
{
    const QPointer<FreedesktopNotificationSink> self(this);
    const bool markup = m_capabilities.contains(QStringLiteral("body-markup"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kApplication);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << kApplication << uint(0) << QString() << displayText(notice.title(), false)
         << displayText(notice.question.value_or(QString()), markup)
         << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << int(-1);
    const QDBusMessage reply = co_await m_bus.asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw Exception(QStringLiteral("The desktop did not show the notice."));
    if (self)
        m_open.insert(reply.arguments().constFirst().toUInt(), notice.payload());
}

void FreedesktopNotificationSink::onActionInvoked(uint id, const QString &action)
{
    const auto it = m_open.constFind(id);
    if (it == m_open.constEnd() || action != kDefaultAction)
        return;
    routeTap(it.value());
}

void FreedesktopNotificationSink::onNotificationClosed(uint id, uint)
{
    m_open.remove(id);
}

} // namespace quenmar
