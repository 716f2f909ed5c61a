// The console's keys end to end in one process: the host's window with its menu bar, the
// console's menu table sent over "quenmar/menu", real key events, and recording fakes for what
// the commands reach; then the same keys on the real console page with its machine view or
// pinned wall mounted over recording fakes, once as Qt key events and once typed on the X
// server through xdotool.

#include "common/test_main.h"
#include "host/app_delegate.h"
#include "host/app_menus.h"
#include "host/main_window.h"
#include "host/platform/dock_badge.h"
#include "host/platform/pasteboard.h"
#include "ui/kit/qz_appearance.h"
#include "ui/sessions/new_session_model.h"
#include "ui/shell/desktop_shell_controller.h"
#include "ui/shell/shell_view_model.h"
#include "ui/ui_module.h"
#include "ui/view_model/view_factory.h"

#include "support/shell_views_rig.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>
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
        const bool modifierAlone =
            key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
        if (!modifierAlone)
            log << QStringLiteral("sink ") + QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText);
        event->accept();
    }
};

QQuickItem *findShown(QQuickItem *root, const QString &name)
{
    if (!root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *hit = findShown(child, name))
            return hit;
    }
    return nullptr;
}

// The key as xdotool names it on the X server, e.g. "ctrl+shift+t", "ctrl+Next".
QString xdotoolKey(int key, int modifiers)
{
    static const QHash<int, QString> names{
        {Qt::Key_PageDown, QStringLiteral("Next")},
        {Qt::Key_PageUp, QStringLiteral("Prior")},
        {Qt::Key_Insert, QStringLiteral("Insert")},
        {Qt::Key_BracketLeft, QStringLiteral("bracketleft")},
        {Qt::Key_BracketRight, QStringLiteral("bracketright")},
    };
    QString name = names.value(key);
    if (name.isEmpty())
        name = QKeySequence(key).toString(QKeySequence::PortableText).toLower();
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("ctrl");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("alt");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("shift");
    parts << name;
    return parts.join(QLatin1Char('+'));
}

// Types the key on the X server, as a keyboard would: the event reaches the window that has the
// X input focus.
bool typeOnX(int key, int modifiers)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), xdotoolKey(key, modifiers)});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool sheetShown(QQuickWindow &window)
{
    for (QQuickItem *child : window.contentItem()->childItems()) {
        if (child->objectName() == QLatin1String("qz-sheet-host") && !child->property("done").toBool())
            return true;
    }
    return false;
}

