#pragma once

// The desktop console's pure rules: what a location shows, what a navigation changes, the
// "Go to" entries the console adds, the badge follower, the font size step, and the texts of
// the agents and machines pages. DesktopShellController and the pages apply them; nothing here
// touches the event loop, a store or a channel.

#include "core/api/records.h"
#include "core/prefs/look_prefs.h"
#include "core/sync/fleet.h"
#include "core/sync/pinned.h"
#include "ui/logic/desk_location.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar {

// The places of the console, by the names the location's "place" key uses.
namespace desk_place {
inline const QString agents = QStringLiteral("agents");
inline const QString machines = QStringLiteral("machines");
inline const QString pinned = QStringLiteral("pinned");
inline const QString settings = QStringLiteral("settings");
} // namespace desk_place

// "machines", "pinned" or "settings" as given; anything else (also absence) is "agents".
QString deskPlaceOf(const std::optional<QString> &place);

// What the console shows: a place, and over it an open machine (with a session and the files
// dock) or none.
struct DeskState
{
    QString place = desk_place::agents;
    std::optional<QString> machine;
    std::optional<QString> session; // only with a machine
    bool files = false;             // only with a machine
    bool operator==(const DeskState &) const = default;
};

// A location's query applied to the state: an "open" that selects a machine opens it and keeps
// the place; otherwise the machine closes and the place is read from "place".
DeskState applyDeskQuery(const DeskState &current, const DeskQuery &query);

// The console's one navigation: every member optional.
struct DeskGo
{
    std::optional<QString> place;
    std::optional<QString> machine;
    std::optional<QString> session;
    std::optional<QString> dock;
};

// The state after a navigation: with a machine, it opens (the place stays, for going back);
// without one, the machine closes and the place becomes the given one, if any.
DeskState applyDeskGo(const DeskState &current, const DeskGo &go);
// The location a navigation goes to; `current` is the state before it.
QString deskGoLocation(const DeskState &current, const DeskGo &go);
// The location of a state as it stands.
QString deskStateLocation(const DeskState &state);

// The badge follower: which count to send when the fleet's waiting count is `count`. The
// first count is always sent; after that only a different one. reset() forgets, so the next
// count is sent again.
class BadgeFollower final
{
public:
    std::optional<int> next(int count);
    void reset() { m_last.reset(); }
    std::optional<int> last() const { return m_last; }

private:
    std::optional<int> m_last;
};

// The terminal font size after a step of `delta` whole points, within 10..22, and its stored
// text with one decimal ("22.0").
struct FontStep
{
    double size = 13.0;
    QString stored;
};
FontStep bumpFont(double current, int delta);
// A stored font size read back: the clamped value, or nullopt for text that is not a number.
std::optional<double> storedFontSize(const std::optional<QString> &text);

// Whether the console draws dark: the mode is dark, or it follows the platform and that is dark.
bool isDark(ThemeMode mode, bool platformDark);

// The commands of the console's menus, its "Go to" entries and its keys.
enum class DeskCommand {
    none,
    settings,
    quit,
    copy,
    paste,
    newSession,
    newTerminal,
    closeSession,
    clearFinished,
    nextAttention,
    nextSession,
    previousSession,
    session1,
    session2,
    session3,
    session4,
    session5,
    session6,
    session7,
    session8,
    session9,
    pasteImage,
    attachFiles,
    goTo,
    agents,
    machines,
    pinned,
    singleOrGrid,
    files,
    find,
    biggerText,
    smallerText,
    addMachine,
    toggleTheme,
};

// The stable id a command travels under ("session.next", "view.bigger").
QString deskCommandId(DeskCommand command);
DeskCommand deskCommandFromId(const QString &id);
// 1..9 for session1..session9, else 0.
int deskCommandNth(DeskCommand command);

// One "Go to" entry the console adds to the sheet's own targets.
struct DeskJumpEntry
{
    QString title;
    QString subtitle;
    DeskCommand command = DeskCommand::none;
    bool operator==(const DeskJumpEntry &) const = default;
};

// The console's entries for the sheet, in order: the places other than the one shown (all of
// them with a machine open), "New session", the machine view's five commands while it is
// shown, "Add a machine", and the theme switch.
QList<DeskJumpEntry> deskJumpEntries(const DeskState &state, bool machineViewShown, bool dark);

// The console's strip turns red while something waits, the list holds a machine and the
// agents place is shown.
bool redStrip(int waiting, int machines, const QString &place);

// The agents page's lists.
struct AgentsSections
{
    QList<FleetRow> waiting;
    QList<FleetRow> pinned;
    QList<FleetRow> working;
    QList<FleetRow> finished;
    bool allQuiet = true;
    int workingCount = 0; // running among the pinned rows, plus the working rows
};
AgentsSections agentsSections(const FleetState &fleet, const QList<Pin> &pins);

// The large sentence over the agents page when nothing waits, and its line below.
struct Sentence
{
    QString title;
    QString line;
    bool operator==(const Sentence &) const = default;
};
Sentence agentsQuietSentence(const AgentsSections &sections);
// The red field's sentence: "1 agent\nneeds you." or "<n> agents\nneed you.".
QString agentsWaitingSentence(int waiting);

// The machines page's headline for `total` machines of which `online` are not offline.
QString machinesSentence(int total, int online);
// How many listed machines are not offline (a machine without an entry is connecting).
int machinesOnline(const FleetState &fleet);

// One machine row's status line.
struct MachineStatusLine
{
    MachineConn conn = MachineConn::connecting;
    QString mark; // "spinner", "ok", "warn", "error", "idle"
    QString text;
    QString role;        // the theme token of the text: "fgSoft", "warn", "dangerText"
    bool behind = false; // "  ·  update available" follows
    bool operator==(const MachineStatusLine &) const = default;
};
MachineStatusLine statusLine(const FleetState &fleet, const Machine &machine, const std::optional<QString> &latestBuild,
                             int64_t nowMs);

} // namespace quenmar
