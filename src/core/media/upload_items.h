#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quenmar::media {

// At most this many files per drop or pick.
inline constexpr int kMaxItemsPerBatch = 10;
// At most this many bytes per prepared file.
inline constexpr qint64 kMaxUploadBytes = 10 * 1024 * 1024;
// An image file is read whole only up to this size (it may shrink below kMaxUploadBytes when
// re-encoded); anything larger is refused before it is read.
inline constexpr qint64 kMaxImageReadBytes = 100 * 1024 * 1024;

// One file to upload: its name and a function that yields its bytes. `size` is the size known
// before reading (from the file system), or -1 when it is unknown.
struct UploadItem
{
    QString name;
    std::function<QCoro::Task<QByteArray>()> read;
    qint64 size = -1;
};

// A file ready to be uploaded: its bytes and its extension without the dot.
struct PreparedUpload
{
    QByteArray bytes;
    QString ext;
};

// The text after the last "." of a name in lower case when it is 1 to 8 characters of a-z and
// 0-9; "bin" otherwise.
QString sanitizeExt(const QString &name);
// Whether an extension names an image format that is re-encoded before upload.
bool isImageExt(const QString &ext);
// How many bytes of a file with this name may be read at most.
qint64 readLimitFor(const QString &name);

// An item for a file on this computer: its name is the path's last "/"-separated part; reading
// it refuses a file over `limit` bytes (readLimitFor(name) when `limit` is negative) without
// reading it whole.
UploadItem fileUploadItem(const QString &path, qint64 limit = -1);

// How a remote path is typed into the session. A shell (the terminal screen and pane) gets it as
// one shell word, so a folder name with a space, a quote or a "$" stays one argument and runs
// nothing; a chat message takes it as it stands, since the message pastes it bracketed.
enum class PathTyping { shell, chat };

// The text typed for a remote path: the path in the form `typing` asks for, followed by one space.
QString typedUploadPath(const QString &path, PathTyping typing);

using PrepareFn = std::function<QCoro::Task<PreparedUpload>(QByteArray bytes, QString name)>;
// Uploads one prepared file, reporting the fraction of it sent; yields the remote path.
using UploadFn =
    std::function<QCoro::Task<QString>(QByteArray bytes, QString ext, std::function<void(double)> progress)>;

// Prepares and uploads items one after another and types each remote path through `insert`
// (typedUploadPath). Failures go to `onError` and end the batch; the returned task fails
// only when `onError` itself throws. `onProgress` gets the fraction of the whole batch and
// finally nullopt.
QCoro::Task<void> uploadBatch(QList<UploadItem> items, PrepareFn prepare, std::function<void(QString)> onError,
                              std::function<void(std::optional<double>)> onProgress,
                              std::function<void(QString)> insert, UploadFn upload, PathTyping typing);

// The text a failure shows in the upload flow: an upload's own message, else its text form.
QString uploadFailureText(std::exception_ptr error);

} // namespace quenmar::media
