#pragma once

// The console's menu bar as data: every item with its id, label, menu, group, keys on both
// platforms and whether it repeats while held; and where a chosen command goes in the state
// of the moment. The host draws the menus and owns the keys; the console only answers "this
// id was chosen".
//
// Keys on Linux, one sequence per command: plain Ctrl+letter always reaches the terminal, so
// the Command key maps to Ctrl+Shift (⌘T → Ctrl+Shift+T), except ⌘, → Ctrl+, and ⌘= / ⌘- →
// Ctrl+= / Ctrl+-; Shift+Command maps to Ctrl+Alt (⇧⌘1 → Ctrl+Alt+1); ⌘1…⌘9 map to
// Alt+1…Alt+9; the next and previous session are Ctrl+PgDown and Ctrl+PgUp, as a terminal's
// tabs are.

#include "ui/logic/desk_shell_rules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenmar {

// A key with the Command key held, and Shift when `shift` is set.
struct CommandKey
{
    bool shift = false;
    QString key; // "K", ",", "=", "-", "1", "]"
    bool operator==(const CommandKey &) const = default;
};

// The macOS notation ("⌘K", "⇧⌘]").
QString commandKeyText(const CommandKey &key);
// The Linux sequences of a Command key, in QKeySequence portable text, the main one first.
QStringList linuxSequences(const CommandKey &key);

struct ConsoleMenuItem
{
    DeskCommand command = DeskCommand::none;
    QString label;
    QString menu;    // "quenmar", "Edit", "Session", "View"
    int group = 0;   // items of one menu are separated where the group changes
    QString submenu; // "Go to Session" for its nine items, else empty
    std::optional<CommandKey> mac;
    QStringList linux; // portable text; extra sequences after the main one
    bool autoRepeat = false;
};

// Every item of the console's menus, in menu order.
const QList<ConsoleMenuItem> &consoleMenus();
// The item of a command; nullptr for none.
const ConsoleMenuItem *consoleMenuItem(DeskCommand command);

// What is in front of the user when a command arrives.
struct DeskFocus
{
    bool machineView = false;      // the machine view is mounted
    bool activePane = false;       // a terminal pane of the mounted view has the focus
    bool textInputFocused = false; // a text field or area has the keyboard focus
    bool sheetOpen = false;        // a sheet or dialog covers the console
};

// Where a command goes.
enum class CommandRoute {
    ignore,      // nothing happens
    textInput,   // the focused text field (copy and paste)
    pane,        // the focused terminal pane
    machineView, // the mounted machine view
    shell,       // the console itself (navigation, sheets, font size, theme)
};

// Copy and paste go to a focused text input before a terminal, so that paste in a field never
// lands in a terminal behind it. With a sheet open, only copy and paste into its fields act.
// "New Terminal" without a machine view opens the new-session sheet (the shell).
CommandRoute routeCommand(DeskCommand command, const DeskFocus &focus);

} // namespace quenmar
