#include "ui/logic/desk_shell_rules.h"

#include "core/account/machines_notifier.h"
#include "core/session/machine_vitals.h"

#include <QSet>

#include <array>
#include <cmath>
#include <utility>

namespace quenmar {

QString deskPlaceOf(const std::optional<QString> &place)
{
    if (place && (*place == desk_place::machines || *place == desk_place::pinned || *place == desk_place::settings))
        return *place;
    return desk_place::agents;
}

DeskState applyDeskQuery(const DeskState &current, const DeskQuery &query)
{
    DeskState next = current;
    if (const auto open = splitOpen(query.open)) {
        next.machine = open->machine;
        next.session = open->session;
        next.files = query.dock == QStringLiteral("files");
        return next;
    }
    next.machine.reset();
    next.session.reset();
    next.files = false;
    next.place = deskPlaceOf(query.place);
    return next;
}

DeskState applyDeskGo(const DeskState &current, const DeskGo &go)
{
    DeskState next = current;
    // An empty machine id opens nothing, as in a location.
    const bool machine = go.machine && !go.machine->isEmpty();
    next.machine = machine ? go.machine : std::nullopt;
    next.session = machine ? go.session : std::nullopt;
    next.files = machine && go.dock == QStringLiteral("files");
    if (!machine && go.place)
        next.place = deskPlaceOf(go.place);
    return next;
}

QString deskGoLocation(const DeskState &current, const DeskGo &go)
{
    return deskStateLocation(applyDeskGo(current, go));
}

QString deskStateLocation(const DeskState &state)
{
    if (state.machine) {
        return deskLocation(DeskTarget{state.machine, state.session, std::nullopt,
                                       state.files ? std::optional<QString>(QStringLiteral("files")) : std::nullopt});
    }
    return deskLocation(DeskTarget{std::nullopt, std::nullopt, state.place, std::nullopt});
}

std::optional<int> BadgeFollower::next(int count)
{
    if (m_last && *m_last == count)
        return std::nullopt;
    m_last = count;
    return count;
}

FontStep bumpFont(double current, int delta)
{
    const double size = clampFontSize(clampFontSize(current) + delta);
    return FontStep{size, QString::number(size, 'f', 1)};
}

std::optional<double> storedFontSize(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return clampFontSize(value);
}

bool isDark(ThemeMode mode, bool platformDark)
{
    return mode == ThemeMode::Dark || (mode == ThemeMode::System && platformDark);
}

namespace {

constexpr std::array<std::pair<DeskCommand, const char *>, 34> kCommandIds{{
    {DeskCommand::none, ""},
    {DeskCommand::settings, "app.settings"},
    {DeskCommand::quit, "app.quit"},
    {DeskCommand::copy, "edit.copy"},
    {DeskCommand::paste, "edit.paste"},
    {DeskCommand::newSession, "session.new"},
    {DeskCommand::newTerminal, "session.terminal"},
    {DeskCommand::closeSession, "session.close"},
    {DeskCommand::clearFinished, "session.clear-finished"},
    {DeskCommand::nextAttention, "session.next-attention"},
    {DeskCommand::nextSession, "session.next"},
    {DeskCommand::previousSession, "session.previous"},
    {DeskCommand::session1, "session.go-1"},
    {DeskCommand::session2, "session.go-2"},
    {DeskCommand::session3, "session.go-3"},
    {DeskCommand::session4, "session.go-4"},
    {DeskCommand::session5, "session.go-5"},
    {DeskCommand::session6, "session.go-6"},
    {DeskCommand::session7, "session.go-7"},
    {DeskCommand::session8, "session.go-8"},
    {DeskCommand::session9, "session.go-9"},
    {DeskCommand::pasteImage, "session.paste-image"},
    {DeskCommand::attachFiles, "session.attach-files"},
    {DeskCommand::goTo, "view.go-to"},
    {DeskCommand::agents, "view.agents"},
    {DeskCommand::machines, "view.machines"},
    {DeskCommand::pinned, "view.pinned"},
    {DeskCommand::singleOrGrid, "view.single-or-grid"},
    {DeskCommand::files, "view.files"},
    {DeskCommand::find, "view.find"},
    {DeskCommand::biggerText, "view.bigger"},
    {DeskCommand::smallerText, "view.smaller"},
    {DeskCommand::addMachine, "fleet.add-machine"},
    {DeskCommand::toggleTheme, "view.theme"},
}};

} // namespace

QString deskCommandId(DeskCommand command)
{
    for (const auto &[c, id] : kCommandIds) {
        if (c == command)
            return QString::fromLatin1(id);
    }
    return QString();
}

DeskCommand deskCommandFromId(const QString &id)
{
    if (id.isEmpty())
        return DeskCommand::none;
    for (const auto &[c, name] : kCommandIds) {
        if (id == QLatin1String(name))
            return c;
    }
    return DeskCommand::none;
}

int deskCommandNth(DeskCommand command)
{
    const int n = static_cast<int>(command) - static_cast<int>(DeskCommand::session1) + 1;
    return n >= 1 && n <= 9 ? n : 0;
}

QList<DeskJumpEntry> deskJumpEntries(const DeskState &state, bool machineViewShown, bool dark)
{
    QList<DeskJumpEntry> out;
    const bool open = state.machine.has_value();
    const auto place = [&](const QString &name, const char *title, const char *subtitle, DeskCommand command) {
        if (open || state.place != name)
            out.append({QString::fromUtf8(title), QString::fromUtf8(subtitle), command});
    };
    place(desk_place::agents, "Agents", "what needs you, and every session", DeskCommand::agents);
    place(desk_place::machines, "Machines", "the whole fleet", DeskCommand::machines);
    place(desk_place::pinned, "Pinned terminals", "side by side, from every machine", DeskCommand::pinned);
    place(desk_place::settings, "Settings", "account, passkeys, notifications", DeskCommand::settings);
    out.append({QStringLiteral("New session"), QStringLiteral("pick a machine and an agent"), DeskCommand::newSession});
    if (machineViewShown) {
        out.append(
            {QStringLiteral("New terminal"), QStringLiteral("a shell on this machine"), DeskCommand::newTerminal});
        out.append({QStringLiteral("Next session that needs you"), QStringLiteral("on this machine"),
                    DeskCommand::nextAttention});
        out.append({QStringLiteral("Files"), QStringLiteral("the exchange with this machine"), DeskCommand::files});
        out.append({QStringLiteral("Switch between Single and Grid"), QStringLiteral("layout of this workspace"),
                    DeskCommand::singleOrGrid});
        out.append(
            {QStringLiteral("Clear finished sessions"), QStringLiteral("on this machine"), DeskCommand::clearFinished});
    }
    out.append({QStringLiteral("Add a machine"), QStringLiteral("pair a new box"), DeskCommand::addMachine});
    out.append({dark ? QStringLiteral("Switch to the light theme") : QStringLiteral("Switch to the dark theme"),
                QStringLiteral("appearance"), DeskCommand::toggleTheme});
    return out;
}

bool redStrip(int waiting, int machines, const QString &place)
{
    return waiting > 0 && machines > 0 && place == desk_place::agents;
}

AgentsSections agentsSections(const FleetState &fleet, const QList<Pin> &pins)
{
    AgentsSections out;
    out.waiting = fleetSection(fleet, {SessionStatus::waiting});
    QSet<Pin> waiting;
    for (const FleetRow &row : std::as_const(out.waiting))
        waiting.insert(Pin{row.machineId, row.view->id()});
    QSet<Pin> except = waiting;
    for (const FleetRow &row : fleetPinned(fleet, pins)) {
        const Pin pin{row.machineId, row.view->id()};
        if (waiting.contains(pin))
            continue;
        out.pinned.append(row);
        except.insert(pin);
    }
    out.working = fleetSection(fleet, {SessionStatus::running}, except);
    out.finished = fleetSection(fleet, {SessionStatus::crashed, SessionStatus::done}, except);
    out.allQuiet = out.waiting.isEmpty() && out.pinned.isEmpty() && out.working.isEmpty() && out.finished.isEmpty();
    out.workingCount = static_cast<int>(out.working.size());
    for (const FleetRow &row : std::as_const(out.pinned)) {
        if (row.view->status() == SessionStatus::running)
            ++out.workingCount;
    }
    return out;
}

Sentence agentsQuietSentence(const AgentsSections &sections)
{
    if (sections.allQuiet) {
        return {QStringLiteral("All quiet."),
                QStringLiteral("Start a session and it shows up here. When an agent has a question, this is where you "
                               "answer it.")};
    }
    QString line;
    if (sections.workingCount == 0)
        line = QStringLiteral("Everything has finished.");
    else if (sections.workingCount == 1)
        line = QStringLiteral("1 session is working.");
    else
        line = QString::number(sections.workingCount) + QStringLiteral(" sessions are working.");
    return {QStringLiteral("Nothing\nneeds you."), line};
}

QString agentsWaitingSentence(int waiting)
{
    if (waiting == 1)
        return QStringLiteral("1 agent\nneeds you.");
    return QString::number(waiting) + QStringLiteral(" agents\nneed you.");
}

QString machinesSentence(int total, int online)
{
    if (total == 1)
        return online == 1 ? QStringLiteral("Your machine\nis online.") : QStringLiteral("Your machine\nis offline.");
    if (online == total)
        return QStringLiteral("All ") + QString::number(total) + QStringLiteral(" machines\nare online.");
    if (online == 0)
        return QStringLiteral("No machine\nis online.");
    return QString::number(online) + QStringLiteral(" of ") + QString::number(total)
        + QStringLiteral(" machines\nare online.");
}

int machinesOnline(const FleetState &fleet)
{
    int online = 0;
    for (const Machine &m : fleet.machineList()) {
        if (fleet.conn.value(m.id, MachineConn::connecting) != MachineConn::offline)
            ++online;
    }
    return online;
}

MachineStatusLine statusLine(const FleetState &fleet, const Machine &machine, const std::optional<QString> &latestBuild,
                             int64_t nowMs)
{
    MachineStatusLine out;
    out.conn = fleet.conn.value(machine.id, MachineConn::connecting);
    out.behind = daemonBehind(machine.build, latestBuild);
    out.role = QStringLiteral("fgSoft");
    switch (out.conn) {
    case MachineConn::connecting:
        out.mark = QStringLiteral("spinner");
        out.text = QStringLiteral("connecting\u2026");
        break;
    case MachineConn::connected: {
        const int n = sessionCount(fleet, machine.id);
        out.mark = QStringLiteral("ok");
        out.text = QStringLiteral("online  \u00b7  ")
            + (n == 0       ? QStringLiteral("no sessions")
                   : n == 1 ? QStringLiteral("1 session")
                            : QString::number(n) + QStringLiteral(" sessions"));
        break;
    }
    case MachineConn::enrollNeeded:
        out.mark = QStringLiteral("warn");
        out.text = QStringLiteral("this computer is not enrolled on it");
        out.role = QStringLiteral("warn");
        break;
    case MachineConn::error:
        out.mark = QStringLiteral("error");
        out.text = QStringLiteral("could not be reached");
        out.role = QStringLiteral("dangerText");
        break;
    case MachineConn::offline:
        out.mark = QStringLiteral("idle");
        out.text = QStringLiteral("offline  \u00b7  ") + lastSeenText(machine.lastSeen, nowMs);
        break;
    }
    return out;
}

} // namespace quenmar
