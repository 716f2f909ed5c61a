#pragma once

// The rules of the file browser, apart from any view: what its body shows for a state of the
// machine's exchange, which actions an entry offers, the names uploads get, the crumb trail and
// the rows of the transfers panel. Pure functions of their arguments.

#include "core/files/files_types.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar::ui {

// "View" is offered up to this size (24 MiB).
inline constexpr int64_t kMaxViewBytes = 25'165'824;
// The exchange takes files up to this size (200 MiB); bigger picked files are refused unread.
inline constexpr int64_t kExchangeCapBytes = 209'715'200;

// Where the machine's file link stands.
enum class LinkState { loading, value, error };

// What fills the body, the first that applies: the machine has no exchange; the link failed
// before a listing; a listing is awaited; the folder is empty; the entries.
enum class FilesBody { noExchange, unreachable, listing, empty, list };
FilesBody filesBody(const files::FilesState &state, LinkState link);

// New folder and Upload are offered: no exchange error, a listing shown and a live link.
bool filesCanWrite(const files::FilesState &state, LinkState link);

// The second line of the empty body.
QString emptyFolderLine(const QString &path);

// The rows of an entry's action sheet, in order.
enum class EntryAction { view, share, copyPath, rename, remove };
QList<EntryAction> entryActions(const files::FileEntry &entry);

// "folder" or the size, then " · " and fileWhen when there is a time.
QString entryDetail(const files::FileEntry &entry, int64_t nowMs);

// The body of the delete confirmation (the name as shown).
QString deleteMessage(const QString &shownName, bool dir);

// The name sheet's check: the trimmed text when isValidFileName takes it, else nullopt.
std::optional<QString> checkedName(const QString &typed);

// The local time stamp of generated names: year, month, day, "-", hour, minute, second.
QString uploadStamp(const QDateTime &local);
// A picked file's own name when it is a valid file name, else "file-<stamp>.bin".
QString uploadName(const QString &picked, const QString &stamp);
QString photoName(const QString &stamp);
// "Could not upload that — <name> is over 200 MiB."
QString overCapMessage(const QString &shownName);

// One crumb of the trail: "files" for the root, then one a segment.
struct Crumb
{
    QString label;
    QString path;
    bool current = false;
    bool operator==(const Crumb &) const = default;
};
QList<Crumb> crumbsFor(const QString &path);

// One row of the transfers panel.
struct TransferRow
{
    enum class Icon { failed, done, up, down };
    QString id; // the transfer's request id
    Icon icon = Icon::up;
    QString text; // the base name as shown, with " — " and the message when failed
    bool failed = false;
    bool active = false;
    double progress = -1; // 0..1 for an active transfer with a size; -1 when indeterminate
    bool operator==(const TransferRow &) const = default;
};
struct TransfersPanel
{
    QList<TransferRow> rows; // the last three, oldest first
    bool clearable = false;  // some transfer of the whole list has ended
};
TransfersPanel transfersPanel(const QList<files::Transfer> &transfers);

} // namespace quenmar::ui
