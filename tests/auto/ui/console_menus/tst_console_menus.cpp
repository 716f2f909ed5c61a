#include "common/test_main.h"
#include "ui/logic/console_menus.h"

#include <QKeySequence>
#include <QSet>
#include <QTest>

using namespace quenmar;

class TestConsoleMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsCommandKeysToLinux_data()
    {
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("linux");
        QTest::newRow("letter takes shift") << false << "T" << QStringList{"Ctrl+Shift+T"};
        QTest::newRow("comma stays plain") << false << "," << QStringList{"Ctrl+,"};
        QTest::newRow("equals, one key") << false << "=" << QStringList{"Ctrl+="};
        QTest::newRow("minus stays plain") << false << "-" << QStringList{"Ctrl+-"};
        QTest::newRow("digit is alt") << false << "5" << QStringList{"Alt+5"};
        QTest::newRow("shift command is ctrl alt") << true << "2" << QStringList{"Ctrl+Alt+2"};
        QTest::newRow("shift command bracket") << true << "]" << QStringList{"Ctrl+Alt+]"};
    }
    void mapsCommandKeysToLinux()
    {
        QFETCH(bool, shift);
        QFETCH(QString, key);
        QFETCH(QStringList, linux);
        QCOMPARE(linuxSequences(CommandKey{shift, key}), linux);
    }

    // The table as the host draws it: one entry per item, with its menu, group and keys.
    void listsMenus_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QStringList>("linux");
        QTest::addColumn<bool>("repeat");
        const auto row = [](DeskCommand c, const char *label, const char *menu, int group, const char *mac,
                            QStringList linux, bool repeat) {
            QTest::newRow(label) << int(c) << QString::fromUtf8(label) << QString::fromLatin1(menu) << group
                                 << QString::fromUtf8(mac) << linux << repeat;
        };
        row(DeskCommand::settings, "Settings\u2026", "quenmar", 1, "\u2318,", {"Ctrl+,"}, false);
        row(DeskCommand::copy, "Copy", "Edit", 1, "\u2318C", {"Ctrl+Shift+C"}, false);
        row(DeskCommand::paste, "Paste", "Edit", 1, "\u2318V", {"Ctrl+Shift+V"}, false);
        row(DeskCommand::newTerminal, "New Terminal", "Session", 1, "\u2318T", {"Ctrl+Shift+T"}, false);
        row(DeskCommand::clearFinished, "Clear Finished Sessions", "Session", 1, "", {}, false);
        row(DeskCommand::nextSession, "Next Session", "Session", 2, "\u21e7\u2318]", {"Ctrl+PgDown"}, true);
        row(DeskCommand::previousSession, "Previous Session", "Session", 2, "\u21e7\u2318[", {"Ctrl+PgUp"}, true);
        row(DeskCommand::session5, "Session 5", "Session", 2, "\u23185", {"Alt+5"}, false);
        row(DeskCommand::pasteImage, "Paste Image from Clipboard", "Session", 3, "\u21e7\u2318V", {"Ctrl+Alt+V"},
            false);
        row(DeskCommand::machines, "Machines", "View", 1, "\u21e7\u23182", {"Ctrl+Alt+2"}, false);
        row(DeskCommand::find, "Find\u2026", "View", 2, "\u2318F", {"Ctrl+Shift+F"}, false);
        row(DeskCommand::biggerText, "Bigger Text", "View", 3, "\u2318=", {"Ctrl+="}, true);
        row(DeskCommand::smallerText, "Smaller Text", "View", 3, "\u2318-", {"Ctrl+-"}, true);
    }
    void listsMenus()
    {
        QFETCH(int, command);
        QFETCH(QString, label);
        QFETCH(QString, menu);
        QFETCH(int, group);
        QFETCH(QString, mac);
        QFETCH(QStringList, linux);
        QFETCH(bool, repeat);
        const ConsoleMenuItem *item = consoleMenuItem(static_cast<DeskCommand>(command));
        QVERIFY(item);
        QCOMPARE(item->label, label);
        QCOMPARE(item->menu, menu);
        QCOMPARE(item->group, group);
        QCOMPARE(item->mac ? commandKeyText(*item->mac) : QString(), mac);
        QCOMPARE(item->linux, linux);
        QCOMPARE(item->autoRepeat, repeat);
    }

    // Every sequence parses, each command has one, and no two items share one (a shared key
    // would make both ambiguous); plain Ctrl+letter is never taken, so it reaches the terminal.
    void keysAreDistinctAndLeaveTheTerminalItsKeys()
    {
        QSet<QKeySequence> seen;
        int repeating = 0;
        for (const ConsoleMenuItem &item : consoleMenus()) {
            repeating += item.autoRepeat ? 1 : 0;
            // One key per command.
            QVERIFY2(item.linux.size() <= 1, qPrintable(item.linux.join(QLatin1Char(' '))));
            for (const QString &text : item.linux) {
                const QKeySequence seq(text, QKeySequence::PortableText);
                QVERIFY2(!seq.isEmpty() && seq.count() == 1, qPrintable(text));
                QVERIFY2(!seen.contains(seq), qPrintable(text));
                seen.insert(seq);
                const QKeyCombination combo = seq[0];
                const bool plainCtrlLetter = combo.keyboardModifiers() == Qt::ControlModifier
                    && combo.key() >= Qt::Key_A && combo.key() <= Qt::Key_Z;
                QVERIFY2(!plainCtrlLetter, qPrintable(text));
            }
        }
        QCOMPARE(repeating, 4);
        QCOMPARE(seen.size(), 29);
        // Nine "Go to Session" items with their own labels.
        int nth = 0;
        for (const ConsoleMenuItem &item : consoleMenus())
            nth += item.submenu == QLatin1String("Go to Session") ? 1 : 0;
        QCOMPARE(nth, 9);
    }

    // (command × what is in front) → where it goes.
    void routesCommands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("route");
        enum State { noMachine, machineView, pinnedWall, textField, sheet };
        const auto row = [](const char *name, DeskCommand c, State s, CommandRoute r) {
            QTest::newRow(name) << int(c) << int(s) << int(r);
        };
        row("new terminal without a machine opens the sheet", DeskCommand::newTerminal, noMachine, CommandRoute::shell);
        row("new terminal on a machine", DeskCommand::newTerminal, machineView, CommandRoute::machineView);
        row("close without a machine", DeskCommand::closeSession, noMachine, CommandRoute::ignore);
        row("session 5 on a machine", DeskCommand::session5, machineView, CommandRoute::machineView);
        row("next session on the wall", DeskCommand::nextSession, pinnedWall, CommandRoute::ignore);
        row("copy without a pane", DeskCommand::copy, noMachine, CommandRoute::ignore);
        row("copy on the wall's pane", DeskCommand::copy, pinnedWall, CommandRoute::pane);
        row("paste in a field", DeskCommand::paste, textField, CommandRoute::textInput);
        row("paste in a sheet's field", DeskCommand::paste, sheet, CommandRoute::textInput);
        row("find on the pane", DeskCommand::find, machineView, CommandRoute::pane);
        row("find with a field focused still the pane", DeskCommand::find, textField, CommandRoute::pane);
        row("go to under a sheet", DeskCommand::goTo, sheet, CommandRoute::ignore);
        row("machines place anywhere", DeskCommand::machines, machineView, CommandRoute::shell);
        row("bigger text", DeskCommand::biggerText, noMachine, CommandRoute::shell);
        row("quit is the host's", DeskCommand::quit, noMachine, CommandRoute::ignore);
    }
    void routesCommands()
    {
        QFETCH(int, command);
        QFETCH(int, state);
        QFETCH(int, route);
        DeskFocus focus;
        switch (state) {
        case 1:
            focus = {true, true, false, false};
            break; // machine view with a focused pane
        case 2:
            focus = {false, true, false, false};
            break; // pinned wall with a focused pane
        case 3:
            focus = {true, true, true, false};
            break; // a field over the machine view (find bar)
        case 4:
            focus = {true, true, true, true};
            break; // a sheet with a focused field
        default:
            break;
        }
        QCOMPARE(int(routeCommand(static_cast<DeskCommand>(command), focus)), route);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestConsoleMenus)
#include "tst_console_menus.moc"
