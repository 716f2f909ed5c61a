#pragma once

#include "core/errors/errors.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar::files {

// One entry of a folder listing.
struct FileEntry
{
    QString name;
    bool dir = false;
    int64_t size = 0;  // bytes
    int64_t mtime = 0; // milliseconds since the epoch
    bool operator==(const FileEntry &) const = default;
};

enum class TransferState { active, done, failed };

// One download or upload row of a file browser.
struct Transfer
{
    QString id;   // the request id that names it
    QString path; // the remote path
    bool upload = false;
    int64_t done = 0;
    int64_t total = 0; // 0 while unknown
    TransferState state = TransferState::active;
    std::optional<QString> message; // the failure text

    bool operator==(const Transfer &) const = default;
};

// What a machine's file exchange shows. A value: every change makes a new one.
struct FilesState
{
    std::optional<QString> root;             // absolute path of the exchange root, once a listing told it
    QString path;                            // the folder shown, relative to the root ("" is the root)
    std::optional<QList<FileEntry>> entries; // nullopt while a listing is awaited
    QList<Transfer> transfers;               // oldest first
    std::optional<QString> error;            // a failure that replaces the listing

    // The absolute path on the machine of a path relative to the root; nullopt while the root
    // is unknown.
    std::optional<QString> onBox(const QString &relative) const;
    bool operator==(const FilesState &) const = default;
};

// A failure of the file exchange, with the message the user sees.
class FilesException final : public Error
{
public:
    explicit FilesException(QString message) : m_message(std::move(message)) {}
    QString message() const { return m_message; }
    QString typeName() const override { return QStringLiteral("FilesException"); }
    QString toString() const override { return QStringLiteral("FilesException: ") + m_message; }

private:
    QString m_message;
};

// "512 B", "1.5 KiB", "10 MiB", ... up to TiB.
QString formatSize(int64_t bytes);
QString joinPath(const QString &folder, const QString &name);
QString baseName(const QString &path);
QString parentPath(const QString &path);
// A name the user may give a new file or folder.
bool isValidFileName(const QString &name);
// A name that can safely stand for one entry of a folder: not "", "." or "..", no "/" or NUL.
bool isSafeEntryName(const QString &name);
bool isPreviewableImage(const QString &name);
// The text as one word of a POSIX shell command line.
QString shellWord(const QString &text);
// "just now", "5m ago", "3h ago", "2d ago" or the local date.
QString fileWhen(int64_t mtimeMs, int64_t nowMs);

} // namespace quenmar::files
