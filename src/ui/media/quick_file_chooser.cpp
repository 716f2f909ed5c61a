#include "ui/media/quick_file_chooser.h"

#include "core/errors/errors.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <memory>

namespace quenmar::media {

namespace {
const char kDialogQml[] = R"qml(
import QtQuick
import QtQuick.Dialogs
FileDialog {
    property bool imagesOnly: false
    property bool multiple: false
    property var filters: []
    // Qt's own dialog, drawn in the parent window.
    property bool nativeless: false
    options: nativeless ? FileDialog.DontUseNativeDialog : 0
    title: imagesOnly ? qsTr("Choose an image") : qsTr("Choose files")
    fileMode: multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
    nameFilters: filters.length > 0 ? filters
        : imagesOnly
        ? ["Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif *.tif *.tiff)"]
        : ["All files (*)"]
}
)qml";
}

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
    probe.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Dialogs.quickimpl\nimport Qt.labs.folderlistmodel\nQtObject {}\n"),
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

void DialogOutcome::accept()
{
    QStringList paths;
    const QVariant files = parent() ? parent()->property("selectedFiles") : QVariant();
    for (const QUrl &url : files.value<QList<QUrl>>()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    Q_EMIT finished(paths);
}

void DialogOutcome::reject()
{
    Q_EMIT finished({});
}

QObject *QuickFileChooser::createDialog(bool imagesOnly, bool multiple) const
{
    if (!m_engine)
        return nullptr;
    QQmlComponent component(m_engine.data());
    component.setData(QByteArray(kDialogQml), QUrl(QStringLiteral("qrc:/quenmar/media/FileChooser.qml")));
    QObject *dialog = component.create();
    if (!dialog)
        return nullptr;
    dialog->setProperty("imagesOnly", imagesOnly);
    dialog->setProperty("multiple", multiple);
    if (QWindow *window = dialogParent())
        dialog->setProperty("parentWindow", QVariant::fromValue(window));
    if (!m_portalOnBus || !m_portalOnBus()) {
        if (!ownDialogLoads(m_engine.data())) {
            delete dialog;
            return nullptr;
        }
        dialog->setProperty("nativeless", true);
    }
    return dialog;
}

QObject *QuickFileChooser::createFilteredDialog(const QStringList &nameFilters, bool multiple) const
{
    QObject *dialog = createDialog(false, multiple);
    if (dialog)
        dialog->setProperty("filters", nameFilters);
    return dialog;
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
    if (!dialog)
        throw Exception(noChooserSentence());
    auto *outcome = new DialogOutcome(dialog.get());
    QObject::connect(dialog.get(), SIGNAL(accepted()), outcome, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), outcome, SLOT(reject()));
    QMetaObject::invokeMethod(dialog.get(), "open", Qt::QueuedConnection);
    const auto paths = co_await qCoro(outcome, &DialogOutcome::finished);
    co_return paths;
}

} // namespace quenmar::media
