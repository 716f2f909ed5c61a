// The console's keys end to end in one process: the host's window with its menu bar, the
// console's menu table sent over "quenmar/menu", real key events, and recording fakes for what
// the commands reach.

#include "host/app_delegate.h"
#include "host/app_menus.h"
#include "host/main_window.h"
#include "host/platform/dock_badge.h"
#include "host/platform/pasteboard.h"
#include "ui/shell/desktop_shell_controller.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::host;
using namespace quenmar::ui;

namespace {

class SilentBadge final : public DockBadge
{
public:
    void setLabel(const QString &) override {}
    void clear() override {}
};

class Recorder final : public Navigator
{
public:
    QStringList calls;
    void go(const QString &location) override { calls << "go " + location; }
};

class FakePane final : public DeskPane
{
public:
    explicit FakePane(QStringList &log) : m_log(log) {}
    void copySelection() override { m_log << "pane.copy"; }
    void pasteClipboard() override { m_log << "pane.paste"; }
    void attachImage() override { m_log << "pane.image"; }
    void attachFiles() override { m_log << "pane.files"; }
    void toggleSearch() override { m_log << "pane.find"; }

private:
    QStringList &m_log;
};

class FakeView final : public DeskMachineView
{
public:
    explicit FakeView(QStringList &log) : m_log(log), pane(log) {}
    void newTerminal() override { m_log << "view.newTerminal"; }
    void closeActive() override { m_log << "view.close"; }
    void clearFinished() override { m_log << "view.clear"; }
    void nextAttention() override { m_log << "view.attention"; }
    void step(int delta) override { m_log << QStringLiteral("view.step%1").arg(delta); }
    void selectNth(int n) override { m_log << QStringLiteral("view.nth%1").arg(n); }
    void toggleView() override { m_log << "view.toggleView"; }
    void toggleFiles() override { m_log << "view.toggleFiles"; }
    DeskPane *activePane() override { return &pane; }

private:
    QStringList &m_log;

public:
    FakePane pane;
};

// The window's real focus decides whether a text input has it; the rest is set by the case.
class Surface final : public DeskSurface
{
public:
    Surface(QQuickWindow &window, QStringList &log) : m_window(window), m_log(log), view(log), wall(log) {}
    DeskMachineView *machineView() override { return viewMounted ? &view : nullptr; }
    DeskPane *pinnedPane() override { return wallMounted ? &wall : nullptr; }
    bool textInputFocused() override
    {
        QQuickItem *item = m_window.activeFocusItem();
        return item && item->inherits("QQuickTextInput");
    }
    bool sheetOpen() override { return sheet; }
    void copyText() override { m_log << "field.copy"; }
    void pasteText() override { m_log << "field.paste"; }

    bool viewMounted = false;
    bool wallMounted = false;
    bool sheet = false;

private:
    QQuickWindow &m_window;
    QStringList &m_log;

public:
    FakeView view;
    FakePane wall;
};

// A key the menus leave alone lands on the focused item (the terminal pane in the console,
// which turns Ctrl+C into 0x03 by its own keyboard table).
class KeySink final : public QQuickItem
{
public:
    QStringList &log;
    explicit KeySink(QStringList &l) : log(l) { setFlag(ItemIsFocusScope, false); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        const bool modifierAlone = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
        if (!modifierAlone)
            log << QStringLiteral("sink ") + QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText);
        event->accept();
    }
};

} // namespace

