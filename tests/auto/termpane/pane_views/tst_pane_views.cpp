#include "common/test_main.h"
#include "core/agent/session_input_queue.h"
#include "core/termpane/terminal_pane_controller.h"
#include "ui/kit/qz_appearance.h"
#include "ui/panes/pane_view_state.h"
#include "ui/panes/terminal_screen_model.h"
#include "ui/panes/terminal_selection_layer.h"
#include "ui/terminal/terminal_view.h"
#include "ui/ui_module.h"

#include "support/fake_pane_link.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <functional>

using namespace quenmar;
using namespace quenmar::termpane;
using namespace quenmar::termpane::testing;
using quenmar::ui::TerminalView;

namespace {

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *hit = find(child, name))
            return hit;
    }
    return nullptr;
}

QString picture(const QString &name)
{
    return QStringLiteral(QUENMAR_BINARY_DIR "/") + name;
}

const char kOutput[] = "\x1b[1;32muser@studio\x1b[0m:\x1b[1;34m~/src/quenmar\x1b[0m$ ls -l\r\n"
                       "total 24\r\n"
                       "drwxr-xr-x 4 user user 4096 Dec 16 18:02 \x1b[1;34mbuild\x1b[0m\r\n"
                       "-rw-r--r-- 1 user user  812 Dec 16 17:40 CMakeLists.txt\r\n"
                       "-rw-r--r-- 1 user user 2310 Dec 16 17:41 README.md\r\n"
                       "\x1b[31merror:\x1b[0m could not open 'notes.txt' (see https://example.com/help)\r\n"
                       "中文 abc — wide characters\r\n"
                       "\x1b[1;32muser@studio\x1b[0m:\x1b[1;34m~/src/quenmar\x1b[0m$ ";

