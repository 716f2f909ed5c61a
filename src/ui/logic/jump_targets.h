#pragma once

// The "Go to" sheet's rules: its targets over the fleet, the typed filter and the keyboard
// cursor. Pure; the sheet's view model applies them on every change of the fleet or the query.

#include "core/session/session_model.h"
#include "core/sync/fleet.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quenmar {

struct JumpTarget
{
    QString title;
    QString subtitle;
    QString route;                    // where to go when nothing else handles the choice
    SessionViewPtr view;              // session targets
    std::function<void()> action;     // command targets
    std::optional<QString> machineId; // session and machine targets
};

// The rows listed at most.
inline constexpr int kJumpShown = 30;

// Waiting and crashed sessions first, then running, then finished ones (each by sequence
// number, higher first, then machine id), then every listed machine in list order.
QList<JumpTarget> jumpTargets(const FleetState &fleet);

// The targets whose lower-cased title, a blank and lower-cased subtitle contain every
// white-space separated word of the query (lower-cased), in order; all of them for a query
// without words.
QList<JumpTarget> jumpFilter(const QList<JumpTarget> &targets, const QString &query);

// The same filter over the first `limit` matches only: stops scanning once it has them.
QList<JumpTarget> jumpFilter(const QList<JumpTarget> &targets, const QString &query, int limit);

// jumpFilter over a list that stays while the query changes: each target's lower-cased title
// and subtitle are joined once, so a keystroke only searches. Same results as jumpFilter.
class JumpSearch final
{
public:
    explicit JumpSearch(QList<JumpTarget> targets = {});
    const QList<JumpTarget> &targets() const { return m_targets; }
    // The matches of `query`, at most `limit` of them (all with a negative limit).
    QList<JumpTarget> filter(const QString &query, int limit = -1) const;

private:
    QList<JumpTarget> m_targets;
    QStringList m_hay;
};

// The keyboard cursor of the sheet: the selected row is the cursor limited to the rows shown;
// the arrows move it with wrap-around; typing resets it.
class JumpCursor final
{
public:
    int cursor() const { return m_cursor; }
    // The selected index among `shown` rows; 0 when nothing is shown.
    int selected(int shown) const;
    // Arrow down / up; nothing without rows.
    void down(int shown);
    void up(int shown);
    void reset() { m_cursor = 0; }

private:
    int m_cursor = 0;
};

} // namespace quenmar
