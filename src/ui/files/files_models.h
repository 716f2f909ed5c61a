#pragma once

// The view models of the file browser: the screen (FilesScreenModel) over a machine's
// FilesController, its entry list (FileEntryModel), the image preview page (ImagePreviewModel)
// and the item that draws a decoded picture (QzPicture).
//
// The screen reads the controller's state, the machine's file link and the machine's label from
// whoever made it (makeFilesScreenModel wires them to the state container; tests call the
// setters). Every operation goes to the controller; uploads, saves and previews run as tasks
// that keep the controller and the services alive and touch the view model only while it lives,
// so a screen closed before a reply shows no toast and changes nothing.
//
// Names that come from the machine are shown without control and bidirectional-format
// characters (shownName); every action uses the real name. UI thread only.

#include "core/appstate/files_controller.h"
#include "core/appstate/sharing.h"
#include "core/async/clock.h"
#include "core/media/image_sources.h"
#include "ui/files/files_logic.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QAbstractListModel>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

// The entries of the shown folder, in the controller's order. A listing equal to the one shown
// changes nothing (the periodic refresh of an unchanged folder redraws no row).
class FileEntryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of FilesScreenModel.")

public:
    enum Role { NameRole = Qt::UserRole + 1, DirRole, IconRole, DetailRole, PathRole };

    using QAbstractListModel::QAbstractListModel;

    // The folder's entries; `nowMs` ages their times.
    void setListing(const QString &path, const QList<files::FileEntry> &entries, int64_t nowMs);
    const QList<files::FileEntry> &entries() const { return m_entries; }
    const QString &path() const { return m_path; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString m_path;
    QList<files::FileEntry> m_entries;
    int64_t m_nowMs = 0;
};

class ImagePreviewModel;

// What the screen needs besides the controller.
struct FilesScreenServices
{
    std::shared_ptr<media::ImageSources> sources;
    // The platform's sharer; may throw when none is installed.
    std::function<std::shared_ptr<appstate::FileSharer>()> sharer;
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> prepareImage;
    std::function<void(const QString &)> copyText;
    const Clock *clock = &Clock::system();
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// A list for a crumb trail: one row per crumb, keyed by the crumb's folder path, with the
// roles label, path and current.
KeyedListModel *newCrumbList(QObject *parent = nullptr);
// The rows of a trail for such a list, in order.
QList<KeyedListModel::Row> crumbRows(const QList<Crumb> &crumbs);

class FilesScreenModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the machine's file exchange.")
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY labelChanged)
    Q_PROPERTY(bool closable READ closable CONSTANT)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY stateChanged)
    Q_PROPERTY(QString body READ body NOTIFY stateChanged)
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY stateChanged)
    Q_PROPERTY(QString path READ path NOTIFY stateChanged)
    // The crumb trail of the shown folder (newCrumbList): a folder opened below the current one
    // adds its crumb and leaves the others' delegates in place.
    Q_PROPERTY(quenmar::ui::KeyedListModel *crumbs READ crumbs CONSTANT)
    // The last three transfers, oldest first, keyed by request id: icon ("failed", "done",
    // "up", "down"), text, failed, active and progress (0..1, -1 when unknown).
    Q_PROPERTY(quenmar::ui::KeyedListModel *transfers READ transfers CONSTANT)
    Q_PROPERTY(bool clearable READ clearable NOTIFY stateChanged)
    Q_PROPERTY(quenmar::ui::FileEntryModel *entries READ entries CONSTANT)

