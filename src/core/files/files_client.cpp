#include "core/files/files_client.h"

#include "core/wire/strict_json.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace quenmar::files {

namespace {
const QString kOpenFailed = QStringLiteral("Could not open the file exchange on this machine.");
const QString kNoAnswer = QStringLiteral("no answer from the machine");
const QString kConnectionLost = QStringLiteral("connection lost");
const QString kBadChunk = QStringLiteral("the machine sent a damaged piece of the file");
constexpr int kRememberedListings = 32;
} // namespace

FilesClient::FilesClient(std::shared_ptr<FilesLink> link, StateCallback onState, ErrorCallback onError, QObject *parent)
    : FilesClient(std::move(link), std::move(onState), std::move(onError), Timings{}, parent)
{
}

FilesClient::FilesClient(std::shared_ptr<FilesLink> link, StateCallback onState, ErrorCallback onError, Timings timings,
                         QObject *parent)
    : QObject(parent), m_link(std::move(link)), m_onState(std::move(onState)), m_onError(std::move(onError)),
      m_timings(timings), m_random(QRandomGenerator::global()->generate())
{
    m_refreshTimer.setInterval(m_timings.refresh);
    connect(&m_refreshTimer, &QTimer::timeout, this, &FilesClient::refresh);
}

FilesClient::~FilesClient()
{
    // Readers still waiting learn that their download ended.
    if (!m_closed) {
        m_closed = true;
        shutDown(kConnectionLost);
    }
}

QString FilesClient::randomText(int length)
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(kAlphabet[m_random.bounded(36)]));
    return out;
}

QString FilesClient::nextId(const QString &prefix)
{
    ++m_seq;
    return prefix + QString::number(m_seq, 36) + QLatin1Char('-') + randomText(6);
}

void FilesClient::emitState()
{
    if (m_closed)
        return;
    m_state.transfers = m_transfers;
    if (m_onState)
        m_onState(m_state);
}

QCoro::Task<void> FilesClient::open()
{
    if (m_opened || m_closed)
        co_return;
    m_opened = true;
    QPointer<FilesClient> self(this);
    m_unlisten = m_link->listen([self](const QByteArray &frame) {
        if (!self || self->m_closed)
            return;
        if (const auto parsed = parseFilesFrame(frame))
            self->handle(*parsed);
    });
    std::shared_ptr<FilesLink> link = m_link;
    bool ok = true;
    try {
        co_await link->open();
    } catch (...) {
        ok = false;
    }
    if (!self || m_closed)
        co_return;
    if (!ok) {
        m_state = FilesState{std::nullopt, QString(), std::nullopt, m_transfers, kOpenFailed};
        emitState();
        co_return;
    }
    m_refreshTimer.start();
}

void FilesClient::cd(const QString &path)
{
    if (!m_opened || m_closed)
        return;
    m_state = FilesState{m_state.root, path, std::nullopt, m_transfers, std::nullopt};
    emitState();
    sendListing(path);
}

void FilesClient::refresh()
{
    if (!m_opened || m_closed)
        return;
    sendListing(m_state.path);
}

void FilesClient::sendListing(const QString &path)
{
    const QString id = nextId(QStringLiteral("l"));
    m_listings.insert(id, path);
    m_listingOrder.append(id);
    while (m_listingOrder.size() > kRememberedListings)
        m_listings.remove(m_listingOrder.takeFirst());
    wire::OrderedJson request;
    request["t"] = "files-list";
    request["req"] = id.toStdString();
    request["path"] = path.toStdString();
    m_link->command(std::move(request));
}

void FilesClient::change(const QString &prefix, const QString &failure, wire::OrderedJson request)
{
    if (!m_opened || m_closed)
        return;
    const QString id = nextId(prefix);
    m_changes.insert(id, failure);
    request["req"] = id.toStdString();
    m_link->command(std::move(request));
}

void FilesClient::mkdir(const QString &name)
{
    wire::OrderedJson request;
    request["t"] = "files-mkdir";
    request["path"] = joinPath(m_state.path, name).toStdString();
    change(QStringLiteral("k"), QStringLiteral("Could not create ") + name, std::move(request));
}

void FilesClient::remove(const QString &path)
{
    wire::OrderedJson request;
    request["t"] = "files-delete";
    request["path"] = path.toStdString();
    change(QStringLiteral("d"), QStringLiteral("Could not delete ") + baseName(path), std::move(request));
}

