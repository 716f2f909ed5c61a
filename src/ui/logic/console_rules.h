#pragma once

// The desktop console's pure rules: the machine view's session orders and commands, the pane
// grid's geometry, the drop side of a dragged pane, what a pane head has room for, the link
// state line and the place bar's texts. Pure: inputs are never changed.

#include "core/session/session_model.h"
#include "core/sync/drag_order.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quenmar {

// By sequence number ascending, ties by id: the grid's default order.
QList<SessionViewPtr> orderSessions(const QList<SessionViewPtr> &sessions);
// Waiting first, then running, then finished; within a rank the highest sequence number first,
// ties by id: the Single layout's list order.
QList<SessionViewPtr> listOrder(const QList<SessionViewPtr> &sessions);
// orderSessions of `sessions`, then those the stored pane order names first, in its order.
QList<SessionViewPtr> applyPaneOrder(const QList<SessionViewPtr> &sessions, const QStringList &paneOrder);
QStringList idsOf(const QList<SessionViewPtr> &sessions);
bool isFinished(SessionStatus status);

// Offline: the machine list is loaded, holds the machine, and it was never seen or not within
// the last five minutes. A machine missing from the list is never offline.
bool machineOffline(bool listLoaded, bool listed, const std::optional<int64_t> &lastSeenMs, int64_t nowMs);

// The index `step` moves to: nullopt for an empty list, 0 when the active id is not in the
// list, else (i + delta) modulo the length, non-negative.
std::optional<int> stepIndex(const QStringList &visible, const std::optional<QString> &active, int delta);
// The id `selectNth` (1-based) shows, nullopt outside 1..length.
std::optional<QString> nthId(const QStringList &visible, int n);
// The next waiting id after the active one in `all`, wrapping; nullopt without waiting ids.
std::optional<QString> nextAttentionId(const QList<SessionViewPtr> &all, const std::optional<QString> &active);

// The pane grid laid out in a height: columns clamped to 1..4, rows of at least 220 pixels
// with 1-pixel dividers; past the height (+0.5) the rows scroll.
struct GridGeometry
{
    int columns = 1;
    int rows = 0;
    double rowHeight = 220;
    double contentHeight = 0; // the stacked rows with their dividers
    int fillers = 0;          // empty cells of the last row
    bool scrolls = false;

    friend bool operator==(const GridGeometry &, const GridGeometry &) = default;
};
int clampColumns(int columns);
GridGeometry gridGeometry(int items, int columns, double height);

// The side of a dragged card over a cell: `cardLeft` is the card's left edge in the cell's
// coordinates (the pointer minus the drag's hot spot). Before without a width.
Side dropSide(double cardLeft, double cellWidth);

// What the right group of a pane head shows at an inner width.
struct HeadRight
{
    bool caps = false;       // one chip per agent launch
    bool launchMenu = false; // one "Start agent" chip
    bool startAgain = false;
    bool toggles = false; // pin and mute
    bool chip = false;    // the workspace chip

    friend bool operator==(const HeadRight &, const HeadRight &) = default;
};
HeadRight headRightGroup(double width, int launches, SessionStatus status, bool canStartAgain, bool hasWorkspaces);

// The link state line of a machine.
enum class LinkMark { warning, ring, pulse, ok };
struct LinkLine
{
    LinkMark mark = LinkMark::ok;
    QString text;

    friend bool operator==(const LinkLine &, const LinkLine &) = default;
};
LinkLine linkState(bool reconnecting, bool offline, const std::optional<QString> &lastSeenText, bool enrolNeeded);

// "1 agent needs you", "<n> agents need you".
QString askingText(int count);
// "1 column", "<n> columns".
QString columnsTip(int n);
// "<n> terminal(s) from <m> machine(s)".
QString pinnedSubtitle(int panes, int machines);

} // namespace quenmar
