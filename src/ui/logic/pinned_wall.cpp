#include "ui/logic/pinned_wall.h"

#include <QSet>

namespace quenmar {

PinnedWall pinnedWall(const std::optional<PinnedState> &pins, bool failed, const FleetState &fleet)
{
    PinnedWall out;
    if (!pins) {
        if (failed) {
            out.body = WallBody::unreadable;
            out.title = QStringLiteral("Could not read your pins.");
            out.text = QStringLiteral("Check your connection and open this page again.");
        }
        return out;
    }
    if (!pins->usable) {
        out.body = WallBody::locked;
        out.title = QStringLiteral("Your pins are locked.");
        out.text =
            QStringLiteral("They are encrypted with the same key as your workspaces. Unlock them on this computer "
                           "with your account password.");
        return out;
    }
    if (pins->doc.pins.isEmpty()) {
        out.body = WallBody::nothingPinned;
        out.title = QStringLiteral("Nothing is pinned.");
        out.text = QStringLiteral("Pin a session from the head of its terminal and it stays here, beside the ones from "
                                  "your other machines.");
        return out;
    }
    out.rows = fleetPinned(fleet, pins->doc.pins);
    QSet<QString> machines;
    for (const auto &row : std::as_const(out.rows)) {
        machines.insert(row.machineId);
        if (row.view->status() == SessionStatus::waiting)
            ++out.waiting;
    }
    out.machines = int(machines.size());
    if (!out.rows.isEmpty()) {
        out.body = WallBody::wall;
        return out;
    }
    out.body = WallBody::notRunning;
    out.title = pins->doc.pins.size() == 1 ? QStringLiteral("Your pinned session\nis not running.")
                                           : QStringLiteral("None of your pinned\nsessions is running.");
    out.text = QStringLiteral("A pin comes back when its machine is online and its session is still there.");
    return out;
}

std::optional<Pin> pinOfKey(const QString &key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    return Pin{key.left(slash), key.mid(slash + 1)};
}

} // namespace quenmar
