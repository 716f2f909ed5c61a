#include "ui/logic/console_menus.h"

namespace quenmar {

QString commandKeyText(const CommandKey &key)
{
    return (key.shift ? QStringLiteral("\u21e7\u2318") : QStringLiteral("\u2318")) + key.key;
}

QStringList linuxSequences(const CommandKey &key)
{
    if (key.shift)
        return {QStringLiteral("Ctrl+Alt+") + key.key};
    if (key.key == QLatin1String(","))
        return {QStringLiteral("Ctrl+,")};
    if (key.key == QLatin1String("="))
        return {QStringLiteral("Ctrl+=")};
    if (key.key == QLatin1String("-"))
        return {QStringLiteral("Ctrl+-")};
    if (key.key.size() == 1 && key.key.at(0) >= QLatin1Char('1') && key.key.at(0) <= QLatin1Char('9'))
        return {QStringLiteral("Alt+") + key.key};
    return {QStringLiteral("Ctrl+Shift+") + key.key};
}

namespace {

// `linuxKey`: the one Linux sequence where it is not the Command key's mapping.
ConsoleMenuItem item(DeskCommand command, const char *label, const char *menu, int group, std::optional<CommandKey> mac,
                     const char *linuxKey = nullptr, bool repeat = false)
{
    ConsoleMenuItem out;
    out.command = command;
    out.label = QString::fromUtf8(label);
    out.menu = QString::fromLatin1(menu);
    out.group = group;
    out.mac = mac;
    if (linuxKey)
        out.linux = {QString::fromLatin1(linuxKey)};
    else if (mac)
        out.linux = linuxSequences(*mac);
    out.autoRepeat = repeat;
    return out;
}

CommandKey cmd(const char *key)
{
    return CommandKey{false, QString::fromLatin1(key)};
}

CommandKey shiftCmd(const char *key)
{
    return CommandKey{true, QString::fromLatin1(key)};
}

QList<ConsoleMenuItem> buildMenus()
{
    QList<ConsoleMenuItem> out;
    out << item(DeskCommand::settings, "Settings\u2026", "quenmar", 1, cmd(","));
    out << item(DeskCommand::copy, "Copy", "Edit", 1, cmd("C"));
    out << item(DeskCommand::paste, "Paste", "Edit", 1, cmd("V"));
    out << item(DeskCommand::newSession, "New Session\u2026", "Session", 1, cmd("N"));
    out << item(DeskCommand::newTerminal, "New Terminal", "Session", 1, cmd("T"));
    out << item(DeskCommand::closeSession, "Close Session", "Session", 1, cmd("W"));
    out << item(DeskCommand::clearFinished, "Clear Finished Sessions", "Session", 1, std::nullopt);
    out << item(DeskCommand::nextAttention, "Next Session That Needs You", "Session", 2, cmd("J"));
    // A terminal's tabs step with Ctrl+PgDown / Ctrl+PgUp.
    out << item(DeskCommand::nextSession, "Next Session", "Session", 2, shiftCmd("]"), "Ctrl+PgDown", true);
    out << item(DeskCommand::previousSession, "Previous Session", "Session", 2, shiftCmd("["), "Ctrl+PgUp", true);
    for (int n = 1; n <= 9; ++n) {
        const QByteArray digit = QByteArray::number(n);
        ConsoleMenuItem nth = item(static_cast<DeskCommand>(static_cast<int>(DeskCommand::session1) + n - 1), "",
                                   "Session", 2, cmd(digit.constData()));
        nth.label = QStringLiteral("Session ") + QString::number(n);
        nth.submenu = QStringLiteral("Go to Session");
        out << nth;
    }
    out << item(DeskCommand::pasteImage, "Paste Image from Clipboard", "Session", 3, shiftCmd("V"));
    out << item(DeskCommand::attachFiles, "Attach Files\u2026", "Session", 3, shiftCmd("A"));
    out << item(DeskCommand::goTo, "Go To\u2026", "View", 1, cmd("K"));
    out << item(DeskCommand::agents, "Agents", "View", 1, shiftCmd("1"));
    out << item(DeskCommand::machines, "Machines", "View", 1, shiftCmd("2"));
    out << item(DeskCommand::pinned, "Pinned", "View", 1, shiftCmd("3"));
    out << item(DeskCommand::singleOrGrid, "Single or Grid", "View", 2, cmd("G"));
    out << item(DeskCommand::files, "Files", "View", 2, shiftCmd("F"));
    out << item(DeskCommand::find, "Find\u2026", "View", 2, cmd("F"));
    out << item(DeskCommand::biggerText, "Bigger Text", "View", 3, cmd("="), {}, true);
    out << item(DeskCommand::smallerText, "Smaller Text", "View", 3, cmd("-"), {}, true);
    return out;
}

} // namespace

const QList<ConsoleMenuItem> &consoleMenus()
{
    static const QList<ConsoleMenuItem> menus = buildMenus();
    return menus;
}

const ConsoleMenuItem *consoleMenuItem(DeskCommand command)
{
    for (const ConsoleMenuItem &i : consoleMenus()) {
        if (i.command == command)
            return &i;
    }
    return nullptr;
}

CommandRoute routeCommand(DeskCommand command, const DeskFocus &focus)
{
    switch (command) {
    case DeskCommand::copy:
    case DeskCommand::paste:
        if (focus.textInputFocused)
            return CommandRoute::textInput;
        if (focus.sheetOpen)
            return CommandRoute::ignore;
        return focus.activePane ? CommandRoute::pane : CommandRoute::ignore;
    default:
        break;
    }
    if (focus.sheetOpen)
        return CommandRoute::ignore;
    switch (command) {
    case DeskCommand::none:
    case DeskCommand::quit: // the host's own item
    case DeskCommand::copy:
    case DeskCommand::paste:
        return CommandRoute::ignore;
    case DeskCommand::pasteImage:
    case DeskCommand::attachFiles:
    case DeskCommand::find:
        return focus.activePane ? CommandRoute::pane : CommandRoute::ignore;
    case DeskCommand::newTerminal:
        return focus.machineView ? CommandRoute::machineView : CommandRoute::shell;
    case DeskCommand::closeSession:
    case DeskCommand::clearFinished:
    case DeskCommand::nextAttention:
    case DeskCommand::nextSession:
    case DeskCommand::previousSession:
    case DeskCommand::session1:
    case DeskCommand::session2:
    case DeskCommand::session3:
    case DeskCommand::session4:
    case DeskCommand::session5:
    case DeskCommand::session6:
    case DeskCommand::session7:
    case DeskCommand::session8:
    case DeskCommand::session9:
    case DeskCommand::singleOrGrid:
    case DeskCommand::files:
        return focus.machineView ? CommandRoute::machineView : CommandRoute::ignore;
    case DeskCommand::settings:
    case DeskCommand::newSession:
    case DeskCommand::goTo:
    case DeskCommand::agents:
    case DeskCommand::machines:
    case DeskCommand::pinned:
    case DeskCommand::biggerText:
    case DeskCommand::smallerText:
    case DeskCommand::addMachine:
    case DeskCommand::toggleTheme:
        return CommandRoute::shell;
    }
    return CommandRoute::ignore;
}

} // namespace quenmar
