#include "host/platform/dock_badge.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace quenmar::host {

LauncherEntryBadge::LauncherEntryBadge(QString desktopId) : m_desktopId(std::move(desktopId)) {}

QString LauncherEntryBadge::objectPath(const QString &desktopId)
{
    const QByteArray hash = QCryptographicHash::hash(desktopId.toUtf8(), QCryptographicHash::Md5).toHex();
    return QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(hash);
}

void LauncherEntryBadge::setLabel(const QString &label)
{
    bool ok = false;
    const qint64 count = label.trimmed().toLongLong(&ok);
    if (!ok || count < 0) {
        clear();
        return;
    }
    emitUpdate(count, count > 0);
}

void LauncherEntryBadge::clear()
{
    emitUpdate(0, false);
}

void LauncherEntryBadge::emitUpdate(qint64 count, bool visible)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath(m_desktopId), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap props;
    props.insert(QStringLiteral("count"), count);
    props.insert(QStringLiteral("count-visible"), visible);
    signal << QStringLiteral("application://") + m_desktopId << props;
    // Without a session bus there is nobody to show a badge; that is not an error.
    QDBusConnection::sessionBus().send(signal);
}

} // namespace quenmar::host
