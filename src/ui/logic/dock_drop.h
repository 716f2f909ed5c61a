#pragma once

// What the files dock does with one item dropped on it, decided before a byte of it is read:
// upload it, pass over it with a message, or end the drop. Pure.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quenmar {

// The largest file the dock uploads.
inline constexpr qint64 kDockUploadLimit = qint64(200) * 1024 * 1024;

// What the file system says of a dropped path; nothing when it cannot be looked at.
struct DroppedFacts
{
    bool isDir = false;
    qint64 size = 0;
};

enum class DockDropVerdict { upload, skip, stop };

struct DockDropCheck
{
    DockDropVerdict verdict = DockDropVerdict::upload;
    QString message; // shown to the user; empty for an upload
};

// The name an item uploads under: the path's last part (trailing slashes ignored).
QString droppedName(const QString &path);

// A folder and a file over the limit are passed over with a message; a path that cannot be
// looked at ends the drop ("Could not read <name>."), as a file that cannot be read does.
DockDropCheck dockDropCheck(const QString &name, const std::optional<DroppedFacts> &facts);

// The message for an item whose bytes could not be read; the drop ends with it.
QString unreadableDropMessage(const QString &name);

} // namespace quenmar