void FilesClient::rename(const QString &path, const QString &newName)
{
    const QString target = joinPath(parentPath(path), newName);
    if (target == path)
        return;
    wire::OrderedJson request;
    request["t"] = "files-move";
    request["path"] = path.toStdString();
    request["to"] = target.toStdString();
    change(QStringLiteral("v"), QStringLiteral("Could not rename ") + baseName(path), std::move(request));
}

void FilesClient::dismiss()
{
    m_transfers.removeIf([](const Transfer &t) { return t.state != TransferState::active; });
    emitState();
}

// ---- replies -------------------------------------------------------------------------------

void FilesClient::handle(const FilesFrame &frame)
{
    if (const auto *list = std::get_if<FilesList>(&frame))
        onList(*list);
    else if (const auto *chunk = std::get_if<FilesChunk>(&frame))
        onChunk(*chunk);
    else if (const auto *put = std::get_if<FilesPut>(&frame))
        onPut(*put);
    else if (const auto *error = std::get_if<FilesError>(&frame))
        onError(*error);
    else if (const auto *done = std::get_if<FilesDone>(&frame))
        m_changes.remove(done->req);
}

void FilesClient::onList(const FilesList &list)
{
    if (list.path == m_state.path) {
        QList<FileEntry> entries = list.files;
        std::stable_sort(entries.begin(), entries.end(), [](const FileEntry &a, const FileEntry &b) {
            if (a.dir != b.dir)
                return a.dir;
            return a.name.toLower() < b.name.toLower();
        });
        m_state = FilesState{list.root, list.path, std::move(entries), m_transfers, std::nullopt};
        emitState();
    } else if (!m_state.root) {
        m_state.root = list.root;
        m_state.error = std::nullopt;
        emitState();
    }
}

void FilesClient::onError(const FilesError &error)
{
    if (const auto it = m_changes.constFind(error.req); it != m_changes.constEnd()) {
        const QString text = it.value() + QStringLiteral(": ") + error.message;
        m_changes.erase(it);
        if (m_onError)
            m_onError(text);
        return;
    }
    if (error.req.startsWith(QLatin1Char('l'))) {
        const std::optional<QString> asked =
            m_listings.contains(error.req) ? std::optional<QString>(m_listings.take(error.req)) : std::nullopt;
        m_listingOrder.removeOne(error.req);
        if (m_onError)
            m_onError(error.message);
        // Only a failure for the folder on screen takes the user back to the root; an old
        // listing of a folder the user has left changes nothing.
        if (asked && *asked == m_state.path && !m_state.path.isEmpty())
            cd(QString());
        return;
    }
    if (const auto download = downloadFor(error.req))
        failDownload(download, error.message);
}

void FilesClient::onPut(const FilesPut &put)
{
    const auto it = m_puts.find(put.put);
    if (it == m_puts.end())
        return;
    const PutWait wait = it.value();
    m_puts.erase(it);
    stopTimer(wait.timer);
    if (put.ok) {
        if (!put.path.isEmpty())
            updateTransfer(wait.transfer, [&](Transfer &t) { t.path = put.path; });
        finishTransfer(wait.transfer, std::nullopt);
    } else {
        finishTransfer(wait.transfer, put.message.isEmpty() ? QStringLiteral("upload failed") : put.message);
    }
}

// ---- downloads -----------------------------------------------------------------------------

QCoro::Task<QByteArray> FilesClient::read(QString path, bool track)
{
    if (!m_opened || m_closed)
        throw FilesException(QStringLiteral("not connected"));
    auto download = std::make_shared<Download>();
    download->id = nextId(QStringLiteral("g"));
    download->path = path;
    m_downloads.insert(download->id, download);
    if (track) {
        m_transfers.append(Transfer{download->id, path, false, 0, 0, TransferState::active, std::nullopt});
        emitState();
    }
    pull(*download);
    // The reader resumes from the event loop, never inside the frame handler that ended the
    // download.
    const async::Completer<QByteArray> outcome = download->outcome;
    download.reset();
    co_return co_await outcome.future();
}