public:
    FilesScreenModel(std::shared_ptr<appstate::FilesController> files, FilesScreenServices services,
                     std::function<void()> onClose = {}, QObject *parent = nullptr);

    void setFilesState(const files::FilesState &state);
    void setLink(LinkState link);
    void setMachineLabel(const QString &label);

    QString subtitle() const;
    bool closable() const { return bool(m_onClose); }
    bool canWrite() const { return filesCanWrite(m_state, m_link); }
    QString body() const;
    QString emptyLine() const { return emptyFolderLine(m_state.path); }
    QString path() const { return m_state.path; }
    KeyedListModel *crumbs() const { return m_crumbs; }
    KeyedListModel *transfers() const { return m_transfers; }
    bool clearable() const;
    FileEntryModel *entries() { return &m_entries; }
    const files::FilesState &state() const { return m_state; }

    // The entry of a row as its sheet fixes it: path, name (shown), dir, size and the actions
    // (QzMenuRow values, in order).
    Q_INVOKABLE QVariant entry(int row) const;
    Q_INVOKABLE void cd(const QString &path);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void close();
    // The name sheet's check: the name to use, or the empty text (the sheet shows its error).
    Q_INVOKABLE QString validName(const QString &typed) const;
    Q_INVOKABLE void mkdir(const QString &name);
    // Sends nothing when the name is the current one.
    Q_INVOKABLE void rename(const QString &path, const QString &newName);
    Q_INVOKABLE void remove(const QString &path);
    Q_INVOKABLE QString deleteMessage(const QString &shownName, bool dir) const;
    Q_INVOKABLE void copyPath(const QString &path);
    // From the attach sheet: 0 paste image, 1 photo library, 2 camera, 3 browse files.
    Q_INVOKABLE void upload(int source);
    Q_INVOKABLE void share(const QString &path, const QRectF &origin);
    // A new preview page's model (the caller owns it).
    Q_INVOKABLE quenmar::ui::ImagePreviewModel *preview(const QString &path);

Q_SIGNALS:
    void labelChanged();
    void stateChanged();
    void toast(const QString &text);

private:
    static QCoro::Task<> uploadFlow(QPointer<FilesScreenModel> self, std::shared_ptr<appstate::FilesController> files,
                                    FilesScreenServices services, QString dir, media::AttachSource source);
    static QCoro::Task<> shareFlow(QPointer<FilesScreenModel> self, std::shared_ptr<appstate::FilesController> files,
                                   FilesScreenServices services, QString path, std::optional<QRectF> origin);
    void say(const QString &text);

    std::shared_ptr<appstate::FilesController> m_files;
    FilesScreenServices m_services;
    std::function<void()> m_onClose;
    files::FilesState m_state;
    LinkState m_link = LinkState::loading;
    QString m_label;
    FileEntryModel m_entries;
    KeyedListModel *m_crumbs;
    KeyedListModel *m_transfers;
    quenmar::StreamSubscription m_errors;
};

// The full-page preview of a picture: its bytes are loaded once, when the model is made; then
// the size is read from the header and a picture of more than kMaxImagePixels is not decoded;
// decoding runs on a worker thread under the image reader's allocation limit.
class ImagePreviewModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by FilesScreenModel.")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    using Load = std::function<QCoro::Task<QByteArray>()>;
    using Share = std::function<QCoro::Task<>(QByteArray bytes, std::optional<QRectF> origin)>;

    ImagePreviewModel(QString name, Load load, Share share, QObject *parent = nullptr);

    QString name() const { return m_name; }
    // "pending", "failed" (message set), "picture" or "undrawable".
    QString phase() const { return m_phase; }
    QString message() const { return m_message; }
    QImage picture() const { return m_picture; }

    // Hands the loaded bytes over; "Could not hand that file over." as a toast when that fails.
    Q_INVOKABLE void share(const QRectF &origin);

Q_SIGNALS:
    void changed();
    void toast(const QString &text);

private:
    static QCoro::Task<> loadFlow(QPointer<ImagePreviewModel> self, Load load);

    QString m_name;
    Share m_share;
    QString m_phase = QStringLiteral("pending");
    QString m_message;
    QByteArray m_bytes;
    QImage m_picture;
};

// Decodes a picture for the preview: nullopt when the bytes are not a picture or declare more
// than `maxPixels` pixels (checked before any pixel is decoded). Runs on the calling thread.
std::optional<QImage> decodePictureNow(const QByteArray &bytes, qint64 maxPixels);

// Draws the picture of a preview over its whole size (the view scales the item to pan and zoom).
class QzPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quenmar::ui::ImagePreviewModel *model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit QzPicture(QQuickItem *parent = nullptr);
    ImagePreviewModel *model() const { return m_model; }
    void setModel(ImagePreviewModel *model);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void modelChanged();

private:
    void take();

    QPointer<ImagePreviewModel> m_model;
    QImage m_image;
    QMetaObject::Connection m_changed;
};

// The file browser of a machine in the application's container: the controller of
// filesProvider(machine) (kept alive while the model lives), its link and the machine's label.
std::unique_ptr<FilesScreenModel> makeFilesScreenModel(state::Container &container, const QString &machineId,
                                                       std::function<void()> onClose = {});

} // namespace quenmar::ui
