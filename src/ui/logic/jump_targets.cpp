#include "ui/logic/jump_targets.h"

#include <QRegularExpression>

#include <algorithm>

namespace quenmar {

namespace {

JumpTarget sessionTarget(const FleetRow &row)
{
    const SessionView &v = *row.view;
    JumpTarget t;
    t.title = v.displayName();
    // A listed machine without a label reads as its id here too, as its own target does.
    QStringList parts{row.label.isEmpty() ? row.machineId : row.label};
    if (row.workspace)
        parts.append(row.workspace->name);
    if (!v.name().isEmpty() && !v.cmd().isEmpty())
        parts.append(v.cmd());
    t.subtitle = parts.join(QStringLiteral(" \u00b7 "));
    t.route = QStringLiteral("/terminal/") + row.machineId + QLatin1Char('/') + v.id();
    t.view = row.view;
    t.machineId = row.machineId;
    return t;
}

QStringList words(const QString &query)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return query.toLower().split(blanks, Qt::SkipEmptyParts);
}

QString hayOf(const JumpTarget &t)
{
    return t.title.toLower() + QLatin1Char(' ') + t.subtitle.toLower();
}

bool matches(const QString &hay, const QStringList &pieces)
{
    for (const QString &p : pieces) {
        if (!hay.contains(p))
            return false;
    }
    return true;
}

} // namespace

QList<JumpTarget> jumpTargets(const FleetState &fleet)
{
    QList<JumpTarget> out;
    const QList<QList<SessionStatus>> sections{
        {SessionStatus::waiting, SessionStatus::crashed}, {SessionStatus::running}, {SessionStatus::done}};
    for (const auto &statuses : sections) {
        for (const FleetRow &row : fleetSection(fleet, statuses))
            out.append(sessionTarget(row));
    }
    for (const Machine &m : fleet.machineList()) {
        JumpTarget t;
        t.title = m.displayName();
        t.subtitle = QStringLiteral("machine");
        t.route = QStringLiteral("/machine/") + m.id;
        t.machineId = m.id;
        out.append(std::move(t));
    }
    return out;
}

QList<JumpTarget> jumpFilter(const QList<JumpTarget> &targets, const QString &query)
{
    return jumpFilter(targets, query, -1);
}

QList<JumpTarget> jumpFilter(const QList<JumpTarget> &targets, const QString &query, int limit)
{
    const QStringList pieces = words(query);
    QList<JumpTarget> out;
    for (const JumpTarget &t : targets) {
        if (limit >= 0 && out.size() >= limit)
            break;
        if (pieces.isEmpty() || matches(hayOf(t), pieces))
            out.append(t);
    }
    return out;
}

JumpSearch::JumpSearch(QList<JumpTarget> targets) : m_targets(std::move(targets))
{
    m_hay.reserve(m_targets.size());
    for (const JumpTarget &t : m_targets)
        m_hay.append(hayOf(t));
}

QList<JumpTarget> JumpSearch::filter(const QString &query, int limit) const
{
    const QStringList pieces = words(query);
    QList<JumpTarget> out;
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        if (limit >= 0 && out.size() >= limit)
            break;
        if (pieces.isEmpty() || matches(m_hay[i], pieces))
            out.append(m_targets[i]);
    }
    return out;
}

int JumpCursor::selected(int shown) const
{
    if (shown <= 0)
        return 0;
    return std::clamp(m_cursor, 0, shown - 1);
}

void JumpCursor::down(int shown)
{
    if (shown <= 0)
        return;
    const int s = selected(shown);
    m_cursor = s + 1 >= shown ? 0 : s + 1;
}

void JumpCursor::up(int shown)
{
    if (shown <= 0)
        return;
    const int s = selected(shown);
    m_cursor = s - 1 < 0 ? shown - 1 : s - 1;
}

} // namespace quenmar
