#include "ui/media/quick_file_chooser.h"

#include "core/errors/errors.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace quenmar::media {

namespace {
// The dialog's settings come from its FileChoice, and its outcome goes there.
const char kDialogQml[] = R"qml(
import QtQuick
import QtQuick.Dialogs
FileDialog {
    id: dialog
    required property QtObject choice
    readonly property Connections opener: Connections {
        target: dialog.choice
        function onOpenRequested() { dialog.open() }
    }
    parentWindow: choice.parentWindow
    options: choice.nativeless ? FileDialog.DontUseNativeDialog : 0
    title: choice.imagesOnly ? qsTr("Choose an image") : qsTr("Choose files")
    fileMode: choice.multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
    nameFilters: choice.filters.length > 0 ? choice.filters
        : choice.imagesOnly
        ? ["Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif *.tif *.tiff)"]
        : ["All files (*)"]
    onAccepted: choice.accept(selectedFiles)
    onRejected: choice.reject()
}
)qml";
} // namespace

bool desktopPortalOnBus()
{
    const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(portal).value())
        return true;
    const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
    return startable.isValid() && startable.value().contains(portal);
}

namespace {

// The window the dialog belongs to: the one with the keyboard, else the first shown Qt Quick
// window.
QWindow *dialogParent()
{
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && qobject_cast<QQuickWindow *>(w))
            return w;
    }
    return nullptr;
}

// Whether Qt's own dialog can be made with this engine: its parts are QML modules of their own
// (the folder list among them), and a missing one leaves the dialog without its window.
bool ownDialogLoads(QQmlEngine *engine)
{
    QQmlComponent probe(engine);
    probe.setData(
        QByteArrayLiteral(
            "import QtQuick\nimport QtQuick.Dialogs.quickimpl\nimport Qt.labs.folderlistmodel\nQtObject {}\n"),
        QUrl(QStringLiteral("qrc:/quenmar/media/FileChooserParts.qml")));
    if (probe.isReady())
        return true;
    qWarning("Qt's file dialog cannot be made: %s", qPrintable(probe.errorString()));
    return false;
}

} // namespace

QString noChooserSentence()
{
    return QStringLiteral("Can\u2019t show a file chooser on this computer.");
}

FileChoice *FileChoice::of(const QObject *dialog)
{
    return dialog ? dialog->findChild<FileChoice *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void FileChoice::accept(const QList<QUrl> &files)
{
    QStringList paths;
    for (const QUrl &url : files) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    Q_EMIT finished(paths);
}

void FileChoice::reject()
{
    Q_EMIT finished({});
}

QObject *QuickFileChooser::makeDialog(FileChoice::Settings settings) const
{
    if (!m_engine)
        return nullptr;
    settings.parentWindow = dialogParent();
    if (!m_portalOnBus || !m_portalOnBus()) {
        if (!ownDialogLoads(m_engine.data()))
            return nullptr;
        settings.nativeless = true;
    }
    auto choice = std::make_unique<FileChoice>(std::move(settings));
    QQmlComponent component(m_engine.data());
    component.setData(QByteArray(kDialogQml), QUrl(QStringLiteral("qrc:/quenmar/media/FileChooser.qml")));
    QObject *dialog = component.isReady() ? component.createWithInitialProperties(
                          {{QStringLiteral("choice"), QVariant::fromValue<QObject *>(choice.get())}})
                                          : nullptr;
    if (!dialog)
        return nullptr;
    QQmlEngine::setObjectOwnership(choice.get(), QQmlEngine::CppOwnership);
    choice.release()->setParent(dialog);
    return dialog;
}

QObject *QuickFileChooser::createDialog(bool imagesOnly, bool multiple) const
{
    FileChoice::Settings settings;
    settings.imagesOnly = imagesOnly;
    settings.multiple = multiple;
    return makeDialog(std::move(settings));
}

QObject *QuickFileChooser::createFilteredDialog(const QStringList &nameFilters, bool multiple) const
{
    FileChoice::Settings settings;
    settings.multiple = multiple;
    settings.filters = nameFilters;
    return makeDialog(std::move(settings));
}

QCoro::Task<QStringList> QuickFileChooser::chooseFiles(bool imagesOnly, bool multiple)
{
    return run(std::unique_ptr<QObject>(createDialog(imagesOnly, multiple)));
}

QCoro::Task<QStringList> QuickFileChooser::chooseMatching(QStringList nameFilters, bool multiple)
{
    return run(std::unique_ptr<QObject>(createFilteredDialog(nameFilters, multiple)));
}

QCoro::Task<QStringList> QuickFileChooser::run(std::unique_ptr<QObject> dialog)
{
    FileChoice *choice = FileChoice::of(dialog.get());
    if (!choice)
        throw Exception(noChooserSentence());
    // Opened from the event loop, once this task waits for the outcome.
    QTimer::singleShot(0, choice, &FileChoice::open);
    const auto paths = co_await qCoro(choice, &FileChoice::finished);
    co_return paths;
}

} // namespace quenmar::media
