#include "common/test_main.h"
#include "ui/logic/desk_shell_rules.h"

#include <QTest>

using namespace quenmar;

using Opt = std::optional<QString>;
Q_DECLARE_METATYPE(Opt)

namespace {

constexpr int64_t kNow = 1'700'000'000'000;

SessionViewPtr view(const QString &id, SessionStatus status, int64_t seq)
{
    return std::make_shared<const SessionView>(id, QStringLiteral("claude"), QString(), seq, status,
                                               QStringLiteral("claude"));
}

// A fleet written as "m1:s1=w3,s2=r1 m2:" — machine, then its sessions as id=status letter
// (w waiting, r running, d done, c crashed) and sequence number; every machine connected.
FleetState fleetOf(const QString &text)
{
    FleetState fleet;
    QList<Machine> machines;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString id = part.section(QLatin1Char(':'), 0, 0);
        machines.append(Machine{id, QString(), kNow, std::nullopt});
        fleet.machines = fetchedMachines(machines);
        fleet.conn.insert(id, MachineConn::connected);
        SessionMap map;
        for (const QString &s : part.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString sid = s.section(QLatin1Char('='), 0, 0);
            const QString code = s.section(QLatin1Char('='), 1);
            const QChar letter = code.at(0);
            const SessionStatus status = letter == QLatin1Char('w') ? SessionStatus::waiting
                : letter == QLatin1Char('r')                        ? SessionStatus::running
                : letter == QLatin1Char('d')                        ? SessionStatus::done
                                                                    : SessionStatus::crashed;
            map.put(view(sid, status, code.mid(1).toLongLong()));
        }
        fleet.sessions.insert(id, map);
    }
    return fleet;
}

QList<Pin> pinsOf(const QString &text)
{
    QList<Pin> pins;
    for (const QString &p : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        pins.append(Pin{p.section(QLatin1Char('/'), 0, 0), p.section(QLatin1Char('/'), 1)});
    return pins;
}

QString keys(const QList<FleetRow> &rows)
{
    QStringList out;
    for (const FleetRow &r : rows)
        out.append(r.machineId + QLatin1Char('/') + r.view->id());
    return out.join(QLatin1Char(' '));
}

QString describe(const DeskState &s)
{
    if (s.machine)
        return QStringLiteral("open %1 session %2 files %3 place %4")
            .arg(*s.machine, s.session.value_or(QStringLiteral("-")),
                 s.files ? QStringLiteral("on") : QStringLiteral("off"), s.place);
    return QStringLiteral("place ") + s.place;
}

} // namespace

class TestDeskShellRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each location on a fresh console (place agents), then what it shows.
    void readsLocations_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bare") << "/machines"
                              << "place agents";
        QTest::newRow("bogus place") << "/machines?place=bogus"
                                     << "place agents";
        QTest::newRow("dock alone") << "/machines?dock=files"
                                    << "place agents";
        QTest::newRow("settings") << "/machines?place=settings"
                                  << "place settings";
        QTest::newRow("machine") << "/machines?open=m1"
                                 << "open m1 session - files off place agents";
        QTest::newRow("machine with dock") << "/machines?open=m1&dock=files"
                                           << "open m1 session - files on place agents";
        QTest::newRow("later bars belong to the session") << "/machines?open=m1%7Cs1%7Cx"
                                                          << "open m1 session s1|x files off place agents";
        QTest::newRow("session ending in a bar") << "/machines?open=m1%7Cs1%7C"
                                                 << "open m1 session s1| files off place agents";
        QTest::newRow("trailing bar") << "/machines?open=m1%7C"
                                      << "place agents";
        QTest::newRow("empty open") << "/machines?open="
                                    << "place agents";
        QTest::newRow("no machine id") << "/machines?open=%7Cs1"
                                       << "place agents";
        QTest::newRow("open keeps the place") << "/machines?open=m1&place=pinned"
                                              << "open m1 session - files off place agents";
    }
    void readsLocations()
    {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        const auto query = parseDeskLocation(location);
        QVERIFY(query);
        const DeskState state = applyDeskQuery(DeskState{}, *query);
        QCOMPARE(describe(state), shown);
        // The router echoes the location of what is shown: reading it again changes nothing.
        const auto echo = parseDeskLocation(deskStateLocation(state));
        QVERIFY(echo);
        QCOMPARE(applyDeskQuery(state, *echo), state);
    }

    void openingKeepsThePlaceForGoingBack()
    {
        DeskState s = applyDeskQuery(DeskState{}, *parseDeskLocation(QStringLiteral("/machines?place=pinned")));
        s = applyDeskQuery(s, *parseDeskLocation(QStringLiteral("/machines?open=m1&place=settings")));
        QCOMPARE(s.place, desk_place::pinned);
        s = applyDeskGo(s, DeskGo{});
        QCOMPARE(describe(s), QStringLiteral("place pinned"));
    }

    // A navigation from a state: the new state and the location it goes to.
    void navigates_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<Opt>("place");
        QTest::addColumn<Opt>("machine");
        QTest::addColumn<Opt>("session");
        QTest::addColumn<Opt>("dock");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("location");
        const Opt none;
        QTest::newRow("machines place from an open machine")
            << "/machines?open=m1%7Cs1" << Opt("machines") << none << none << none << "place machines"
            << "/machines?place=machines";
        QTest::newRow("agents drops the query")
            << "/machines?place=pinned" << Opt("agents") << none << none << none << "place agents"
            << "/machines";
        QTest::newRow("back keeps the place")
            << "/machines?place=settings" << none << none << none << none << "place settings"
            << "/machines?place=settings";
        QTest::newRow("session with the dock open") << "/machines?open=m1&dock=files" << none << Opt("m1") << Opt("s2")
                                                    << Opt("files") << "open m1 session s2 files on place agents"
                                                    << "/machines?open=m1%7Cs2&dock=files";
        QTest::newRow("a session without a machine is dropped")
            << "/machines" << Opt("pinned") << none << Opt("s1") << Opt("files") << "place pinned"
            << "/machines?place=pinned";
        QTest::newRow("empty machine id opens nothing")
            << "/machines?place=machines" << none << Opt("") << Opt("s1") << none << "place machines"
            << "/machines?place=machines";
    }
    void navigates()
    {
        QFETCH(QString, from);
        QFETCH(Opt, place);
        QFETCH(Opt, machine);
        QFETCH(Opt, session);
        QFETCH(Opt, dock);
        QFETCH(QString, shown);
        QFETCH(QString, location);
        const DeskState before = applyDeskQuery(DeskState{}, *parseDeskLocation(from));
        const DeskGo go{place, machine, session, dock};
        const DeskState after = applyDeskGo(before, go);
        QCOMPARE(describe(after), shown);
        QCOMPARE(deskGoLocation(before, go), location);
        QCOMPARE(applyDeskQuery(after, *parseDeskLocation(location)), after);
    }

    void idsRoundTrip_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("session");
        QTest::newRow("bar") << "m|1"
                             << "s|1";
        QTest::newRow("ampersand and equals") << "a&b=c"
                                              << "x=y&z";
        QTest::newRow("plus and space") << "my box+1"
                                        << "a b+c";
        QTest::newRow("percent and hash") << "50%#1"
                                          << "%7C#x";
        QTest::newRow("session of bars") << "m"
                                         << "||";
    }
    void idsRoundTrip()
    {
        QFETCH(QString, machine);
        QFETCH(QString, session);
        // A machine id holding a bar cannot be told from its session; the session side reads back.
        DeskState s;
        s.machine = machine.contains(QLatin1Char('|')) ? QStringLiteral("m") : machine;
        s.session = session;
        const QString location = deskStateLocation(s);
        const DeskState back = applyDeskQuery(DeskState{}, *parseDeskLocation(location));
        QCOMPARE(back, s);
    }

    void followsTheBadge()
    {
        BadgeFollower badge;
        QList<std::optional<int>> sent;
        for (int count : {0, 0, 1, 1, 3, 0, 0})
            sent.append(badge.next(count));
        const QList<std::optional<int>> expected{0, std::nullopt, 1, std::nullopt, 3, 0, std::nullopt};
        QCOMPARE(sent, expected);
        badge.reset();
        QCOMPARE(badge.next(0), std::optional<int>(0));
    }

    void bumpsFont_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("stored");
        QTest::newRow("up") << 13.0 << 1 << 14.0 << "14.0";
        QTest::newRow("to the top from a half") << 21.5 << 1 << 22.0 << "22.0";
        QTest::newRow("at the top stays") << 22.0 << 1 << 22.0 << "22.0";
        QTest::newRow("at the bottom stays") << 10.0 << -1 << 10.0 << "10.0";
        QTest::newRow("half kept") << 12.5 << -1 << 11.5 << "11.5";
        QTest::newRow("out of range first clamped") << 40.0 << -1 << 21.0 << "21.0";
    }
    void bumpsFont()
    {
        QFETCH(double, current);
        QFETCH(int, delta);
        QFETCH(double, size);
        QFETCH(QString, stored);
        const FontStep step = bumpFont(current, delta);
        QCOMPARE(step.size, size);
        QCOMPARE(step.stored, stored);
    }

    void readsStoredFontSize_data()
    {
        QTest::addColumn<Opt>("text");
        QTest::addColumn<double>("size"); // 0: ignored
        QTest::newRow("absent") << Opt() << 0.0;
        QTest::newRow("not a number") << Opt("big") << 0.0;
        QTest::newRow("too large") << Opt("40") << 22.0;
        QTest::newRow("stored form") << Opt("14.0") << 14.0;
        QTest::newRow("not finite") << Opt("inf") << 0.0;
    }
    void readsStoredFontSize()
    {
        QFETCH(Opt, text);
        QFETCH(double, size);
        const auto read = storedFontSize(text);
        QCOMPARE(read.has_value(), size > 0);
        if (read)
            QCOMPARE(*read, size);
    }

    void tellsDark_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("system light") << int(ThemeMode::System) << false << false;
        QTest::newRow("system dark") << int(ThemeMode::System) << true << true;
        QTest::newRow("light on a dark platform") << int(ThemeMode::Light) << true << false;
        QTest::newRow("dark on a light platform") << int(ThemeMode::Dark) << false << true;
    }
    void tellsDark()
    {
        QFETCH(int, mode);
        QFETCH(bool, platformDark);
        QFETCH(bool, dark);
        QCOMPARE(isDark(static_cast<ThemeMode>(mode), platformDark), dark);
    }

    void listsJumpEntries_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("machineView");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("agents place") << "/machines" << false << false
                                      << QStringList{"Machines",    "Pinned terminals", "Settings",
                                                     "New session", "Add a machine",    "Switch to the dark theme"};
        QTest::newRow("machine open, dark") << "/machines?open=m1" << true << true
                                            << QStringList{"Agents",
                                                           "Machines",
                                                           "Pinned terminals",
                                                           "Settings",
                                                           "New session",
                                                           "New terminal",
                                                           "Next session that needs you",
                                                           "Files",
                                                           "Switch between Single and Grid",
                                                           "Clear finished sessions",
                                                           "Add a machine",
                                                           "Switch to the light theme"};
        QTest::newRow("settings place") << "/machines?place=settings" << false << false
                                        << QStringList{"Agents",      "Machines",      "Pinned terminals",
                                                       "New session", "Add a machine", "Switch to the dark theme"};
    }
    void listsJumpEntries()
    {
        QFETCH(QString, location);
        QFETCH(bool, machineView);
        QFETCH(bool, dark);
        QFETCH(QStringList, titles);
        const DeskState state = applyDeskQuery(DeskState{}, *parseDeskLocation(location));
        QStringList got;
        for (const DeskJumpEntry &e : deskJumpEntries(state, machineView, dark)) {
            got.append(e.title);
            QVERIFY(!e.subtitle.isEmpty());
            QVERIFY(e.command != DeskCommand::none);
        }
        QCOMPARE(got, titles);
    }

    void turnsTheStripRed_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("machines");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("red");
        QTest::newRow("waiting on agents") << 1 << 1 << "agents" << true;
        QTest::newRow("nothing waits") << 0 << 2 << "agents" << false;
        QTest::newRow("no machine") << 2 << 0 << "agents" << false;
        QTest::newRow("another place") << 2 << 1 << "machines" << false;
    }
    void turnsTheStripRed()
    {
        QFETCH(int, waiting);
        QFETCH(int, machines);
        QFETCH(QString, place);
        QFETCH(bool, red);
        QCOMPARE(redStrip(waiting, machines, place), red);
    }

    void sortsAgentsSections_data()
    {
        QTest::addColumn<QString>("fleet");
        QTest::addColumn<QString>("pins");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<QString>("working");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("no sessions")
            << "m1: m2:"
            << ""
            << ""
            << ""
            << ""
            << ""
            << "All quiet."
            << "Start a session and it shows up here. When an agent has a question, this is where you answer it.";
        QTest::newRow("one running") << "m1:s1=r1"
                                     << ""
                                     << ""
                                     << ""
                                     << "m1/s1"
                                     << ""
                                     << "Nothing\nneeds you."
                                     << "1 session is working.";
        QTest::newRow("pinned running counts as working") << "m1:s1=r1,s2=r2,s3=r3"
                                                          << "m1/s2"
                                                          << ""
                                                          << "m1/s2"
                                                          << "m1/s3 m1/s1"
                                                          << ""
                                                          << "Nothing\nneeds you."
                                                          << "3 sessions are working.";
        QTest::newRow("a waiting pin shows only in the field") << "m1:s1=w1,s2=r2"
                                                               << "m1/s1"
                                                               << "m1/s1"
                                                               << ""
                                                               << "m1/s2"
                                                               << ""
                                                               << "Nothing\nneeds you."
                                                               << "1 session is working.";
        QTest::newRow("a pin of a missing session or machine shows nowhere") << "m1:s1=d1"
                                                                             << "m1/gone m9/s1"
                                                                             << ""
                                                                             << ""
                                                                             << ""
                                                                             << "m1/s1"
                                                                             << "Nothing\nneeds you."
                                                                             << "Everything has finished.";
        QTest::newRow("crashed before done, newest first") << "m1:a=d5,b=c1,c=d9 m2:d=c4"
                                                           << ""
                                                           << ""
                                                           << ""
                                                           << ""
                                                           << "m2/d m1/b m1/c m1/a"
                                                           << "Nothing\nneeds you."
                                                           << "Everything has finished.";
        QTest::newRow("waiting newest first over machines") << "m1:a=w1,b=w7 m2:c=w4"
                                                            << ""
                                                            << "m1/b m2/c m1/a"
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "Nothing\nneeds you."
                                                            << "Everything has finished.";
    }
    void sortsAgentsSections()
    {
        QFETCH(QString, fleet);
        QFETCH(QString, pins);
        QFETCH(QString, waiting);
        QFETCH(QString, pinned);
        QFETCH(QString, working);
        QFETCH(QString, finished);
        QFETCH(QString, title);
        QFETCH(QString, line);
        const AgentsSections s = agentsSections(fleetOf(fleet), pinsOf(pins));
        QCOMPARE(keys(s.waiting), waiting);
        QCOMPARE(keys(s.pinned), pinned);
        QCOMPARE(keys(s.working), working);
        QCOMPARE(keys(s.finished), finished);
        const Sentence sentence = agentsQuietSentence(s);
        QCOMPARE(sentence.title, title);
        QCOMPARE(sentence.line, line);
    }

    void writesWaitingSentence()
    {
        QCOMPARE(agentsWaitingSentence(1), QStringLiteral("1 agent\nneeds you."));
        QCOMPARE(agentsWaitingSentence(4), QStringLiteral("4 agents\nneed you."));
    }

    void writesMachinesSentence_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("online");
        QTest::addColumn<QString>("text");
        QTest::newRow("one online") << 1 << 1 << "Your machine\nis online.";
        QTest::newRow("one offline") << 1 << 0 << "Your machine\nis offline.";
        QTest::newRow("all three") << 3 << 3 << "All 3 machines\nare online.";
        QTest::newRow("none of three") << 3 << 0 << "No machine\nis online.";
        QTest::newRow("one of three") << 3 << 1 << "1 of 3 machines\nare online.";
    }
    void writesMachinesSentence()
    {
        QFETCH(int, total);
        QFETCH(int, online);
        QFETCH(QString, text);
        QCOMPARE(machinesSentence(total, online), text);
    }

    // A machine's status line from a fleet built at kNow: a machine seen 299999 ms ago is
    // watched (connecting until its map comes), one seen 300000 ms ago is offline.
    void writesStatusLine_data()
    {
        QTest::addColumn<qint64>("seenAgo"); // -1: never
        QTest::addColumn<int>("sessions");   // -1: no map yet; -2: no entry at all
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("behind");
        QTest::newRow("no sessions") << qint64(1000) << 0 << ""
                                     << "ok"
                                     << "online  \u00b7  no sessions" << false;
        QTest::newRow("one session") << qint64(1000) << 1 << ""
                                     << "ok"
                                     << "online  \u00b7  1 session" << false;
        QTest::newRow("four sessions") << qint64(1000) << 4 << ""
                                       << "ok"
                                       << "online  \u00b7  4 sessions" << false;
        QTest::newRow("just within the window") << qint64(299999) << -1 << ""
                                                << "spinner"
                                                << "connecting\u2026" << false;
        QTest::newRow("just outside the window") << qint64(300000) << -1 << ""
                                                 << "idle"
                                                 << "offline  \u00b7  last seen 5m ago" << false;
        QTest::newRow("never seen") << qint64(-1) << -1 << ""
                                    << "idle"
                                    << "offline  \u00b7  never connected" << false;
        QTest::newRow("missing entry is connecting") << qint64(1000) << -2 << ""
                                                     << "spinner"
                                                     << "connecting\u2026" << false;
        QTest::newRow("older daemon") << qint64(1000) << 0 << "v1.2"
                                      << "ok"
                                      << "online  \u00b7  no sessions" << true;
        QTest::newRow("same daemon") << qint64(1000) << 0 << "1.2.1"
                                     << "ok"
                                     << "online  \u00b7  no sessions" << false;
    }
    void writesStatusLine()
    {
        QFETCH(qint64, seenAgo);
        QFETCH(int, sessions);
        QFETCH(QString, build);
        QFETCH(QString, mark);
        QFETCH(QString, text);
        QFETCH(bool, behind);
        const Machine m{QStringLiteral("m1"), QString(),
                        seenAgo < 0 ? std::nullopt : std::optional<int64_t>(kNow - seenAgo),
                        build.isEmpty() ? std::nullopt : std::optional<QString>(build)};
        FleetState fleet = buildFleet(
            fetchedMachines({m}), kNow,
            [&](const QString &) {
                if (sessions < 0)
                    return state::AsyncValue<SessionMap>::loading();
                SessionMap map;
                for (int i = 0; i < sessions; ++i)
                    map.put(view(QStringLiteral("s%1").arg(i), SessionStatus::running, i));
                return state::AsyncValue<SessionMap>::data(map);
            },
            [](const QString &) { return state::AsyncValue<std::optional<WorkspaceDoc>>::data(std::nullopt); });
        if (sessions == -2)
            fleet.conn.remove(m.id);
        const MachineStatusLine line = statusLine(fleet, m, QStringLiteral("1.2.1"), kNow);
        QCOMPARE(line.mark, mark);
        QCOMPARE(line.text, text);
        QCOMPARE(line.behind, behind);
        QCOMPARE(machinesOnline(fleet), mark == QLatin1String("idle") ? 0 : 1);
    }

    void colorsStatusLineByConnection()
    {
        FleetState fleet = fleetOf(QStringLiteral("m1:"));
        const Machine m = fleet.machineList().first();
        fleet.conn[m.id] = MachineConn::enrollNeeded;
        QCOMPARE(statusLine(fleet, m, std::nullopt, kNow).role, QStringLiteral("warn"));
        fleet.conn[m.id] = MachineConn::error;
        const MachineStatusLine error = statusLine(fleet, m, std::nullopt, kNow);
        QCOMPARE(error.text, QStringLiteral("could not be reached"));
        QCOMPARE(error.role, QStringLiteral("dangerText"));
    }

    void commandIdsReadBack()
    {
        for (int c = int(DeskCommand::settings); c <= int(DeskCommand::toggleTheme); ++c) {
            const auto command = static_cast<DeskCommand>(c);
            const QString id = deskCommandId(command);
            QVERIFY2(!id.isEmpty(), qPrintable(QString::number(c)));
            QCOMPARE(deskCommandFromId(id), command);
        }
        QCOMPARE(deskCommandFromId(QStringLiteral("nope")), DeskCommand::none);
        QCOMPARE(deskCommandNth(DeskCommand::session1), 1);
        QCOMPARE(deskCommandNth(DeskCommand::session9), 9);
        QCOMPARE(deskCommandNth(DeskCommand::pasteImage), 0);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestDeskShellRules)
#include "tst_desk_shell_rules.moc"
