#pragma once

#include "daemon/json_util.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quenmar::standin::daemon {

// The machine's exchange folder as the "files" channel sees it. Every path is relative to the
// root, "/"-separated; absolute paths, "." and ".." parts, empty parts and anything that
// resolves outside the root through a symbolic link are refused.
class FileExchange final
{
public:
    static constexpr qint64 kChunk = 196608;

    explicit FileExchange(QString root);

    QString root() const { return m_root; }

    // The reply frames (type byte + body) a request gives; an empty list for an unknown "t".
    std::vector<QByteArray> handle(const Json &request);

    // The chunk frame of a file from `start`, at most `len` bytes (or an error frame).
    QByteArray chunk(const QString &req, const QString &path, qint64 start, qint64 len);

    // The listing frame of a folder (used unasked when a client opens the channel).
    QByteArray listing(const QString &path);

    // Stores an uploaded file into folder/name. Nothing on success, else the failure text.
    std::optional<QString> store(const QString &folder, const QString &name, const QByteArray &bytes,
                                 QString *storedPath);

    // Resolves a relative path inside the root. `mustExist` false allows a missing last part
    // (its parent must exist). Nothing when the path is refused.
    std::optional<QString> resolve(const QString &relative, bool mustExist) const;
    static bool validRelative(const QString &relative);
    static bool validName(const QString &name);

    static QByteArray errorFrame(const QString &req, const QString &message);
    static QByteArray doneFrame(const QString &req);
    static QByteArray putFrame(const QString &put, const QString &path, bool ok, const QString &message);

private:
    QString m_root; // canonical absolute path
};

} // namespace quenmar::standin::daemon