// The rows of the mounted-views table; `onX` rows type their key on the X server.
void addMountedViewRows(bool onX)
{
    const auto newRow = [onX](const char *name) -> QTestData & {
        return QTest::newRow(onX ? qPrintable(QStringLiteral("%1 (xdotool)").arg(QLatin1String(name))) : name);
    };
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    const int ctrlAlt = int(Qt::ControlModifier | Qt::AltModifier);
    const int alt = int(Qt::AltModifier);
    const int ctrl = int(Qt::ControlModifier);
    const QString at = QStringLiteral("go /machines?open=m1%7C");
    // m1's sessions A (running, 1), B (waiting, 2), C (running, 3): Single lists B, C, A.
    newRow("new terminal, no machine") << int(Qt::Key_T) << ctrlShift << "none" << QStringList{"sheet.newSession"}
                                       << onX;
    newRow("new terminal, machine") << int(Qt::Key_T) << ctrlShift << "view" << QStringList{"start m1"} << onX;
    newRow("new terminal, wall") << int(Qt::Key_T) << ctrlShift << "wall" << QStringList{"sheet.newSession"} << onX;
    newRow("close, no machine") << int(Qt::Key_W) << ctrlShift << "none" << QStringList{} << onX;
    newRow("close the current session") << int(Qt::Key_W) << ctrlShift << "view" << QStringList{"close m1/B"} << onX;
    newRow("session 2") << int(Qt::Key_2) << alt << "view" << QStringList{at + "C"} << onX;
    newRow("session 5 of 3") << int(Qt::Key_5) << alt << "view" << QStringList{} << onX;
    newRow("session 2 on the wall") << int(Qt::Key_2) << alt << "wall" << QStringList{} << onX;
    newRow("next session") << int(Qt::Key_PageDown) << ctrl << "view" << QStringList{at + "C"} << onX;
    newRow("previous session wraps") << int(Qt::Key_PageUp) << ctrl << "view" << QStringList{at + "A"} << onX;
    newRow("next that needs you") << int(Qt::Key_J) << ctrlShift << "view" << QStringList{} << onX;
    newRow("machines from a machine") << int(Qt::Key_2) << ctrlAlt << "view"
                                      << QStringList{"go /machines?place=machines", "unmounted"} << onX;
    newRow("ctrl c reaches the terminal") << int(Qt::Key_C) << ctrl << "view" << QStringList{"input m1/B \\x03"} << onX;
    newRow("paste on the pane") << int(Qt::Key_V) << ctrlShift << "view" << QStringList{"view: pasteboard files"}
                                << onX;
    newRow("find on the pane") << int(Qt::Key_F) << ctrlShift << "view" << QStringList{"find bar"} << onX;
    newRow("image on the pane") << int(Qt::Key_V) << ctrlAlt << "view" << QStringList{"view: pick image"} << onX;
    newRow("copy without a pane") << int(Qt::Key_C) << ctrlShift << "none" << QStringList{} << onX;
    newRow("paste on the wall") << int(Qt::Key_V) << ctrlShift << "wall" << QStringList{"wall: pasteboard files"}
                                << onX;
    newRow("files on the wall") << int(Qt::Key_A) << ctrlAlt << "wall" << QStringList{"wall: pick files"} << onX;
    newRow("paste in the find field") << int(Qt::Key_V) << ctrlShift << "field" << QStringList{"field: pasted"} << onX;
    newRow("paste by shift insert in the field")
        << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "field" << QStringList{"field: pasted"} << onX;
    newRow("next session from the field") << int(Qt::Key_PageDown) << ctrl << "field" << QStringList{at + "C"} << onX;
    newRow("go to under a sheet") << int(Qt::Key_K) << ctrlShift << "sheet" << QStringList{} << onX;
    newRow("new terminal under a sheet") << int(Qt::Key_T) << ctrlShift << "sheet" << QStringList{} << onX;
    newRow("session 2 under a sheet") << int(Qt::Key_2) << alt << "sheet" << QStringList{} << onX;
}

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
        QTest::newRow("new terminal, no machine")
            << int(Qt::Key_T) << ctrlShift << "none" << QStringList{"sheet.newSession"};
        QTest::newRow("new terminal, machine")
            << int(Qt::Key_T) << ctrlShift << "view" << QStringList{"view.newTerminal"};
        QTest::newRow("close, no machine") << int(Qt::Key_W) << ctrlShift << "none" << QStringList{};
        QTest::newRow("machines from a machine")
            << int(Qt::Key_2) << ctrlAlt << "view" << QStringList{"go /machines?place=machines"};
        QTest::newRow("session 5") << int(Qt::Key_5) << int(Qt::AltModifier) << "view" << QStringList{"view.nth5"};
        QTest::newRow("next session by page down")
            << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << "view" << QStringList{"view.step1"};
        QTest::newRow("previous session")
            << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << "view" << QStringList{"view.step-1"};
        QTest::newRow("copy on the wall") << int(Qt::Key_C) << ctrlShift << "wall" << QStringList{"pane.copy"};
        QTest::newRow("paste in the field") << int(Qt::Key_V) << ctrlShift << "field" << QStringList{"field.paste"};
        QTest::newRow("shift insert is no menu key")
            << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "view" << QStringList{"sink Shift+Ins"};
        QTest::newRow("go to under a sheet") << int(Qt::Key_K) << ctrlShift << "sheet" << QStringList{};
        QTest::newRow("ctrl c reaches the terminal")
            << int(Qt::Key_C) << int(Qt::ControlModifier) << "view" << QStringList{"sink Ctrl+C"};
        QTest::newRow("ctrl q reaches the terminal")
            << int(Qt::Key_Q) << int(Qt::ControlModifier) << "view" << QStringList{"sink Ctrl+Q"};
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
        shell.start(*parseDeskLocation(surface.viewMounted ? QStringLiteral("/machines?open=m1")
                                                           : QStringLiteral("/machines")));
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
        qt_handleKeyEvent(&window, QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, QString(),
                          true);
        qt_handleKeyEvent(&window, QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, QString(), true);
        QTest::qWait(50);
        QCOMPARE(log, QStringList{"view.step1"});
        QCOMPARE(font, 14.0);
    }

    // (key × state) → exactly one command or none, on the console page itself: the host's keys
    // reach the mounted machine view, its focused pane, the pinned wall's pane, the focused
    // find field, or nothing under a sheet. Each row runs twice: as a Qt key event, and typed on
    // the X server through xdotool.
    void reachesTheMountedViews_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("onX");
        for (const bool onX : {false, true})
            addMountedViewRows(onX);
    }
    void reachesTheMountedViews()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, state);
        QFETCH(QStringList, calls);
        QFETCH(bool, onX);
        if (onX)
            QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                     "xdotool is not installed (scripts/setup.sh)");
        QzAppearance::instance()->setReducedMotion(true);
        AppDelegate delegate(nullptr, std::nullopt);
        MainWindow window(&delegate, std::make_unique<SilentBadge>(), std::make_unique<SystemPasteboard>());
        window.awakeFromNib();
        ui::registerQmlModules(window.engine());

        testing::ShellViewsRig rig;
        ShellViewModel *page = rig.page.get();
        rig.console.seams.navigator = &rig.nav;
        rig.console.seams.messenger = window.messenger()->applicationEnd();
        rig.console.seams.showNewSession = [&rig, page](std::optional<QString> machine, QStringList) {
            rig.log << "sheet.newSession";
            auto *model =
                new NewSessionSheetModel({Machine{QStringLiteral("m1"), QStringLiteral("box"), 0, std::nullopt}},
                                         machine, [](QString, QString, QString) {}, nullptr, {});
            QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
            Q_EMIT page->newSessionRequested(model);
        };
        rig.console.seams.showJump = [&rig](QList<DeskJumpEntry>) { rig.log << "sheet.jump"; };
        rig.attach();
        rig.feedMachines(QStringLiteral("A:r1 B:w2 C:r3"), QStringLiteral("P:r1 Q:r2"));
        const bool onMachine = state == "view" || state == "field" || state == "sheet";
        page->setQuery(*parseDeskLocation(onMachine             ? QStringLiteral("/machines?open=m1")
                                              : state == "wall" ? QStringLiteral("/machines?place=pinned")
                                                                : QStringLiteral("/machines")));
        auto *item = qobject_cast<QQuickItem *>(createView(*window.engine(), QStringLiteral("Quenmar.Shell"),
                                                           QStringLiteral("DesktopShell"), std::move(rig.page)));
        QVERIFY(item);
        window.setAppRoot(item);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        QTRY_VERIFY(window.appMenus()->menu(QStringLiteral("View")));

        if (onMachine) {
            // The current session's terminal takes the keyboard; the shell learns it is B.
            QTRY_VERIFY(page->machineView() && page->machineView()->activePane());
            QTRY_COMPARE(rig.nav.went.value(0), QStringLiteral("/machines?open=m1%7CB"));
            QTRY_VERIFY2(window.activeFocusItem() && window.activeFocusItem()->inherits("quenmar::ui::TerminalView"),
                         window.activeFocusItem() ? window.activeFocusItem()->metaObject()->className()
                                                  : "nothing focused");
        }
        if (state == "wall") {
            // A click in a pinned terminal makes it the wall's active pane.
            QTRY_VERIFY(findShown(item, "cell-m2/P"));
            QQuickItem *cell = findShown(item, "cell-m2/P");
            QTest::mouseClick(&window, Qt::LeftButton, {},
                              cell->mapToScene(QPointF(cell->width() / 2, cell->height() * 0.6)).toPoint());
            QTRY_COMPARE(page->pinnedWall()->activeKey(), QStringLiteral("m2/P"));
        }
        QQuickItem *field = nullptr;
        if (state == "field") {
            QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY(findShown(item, "term-search-field"));
            field = findShown(item, "term-search-field");
            QTest::mouseClick(&window, Qt::LeftButton, {},
                              field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
            QTRY_VERIFY(window.activeFocusItem() && window.activeFocusItem()->inherits("QQuickTextInput"));
        }
        if (state == "sheet") {
            QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY(sheetShown(window));
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::qWait(50);
        rig.log.clear();
        rig.nav.went.clear();

        const auto outcome = [&] {
            QStringList seen = rig.log;
            for (const QString &location : std::as_const(rig.nav.went))
                seen << "go " + location;
            if (onMachine && !page->machineView())
                seen << "unmounted";
            if (state == "view" && page->machineView() && page->machineView()->activePane()
                && page->machineView()->activePane()->searchOpen())
                seen << "find bar";
            if (field) {
                const QString text =
                    window.activeFocusItem() ? window.activeFocusItem()->property("text").toString() : QString();
                if (!text.isEmpty())
                    seen << "field: " + text;
            }
            return seen;
        };
        if (onX) {
            QVERIFY(typeOnX(key, modifiers));
            // The X server hands the key on in its own time: wait for the outcome, then a little
            // longer for anything more it might have done.
            if (!calls.isEmpty())
                static_cast<void>(QTest::qWaitFor([&] { return outcome() == calls; }, 3000));
            QTest::qWait(300);
        } else {
            QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QTest::qWait(80);
        }
        const QStringList seen = outcome();
        QCOMPARE(seen, calls);
        delete item;
    }

private:
    std::unique_ptr<QTemporaryDir> m_settingsDir;
};

QUENMAR_TEST_MAIN(TestMenuKeys)
#include "tst_menu_keys.moc"
