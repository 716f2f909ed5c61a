#include "ui/files/files_models.h"
#include "core/async/spawn.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/files_providers.h"
#include "core/errors/errors.h"
#include "ui/kit/qz_models.h"
#include "ui/logic/remote_name.h"
#include "ui/media/upload_prep.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace quenmar::ui {

namespace {

const QString kHandOverFailed = QStringLiteral("Could not hand that file over.");

QString iconOf(const files::FileEntry &e)
{
    if (e.dir)
        return QStringLiteral("folder");
    return files::isPreviewableImage(e.name) ? QStringLiteral("image") : QStringLiteral("file");
}

QzMenuRow actionRow(EntryAction action)
{
    switch (action) {
    case EntryAction::view:
        return {QStringLiteral("view"), QStringLiteral("View"), QStringLiteral("image"), false};
    case EntryAction::share:
        return {QStringLiteral("share"), QStringLiteral("Save or share…"), QStringLiteral("share"), false};
    case EntryAction::copyPath:
        return {QStringLiteral("copyPath"), QStringLiteral("Copy path on the machine"), QStringLiteral("copy"), false};
    case EntryAction::rename:
        return {QStringLiteral("rename"), QStringLiteral("Rename"), QStringLiteral("pencil"), false};
    case EntryAction::remove:
        return {QStringLiteral("remove"), QStringLiteral("Delete"), QStringLiteral("trash"), true};
    }
    return {};
}

QString transferIcon(TransferRow::Icon icon)
{
    switch (icon) {
    case TransferRow::Icon::failed:
        return QStringLiteral("failed");
    case TransferRow::Icon::done:
        return QStringLiteral("done");
    case TransferRow::Icon::up:
        return QStringLiteral("up");
    case TransferRow::Icon::down:
        return QStringLiteral("down");
    }
    return {};
}

bool isFilesException(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const files::FilesException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- entries ----------------------------------------------------------------------------------

void FileEntryModel::setListing(const QString &path, const QList<files::FileEntry> &entries, int64_t nowMs)
{
    if (path == m_path && entries == m_entries) {
        if (nowMs != m_nowMs && !m_entries.isEmpty()) {
            m_nowMs = nowMs;
            Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {DetailRole});
        }
        return;
    }
    beginResetModel();
    m_path = path;
    m_entries = entries;
    m_nowMs = nowMs;
    endResetModel();
}

int FileEntryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FileEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const files::FileEntry &e = m_entries.at(index.row());
    switch (role) {
    case NameRole:
        return shownName(e.name);
    case DirRole:
        return e.dir;
    case IconRole:
        return iconOf(e);
    case DetailRole:
        return entryDetail(e, m_nowMs);
    case PathRole:
        return files::joinPath(m_path, e.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> FileEntryModel::roleNames() const
{
    return {{NameRole, "name"}, {DirRole, "dir"}, {IconRole, "icon"}, {DetailRole, "detail"}, {PathRole, "path"}};
}

// ---- the screen -------------------------------------------------------------------------------

KeyedListModel *newCrumbList(QObject *parent)
{
    return new KeyedListModel({QByteArrayLiteral("label"), QByteArrayLiteral("path"), QByteArrayLiteral("current")},
                              parent);
}

QList<KeyedListModel::Row> crumbRows(const QList<Crumb> &crumbs)
{
    QList<KeyedListModel::Row> rows;
    rows.reserve(crumbs.size());
    for (const Crumb &c : crumbs)
        rows.append({c.path, {c.label, c.path, c.current}});
    return rows;
}

FilesScreenModel::FilesScreenModel(std::shared_ptr<appstate::FilesController> files, FilesScreenServices services,
                                   std::function<void()> onClose, QObject *parent)
    : ViewModel(parent), m_files(std::move(files)), m_services(std::move(services)), m_onClose(std::move(onClose)),
      m_crumbs(newCrumbList(this)),
      m_transfers(new KeyedListModel({QByteArrayLiteral("icon"), QByteArrayLiteral("text"), QByteArrayLiteral("failed"),
                                      QByteArrayLiteral("active"), QByteArrayLiteral("progress")},
                                     this))
{
    if (!m_services.prepareImage)
        m_services.prepareImage = [](QByteArray bytes) { return media::prepareImage(std::move(bytes)); };
    if (!m_services.copyText)
        m_services.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    m_errors = m_files->errors().listen([this](const QString &text) { say(text); });
    setFilesState(m_files->state());
}

void FilesScreenModel::setFilesState(const files::FilesState &state)
{
    m_state = state;
    m_entries.setListing(state.path, state.entries.value_or(QList<files::FileEntry>()), m_services.clock->nowMs());
    m_crumbs->setRows(crumbRows(crumbsFor(m_state.path)));
    // A transfer's row stays while its progress moves and when it ends.
    QList<KeyedListModel::Row> transfers;
    for (const TransferRow &r : transfersPanel(m_state.transfers).rows)
        transfers.append({r.id, {transferIcon(r.icon), r.text, r.failed, r.active, r.progress}});
    m_transfers->setRows(std::move(transfers));
    Q_EMIT stateChanged();
}

void FilesScreenModel::setLink(LinkState link)
{
    if (m_link == link)
        return;
    m_link = link;
    Q_EMIT stateChanged();
}

void FilesScreenModel::setMachineLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    Q_EMIT labelChanged();
}

QString FilesScreenModel::subtitle() const
{
    const QString shown = shownName(m_label);
    return shown.isEmpty() ? QString() : QStringLiteral("on ") + shown;
}

QString FilesScreenModel::body() const
{
    switch (filesBody(m_state, m_link)) {
    case FilesBody::noExchange:
        return QStringLiteral("noExchange");
    case FilesBody::unreachable:
        return QStringLiteral("unreachable");
    case FilesBody::listing:
        return QStringLiteral("listing");
    case FilesBody::empty:
        return QStringLiteral("empty");
    case FilesBody::list:
        return QStringLiteral("list");
    }
    return {};
}

bool FilesScreenModel::clearable() const
{
    return transfersPanel(m_state.transfers).clearable;
}

QVariant FilesScreenModel::entry(int row) const
{
    const auto &entries = m_entries.entries();
    if (row < 0 || row >= entries.size())
        return QVariant();
    const files::FileEntry &e = entries.at(row);
    QVariantList actions;
    for (EntryAction a : entryActions(e))
        actions.append(QVariant::fromValue(actionRow(a)));
    return QVariantMap{{"path", files::joinPath(m_entries.path(), e.name)},
                       {"name", shownName(e.name)},
                       {"realName", e.name},
                       {"dir", e.dir},
                       {"size", double(e.size)},
                       {"actions", actions}};
}

void FilesScreenModel::cd(const QString &path)
{
    m_files->cd(path);
}

void FilesScreenModel::refresh()
{
    m_files->refresh();
}

void FilesScreenModel::dismiss()
{
    m_files->dismiss();
}

void FilesScreenModel::close()
{
    if (m_onClose)
        m_onClose();
}

QString FilesScreenModel::validName(const QString &typed) const
{
    return checkedName(typed).value_or(QString());
}

void FilesScreenModel::mkdir(const QString &name)
{
    if (const auto checked = checkedName(name))
        m_files->mkdir(*checked);
}

void FilesScreenModel::rename(const QString &path, const QString &newName)
{
    const auto checked = checkedName(newName);
    if (!checked || *checked == files::baseName(path))
        return;
    m_files->rename(path, *checked);
}

void FilesScreenModel::remove(const QString &path)
{
    m_files->remove(path);
}

QString FilesScreenModel::deleteMessage(const QString &shownName, bool dir) const
{
    return ui::deleteMessage(shownName, dir);
}

void FilesScreenModel::copyPath(const QString &path)
{
    const auto onBox = m_files->state().onBox(path);
    if (!onBox)
        return;
    m_services.copyText(files::shellWord(*onBox));
    say(QStringLiteral("Path copied — paste it to an agent"));
}

void FilesScreenModel::upload(int source)
{
    if (source < 0 || source > int(media::AttachSource::file))
        return;
    async::spawn(uploadFlow(QPointer<FilesScreenModel>(this), m_files, m_services, m_state.path,
                            static_cast<media::AttachSource>(source)),
                 async::ignoreError);
}

void FilesScreenModel::share(const QString &path, const QRectF &origin)
{
    async::spawn(shareFlow(QPointer<FilesScreenModel>(this), m_files, m_services, path,
                           origin.isValid() ? std::optional<QRectF>(origin) : std::nullopt),
                 async::ignoreError);
}

ImagePreviewModel *FilesScreenModel::preview(const QString &path)
{
    auto files = m_files;
    auto sharer = m_services.sharer;
    const QString name = files::baseName(path);
    return new ImagePreviewModel(
        shownName(name), [files, path]() { return files->read(path, false); },
        [sharer, name](QByteArray bytes, std::optional<QRectF> origin) -> QCoro::Task<> {
            auto target = sharer();
            co_await target->share(savedFileName(name), std::move(bytes), origin);
        });
}

void FilesScreenModel::say(const QString &text)
{
    Q_EMIT toast(text);
}

QCoro::Task<> FilesScreenModel::uploadFlow(QPointer<FilesScreenModel> self,
                                           std::shared_ptr<appstate::FilesController> files,
                                           FilesScreenServices services, QString dir, media::AttachSource source)
{
    const QString stamp = [&] {
        return uploadStamp(QDateTime::fromMSecsSinceEpoch(services.clock->nowMs(), services.zone));
    }();
    try {
        if (source == media::AttachSource::file) {
            const QList<media::UploadItem> items = co_await services.sources->pickFilesUpTo(kExchangeCapBytes);
            for (const media::UploadItem &item : items) {
                if (!self)
                    co_return;
                if (item.size > kExchangeCapBytes) {
                    self->say(overCapMessage(shownName(item.name)));
                    co_return;
                }
                const QByteArray bytes = co_await item.read();
                if (!self)
                    co_return;
                if (bytes.size() > kExchangeCapBytes) {
                    self->say(overCapMessage(shownName(item.name)));
                    co_return;
                }
                co_await files->upload(dir, uploadName(item.name, stamp), bytes);
            }
            co_return;
        }
        const std::optional<QByteArray> picked = co_await services.sources->pick(source);
        if (!self)
            co_return;
        if (!picked) {
            self->say(source == media::AttachSource::clipboard ? QStringLiteral("No image in the clipboard")
                                                               : QStringLiteral("No image selected"));
            co_return;
        }
        const std::optional<QByteArray> prepared = co_await services.prepareImage(*picked);
        if (!self)
            co_return;
        if (!prepared) {
            self->say(QStringLiteral("Could not read that image"));
            co_return;
        }
        co_await files->upload(dir, photoName(stamp), *prepared);
    } catch (...) {
        if (self)
            self->say(QStringLiteral("Could not upload that."));
    }
}

QCoro::Task<> FilesScreenModel::shareFlow(QPointer<FilesScreenModel> self,
                                          std::shared_ptr<appstate::FilesController> files,
                                          FilesScreenServices services, QString path, std::optional<QRectF> origin)
{
    QByteArray bytes;
    try {
        bytes = co_await files->read(path, true);
    } catch (...) {
        // The download's failure is its transfer row; one refused before it started adds no row
        // and nothing more.
        if (!isFilesException(std::current_exception()) && self)
            self->say(kHandOverFailed);
        co_return;
    }
    try {
        auto sharer = services.sharer();
        co_await sharer->share(savedFileName(files::baseName(path)), std::move(bytes), origin);
    } catch (...) {
        if (self)
            self->say(kHandOverFailed);
    }
}

// ---- the preview ------------------------------------------------------------------------------

std::optional<QImage> decodePictureNow(const QByteArray &bytes, qint64 maxPixels)
{
    return media::decodeImageNow(bytes, maxPixels);
}

ImagePreviewModel::ImagePreviewModel(QString name, Load load, Share share, QObject *parent)
    : ViewModel(parent), m_name(std::move(name)), m_share(std::move(share))
{
    async::spawn(loadFlow(QPointer<ImagePreviewModel>(this), std::move(load)), async::ignoreError);
}

QCoro::Task<> ImagePreviewModel::loadFlow(QPointer<ImagePreviewModel> self, Load load)
{
    QByteArray bytes;
    try {
        bytes = co_await load();
    } catch (...) {
        if (!self)
            co_return;
        self->m_phase = QStringLiteral("failed");
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const files::FilesException &e) {
            self->m_message = e.message();
        } catch (...) {
            self->m_message = humanError(std::current_exception());
        }
        Q_EMIT self->changed();
        co_return;
    }
    if (!self)
        co_return;
    self->m_bytes = bytes;
    QFuture<std::optional<QImage>> decoding = QtConcurrent::run([copy = QByteArray(bytes.constData(), bytes.size())]() {
        return decodePictureNow(copy, media::kMaxImagePixels);
    });
    const std::optional<QImage> picture = co_await decoding;
    if (!self)
        co_return;
    if (picture) {
        self->m_picture = *picture;
        self->m_phase = QStringLiteral("picture");
    } else {
        self->m_phase = QStringLiteral("undrawable");
    }
    Q_EMIT self->changed();
}

void ImagePreviewModel::share(const QRectF &origin)
{
    if (m_bytes.isEmpty() && m_phase != QLatin1String("picture"))
        return;
    const std::optional<QRectF> at = origin.isValid() ? std::optional<QRectF>(origin) : std::nullopt;
    async::spawn(
        [](QPointer<ImagePreviewModel> self, Share share, QByteArray bytes, std::optional<QRectF> at) -> QCoro::Task<> {
            try {
                co_await share(std::move(bytes), at);
            } catch (...) {
                if (self)
                    Q_EMIT self->toast(kHandOverFailed);
            }
        }(QPointer<ImagePreviewModel>(this), m_share, m_bytes, at),
        async::ignoreError);
}

QzPicture::QzPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void QzPicture::setModel(ImagePreviewModel *model)
{
    if (m_model == model)
        return;
    disconnect(m_changed);
    m_model = model;
    if (m_model)
        m_changed = connect(m_model, &ImagePreviewModel::changed, this, &QzPicture::take);
    take();
    Q_EMIT modelChanged();
}

void QzPicture::take()
{
    m_image = m_model ? m_model->picture() : QImage();
    setImplicitSize(m_image.width(), m_image.height());
    update();
}

void QzPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}

