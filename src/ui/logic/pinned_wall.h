#pragma once

// What the pinned wall shows: the pinned sessions that run now, in pin order, the counts of
// its bar, and which body stands when there is no pane to show. Pure.

#include "core/sync/fleet.h"
#include "core/sync/pinned.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenmar {

enum class WallBody { unreadable, loading, locked, nothingPinned, wall, notRunning };

struct PinnedWall
{
    WallBody body = WallBody::loading;
    QList<FleetRow> rows; // the shown panes, in pin order
    int waiting = 0;
    int machines = 0; // distinct machines among the rows
    QString title;    // the empty state's texts; empty for the wall and the spinner
    QString text;
};

// `pins`: the pins' state once known; `failed`: the last reading of the pins failed.
PinnedWall pinnedWall(const std::optional<PinnedState> &pins, bool failed, const FleetState &fleet);

// A pane key ("<machine>/<session>") as a pin, split at its first "/"; nullopt without one.
std::optional<Pin> pinOfKey(const QString &key);

} // namespace quenmar