void FilesClient::pull(Download &download)
{
    const int window = download.size ? kWindow : 1;
    while (download.inFlight.size() < window && (download.size ? download.next < *download.size : download.next == 0)) {
        const int64_t start = download.next;
        const QString req = download.id + QLatin1Char(':') + QString::number(start);
        download.next += kChunkSize;
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        const QString id = download.id;
        connect(timer, &QTimer::timeout, this, [this, id, req] {
            const auto d = m_downloads.value(id);
            if (d && d->inFlight.contains(req))
                failDownload(d, kNoAnswer);
        });
        timer->start(m_timings.chunk);
        download.inFlight.insert(req, ChunkRequest{start, timer});
        wire::OrderedJson request;
        request["t"] = "files-get";
        request["req"] = req.toStdString();
        request["path"] = download.path.toStdString();
        request["start"] = start;
        request["len"] = kChunkSize;
        m_link->command(std::move(request));
    }
}

std::shared_ptr<FilesClient::Download> FilesClient::downloadFor(const QString &req) const
{
    const qsizetype colon = req.indexOf(QLatin1Char(':'));
    return m_downloads.value(colon < 0 ? req : req.left(colon));
}

void FilesClient::onChunk(const FilesChunk &chunk)
{
    const auto download = downloadFor(chunk.req);
    if (!download)
        return;
    const auto it = download->inFlight.find(chunk.req);
    if (it == download->inFlight.end())
        return; // a duplicate, or an answer after its time-out
    const ChunkRequest asked = it.value();
    download->inFlight.erase(it);
    stopTimer(asked.timer);

    if (!download->size) {
        if (chunk.size > kMaxDownload) {
            failDownload(download,
                         QStringLiteral("too large for the phone (") + formatSize(chunk.size)
                             + QStringLiteral(") — fetch it from the console"));
            return;
        }
        download->size = chunk.size;
    }
    // A chunk must be exactly the piece that was asked for: its place, the file's size and
    // its length all have to agree, or the joined bytes would not be the file.
    const int64_t size = *download->size;
    const int64_t expected = std::min<int64_t>(kChunkSize, size - asked.start);
    if (chunk.off != asked.start || chunk.size != size || expected < 0 || chunk.data.size() != expected) {
        failDownload(download, kBadChunk);
        return;
    }
    download->parts[chunk.off] = chunk.data;
    download->received += chunk.data.size();
    updateTransfer(download->id, [&](Transfer &t) {
        t.done = download->received;
        t.total = size;
    });
    if (!m_downloads.contains(download->id))
        return; // the state callback closed the client
    if (download->received < size) {
        pull(*download);
        return;
    }
    m_downloads.remove(download->id);
    QByteArray bytes;
    bytes.reserve(size);
    for (const auto &[off, part] : download->parts)
        bytes.append(part);
    download->parts.clear();
    if (bytes.size() != size) {
        failDownload(download, kBadChunk);
        return;
    }
    finishTransfer(download->id, std::nullopt);
    download->outcome.complete(std::move(bytes));
}

void FilesClient::failDownload(const std::shared_ptr<Download> &download, const QString &text, bool publish)
{
    for (const ChunkRequest &r : std::as_const(download->inFlight))
        stopTimer(r.timer);
    download->inFlight.clear();
    download->parts.clear();
    m_downloads.remove(download->id);
    finishTransfer(download->id, text, publish);
    download->outcome.fail(FilesException(text));
}

// ---- uploads -------------------------------------------------------------------------------

namespace {

// The file at `path`, `size` bytes of it, read a piece at a time; opened now.
UploadSource fileSource(const QString &path, int64_t size)
{
    const QString failure = QStringLiteral("could not read ") + QFileInfo(path).fileName();
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw FilesException(failure);
    return UploadSource(size, [file, failure](qint64 offset, qint64 length) {
        QByteArray piece;
        if (file->seek(offset))
            piece = file->read(length);
        if (piece.size() != length) // the file shrank, or the disk failed
            throw FilesException(failure);
        return piece;
    });
}

} // namespace

QCoro::Task<void> FilesClient::upload(QString folder, QString name, QByteArray bytes)
{
    const int64_t size = bytes.size();
    return send(std::move(folder), std::move(name), size, [bytes = std::move(bytes)] { return UploadSource(bytes); });
}

QCoro::Task<void> FilesClient::uploadFile(QString folder, QString name, QString localPath)
{
    const int64_t size = QFileInfo(localPath).size();
    return send(std::move(folder), std::move(name), size,
                [localPath = std::move(localPath), size] { return fileSource(localPath, size); });
}

