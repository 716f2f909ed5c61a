#include "ui/media/quick_file_chooser.h"

#include <QCoro/QCoroSignal>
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
    title: imagesOnly ? qsTr("Choose an image") : qsTr("Choose files")
    fileMode: multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
    nameFilters: filters.length > 0 ? filters
        : imagesOnly
        ? ["Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif *.tif *.tiff)"]
        : ["All files (*)"]
}
)qml";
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
        co_return QStringList();
    auto *outcome = new DialogOutcome(dialog.get());
    QObject::connect(dialog.get(), SIGNAL(accepted()), outcome, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), outcome, SLOT(reject()));
    QMetaObject::invokeMethod(dialog.get(), "open", Qt::QueuedConnection);
    const auto paths = co_await qCoro(outcome, &DialogOutcome::finished);
    co_return paths;
}

} // namespace quenmar::media
