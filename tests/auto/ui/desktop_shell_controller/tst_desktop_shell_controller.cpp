#include "common/test_main.h"
#include "ui/shell/desktop_shell_controller.h"

#include "channels/messenger.h"
#include "channels/method_channel.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;

namespace {

class RecordingNavigator final : public Navigator
{
public:
    QStringList went;
    void go(const QString &location) override { went << location; }
};

// Every call the console makes reaches this log as one word.
struct Log
{
    QStringList calls;
};

class FakePane final : public DeskPane
{
public:
    explicit FakePane(Log &log, QString name) : m_log(log), m_name(std::move(name)) {}
    void copySelection() override { m_log.calls << m_name + ".copy"; }
    void pasteClipboard() override { m_log.calls << m_name + ".paste"; }
    void attachImage() override { m_log.calls << m_name + ".image"; }
    void attachFiles() override { m_log.calls << m_name + ".files"; }
    void toggleSearch() override { m_log.calls << m_name + ".find"; }

private:
    Log &m_log;
    QString m_name;
};

class FakeView final : public DeskMachineView
{
public:
    explicit FakeView(Log &log) : m_log(log), pane(log, QStringLiteral("pane")) {}
    void newTerminal() override { m_log.calls << "view.newTerminal"; }
    void closeActive() override { m_log.calls << "view.close"; }
    void clearFinished() override { m_log.calls << "view.clear"; }
    void nextAttention() override { m_log.calls << "view.attention"; }
    void step(int delta) override { m_log.calls << QStringLiteral("view.step%1").arg(delta); }
    void selectNth(int n) override { m_log.calls << QStringLiteral("view.nth%1").arg(n); }
    void toggleView() override { m_log.calls << "view.toggleView"; }
    void toggleFiles() override { m_log.calls << "view.toggleFiles"; }
    DeskPane *activePane() override { return paneFocused ? &pane : nullptr; }

    bool paneFocused = true;

private:
    Log &m_log;

public:
    FakePane pane;
};

class FakeSurface final : public DeskSurface
{
public:
    explicit FakeSurface(Log &log) : m_log(log), view(log), wallPane(log, QStringLiteral("wall")) {}
    DeskMachineView *machineView() override { return viewMounted ? &view : nullptr; }
    DeskPane *pinnedPane() override { return wallMounted ? &wallPane : nullptr; }
    bool textInputFocused() override { return fieldFocused; }
    bool sheetOpen() override { return sheet; }
    void copyText() override { m_log.calls << "field.copy"; }
    void pasteText() override { m_log.calls << "field.paste"; }

    bool viewMounted = false;
    bool wallMounted = false;
    bool fieldFocused = false;
    bool sheet = false;

private:
    Log &m_log;

public:
    FakeView view;
    FakePane wallPane;
};

// The host's end of the channels: the badge and menu calls it received.
struct Host
{
    channels::LocalMessenger messenger;
    QStringList badge;
    QList<int> menuSizes;
    Host()
    {
        channels::MethodChannel(&messenger, QStringLiteral("quenmar/badge"))
            .setMethodCallHandler([this](const channels::MethodCall &call, channels::MethodResult &result) {
                badge << (call.arguments.isNull() ? QStringLiteral("clear") : call.arguments.toString());
                result.success();
            });
        channels::MethodChannel(&messenger, QStringLiteral("quenmar/menu"))
            .setMethodCallHandler([this](const channels::MethodCall &call, channels::MethodResult &result) {
                if (call.method == QLatin1String("set"))
                    menuSizes << int(call.arguments.toList().size());
                result.success();
            });
    }
    // The user chose a menu item.
    void select(const QString &id)
    {
        channels::MethodChannel(messenger.towardsApplication(), QStringLiteral("quenmar/menu"))
            .invokeMethod(QStringLiteral("select"),
                          channels::Value(channels::ValueMap{{channels::Value("id"), channels::Value(id)}}),
                          [](const channels::CallOutcome &) {});
    }
};

struct Rig
{
    Log log;
    Host host;
    RecordingNavigator nav;
    std::shared_ptr<InMemoryKeyValueStore> store = std::make_shared<InMemoryKeyValueStore>();
    FakeSurface surface{log};
    double font = 13.0;
    bool dark = false;
    std::unique_ptr<DesktopShellController> shell;