// ---- in the application -----------------------------------------------------------------------

std::unique_ptr<FilesScreenModel> makeFilesScreenModel(state::Container &container, const QString &machineId,
                                                       std::function<void()> onClose)
{
    using namespace appstate;
    auto controller = container.read(filesProvider(machineId).notifier());
    FilesScreenServices services;
    services.sources = container.read(imageSourcesProvider);
    services.clock = container.read(clockProvider);
    state::Container *c = &container;
    services.sharer = [c]() { return c->read(fileSharerProvider); };
    auto model = std::make_unique<FilesScreenModel>(controller, std::move(services), std::move(onClose));
    FilesScreenModel *m = model.get();
    model->watch(container, filesProvider(machineId), [m](const files::FilesState &s) { m->setFilesState(s); });
    model->watch(container, filesLinkProvider(machineId), [m](const state::AsyncValue<FilesLinkPtr> &link) {
        m->setLink(link.isData() ? LinkState::value : link.hasError() ? LinkState::error : LinkState::loading);
    });
    model->watch(container, machinesProvider, [m, machineId](const state::AsyncValue<MachinesState> &machines) {
        QString label;
        if (machines.value()) {
            for (const Machine &machine : machines.value()->machines) {
                if (machine.id == machineId)
                    label = machine.label;
            }
        }
        m->setMachineLabel(label);
    });
    return model;
}

} // namespace quenmar::ui
