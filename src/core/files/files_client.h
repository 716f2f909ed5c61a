#pragma once

#include "core/files/files_frame.h"
#include "core/files/files_link.h"
#include "core/files/files_types.h"

#include "core/async/completer.h"

#include <QHash>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace quenmar::files {

// Speaks the file-exchange protocol over a FilesLink: lists folders, creates, deletes and
// renames entries, downloads files in windowed chunks and uploads files, keeps the browsing
// state and the transfer rows, and reports every new state and every failure meant for a toast
// through the two callbacks it is given. Opened once, closed once, never reopened.
class FilesClient final : public QObject
{
    Q_OBJECT

public:
    // How long the client waits; the defaults are the protocol's. Tests shorten them.
    struct Timings
    {
        std::chrono::milliseconds chunk{30000};    // an answer to one chunk request
        std::chrono::milliseconds put{30000};      // the result of an upload after its last chunk
        std::chrono::milliseconds refresh{180000}; // the current folder is listed again
    };

    static constexpr int64_t kChunkSize = 196608;
    static constexpr int64_t kMaxDownload = 200LL * 1024 * 1024;
    // The exchange's cap holds for uploads too.
    static constexpr int64_t kMaxUpload = kMaxDownload;
    static constexpr int kWindow = 4;

    using StateCallback = std::function<void(const FilesState &)>;
    using ErrorCallback = std::function<void(const QString &)>;

    FilesClient(std::shared_ptr<FilesLink> link, StateCallback onState, ErrorCallback onError,
                QObject *parent = nullptr);
    FilesClient(std::shared_ptr<FilesLink> link, StateCallback onState, ErrorCallback onError, Timings timings,
                QObject *parent = nullptr);
    ~FilesClient() override;

    const FilesState &state() const { return m_state; }
    bool isOpened() const { return m_opened; }
    bool isClosed() const { return m_closed; }

    // Starts the exchange. Effective once; after close it does nothing.
    QCoro::Task<void> open();
    // Shows another folder.
    void cd(const QString &path);
    // Lists the current folder again.
    void refresh();
    void mkdir(const QString &name);
    void remove(const QString &path);
    void rename(const QString &path, const QString &newName);
    // The file's bytes; `track` adds a transfer row. Fails with FilesException.
    QCoro::Task<QByteArray> read(QString path, bool track);
    // Sends bytes as a file into a folder (relative to the root); the outcome shows in its row.
    QCoro::Task<void> upload(QString folder, QString name, QByteArray bytes);
    // Sends a local file into a folder. Its size is checked before anything is read, and it is
    // read one chunk at a time as the chunks go out. The outcome shows in its row.
    QCoro::Task<void> uploadFile(QString folder, QString name, QString localPath);
    // Removes every transfer row that is no longer active.
    void dismiss();
    // Ends the client: transfers in flight fail with "connection lost" (published once),
    // nothing is emitted afterwards, and the link is released.
    QCoro::Task<void> close();

private:
    struct ChunkRequest
    {
        int64_t start = 0;
        QTimer *timer = nullptr;
    };
    struct Download
    {
        QString id;
        QString path;
        std::map<int64_t, QByteArray> parts;
        QHash<QString, ChunkRequest> inFlight; // chunk request id -> its request
        async::Completer<QByteArray> outcome;  // awaited by the reader
        int64_t next = 0;
        std::optional<int64_t> size;
        int64_t received = 0;
    };
    struct PutWait
    {
        QTimer *timer = nullptr;
        QString transfer;
    };

    QString nextId(const QString &prefix);
    QString randomText(int length);
    void emitState();
    void handle(const FilesFrame &frame);
    void onList(const FilesList &list);
    void onChunk(const FilesChunk &chunk);
    void onPut(const FilesPut &put);
    void onError(const FilesError &error);
    void sendListing(const QString &path);
    void change(const QString &prefix, const QString &failure, wire::OrderedJson request);
    // An upload of `size` bytes whose source `openSource` makes once the name and size pass.
    QCoro::Task<void> send(QString folder, QString name, int64_t size, std::function<UploadSource()> openSource);
    void pull(Download &download);
    std::shared_ptr<Download> downloadFor(const QString &req) const;
    void failDownload(const std::shared_ptr<Download> &download, const QString &text, bool publish = true);
    void finishTransfer(const QString &id, const std::optional<QString> &message, bool publish = true);
    void updateTransfer(const QString &id, const std::function<void(Transfer &)> &change);
    bool isActive(const QString &id) const;
    void stopTimer(QTimer *timer);
    void shutDown(const QString &reason);

    std::shared_ptr<FilesLink> m_link;
    StateCallback m_onState;
    ErrorCallback m_onError;
    Timings m_timings;
    FilesState m_state;
    QList<Transfer> m_transfers;
    QHash<QString, std::shared_ptr<Download>> m_downloads;
    QHash<QString, PutWait> m_puts;
    QHash<QString, QString> m_changes;
    QHash<QString, QString> m_listings; // listing request id -> the folder it asked for
    QStringList m_listingOrder;
    std::function<void()> m_unlisten;
    QTimer m_refreshTimer;
    uint64_t m_seq = 0;
    bool m_opened = false;
    bool m_closed = false;
    QRandomGenerator m_random;
};

} // namespace quenmar::files
