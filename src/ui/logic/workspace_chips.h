#pragma once

// The rules of a machine's row of workspace chips: which chips show for the sync state, the
// order and counts of the workspace chips, the colour palette, the drop side of a dragged chip,
// when a drop is worth storing, and the "New workspace" dialog's result. Pure functions.

#include "core/session/session_model.h"
#include "core/sync/drag_order.h"
#include "core/sync/sync_key.h"
#include "core/sync/workspace_doc.h"
#include "ui/logic/console_prefs.h" // kAllWorkspaces

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenmar {

// The twelve colours offered for a workspace, as stored.
const QStringList &workspacePalette();
// The colour offered to the n-th new workspace (n workspaces exist): the palette in turn.
QString paletteColorFor(qsizetype existing);

// The sync state as the row sees it: the status is loading, failed, or known.
struct ChipSync
{
    bool loading = false;
    bool failed = false;
    SyncStatus status = SyncStatus::none; // meaningful only when neither flag is set
    bool unreadable = false;              // this device's key does not open the document
};

// What the row shows after "All", in this order.
struct ChipRowPlan
{
    bool workspaces = false;    // one chip per workspace
    bool newChip = false;       // the "new workspace" chip
    bool unlockRow = false;     // the inline password row
    QString unlockNote;         // its note, empty for none
    bool unavailable = false;   // the "workspaces unavailable" chip
    bool setupOnCreate = false; // creating asks for the account password (no key yet)
};
ChipRowPlan chipRowPlan(const ChipSync &sync);

// The document's workspaces by position, equal positions keeping the document's order.
QList<Workspace> orderedWorkspaces(const std::optional<WorkspaceDoc> &doc);

struct ChipCounts
{
    int sessions = 0;
    int waiting = 0;
};
// Per workspace id, over the sessions the machine reports (members of unknown sessions do not
// count). Workspaces without sessions are absent (count 0).
QHash<QString, ChipCounts> chipCounts(const WorkspaceDoc &doc, const QList<SessionStatus> &statusOf,
                                      const QStringList &sessionIds);
// Every waiting session of the machine, whatever its workspace.
int machineWaiting(const QList<SessionStatus> &statuses);

// The side of a drop on a chip of `width` from the x of the dragged image's left edge in the
// chip's coordinates: after at or beyond the middle, else before; an unknown position is after.
Side chipDropSide(double imageLeft, double width);

// The move to store for a drop of `draggedId` on `targetId`, or nothing: a dragged id that is
// not one of the machine's workspaces, a chip dropped on itself, and a drop that leaves the
// order as it was store nothing.
struct ChipMove
{
    QString id;
    QString targetId;
    Side side = Side::before;
};
std::optional<ChipMove> chipMove(const QList<Workspace> &ordered, const QString &draggedId, const QString &targetId,
                                 Side side);

// The "New workspace" dialog.
struct NewWorkspace
{
    QString name;
    QString color;
    QString password; // as typed; empty outside setup
};
// Outside setup always; in setup once any password is typed (spaces count).
bool newWorkspaceCanConfirm(bool setup, const QString &password);
// The dialog's result, or nothing while it cannot confirm: the trimmed name, "Personal" for an
// empty one; the password untouched.
std::optional<NewWorkspace> newWorkspaceResult(bool setup, const QString &name, const QString &color,
                                               const QString &password);

} // namespace quenmar