struct Rig
{
    Rig()
    {
        pane = std::make_unique<TerminalPaneController>("m1", "s1", PaneConfig::pane(), clock);
        pane->wire(link);
        link->output(kOutput);
    }
    bool load(bool grid = false, bool screen = false, QObject *screenModel = nullptr)
    {
        ui::registerQmlModules(view.engine());
        view.setInitialProperties({{"pane", QVariant::fromValue(pane.get())},
                                   {"grid", grid},
                                   {"screen", screen},
                                   {"screenModel", QVariant::fromValue(screenModel)}});
        view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/PaneHost.qml")));
        if (view.status() != QQuickView::Ready) {
            qWarning() << view.errors();
            return false;
        }
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
    // The terminal screen's pane in place of the desktop pane, with the same output.
    void screenPane()
    {
        // Addresses are recorded, never opened.
        PaneServices services;
        services.openUrl = [this](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        services.toast = [this](const QString &message) { toasts << message; };
        pane = std::make_unique<TerminalPaneController>("m1", "s1", PaneConfig::screen(), clock, services);
        pane->wire(link);
        link->output(kOutput);
    }
    TerminalView *terminal() { return qobject_cast<TerminalView *>(find(view.contentItem(), "terminal-view")); }
    // The view state of the terminal area the shown terminal lies in.
    ui::PaneViewState *viewState()
    {
        TerminalView *t = terminal();
        return t && t->parentItem() ? t->parentItem()->property("viewState").value<ui::PaneViewState *>() : nullptr;
    }
    QImage shot(const QString &name)
    {
        QTest::qWait(60);
        const QImage image = view.grabWindow();
        image.save(picture(name));
        return image;
    }

    QStringList opened;
    QStringList toasts;
    ManualClock clock;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::unique_ptr<TerminalPaneController> pane;
    QQuickView view;
};

// How many pixels of a band of the pane (520 wide) differ from its colour: text drawn there.
int inked(const QImage &image, int top, int height)
{
    int n = 0;
    const QRgb ground = qRgb(0x13, 0x13, 0x11);
    for (int y = top; y < top + height && y < image.height(); ++y) {
        for (int x = 0; x < 520; ++x)
            n += image.pixel(x, y) != ground ? 1 : 0;
    }
    return n;
}

} // namespace

class TestPaneViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ui::QzAppearance::instance()->setMode(ThemeMode::Dark);
        ui::QzAppearance::instance()->setProgress(1.0);
        ui::QzAppearance::instance()->setReducedMotion(true);
    }

    void paneWithOutputAndSelection()
    {
        Rig rig;
        QVERIFY(rig.load());
        auto *view = rig.terminal();
        QVERIFY(view);
        QTRY_VERIFY(view->fitColumns() > 40);
        QCOMPARE(rig.pane->model()->columns(), view->fitColumns()); // the pane sized the model to the view
        rig.pane->controller()->setSelection(rig.pane->controller()->anchorAt(1, 0),
                                             rig.pane->controller()->anchorAt(3, 10));
        const QImage image = rig.shot("pane-output.png").convertToFormat(QImage::Format_RGB32);
        QVERIFY(inked(image, 0, int(view->cellHeight() * 3)) > 200);
        QCOMPARE(inked(image, 280, 18), 0); // below the output the pane is bare
    }

    void paneWithFind()
    {
        Rig rig;
        QVERIFY(rig.load());
        rig.pane->toggleSearch();
        QTRY_VERIFY(find(rig.view.contentItem(), "term-search-field"));
        rig.pane->search()->search("user");
        QCOMPARE(rig.pane->search()->label(), QStringLiteral("8 / 8"));
        auto *label = find(rig.view.contentItem(), "term-search-label");
        QCOMPARE(label->property("text").toString(), QStringLiteral("8 / 8"));
        rig.shot("pane-find.png");
        rig.pane->toggleSearch();
        QTRY_VERIFY(!find(rig.view.contentItem(), "term-search-field"));
    }

    void paneStrips_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("reconnecting and foreign")
            << "reconnect-foreign" << QStringList{"pane-reconnecting", "pane-foreign"};
        QTest::newRow("blocked") << "blocked" << QStringList{"pane-blocked"};
        QTest::newRow("drop") << "drop" << QStringList{"drop-overlay"};
    }
    void paneStrips()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, shown);
        Rig rig;
        QVERIFY(rig.load());
        QTRY_VERIFY(rig.terminal()->fitColumns() > 0);
        if (state == u"reconnect-foreign") {
            rig.pane->setLoading(true);
            rig.link->size(140, 50, false);
            QVERIFY(rig.pane->sizing()->foreign());
            QCOMPARE(rig.terminal()->scale() < 1.0, true); // drawn at the other screen's size, scaled down
            QCOMPARE(rig.pane->model()->columns(), 140);
        } else if (state == u"blocked") {
            rig.link->security();
        } else {
            QVERIFY(rig.viewState());
            rig.viewState()->setDropHover(true);
        }
        for (const char *name : {"pane-reconnecting", "pane-foreign", "pane-blocked", "drop-overlay"}) {
            auto *item = find(rig.view.contentItem(), name);
            QVERIFY(item);
            QTRY_COMPARE(item->isVisible(), shown.contains(name));
        }
        rig.shot(QStringLiteral("pane-%1.png").arg(state));
    }

    // A layout switch drops the pane's view and binds a new one, elsewhere, to the same
    // controller: the same cells, drawn the same, attached once.
    void reparentKeepsTheCells()
    {
        Rig rig;
        QVERIFY(rig.load(false));
        QTRY_VERIFY(rig.terminal() && rig.terminal()->fitColumns() > 0);
        auto *first = rig.terminal();
        const QStringList before = rig.pane->model()->lines();
        const QImage a = rig.shot("pane-before-reparent.png");
        rig.view.rootObject()->setProperty("grid", true);
        QTRY_VERIFY(rig.terminal() && rig.terminal() != first);
        QCOMPARE(rig.terminal()->model(), rig.pane->model());
        QCOMPARE(rig.pane->model()->lines(), before);
        const QImage b = rig.shot("pane-after-reparent.png");
        const int w = int(rig.terminal()->width());
        const int h = int(rig.terminal()->cellHeight() * 8);
        const QPoint at = rig.terminal()->mapToScene(QPointF(0, 0)).toPoint();
        QCOMPARE(b.copy(at.x(), at.y(), w, h), a.copy(0, 0, w, h));
        QCOMPARE(rig.link->only({"attach"}).size(), 1);
    }

    // The controller goes while a view of it still stands (the registry drops a session's
    // terminal before the view of a layout that is being torn down has gone): the view shows
    // nothing more and prints no error of its bindings.
    void controllerGoesBeforeItsView()
    {
        Rig rig;
        QVERIFY(rig.load(false));
        QTRY_VERIFY(rig.terminal() && rig.terminal()->fitColumns() > 0);
        QPointer<TerminalView> view = rig.terminal();
        QTest::failOnWarning(QRegularExpression(QStringLiteral("TypeError|Cannot read property|Unable to assign")));
        rig.pane.reset();
        QTRY_VERIFY(view && !view->isVisible());
        QCOMPARE(rig.terminal(), view.data());
    }

    void screenInBothEditions_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << ThemeMode::Light;
        QTest::newRow("dark") << ThemeMode::Dark;
    }
    void screenInBothEditions()
    {
        QFETCH(ThemeMode, mode);
        ui::QzAppearance::instance()->setMode(mode);
        Rig rig;
        rig.screenPane();
        rig.view.resize(420, 760);
        QVERIFY(rig.load(false, true));
        QTRY_VERIFY(find(rig.view.contentItem(), "cap-esc"));
        QVERIFY(rig.pane->attached()); // the screen wants its terminal attached
        rig.pane->latch()->toggle();
        rig.shot(mode == ThemeMode::Light ? "screen-light.png" : "screen-dark.png");
        QVERIFY(find(rig.view.contentItem(), "cap-enter")->width() > find(rig.view.contentItem(), "cap-up")->width());
        ui::QzAppearance::instance()->setMode(ThemeMode::Dark);
    }

    // The screen over its model: the Chat/Terminal tabs and the session's actions in the header;
    // in the terminal the launch bar (a shell offers the agents) and the compose bar; the Chat
    // tab remembers the choice, and the chat view then takes the place of the terminal.
    void screenWithItsModel_data() { screenInBothEditions_data(); }
    void screenWithItsModel()
    {
        QFETCH(ThemeMode, mode);
        ui::QzAppearance::instance()->setMode(mode);
        Rig rig;
        rig.screenPane();
        auto queue = std::make_shared<SessionInputQueue>(
            rig.clock, [](QString, QString, QByteArray) -> QCoro::Task<void> { co_return; });
        auto shell = std::make_shared<const SessionView>("s1", "bash", "build", 1, SessionStatus::running,
                                                         QStringLiteral("none"));
        auto agent = std::make_shared<const SessionView>("s1", "claude", "fix the build", 1, SessionStatus::running,
                                                         QStringLiteral("claude"));
        QStringList chosen;
        ui::TerminalScreenModel::Ops ops;
        ops.choose = [&chosen](SessionViewMode m) { chosen << (m == SessionViewMode::chat ? "chat" : "terminal"); };
        ops.makeChatView = [&]() {
            ui::ChatViewDeps deps;
            deps.clock = &rig.clock;
            deps.queue = queue;
            deps.local = std::make_shared<ChatLocal>();
            auto *chat = new ui::ChatViewModel("m1", "s1", deps);
            chat->setSession(agent);
            ChatMsg asked;
            asked.n = 1;
            asked.role = ChatRole::user;
            asked.text = QStringLiteral("Why does the build fail?");
            ChatMsg answer;
            answer.n = 2;
            answer.role = ChatRole::agent;
            answer.text = QStringLiteral("`notes.txt` is missing; I restored it from git.");
            chat->setChat(ChatState{true, QList<ChatMsg>{asked, answer}});
            return chat;
        };
        ui::TerminalScreenModel screen(rig.pane.get(), ops);
        auto *launches = new ui::LaunchBarModel;
        screen.setLaunches(launches,
                           [launches](const QStringList &agents) { launches->setLaunches(agentLaunches(agents)); });
        ui::TerminalScreenInputs in;
        in.sessionId = "s1";
        in.machineLabel = "studio";
        in.view = shell;
        in.listed = true;
        in.chatSupported = true;
        in.agents = {"claude", "codex"};
        screen.setInputs(in);
        rig.view.resize(420, 760);
        QVERIFY(rig.load(false, true, &screen));
        const auto shown = [&rig](const char *name) {
            QQuickItem *item = find(rig.view.contentItem(), name);
            return item && item->isVisible();
        };
        QTRY_VERIFY(rig.pane->attached());
        for (const char *name : {"session-actions", "launch-claude", "compose-line", "cap-esc"})
            QVERIFY2(shown(name), name);
        QVERIFY(!shown("session-view-toggle")); // a shell cannot chat
        rig.shot(mode == ThemeMode::Light ? "screen-shell-light.png" : "screen-shell-dark.png");

        in.view = agent;
        in.remembered = SessionViewMode::terminal;
        screen.setInputs(in);
        QTRY_VERIFY(shown("session-view-toggle"));
        QVERIFY(!shown("launch-claude")); // an agent session launches nothing
        QQuickItem *tabs = find(rig.view.contentItem(), "session-view-toggle");
        QTest::mouseClick(&rig.view, Qt::LeftButton, Qt::NoModifier,
                          tabs->mapToScene(QPointF(tabs->width() / 4, tabs->height() / 2)).toPoint());
        QTRY_COMPARE(chosen, QStringList{"chat"});
        in.remembered = SessionViewMode::chat;
        screen.setInputs(in);
        QTRY_VERIFY(!rig.pane->attached());
        QTRY_VERIFY(shown("chat-view"));
        QVERIFY(!shown("input-panel"));
        QVERIFY(!shown("terminal-view"));
        rig.shot(mode == ThemeMode::Light ? "screen-chat-light.png" : "screen-chat-dark.png");
        ui::QzAppearance::instance()->setMode(ThemeMode::Dark);
    }

    // Touch selection on the terminal screen, with real touches: a long press selects the word
    // (snapped to its address) and opens the menu; dragging the end handle widens the
    // selection with the loupe showing; Copy copies; "Open Link" hands the address to the
    // pane's opener; a javascript: text is offered no "Open Link" and the pane refuses it.
    void touchSelection_data() { screenInBothEditions_data(); }
    void touchSelection()
    {
        QFETCH(ThemeMode, mode);
        ui::QzAppearance::instance()->setMode(mode);
        const QString edition = mode == ThemeMode::Light ? "light" : "dark";
        static QPointingDevice *finger = QTest::createTouchDevice();
        Rig rig;
        rig.screenPane();
        rig.view.resize(420, 760);
        QVERIFY(rig.load(false, true));
        auto *view = rig.terminal();
        QTRY_VERIFY(view && view->fitColumns() > 30);
        auto *layer = qobject_cast<ui::TerminalSelectionLayer *>(find(rig.view.contentItem(), "selection-layer"));
        QVERIFY(layer);
        ui::TouchSelection *touch = layer->selection();
        rig.link->output("\r\nread https://example.com/docs. then\r\nrun javascript:alert(1)\r\n");
        const auto lineOf = [&](const QString &text) {
            const QStringList lines = rig.pane->model()->lines();
            for (int i = lines.size() - 1; i >= 0; --i) {
                if (lines[i].contains(text))
                    return i;
            }
            return -1;
        };
        const int linkLine = lineOf("https://example.com/docs");
        QVERIFY(linkLine >= 0);
        const int linkColumn = int(rig.pane->model()->lines()[linkLine].indexOf("https"));
        const auto cellInWindow = [&](int line, int column) {
            return view
                ->mapToScene(view->cellPosition(line, column) + QPointF(view->cellWidth() / 2, view->cellHeight() / 2))
                .toPoint();
        };
        // The menu's entries are made again whenever it opens: let the old ones go first.
        const auto shown = [&](const QString &name) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickItem *item = find(rig.view.contentItem(), name);
            return item && item->isVisible();
        };
        const auto tap = [&](const QString &name) {
            QTest::qWait(100); // the menu's row lays its entries out at the next frame
            QQuickItem *item = find(rig.view.contentItem(), name);
            QVERIFY2(item && item->isVisible(), qPrintable(name));
            const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
            QTest::touchEvent(&rig.view, finger).press(0, at);
            QTest::touchEvent(&rig.view, finger).release(0, at);
        };
        const auto longPress = [&](QPoint at) {
            QTest::touchEvent(&rig.view, finger).press(0, at);
            QTRY_VERIFY_WITH_TIMEOUT(touch->hasSelection(), 2000);
            QTest::qWait(50);
            QTest::touchEvent(&rig.view, finger).release(0, at);
        };

        // A long press on the address: the word with its full stop, then the address alone.
        const QPoint onLink = cellInWindow(linkLine, linkColumn + 10);
        QTest::touchEvent(&rig.view, finger).press(0, onLink);
        QTest::qWait(300);
        QVERIFY(!touch->hasSelection()); // not long enough yet
        QTRY_VERIFY_WITH_TIMEOUT(touch->hasSelection(), 2000);
        QCOMPARE(rig.pane->controller()->selectedText(), QStringLiteral("https://example.com/docs."));
        QTest::touchEvent(&rig.view, finger).release(0, onLink);
        QCOMPARE(rig.pane->controller()->selectedText(), QStringLiteral("https://example.com/docs"));
        QTRY_VERIFY(shown("selection-menu"));
        for (const char *item :
             {"selection-menu-copy", "selection-menu-paste", "selection-menu-open-link", "selection-menu-select-all"})
            QTRY_VERIFY2(shown(item), item);
        QVERIFY(shown("selection-handles"));
        rig.shot(QStringLiteral("screen-touch-menu-%1.png").arg(edition));

        // The end handle, dragged six cells on: the loupe shows while it moves.
        QQuickItem *endTarget = find(rig.view.contentItem(), "selection-handle-end");
        QVERIFY(endTarget && endTarget->width() > 0);
        const QPoint grab = endTarget->mapToScene(QPointF(endTarget->width() / 2, endTarget->height() / 2)).toPoint();
        QTest::touchEvent(&rig.view, finger).press(0, grab);
        QVERIFY(!touch->menuShown());
        QVERIFY(shown("selection-loupe"));
        const int step = int(std::lround(view->cellWidth()));
        for (int i = 1; i <= 6; ++i)
            QTest::touchEvent(&rig.view, finger).move(0, grab + QPoint(i * step, 0));
        QCOMPARE(rig.pane->controller()->selectedText(), QStringLiteral("https://example.com/docs. then"));
        QVERIFY(shown("selection-loupe"));
        rig.shot(QStringLiteral("screen-touch-drag-%1.png").arg(edition));
        QTest::touchEvent(&rig.view, finger).release(0, grab + QPoint(6 * step, 0));
        QVERIFY(!shown("selection-loupe"));
        QTRY_VERIFY(shown("selection-menu-copy"));
        QVERIFY(!shown("selection-menu-open-link"));

        // Copy.
        QGuiApplication::clipboard()->setText("before");
        tap("selection-menu-copy");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.com/docs. then"));
        QVERIFY(!rig.pane->controller()->hasSelection());
        QTRY_VERIFY(!shown("selection-menu"));

        // "Open Link" goes to the pane's opener.
        longPress(onLink);
        QTRY_VERIFY(shown("selection-menu-open-link"));
        tap("selection-menu-open-link");
        QTRY_COMPARE(rig.opened, QStringList{"https://example.com/docs"});
        QVERIFY(!rig.pane->controller()->hasSelection());

        // A javascript: address is no link.
        const int jsLine = lineOf("javascript:alert(1)");
        QVERIFY(jsLine >= 0);
        const int jsColumn = int(rig.pane->model()->lines()[jsLine].indexOf("javascript"));
        auto *controller = rig.pane->controller();
        controller->setSelection(controller->anchorAt(jsLine, jsColumn), controller->anchorAt(jsLine, jsColumn + 19));
        QCOMPARE(controller->selectedText(), QStringLiteral("javascript:alert(1)"));
        touch->openSelectionMenu();
        QTRY_VERIFY(shown("selection-menu-copy"));
        QVERIFY(!shown("selection-menu-open-link"));
        rig.pane->openLink(controller->selectedText());
        QCOMPARE(rig.opened, QStringList{"https://example.com/docs"});
        QCOMPARE(rig.toasts, QStringList{"Could not open that link"});

        // A long press on blank space offers Paste and Select All at the finger.
        controller->clearSelection();
        const QPoint blank = cellInWindow(rig.pane->model()->lineCount() - 1, 20);
        QTest::touchEvent(&rig.view, finger).press(0, blank);
        QTest::qWait(700);
        QTest::touchEvent(&rig.view, finger).release(0, blank);
        QTRY_VERIFY(shown("selection-menu-paste"));
        QVERIFY(!shown("selection-menu-copy"));
        QVERIFY(shown("selection-menu-select-all"));
        tap("selection-menu-select-all");
        QTRY_VERIFY(shown("selection-menu-copy"));
        QVERIFY(controller->selectedText().startsWith("user@studio:~/src/quenmar$ ls -l\ntotal 24"));
        QVERIFY(controller->selectedText().endsWith("\nrun javascript:alert(1)"));
        ui::QzAppearance::instance()->setMode(ThemeMode::Dark);
    }

    // A finger dragged across the text: the desktop pane selects as with the mouse; the
    // terminal screen leaves selecting to its long press.
    void fingerDrag_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QString>("selected");
        QTest::newRow("pane") << false << "total 24";
        QTest::newRow("screen") << true << "";
    }
    void fingerDrag()
    {
        QFETCH(bool, screen);
        QFETCH(QString, selected);
        static QPointingDevice *finger = QTest::createTouchDevice();
        Rig rig;
        if (screen)
            rig.screenPane();
        QVERIFY(rig.load(false, screen));
        auto *view = rig.terminal();
        QTRY_VERIFY(view && view->fitColumns() > 20);
        const auto at = [&](int column) {
            return view->mapToScene(view->cellPosition(1, column) + QPointF(1, view->cellHeight() / 2)).toPoint();
        };
        QTest::touchEvent(&rig.view, finger).press(0, at(0));
        for (int column = 1; column <= 8; ++column)
            QTest::touchEvent(&rig.view, finger).move(0, at(column));
        QTest::touchEvent(&rig.view, finger).release(0, at(8));
        QCOMPARE(rig.pane->controller()->selectedText(), selected);
    }

    void viewClaimsProgramKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << true;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << true;
        QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Alt+2") << int(Qt::Key_2) << int(Qt::AltModifier) << false;
    }
    void viewClaimsProgramKeys()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, claimed);
        Rig rig;
        QVERIFY(rig.load());
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(mods));
        override.ignore();
        QCoreApplication::sendEvent(rig.terminal(), &override);
        QCOMPARE(override.isAccepted(), claimed);
    }

    // Wheel over the view: the router takes it while the program reports the wheel; a point
    // below the screen aims at the last row.
    void wheelGoesThroughTheRouter()
    {
        Rig rig;
        QVERIFY(rig.load());
        auto *view = rig.terminal();
        QTRY_VERIFY(view->fitRows() > 5);
        rig.link->log.clear();
        auto wheel = [&](QPointF at, int dy) {
            QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view, &e);
        };
        rig.link->output(QByteArray(60, '\n'));
        QTRY_VERIFY(view->maxContentY() > 0);
        wheel(QPointF(30, 30), 120); // no mouse mode: the scrollback scrolls, nothing is sent
        QVERIFY(rig.link->only({"input"}).isEmpty());
        QVERIFY(!view->atBottom());
        rig.link->output("\x1b[?1000h\x1b[?1006h");
        QVERIFY(view->atBottom()); // the program wants the wheel: back to its screen first
        wheel(QPointF(30, view->height() + 200), -120);
        const QString last =
            QStringLiteral("\\x1b[<65;%1;%2M").arg(view->cellAt(QPointF(30, 0)).x() + 1).arg(rig.pane->model()->rows());
        QCOMPARE(rig.link->only({"input"}), QStringList(3, "input s1 " + last));
    }

    // The screen's own controls: the header made of the kit's header with its back control;
    // a long touch hold on a repeating cap stops repeating when the finger lifts; arming Ctrl
    // gives the terminal the keyboard; the jump control's tooltip and its 220 ms ride down.
    void screenControls()
    {
        static QPointingDevice *finger = QTest::createTouchDevice();
        QStyleHints *hints = QGuiApplication::styleHints();
        const int holdInterval = hints->mousePressAndHoldInterval();
        hints->setMousePressAndHoldInterval(40); // a hold is long soon
        Rig rig;
        rig.screenPane();
        rig.view.resize(420, 760);
        QVERIFY(rig.load(false, true));
        auto *view = rig.terminal();
        QTRY_VERIFY(view && view->fitRows() > 5);
        QTRY_VERIFY(rig.pane->attached());
        QQuickItem *root = rig.view.contentItem();
        const auto centre = [](QQuickItem *item) {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };

        QQuickItem *header = find(root, "terminal-header");
        QVERIFY(header && header->inherits("QQuickRectangle"));
        QQuickItem *title = find(header, "headerTitleSlot");
        QVERIFY(title && find(title, "terminal-title"));
        bool back = false;
        std::function<void(QQuickItem *)> lookForBack = [&](QQuickItem *item) {
            back = back || (item->property("tooltip").toString() == QLatin1String("Back") && item->isVisible());
            for (QQuickItem *child : item->childItems())
                lookForBack(child);
        };
        lookForBack(header);
        QVERIFY(back);

        // PgUp held past a long press, then lifted: the repeats stop with the finger.
        QQuickItem *pgup = find(root, "cap-pgup");
        QVERIFY(pgup);
        const auto pages = [&] { return rig.link->only({"input"}).filter("\\x1b[5~").size(); };
        rig.link->log.clear();
        QTest::touchEvent(&rig.view, finger).press(0, centre(pgup));
        QCOMPARE(pages(), 1);
        QTest::qWait(3 * 40); // longer than a long press
        rig.clock.advance(std::chrono::milliseconds(380 + 70));
        const qsizetype held = pages();
        QVERIFY(held >= 2);
        QTest::touchEvent(&rig.view, finger).release(0, centre(pgup));
        rig.clock.advance(std::chrono::milliseconds(2000));
        QCOMPARE(pages(), held);
        // A tap on Esc slid off the cap before the lift sends nothing.
        QQuickItem *esc = find(root, "cap-esc");
        rig.link->log.clear();
        QTest::touchEvent(&rig.view, finger).press(0, centre(esc));
        QTest::touchEvent(&rig.view, finger).move(0, centre(esc) + QPoint(0, -200));
        QTest::touchEvent(&rig.view, finger).release(0, centre(esc) + QPoint(0, -200));
        QVERIFY(rig.link->only({"input"}).isEmpty());
        hints->setMousePressAndHoldInterval(holdInterval);

        // Ctrl armed while the terminal does not have the keyboard gives it the keyboard.
        QVERIFY(!view->hasActiveFocus());
        QQuickItem *ctrl = find(root, "cap-ctrl");
        QTest::mouseClick(&rig.view, Qt::LeftButton, {}, centre(ctrl));
        QVERIFY(rig.pane->latch()->armed());
        QTRY_VERIFY(view->hasActiveFocus());

        // The jump control: its tooltip, and a ride to the bottom that takes its 220 ms.
        rig.link->output(QByteArray(200, '\n'));
        QTRY_VERIFY(view->maxContentY() > 100);
        view->setContentY(0);
        QQuickItem *jump = find(root, "jump-to-bottom");
        QTRY_COMPARE(jump->opacity(), 1.0);
        bool tip = false;
        for (QQuickItem *child : jump->childItems())
            tip = tip || child->property("tooltip").toString() == QLatin1String("Jump to bottom");
        QVERIFY(tip);
        QObject *ride = jump->findChild<QObject *>("jump-to-bottom-animation");
        QVERIFY(ride);
        QCOMPARE(ride->property("duration").toInt(), 220);
        QTest::mouseClick(&rig.view, Qt::LeftButton, {}, centre(jump));
        QVERIFY(ride->property("running").toBool());
        QVERIFY(view->contentY() < view->maxContentY());
        QTRY_COMPARE(view->contentY(), view->maxContentY());
    }
};

QUENMAR_TEST_MAIN(TestPaneViews)
#include "tst_pane_views.moc"
