#include "ui/logic/console_rules.h"

#include <algorithm>
#include <cmath>

namespace quenmar {

namespace {

int rank(SessionStatus status)
{
    switch (status) {
    case SessionStatus::waiting:
        return 0;
    case SessionStatus::running:
        return 1;
    case SessionStatus::done:
    case SessionStatus::crashed:
        break;
    }
    return 2;
}

constexpr double kMinRow = 220;

} // namespace

bool isFinished(SessionStatus status)
{
    return status == SessionStatus::done || status == SessionStatus::crashed;
}

QList<SessionViewPtr> orderSessions(const QList<SessionViewPtr> &sessions)
{
    QList<SessionViewPtr> out = sessions;
    std::stable_sort(out.begin(), out.end(), [](const SessionViewPtr &a, const SessionViewPtr &b) {
        if (a->seq() != b->seq())
            return a->seq() < b->seq();
        return a->id() < b->id();
    });
    return out;
}

QList<SessionViewPtr> listOrder(const QList<SessionViewPtr> &sessions)
{
    QList<SessionViewPtr> out = sessions;
    std::stable_sort(out.begin(), out.end(), [](const SessionViewPtr &a, const SessionViewPtr &b) {
        if (rank(a->status()) != rank(b->status()))
            return rank(a->status()) < rank(b->status());
        if (a->seq() != b->seq())
            return a->seq() > b->seq();
        return a->id() < b->id();
    });
    return out;
}

QList<SessionViewPtr> applyPaneOrder(const QList<SessionViewPtr> &sessions, const QStringList &paneOrder)
{
    return applyOrder(orderSessions(sessions), paneOrder, [](const SessionViewPtr &v) { return v->id(); });
}

QStringList idsOf(const QList<SessionViewPtr> &sessions)
{
    QStringList out;
    out.reserve(sessions.size());
    for (const auto &v : sessions)
        out.append(v->id());
    return out;
}

bool machineOffline(bool listLoaded, bool listed, const std::optional<int64_t> &lastSeenMs, int64_t nowMs)
{
    if (!listLoaded || !listed)
        return false;
    return !lastSeenMs || nowMs - *lastSeenMs >= 300000;
}

std::optional<int> stepIndex(const QStringList &visible, const std::optional<QString> &active, int delta)
{
    if (visible.isEmpty())
        return std::nullopt;
    const qsizetype i = active ? visible.indexOf(*active) : -1;
    if (i < 0)
        return 0;
    const qsizetype n = visible.size();
    return int(((i + delta) % n + n) % n);
}

std::optional<QString> nthId(const QStringList &visible, int n)
{
    if (n < 1 || n > visible.size())
        return std::nullopt;
    return visible.at(n - 1);
}

std::optional<QString> nextAttentionId(const QList<SessionViewPtr> &all, const std::optional<QString> &active)
{
    const QStringList ids = idsOf(all);
    const qsizetype activeIndex = active ? ids.indexOf(*active) : -1;
    std::optional<QString> first;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i)->status() != SessionStatus::waiting)
            continue;
        if (!first)
            first = ids.at(i);
        if (i > activeIndex)
            return ids.at(i);
    }
    return first;
}

int clampColumns(int columns)
{
    return std::clamp(columns, 1, 4);
}

GridGeometry gridGeometry(int items, int columns, double height)
{
    GridGeometry g;
    g.columns = clampColumns(columns);
    const int n = std::max(items, 0);
    g.rows = (n + g.columns - 1) / g.columns;
    g.rowHeight = g.rows == 0 ? kMinRow : std::max(kMinRow, (height - (g.rows - 1)) / g.rows);
    g.contentHeight = g.rows == 0 ? 0 : (g.rows - 1) + g.rows * g.rowHeight;
    g.fillers = g.rows * g.columns - n;
    g.scrolls = g.contentHeight > height + 0.5;
    return g;
}

Side dropSide(double cardLeft, double cellWidth)
{
    if (!(cellWidth > 0))
        return Side::before;
    return cardLeft >= cellWidth / 2 ? Side::after : Side::before;
}

HeadRight headRightGroup(double width, int launches, SessionStatus status, bool canStartAgain, bool hasWorkspaces)
{
    HeadRight out;
    const bool finished = isFinished(status);
    out.caps = width >= 700 && launches > 0;
    out.launchMenu = !out.caps && width >= 440 && launches > 0;
    out.startAgain = finished && canStartAgain && width >= 320;
    out.toggles = !finished && width >= 280;
    out.chip = hasWorkspaces && width >= 380;
    return out;
}

LinkLine linkState(bool reconnecting, bool offline, const std::optional<QString> &lastSeenText, bool enrolNeeded)
{
    if (enrolNeeded)
        return {LinkMark::warning, QStringLiteral("this computer is not enrolled")};
    if (offline) {
        if (!lastSeenText || lastSeenText->isEmpty())
            return {LinkMark::ring, QStringLiteral("offline")};
        return {LinkMark::ring, QStringLiteral("offline  ·  ") + *lastSeenText};
    }
    if (reconnecting)
        return {LinkMark::pulse, QStringLiteral("reconnecting…")};
    return {LinkMark::ok, QStringLiteral("online")};
}

QString askingText(int count)
{
    return count == 1 ? QStringLiteral("1 agent needs you")
                      : QString::number(count) + QStringLiteral(" agents need you");
}

QString columnsTip(int n)
{
    return QString::number(n) + (n >= 2 ? QStringLiteral(" columns") : QStringLiteral(" column"));
}

QString pinnedSubtitle(int panes, int machines)
{
    return QString::number(panes)
        + (panes == 1 ? QStringLiteral(" terminal from ") : QStringLiteral(" terminals from "))
        + QString::number(machines) + (machines == 1 ? QStringLiteral(" machine") : QStringLiteral(" machines"));
}

} // namespace quenmar