class TestMenuKeys final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_settingsDir = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir->path());
    }

    // (key × state) → exactly one command, or none.
    void dispatches_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("calls");
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        const int ctrlAlt = int(Qt::ControlModifier | Qt::AltModifier);
        QTest::newRow("new terminal, no machine") << int(Qt::Key_T) << ctrlShift << "none"
                                                  << QStringList{"sheet.newSession"};
        QTest::newRow("new terminal, machine") << int(Qt::Key_T) << ctrlShift << "view" << QStringList{"view.newTerminal"};
        QTest::newRow("close, no machine") << int(Qt::Key_W) << ctrlShift << "none" << QStringList{};
        QTest::newRow("machines from a machine") << int(Qt::Key_2) << ctrlAlt << "view"
                                                 << QStringList{"go /machines?place=machines"};
        QTest::newRow("session 5") << int(Qt::Key_5) << int(Qt::AltModifier) << "view" << QStringList{"view.nth5"};
        QTest::newRow("next session by page down") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << "view"
                                                   << QStringList{"view.step1"};
        QTest::newRow("previous session") << int(Qt::Key_BracketLeft) << ctrlAlt << "view" << QStringList{"view.step-1"};
        QTest::newRow("copy on the wall") << int(Qt::Key_C) << ctrlShift << "wall" << QStringList{"pane.copy"};
        QTest::newRow("paste in the field") << int(Qt::Key_V) << ctrlShift << "field" << QStringList{"field.paste"};
        QTest::newRow("paste by shift insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "view"
                                               << QStringList{"pane.paste"};
        QTest::newRow("go to under a sheet") << int(Qt::Key_K) << ctrlShift << "sheet" << QStringList{};
        QTest::newRow("ctrl c reaches the terminal") << int(Qt::Key_C) << int(Qt::ControlModifier) << "view"
                                                     << QStringList{"sink Ctrl+C"};
        QTest::newRow("ctrl q reaches the terminal") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "view"
                                                     << QStringList{"sink Ctrl+Q"};
        QTest::newRow("settings") << int(Qt::Key_Comma) << int(Qt::ControlModifier) << "none"
                                  << QStringList{"go /machines?place=settings"};
    }
    void dispatches()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, state);
        QFETCH(QStringList, calls);
        AppDelegate delegate(nullptr, std::nullopt);
        MainWindow window(&delegate, std::make_unique<SilentBadge>(), std::make_unique<SystemPasteboard>());
        window.awakeFromNib();
        QStringList log;
        Recorder nav;
        Surface surface(window, log);
        surface.viewMounted = state == "view" || state == "field" || state == "sheet";
        surface.wallMounted = state == "wall";
        surface.sheet = state == "sheet";
        DesktopShellSeams seams;
        seams.navigator = &nav;
        seams.messenger = window.messenger()->applicationEnd();
        seams.showNewSession = [&log](std::optional<QString>, QStringList) { log << "sheet.newSession"; };
        seams.showJump = [&log](QList<DeskJumpEntry>) { log << "sheet.jump"; };
        DesktopShellController shell(seams);
        shell.setSurface(&surface);
        shell.start(*parseDeskLocation(surface.viewMounted ? QStringLiteral("/machines?open=m1") : QStringLiteral("/machines")));
        QTRY_VERIFY(window.appMenus()->menu(QStringLiteral("View")));

        // What has the focus: a text field, or a plain item standing for the terminal.
        KeySink sink(log);
        sink.setParentItem(window.contentItem());
        QQuickItem *field = nullptr;
        if (state == "field" || state == "sheet") {
            QQmlComponent component(window.engine());
            component.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
            field = qobject_cast<QQuickItem *>(component.create());
            QVERIFY(field);
            field->setParentItem(window.contentItem());
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        (field ? field : static_cast<QQuickItem *>(&sink))->forceActiveFocus();
        nav.calls.clear();
        QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(20);
        log << nav.calls;
        QCOMPARE(log, calls);
        delete field;
    }

    // The console comes and goes (sign-out, sign-in): its menus leave and return, and the keys
    // still reach the console of the moment.
    void menusComeAndGo()
    {
        AppDelegate delegate(nullptr, std::nullopt);
        MainWindow window(&delegate, std::make_unique<SilentBadge>(), std::make_unique<SystemPasteboard>());
        window.awakeFromNib();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Recorder nav;
        DesktopShellSeams seams;
        seams.navigator = &nav;
        seams.messenger = window.messenger()->applicationEnd();
        for (int round = 0; round < 3; ++round) {
            auto shell = std::make_unique<DesktopShellController>(seams);
            shell->start(*parseDeskLocation(QStringLiteral("/machines")));
            QTest::qWait(30);
            shell.reset();
            QTest::qWait(30);
        }
        QVERIFY(window.appMenus()->menus().isEmpty());
        DesktopShellController shell(seams);
        shell.start(*parseDeskLocation(QStringLiteral("/machines")));
        QTest::qWait(30);
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        nav.calls.clear();
        QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(nav.calls, QStringList{"go /machines?place=machines"});
    }

    // Only the held keys that should repeat do.
    void repeatsOnlyWhereAsked()
    {
        AppDelegate delegate(nullptr, std::nullopt);
        MainWindow window(&delegate, std::make_unique<SilentBadge>(), std::make_unique<SystemPasteboard>());
        window.awakeFromNib();
        QStringList log;
        Surface surface(window, log);
        surface.viewMounted = true;
        double font = 13.0;
        DesktopShellSeams seams;
        seams.messenger = window.messenger()->applicationEnd();
        seams.fontSize = [&font] { return font; };
        seams.setFontSize = [&font](double size) { font = size; };
        DesktopShellController shell(seams);
        shell.setSurface(&surface);
        shell.start(*parseDeskLocation(QStringLiteral("/machines?open=m1")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        // A repeating press of Next Session acts; a repeating press of New Terminal does not.
        qt_handleKeyEvent(&window, QEvent::KeyPress, Qt::Key_PageDown, Qt::ControlModifier, QString(), true);
        qt_handleKeyEvent(&window, QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, QString(), true);
        qt_handleKeyEvent(&window, QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, QString(), true);
        QTest::qWait(50);
        QCOMPARE(log, QStringList{"view.step1"});
        QCOMPARE(font, 14.0);
    }

private:
    std::unique_ptr<QTemporaryDir> m_settingsDir;
};

QTEST_MAIN(TestMenuKeys)
#include "tst_menu_keys.moc"