QCoro::Task<void> FilesClient::send(QString folder, QString name, int64_t size,
                                    std::function<UploadSource()> openSource)
{
    if (!m_opened || m_closed)
        co_return;
    const QString transfer = nextId(QStringLiteral("u"));
    const int64_t total = size;
    m_transfers.append(Transfer{transfer, joinPath(folder, name), true, 0, total, TransferState::active, std::nullopt});
    emitState();
    if (!isValidFileName(name)) {
        finishTransfer(transfer, QStringLiteral("invalid file name"));
        co_return;
    }
    if (size > kMaxUpload) {
        finishTransfer(transfer, QStringLiteral("file too large (max 200 MiB)"));
        co_return;
    }
    std::optional<UploadSource> source;
    try {
        source = openSource();
    } catch (const FilesException &e) {
        finishTransfer(transfer, e.message());
        co_return;
    }
    const QString uploadId = QStringLiteral("u-") + randomText(8);
    m_puts.insert(uploadId, PutWait{nullptr, transfer});

    QPointer<FilesClient> self(this);
    std::shared_ptr<FilesLink> link = m_link;
    auto cancelled = [self, transfer] { return !self || self->m_closed || !self->isActive(transfer); };
    auto progress = [self, transfer, total](double f) {
        if (self)
            self->updateTransfer(transfer, [&](Transfer &t) { t.done = qRound64(f * double(total)); });
    };
    std::optional<QString> failure;
    try {
        co_await link->put(uploadId, folder, name, std::move(*source), cancelled, progress);
    } catch (const FilesException &e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("upload failed");
    }
    if (!self)
        co_return;
    if (failure) {
        m_puts.remove(uploadId);
        finishTransfer(transfer, *failure);
        co_return;
    }
    const auto it = m_puts.find(uploadId);
    if (it == m_puts.end() || m_closed || !isActive(transfer)) {
        m_puts.remove(uploadId);
        co_return;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, uploadId] {
        const auto w = m_puts.find(uploadId);
        if (w == m_puts.end())
            return;
        const QString row = w->transfer;
        stopTimer(w->timer);
        m_puts.erase(w);
        finishTransfer(row, kNoAnswer);
    });
    it->timer = timer;
    timer->start(m_timings.put);
}

// ---- rows ----------------------------------------------------------------------------------

bool FilesClient::isActive(const QString &id) const
{
    for (const Transfer &t : m_transfers) {
        if (t.id == id)
            return t.state == TransferState::active;
    }
    return false;
}

void FilesClient::finishTransfer(const QString &id, const std::optional<QString> &message, bool publish)
{
    for (Transfer &t : m_transfers) {
        if (t.id != id)
            continue;
        if (t.state != TransferState::active)
            return;
        if (message) {
            t.state = TransferState::failed;
            t.message = message;
        } else {
            t.state = TransferState::done;
            t.done = std::max(t.done, t.total);
        }
        if (publish)
            emitState();
        return;
    }
}

void FilesClient::updateTransfer(const QString &id, const std::function<void(Transfer &)> &change)
{
    for (Transfer &t : m_transfers) {
        if (t.id != id)
            continue;
        if (t.state != TransferState::active)
            return;
        change(t);
        emitState();
        return;
    }
}

void FilesClient::stopTimer(QTimer *timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
}

// ---- closing -------------------------------------------------------------------------------

void FilesClient::shutDown(const QString &reason)
{
    m_refreshTimer.stop();
    const auto downloads = m_downloads.values();
    for (const auto &d : downloads)
        failDownload(d, reason, false);
    for (const PutWait &w : std::as_const(m_puts)) {
        stopTimer(w.timer);
        finishTransfer(w.transfer, reason, false);
    }
    m_puts.clear();
    m_changes.clear();
    if (auto unlisten = std::exchange(m_unlisten, {}))
        unlisten();
}

QCoro::Task<void> FilesClient::close()
{
    if (m_closed)
        co_return;
    // Every transfer in flight fails, and that state is published once before the end.
    bool anyActive = false;
    for (const Transfer &t : std::as_const(m_transfers))
        anyActive = anyActive || t.state == TransferState::active;
    shutDown(kConnectionLost);
    if (anyActive)
        emitState();
    m_closed = true;
    if (m_opened) {
        std::shared_ptr<FilesLink> link = m_link;
        co_await link->close();
    }
}

} // namespace quenmar::files