    DesktopShellSeams seams()
    {
        DesktopShellSeams s;
        s.navigator = &nav;
        s.messenger = host.messenger.applicationEnd();
        s.store = store;
        s.fontSize = [this] { return font; };
        s.setFontSize = [this](double size) { font = size; };
        s.loadMachines = [this] { log.calls << "machines.load"; };
        s.syncPush = [this] { log.calls << "push.sync"; };
        s.connected = [] { return QStringList{"m1", "m2"}; };
        s.showNewSession = [this](std::optional<QString> machine, QStringList connected) {
            log.calls << QStringLiteral("sheet.newSession(%1;%2)").arg(machine.value_or("-"), connected.join(','));
        };
        s.showAddMachine = [this] { log.calls << "sheet.addMachine"; };
        s.showJump = [this](QList<DeskJumpEntry> entries) {
            log.calls << QStringLiteral("sheet.jump(%1)").arg(entries.size());
        };
        s.dark = [this] { return dark; };
        s.setDark = [this](bool d) { log.calls << (d ? "theme.dark" : "theme.light"); };
        return s;
    }
    DesktopShellController &start(const QString &location)
    {
        shell = std::make_unique<DesktopShellController>(seams());
        shell->setSurface(&surface);
        shell->start(*parseDeskLocation(location));
        log.calls.clear();
        return *shell;
    }
};

} // namespace

