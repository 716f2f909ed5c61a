#include "core/termpane/pane_transfers.h"

#include "core/session/session_errors.h"
#include "core/termpane/input_rules.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace quenmar::termpane {

namespace {

QCoro::Task<void> runToEnd(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning("terminal pane: %s", e.what());
    } catch (...) {
        qWarning("terminal pane: a transfer failed");
    }
}

} // namespace

PaneTransfers::PaneTransfers(QString sessionId, bool uploadsFromClipboard, terminal::TerminalController *selection,
                             Sources sources, Pane pane, QObject *parent)
    : QObject(parent), m_sessionId(std::move(sessionId)), m_uploadsFromClipboard(uploadsFromClipboard),
      m_selection(selection), m_sources(std::move(sources)), m_pane(std::move(pane))
{
}

PaneTransfers::~PaneTransfers() = default;

void PaneTransfers::start(QCoro::Task<void> task)
{
    runToEnd(std::move(task));
}

PaneLinkPtr PaneTransfers::link() const
{
    return m_pane.link ? m_pane.link() : nullptr;
}

bool PaneTransfers::blocked() const
{
    return m_pane.blocked && m_pane.blocked();
}

void PaneTransfers::type(const QString &text)
{
    if (m_pane.type)
        m_pane.type(text);
}

void PaneTransfers::toast(const QString &message)
{
    if (m_pane.toast)
        m_pane.toast(message);
}

void PaneTransfers::setUploading(bool uploading)
{
    m_uploading = uploading;
    m_progress.reset();
    Q_EMIT changed();
}

void PaneTransfers::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    Q_EMIT changed();
}

void PaneTransfers::copySelection()
{
    if (!m_selection || !m_selection->hasSelection())
        return;
    const QString text = m_selection->selectedText();
    if (m_sources.setClipboardText)
        m_sources.setClipboardText(text);
    m_selection->clearSelection();
}

void PaneTransfers::dropUrls(const QList<QUrl> &urls)
{
    const auto items = droppedItems(urls, [this](const QString &m) { toast(m); });
    if (!items.isEmpty())
        start(uploadItemsIntoTerminal(items));
}

QCoro::Task<void> PaneTransfers::pasteClipboardTask()
{
    QPointer<PaneTransfers> self = this;
    if (m_uploadsFromClipboard && !blocked() && !m_uploading) {
        // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
        QStringList files;
        if (m_sources.clipboardFiles)
            files = co_await m_sources.clipboardFiles();
        if (!self)
            co_return;
        if (!files.isEmpty() && !blocked() && !m_uploading) {
            QList<media::UploadItem> items;
            for (const QString &f : files)
                items.append(media::fileUploadItem(f));
            co_await uploadItemsIntoTerminal(items);
            co_return;
        }
        std::optional<QByteArray> image;
        if (m_sources.clipboardImage)
            image = co_await m_sources.clipboardImage();
        if (!self)
            co_return;
        if (image && !blocked() && !m_uploading) {
            co_await uploadBytes(*image);
            co_return;
        }
    }
    const QString text = m_sources.clipboardText ? m_sources.clipboardText() : QString();
    type(text);
}

void PaneTransfers::attachFrom(int source)
{
    const auto from = media::AttachSource(source);
    if (from == media::AttachSource::file)
        start(attachFilesTask(true));
    else if (from == media::AttachSource::clipboard || from == media::AttachSource::gallery
             || from == media::AttachSource::camera)
        start(attachImageTask(from));
}

QCoro::Task<void> PaneTransfers::attachImageTask(media::AttachSource source)
{
    if (!link() || blocked() || m_uploading)
        co_return;
    QPointer<PaneTransfers> self = this;
    setUploading(true);
    std::exception_ptr failure;
    try {
        std::optional<QByteArray> image;
        if (m_sources.pickImage)
            image = co_await m_sources.pickImage(source);
        if (self) {
            if (!image)
                toast(source == media::AttachSource::clipboard ? QStringLiteral("No image in the clipboard")
                                                               : QStringLiteral("No image selected"));
            else
                co_await uploadBytes(*image);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setUploading(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> PaneTransfers::attachFilesTask(bool sayWhenEmpty)
{
    if (blocked() || m_uploading || !m_sources.pickFiles)
        co_return;
    QPointer<PaneTransfers> self = this;
    const QList<media::UploadItem> items = co_await m_sources.pickFiles();
    if (!self)
        co_return;
    if (items.isEmpty()) {
        if (sayWhenEmpty)
            toast(QStringLiteral("No file selected"));
        co_return;
    }
    co_await uploadItemsIntoTerminal(items);
}

QCoro::Task<void> PaneTransfers::uploadBytes(QByteArray bytes)
{
    const PaneLinkPtr link = this->link();
    if (!link || blocked())
        co_return;
    QPointer<PaneTransfers> self = this;
    const QString sessionId = m_sessionId;
    if (!m_uploading)
        setUploading(true);
    std::exception_ptr failure;
    try {
        std::optional<QByteArray> jpeg;
        if (m_sources.prepareImage)
            jpeg = co_await m_sources.prepareImage(std::move(bytes));
        if (!self)
            co_return;
        if (!jpeg) {
            toast(QStringLiteral("Could not read that image"));
        } else {
            std::function<void(double)> progress = [self](double p) {
                if (self)
                    self->setProgress(p);
            };
            const QString ext = QStringLiteral("jpg");
            const QString path = co_await link->uploadFile(sessionId, *jpeg, progress, ext);
            if (!self)
                co_return;
            type(media::typedUploadPath(path, media::PathTyping::shell));
        }
    } catch (const UploadError &e) {
        if (self)
            toast(e.message());
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setUploading(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> PaneTransfers::uploadItemsIntoTerminal(QList<media::UploadItem> items)
{
    const PaneLinkPtr link = this->link();
    if (!link || blocked() || m_uploading || items.isEmpty())
        co_return;
    QPointer<PaneTransfers> self = this;
    const QString sessionId = m_sessionId;
    setUploading(true);
    std::exception_ptr failure;
    try {
        media::PrepareFn prepare = m_sources.prepareUpload;
        if (!prepare) {
            prepare = [](QByteArray bytes, QString name) -> QCoro::Task<media::PreparedUpload> {
                co_return media::PreparedUpload{std::move(bytes), media::sanitizeExt(name)};
            };
        }
        // Named, not temporaries: GCC 12 destroys temporaries of a co_await expression twice.
        std::function<void(QString)> onError = [self](const QString &m) {
            if (self)
                self->toast(m);
        };
        std::function<void(std::optional<double>)> onProgress = [self](std::optional<double> p) {
            if (self)
                self->setProgress(p);
        };
        std::function<void(QString)> insert = [self](const QString &text) {
            if (self)
                self->type(text);
        };
        media::UploadFn upload = [link, sessionId](QByteArray bytes, QString ext,
                                                   std::function<void(double)> progress) {
            return link->uploadFile(sessionId, std::move(bytes), std::move(progress), std::move(ext));
        };
        co_await media::uploadBatch(std::move(items), prepare, onError, onProgress, insert, upload,
                                    media::PathTyping::shell);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setUploading(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quenmar::termpane
