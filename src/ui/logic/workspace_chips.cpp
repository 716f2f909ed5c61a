#include "ui/logic/workspace_chips.h"

#include <algorithm>
#include <cmath>

namespace quenmar {

const QStringList &workspacePalette()
{
    static const QStringList palette{QStringLiteral("#e5675f"), QStringLiteral("#e08a4b"), QStringLiteral("#d8a93c"),
                                     QStringLiteral("#b6b84e"), QStringLiteral("#7fb05a"), QStringLiteral("#4faf86"),
                                     QStringLiteral("#46b0bf"), QStringLiteral("#4f97d8"), QStringLiteral("#6f7fe0"),
                                     QStringLiteral("#9b73d6"), QStringLiteral("#c06fcf"), QStringLiteral("#d96aa0")};
    return palette;
}

QString paletteColorFor(qsizetype existing)
{
    const QStringList &p = workspacePalette();
    return p.at(std::max<qsizetype>(existing, 0) % p.size());
}

ChipRowPlan chipRowPlan(const ChipSync &sync)
{
    ChipRowPlan plan;
    if (sync.loading)
        return plan;
    if (sync.failed) {
        plan.unavailable = true;
        return plan;
    }
    plan.workspaces = sync.status == SyncStatus::ready;
    if (sync.status == SyncStatus::locked || sync.unreadable) {
        plan.unlockRow = true;
        if (sync.unreadable)
            plan.unlockNote = QStringLiteral("this device's key doesn't open these workspaces");
    } else {
        plan.newChip = true;
    }
    plan.setupOnCreate = sync.status == SyncStatus::none;
    return plan;
}

QList<Workspace> orderedWorkspaces(const std::optional<WorkspaceDoc> &doc)
{
    if (!doc)
        return {};
    QList<Workspace> out = doc->workspaces;
    std::stable_sort(out.begin(), out.end(),
                     [](const Workspace &a, const Workspace &b) { return a.position < b.position; });
    return out;
}

QHash<QString, ChipCounts> chipCounts(const WorkspaceDoc &doc, const QList<SessionStatus> &statusOf,
                                      const QStringList &sessionIds)
{
    QHash<QString, ChipCounts> counts;
    for (qsizetype i = 0; i < sessionIds.size() && i < statusOf.size(); ++i) {
        const auto it = doc.members.constFind(sessionIds.at(i));
        if (it == doc.members.constEnd())
            continue;
        ChipCounts &c = counts[*it];
        ++c.sessions;
        if (statusOf.at(i) == SessionStatus::waiting)
            ++c.waiting;
    }
    return counts;
}

int machineWaiting(const QList<SessionStatus> &statuses)
{
    return int(std::count(statuses.begin(), statuses.end(), SessionStatus::waiting));
}

Side chipDropSide(double imageLeft, double width)
{
    if (!std::isfinite(imageLeft) || !std::isfinite(width))
        return Side::after;
    return imageLeft >= width / 2 ? Side::after : Side::before;
}

std::optional<ChipMove> chipMove(const QList<Workspace> &ordered, const QString &draggedId, const QString &targetId,
                                 Side side)
{
    QStringList ids;
    for (const Workspace &w : ordered)
        ids.append(w.id);
    if (draggedId == targetId || !ids.contains(draggedId) || !ids.contains(targetId))
        return std::nullopt;
    if (reorder(ids, draggedId, targetId, side) == ids)
        return std::nullopt;
    return ChipMove{draggedId, targetId, side};
}

bool newWorkspaceCanConfirm(bool setup, const QString &password)
{
    return !setup || !password.isEmpty();
}

std::optional<NewWorkspace> newWorkspaceResult(bool setup, const QString &name, const QString &color,
                                               const QString &password)
{
    if (!newWorkspaceCanConfirm(setup, password))
        return std::nullopt;
    const QString trimmed = name.trimmed();
    return NewWorkspace{trimmed.isEmpty() ? QStringLiteral("Personal") : trimmed, color, setup ? password : QString()};
}

} // namespace quenmar