class TestDesktopShellController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsOnceAndSendsMenus()
    {
        Rig rig;
        auto shell = std::make_unique<DesktopShellController>(rig.seams());
        shell->start(*parseDeskLocation(QStringLiteral("/machines?place=machines")));
        shell->start(*parseDeskLocation(QStringLiteral("/machines?place=pinned")));
        QCOMPARE(rig.log.calls, (QStringList{"machines.load", "push.sync"}));
        QCOMPARE(shell->state().place, desk_place::pinned);
        QCOMPARE(rig.host.menuSizes, QList<int>{int(consoleMenus().size())});
        // Going away empties the menus and clears the badge.
        shell->setWaiting(2);
        shell.reset();
        QCOMPARE(rig.host.menuSizes.last(), 0);
        QCOMPARE(rig.host.badge, (QStringList{"2", "clear"}));
    }

    void readsTheStoredFontSize_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("size");
        QTest::newRow("too large") << "40" << 22.0;
        QTest::newRow("not a number") << "x" << 13.0;
        QTest::newRow("kept") << "15.0" << 15.0;
    }
    void readsTheStoredFontSize()
    {
        QFETCH(QString, stored);
        QFETCH(double, size);
        Rig rig;
        QCoro::waitFor(rig.store->write(QStringLiteral("term:fontsize"), stored));
        rig.start(QStringLiteral("/machines"));
        QTRY_COMPARE(rig.font, size);
    }

    void bumpsAndStoresTheFont()
    {
        Rig rig;
        rig.font = 21.5;
        rig.start(QStringLiteral("/machines"));
        rig.host.select(QStringLiteral("view.bigger"));
        QCOMPARE(rig.font, 22.0);
        QTRY_COMPARE(QCoro::waitFor(rig.store->read(QStringLiteral("term:fontsize"))), std::optional<QString>("22.0"));
        rig.shell->run(DeskCommand::biggerText);
        QCOMPARE(rig.font, 22.0);
    }

    void navigatesAndIgnoresTheEcho()
    {
        Rig rig;
        DesktopShellController &shell = rig.start(QStringLiteral("/machines?open=m1%7Cs1"));
        QSignalSpy changed(&shell, &DesktopShellController::stateChanged);
        rig.host.select(QStringLiteral("view.machines")); // Ctrl+Alt+2 on the host
        QCOMPARE(rig.nav.went, QStringList{"/machines?place=machines"});
        QCOMPARE(changed.size(), 1);
        shell.fromLocation(*parseDeskLocation(rig.nav.went.last()));
        QCOMPARE(changed.size(), 1);
        shell.run(DeskCommand::agents);
        QCOMPARE(rig.nav.went.last(), QStringLiteral("/machines"));
    }

    void sessionChangeReplacesOnlyWhenDifferent()
    {
        Rig rig;
        DesktopShellController &shell = rig.start(QStringLiteral("/machines?open=m1%7Cs1&dock=files"));
        QSignalSpy changed(&shell, &DesktopShellController::stateChanged);
        shell.sessionChanged(QStringLiteral("s1"));
        QVERIFY(rig.nav.went.isEmpty());
        shell.sessionChanged(QStringLiteral("s 2"));
        QCOMPARE(rig.nav.went, QStringList{"/machines?open=m1%7Cs+2&dock=files"});
        QCOMPARE(changed.size(), 0);
        shell.fromLocation(*parseDeskLocation(rig.nav.went.last()));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(shell.state().session, std::optional<QString>("s 2"));
    }

    void followsTheBadge()
    {
        Rig rig;
        DesktopShellController &shell = rig.start(QStringLiteral("/machines"));
        for (int n : {0, 1, 1, 3, 0})
            shell.setWaiting(n);
        QCOMPARE(rig.host.badge, (QStringList{"clear", "1", "3", "clear"}));
    }

    // (command × what is in front) → exactly the calls it makes.
    void dispatches_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("new terminal, no machine") << "session.terminal"
                                                  << "none" << QStringList{"sheet.newSession(-;m1,m2)"};
        QTest::newRow("new terminal on a machine") << "session.terminal"
                                                   << "view" << QStringList{"view.newTerminal"};
        QTest::newRow("new session preselects") << "session.new"
                                                << "view" << QStringList{"sheet.newSession(m1;m1,m2)"};
        QTest::newRow("close, no machine") << "session.close"
                                           << "none" << QStringList{};
        QTest::newRow("session 5") << "session.go-5"
                                   << "view" << QStringList{"view.nth5"};
        QTest::newRow("previous session") << "session.previous"
                                          << "view" << QStringList{"view.step-1"};
        QTest::newRow("copy on the wall") << "edit.copy"
                                          << "wall" << QStringList{"wall.copy"};
        QTest::newRow("copy without a pane") << "edit.copy"
                                             << "none" << QStringList{};
        QTest::newRow("paste in the find field") << "edit.paste"
                                                 << "field" << QStringList{"field.paste"};
        QTest::newRow("paste on the pane") << "edit.paste"
                                           << "view" << QStringList{"pane.paste"};
        QTest::newRow("image on the pane") << "session.paste-image"
                                           << "view" << QStringList{"pane.image"};
        QTest::newRow("go to under a sheet") << "view.go-to"
                                             << "sheet" << QStringList{};
        QTest::newRow("go to on a machine") << "view.go-to"
                                            << "view" << QStringList{"sheet.jump(12)"};
        QTest::newRow("files dock") << "view.files"
                                    << "view" << QStringList{"view.toggleFiles"};
        QTest::newRow("unknown id") << "view.nothing"
                                    << "view" << QStringList{};
        QTest::newRow("theme switch") << "view.theme"
                                      << "none" << QStringList{"theme.dark"};
    }
    void dispatches()
    {
        QFETCH(QString, id);
        QFETCH(QString, state);
        QFETCH(QStringList, calls);
        Rig rig;
        const bool view = state == "view" || state == "field" || state == "sheet";
        rig.start(view ? QStringLiteral("/machines?open=m1") : QStringLiteral("/machines"));
        rig.surface.viewMounted = view;
        rig.surface.wallMounted = state == "wall";
        rig.surface.fieldFocused = state == "field" || state == "sheet";
        rig.surface.sheet = state == "sheet";
        rig.host.select(id);
        QCOMPARE(rig.log.calls, calls);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestDesktopShellController)
#include "tst_desktop_shell_controller.moc"
