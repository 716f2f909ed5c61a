#include "ui/desktop/desktop_sharing.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QCoro/QCoroDBusPendingCall>

namespace quenmar::ui {

DesktopFileSharer::DesktopFileSharer(std::function<QString()> folder, Show show)
    : m_folder(std::move(folder)), m_show(std::move(show))
{
}

QCoro::Task<void> DesktopFileSharer::share(QString fileName, QByteArray bytes, std::optional<QRectF> origin)
{
    Q_UNUSED(origin); // a file manager window has no anchor
    const QString path = appstate::saveNewFile(m_folder(), fileName, bytes);
    if (m_show)
        co_await m_show(path);
}

QString DesktopFileSharer::downloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    return folder;
}

QCoro::Task<void> DesktopFileSharer::showInFileManager(QString path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusPendingCall pending = bus.asyncCall(call);
        co_await pending;
        if (!pending.isError())
            co_return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

DesktopUrlOpener::DesktopUrlOpener(Open open) : m_open(std::move(open)) {}

QCoro::Task<bool> DesktopUrlOpener::open(QString url)
{
    const auto checked = appstate::openableUrl(url);
    if (!checked || !m_open)
        co_return false;
    co_return m_open(*checked);
}

bool DesktopUrlOpener::openInBrowser(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace quenmar::ui
