// The machine view's QML over its controller, fed by fakes: dragging a pane's head onto
// another pane stores the new order, a drop of plain text from elsewhere changes nothing, a
// layout switch keeps every terminal, and pictures of the page in both editions.

#include "common/test_main.h"
#include "ui/chat/ask_models.h"
#include "ui/console/machine_view_parts.h"
#include "ui/console/machine_view_state.h"
#include "ui/console/pinned_view_state.h"
#include "ui/kit/qz_appearance.h"
#include "ui/ui_module.h"

#include "auto/console/support/console_rigs.h"
#include "core/storage/key_value_store.h"
#include "support/accessible_names.h"
#include "support/console_fakes.h"
#include "support/recording_session_backend.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quenmar;
using namespace quenmar::ui;
using namespace quenmar::testing;

namespace {

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *hit = find(child, name))
            return hit;
    }
    return nullptr;
}

// One of this folder's host files in the window, shown.
bool showHost(QQuickView &view, const char *file, const QVariantMap &properties)
{
    ui::registerQmlModules(view.engine());
    view.setInitialProperties(properties);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/") + QString::fromLatin1(file)));
    if (view.status() != QQuickView::Ready) {
        qWarning() << view.errors();
        return false;
    }
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// The window as a PNG in the build folder, once the background picture (loaded
// asynchronously) is in.
void savePicture(QQuickView &view, const QString &name)
{
    if (QQuickItem *image = find(view.contentItem(), "wallpaper-image"))
        QTRY_VERIFY_WITH_TIMEOUT(image->property("status").toInt() == 1, 3000);
    QTest::qWait(80);
    view.grabWindow().save(QStringLiteral(QUENMAR_BINARY_DIR "/") + name);
}

struct ViewRig
{
    explicit ViewRig(const QString &seedView, int cols, const QString &sessions)
    {
        QCoro::waitFor(store.write("quenmar:view", seedView));
        QCoro::waitFor(store.write("quenmar:cols", QString::number(cols)));
        feed.push("m1", snapshot(sessions, clock.nowMs()));
        MachineViewServices services;
        auto registry =
            std::make_unique<termpane::PaneRegistry>(clock, std::make_shared<NoSource>(), termpane::PaneServices{});
        controller = std::make_unique<MachineViewState>(clock, feed, prefs, services, std::move(registry));
        controller->setInputs("m1", std::nullopt, false);
        QTRY_COMPARE_WITH_TIMEOUT(controller->cols(), cols, 2000);
    }
    bool load(double alpha = 1, ConsoleTools *tools = nullptr, MachineViewParts *parts = nullptr)
    {
        return showHost(view, "ViewHost.qml",
                        {{"controller", QVariant::fromValue(controller.get())},
                         {"termAlpha", alpha},
                         {"tools", QVariant::fromValue(tools)},
                         {"parts", QVariant::fromValue(parts)}});
    }
    QQuickItem *item(const QString &name) { return find(view.contentItem(), name); }
    QPoint centreOf(QQuickItem *it, double fx = 0.5, double fy = 0.5)
    {
        return it->mapToScene(QPointF(it->width() * fx, it->height() * fy)).toPoint();
    }
    int writes() const { return int(store.log().filter("write:").size()); }
    void shot(const QString &name) { savePicture(view, name); }

    ManualClock clock;
    FakeFeed feed;
    InMemoryKeyValueStore store;
    ConsolePrefs prefs{store};
    std::unique_ptr<MachineViewState> controller;
    QQuickView view;
};

class FakeWallFeed final : public WallFeed
{
public:
    std::shared_ptr<void> watch(std::function<void(const WallSnapshot &)> onChange) override
    {
        onChange(snap);
        return std::make_shared<int>(0);
    }
    WallSnapshot snap;
};

// The pinned wall over one machine's sessions, three of them pinned.
struct WallRig
{
    explicit WallRig(const QString &sessions)
    {
        const ui::MachineSnapshot machine = snapshot(sessions, clock.nowMs());
        feed.snap.fleet.machines = fetchedMachines({*machine.machine});
        feed.snap.fleet.conn.insert("m1", MachineConn::connected);
        feed.snap.fleet.sessions.insert("m1", machine.sessions);
        PinnedState pins;
        pins.usable = true;
        for (const char *id : {"build", "logs", "notes"})
            pins.doc.pins.append(Pin{QStringLiteral("m1"), QString::fromLatin1(id)});
        feed.snap.pins = pins;
        auto registry =
            std::make_unique<termpane::PaneRegistry>(clock, std::make_shared<NoSource>(), termpane::PaneServices{});
        controller = std::make_unique<PinnedViewState>(feed, prefs, PinnedWallServices{}, std::move(registry));
        controller->start();
    }
    bool load(ConsoleTools *tools = nullptr)
    {
        return showHost(view, "WallHost.qml",
                        {{"controller", QVariant::fromValue(controller.get())}, {"tools", QVariant::fromValue(tools)}});
    }
    void shot(const QString &name) { savePicture(view, name); }

    ManualClock clock;
    FakeWallFeed feed;
    InMemoryKeyValueStore store;
    ConsolePrefs prefs{store};
    std::unique_ptr<PinnedViewState> controller;
    QQuickView view;
};

// The application's edition, once its change has ended. A change of mode crossfades from the
// edition shown to the new one: progress 0 shows the old edition, and the crossfade keeps
// running (and moving the progress) for kTransitionMs whatever the progress is set to.
void showEdition(bool dark)
{
    QzAppearance *look = QzAppearance::instance();
    look->setMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    QTest::qWait(QzAppearance::kTransitionMs + 50);
    look->setProgress(1.0);
}

// The page's own ground (the place bar of the wall, the toolbar row of the machine view) is
// light in the light edition and dark in the dark one.
bool pageDiffersByEdition(QQuickView &view, bool dark)
{
    const QImage shot = view.grabWindow();
    QQuickItem *bar = find(view.contentItem(), "place-bar");
    if (!bar)
        return false;
    // Below the bar on the machine view (its bar may be red), inside it on the wall.
    QQuickItem *picker = find(view.contentItem(), "layout-picker");
    const QPointF at = picker ? QPointF(picker->mapToScene(QPointF(-24, picker->height() / 2)))
                              : bar->mapToScene(QPointF(bar->width() / 2, 4));
    const double dpr = view.effectiveDevicePixelRatio();
    const QColor c = shot.pixelColor(QPoint(int(at.x() * dpr), int(at.y() * dpr)));
    const bool looksDark = c.lightnessF() < 0.5;
    if (looksDark != dark)
        qWarning() << "ground" << c.name() << "at" << at << "in the" << (dark ? "dark" : "light") << "edition";
    return looksDark == dark;
}

} // namespace

class TestMachineViewPages final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QzAppearance::instance()->setReducedMotion(true); }

    void init() { showEdition(false); }

    // A head dragged so that the card's left edge (the pointer minus the grab point) lies at
    // `at` of the target's width: the new order is stored and a new view on the same store
    // shows it.
    void dragHeadOntoPane_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<double>("at");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("A onto B's right half") << "A"
                                               << "B" << 0.55 << QStringList{"B", "A", "C"};
        QTest::newRow("A onto C's left half") << "A"
                                              << "C" << 0.2 << QStringList{"B", "A", "C"};
        QTest::newRow("C onto A's left half") << "C"
                                              << "A" << 0.1 << QStringList{"C", "A", "B"};
        QTest::newRow("C onto A's right half") << "C"
                                               << "A" << 0.6 << QStringList{"A", "C", "B"};
        QTest::newRow("A onto C's right half") << "A"
                                               << "C" << 0.55 << QStringList{"B", "C", "A"};
    }
    void dragHeadOntoPane()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(double, at);
        QFETCH(QStringList, order);
        ViewRig rig("grid", 3, "A:r1 B:r2 C:r3");
        QVERIFY(rig.load());
        QQuickItem *head = rig.item("pane-head-m1/" + dragged);
        QQuickItem *cell = rig.item("cell-m1/" + target);
        QVERIFY(head && cell);
        // Grabbed 150 px into the head, clear of its controls; the pointer itself ends over the
        // target.
        const QPoint grab = head->mapToScene(QPointF(150, 20)).toPoint();
        const QPoint drop = cell->mapToScene(QPointF(cell->width() * at + 150, cell->height() / 2)).toPoint();
        QTest::mousePress(&rig.view, Qt::LeftButton, {}, grab);
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(&rig.view, grab + (drop - grab) * i / 12, 10);
        QTRY_VERIFY(rig.item("drop-marker"));
        QTest::mouseRelease(&rig.view, Qt::LeftButton, {}, drop, 10);
        QJsonArray stored;
        for (const QString &id : order)
            stored.append(id);
        QTRY_COMPARE_WITH_TIMEOUT(rig.store.contents().value("quenmar:order:m1"),
                                  QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)), 1000);
        QCOMPARE(rig.controller->visibleIds(), order);

        // A new view over the same store keeps the order.
        MachineViewState again(rig.clock, rig.feed, rig.prefs, MachineViewServices{},
                               std::make_unique<termpane::PaneRegistry>(rig.clock, std::make_shared<NoSource>(),
                                                                        termpane::PaneServices{}));
        again.setInputs("m1", std::nullopt, false);
        QTRY_COMPARE_WITH_TIMEOUT(again.visibleIds(), order, 2000);
    }

    // Dropped on itself: nothing stored.
    void dragOntoItselfStoresNothing()
    {
        ViewRig rig("grid", 3, "A:r1 B:r2 C:r3");
        QVERIFY(rig.load());
        const int before = rig.writes();
        QQuickItem *head = rig.item("pane-head-m1/A");
        const QPoint grab = head->mapToScene(QPointF(150, 20)).toPoint();
        QTest::mousePress(&rig.view, Qt::LeftButton, {}, grab);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(&rig.view, grab + QPoint(i * 8, i * 8), 10);
        QTest::mouseRelease(&rig.view, Qt::LeftButton, {}, grab + QPoint(64, 64), 10);
        QTest::qWait(50);
        QCOMPARE(rig.writes(), before);
    }

    // Plain text dragged in from another program onto a pane changes nothing.
    void foreignTextDropChangesNothing()
    {
        ViewRig rig("grid", 3, "A:r1 B:r2 C:r3");
        QVERIFY(rig.load());
        const int before = rig.writes();
        QQuickItem *target = rig.item("cell-m1/B");
        const QPoint at = rig.centreOf(target, 0.8);
        QMimeData mime;
        mime.setText(QStringLiteral("m1/A"));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(&rig.view, &enter);
        QVERIFY(!enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(&rig.view, &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(&rig.view, &drop);
        QTest::qWait(50);
        QVERIFY(!rig.item("drop-marker"));
        QCOMPARE(rig.writes(), before);
        QCOMPARE(rig.controller->visibleIds(), (QStringList{"A", "B", "C"}));
    }

    // Single -> Grid -> Single: the panes move, their terminals stay.
    void layoutSwitchKeepsTerminals()
    {
        ViewRig rig("single", 2, "A:r1 B:w2");
        QVERIFY(rig.load());
        auto *a = rig.controller->paneFor("A");
        auto *b = rig.controller->paneFor("B");
        const QByteArray line("alpha-scrollback\r\n");
        a->model()->writeBytes(line);
        QVERIFY(rig.item("single-B"));
        rig.controller->toggleView();
        QTRY_VERIFY(rig.item("cell-m1/A"));
        rig.controller->toggleView();
        QTRY_VERIFY(rig.item("single-B"));
        QCOMPARE(rig.controller->paneFor("A"), a);
        QCOMPARE(rig.controller->paneFor("B"), b);
        QCOMPARE(rig.controller->registry()->count(), 2);
        QVERIFY(a->model()->lines().join('\n').contains("alpha-scrollback"));
    }

    // The heads' pin and alerts toggles and workspace chip, as the pins, the session and the
    // machine's workspaces allow.
    void headChrome_data()
    {
        QTest::addColumn<bool>("pinsKnown");
        QTest::addColumn<bool>("pinsUsable");
        QTest::addColumn<bool>("workspaces");
        QTest::newRow("pins locked, no workspaces") << true << false << false;
        QTest::newRow("pins not read yet") << false << false << true;
        QTest::newRow("pins usable, workspaces") << true << true << true;
    }
    void headChrome()
    {
        QFETCH(bool, pinsKnown);
        QFETCH(bool, pinsUsable);
        QFETCH(bool, workspaces);
        ViewRig rig("grid", 2, "A:s1 D:d2");
        ui::MachineSnapshot snap = snapshot("A:s1 D:d2", rig.clock.nowMs());
        if (workspaces)
            snap.doc = WorkspaceDoc{{{"w1", "Release", "#4f97d8", 0}}, {{"A", "w1"}}};
        rig.feed.push("m1", snap);
        auto marks = std::make_shared<RecordingBackend>();
        marks->pinsNow = {pinsKnown, pinsUsable, false};
        ConsoleTools::Models models;
        models.chrome = std::make_unique<PaneChrome>(marks);
        models.chrome->setAgents([](const QString &) { return std::optional<QStringList>(QStringList{"claude"}); }, {});
        ConsoleTools tools(std::move(models));
        QVERIFY(rig.load(1, &tools));
        QQuickItem *headA = rig.item("pane-head-m1/A");
        QQuickItem *headD = rig.item("pane-head-m1/D");
        QVERIFY(headA && headD);
        QCOMPARE(find(headA, "pin-button") != nullptr, pinsKnown && pinsUsable);
        QVERIFY(find(headA, "mute-button"));
        // A finished session has no toggles.
        QVERIFY(!find(headD, "mute-toggle"));
        QCOMPARE(find(headA, "session-workspace-chip") != nullptr, workspaces);
        if (workspaces) {
            QQuickItem *name = find(headA, "session-workspace-name");
            QVERIFY(name);
            QCOMPARE(name->property("text").toString(), QStringLiteral("Release"));
        }

        // A shell in a half-width cell (between 440 and 700 pixels) offers the agents in a menu.
        QVERIFY(find(headA, "launch-menu"));
        QVERIFY(!find(headA, "launch-claude"));

        // A press on the bell stores the change; the bell answers again once it is stored.
        QQuickItem *bell = find(headA, "mute-button");
        QTest::mouseClick(&rig.view, Qt::LeftButton, {}, rig.centreOf(bell));
        QTRY_COMPARE(marks->log, (QStringList{"setMuted m1/A true", "refreshMutes", "pushMute m1/A true"}));

        // The chip's menu lists the machine's workspaces by name; choosing one moves the session.
        if (workspaces) {
            QTest::mouseClick(&rig.view, Qt::LeftButton, {}, rig.centreOf(find(headA, "session-workspace-chip")));
            QTRY_VERIFY(rig.item("session-workspace-menu"));
            QQuickItem *release = nullptr;
            for (QQuickItem *entry : rig.item("session-workspace-menu")->childItems()) {
                if (entry->isVisible() && entry->property("label").toString() == u"Release")
                    release = entry;
            }
            QVERIFY(release);
            QTest::mouseClick(&rig.view, Qt::LeftButton, {}, rig.centreOf(release));
            QTRY_COMPARE(marks->log.last(), QStringLiteral("moveSession m1/A w1"));
        }
    }

    // The bars' "Go to…" glyph names the key that opens the jump sheet (Ctrl+K stays with the
    // terminal).
    void goToTipNamesTheKey_data()
    {
        QTest::addColumn<bool>("wall");
        QTest::newRow("machine view") << false;
        QTest::newRow("pinned wall") << true;
    }
    void goToTipNamesTheKey()
    {
        QFETCH(bool, wall);
        const QString expected = QStringLiteral("Go to\u2026  ")
            + QKeySequence(QStringLiteral("Ctrl+Shift+K"), QKeySequence::PortableText)
                  .toString(QKeySequence::NativeText);
        QQuickItem *glyph = nullptr;
        std::unique_ptr<ViewRig> view;
        std::unique_ptr<WallRig> pinned;
        if (wall) {
            pinned = std::make_unique<WallRig>(QStringLiteral("build:s1 logs:r3 notes:r5"));
            QVERIFY(pinned->load());
            glyph = find(pinned->view.contentItem(), QStringLiteral("go-to-glyph"));
        } else {
            view = std::make_unique<ViewRig>("grid", 2, "A:s1 D:d2");
            QVERIFY(view->load());
            glyph = view->item(QStringLiteral("go-to-glyph"));
        }
        QVERIFY(glyph);
        QCOMPARE(glyph->property("tooltip").toString(), expected);
    }

    // With the session operations placed, a pane's close goes through them: a finished
    // session is dismissed without a question and its pin forgotten.
    void closeThroughOperations()
    {
        ViewRig rig("grid", 2, "A:r1 D:d2");
        OpsRig ops;
        ops.views.insert("D", rig.controller->allViews().at(1));
        QCOMPARE(ops.views.value("D")->id(), QStringLiteral("D"));
        ConsoleTools::Models models;
        models.operations = std::move(ops.ops);
        ConsoleTools tools(std::move(models));
        QVERIFY(rig.load(1, &tools));
        QQuickItem *close = find(rig.item("pane-head-m1/D"), "pane-close");
        QVERIFY(close);
        QTest::mouseClick(&rig.view, Qt::LeftButton, {}, rig.centreOf(close));
        QTRY_COMPARE(ops.backend->log, (QStringList{"dismiss m1/D", "forgetPin m1/D"}));
    }

    // A waiting agent's question shows above its terminal in the grid, not in Single (where
    // the session list carries it).
    void inPaneQuestion()
    {
        ViewRig rig("grid", 2, "B:r2");
        ManualClock asksClock(0);
        rig.controller->items()->setAskStore(std::make_shared<AskStore>(asksClock, nullptr));
        ui::MachineSnapshot snap = snapshot("B:r2", rig.clock.nowMs());
        Ask ask;
        ask.kind = AskKind::permission;
        ask.text = QStringLiteral("Allow git push?");
        snap.sessions.put(std::make_shared<SessionView>(QStringLiteral("A"), QStringLiteral("claude"), QString(), 1,
                                                        SessionStatus::waiting, std::nullopt, ask));
        rig.feed.push("m1", snap);
        QVERIFY(rig.load());
        QQuickItem *cellA = rig.item("cell-m1/A");
        QQuickItem *cellB = rig.item("cell-m1/B");
        QVERIFY(cellA && cellB);
        QVERIFY(find(cellA, "ask-block"));
        QVERIFY(!find(cellB, "ask-block"));
        rig.controller->toggleView();
        QTRY_VERIFY(rig.item("single-A"));
        QVERIFY(!find(rig.item("single-A"), "ask-block"));
    }

    // What stands between the bar and the toolbar follows the machine's link: the offline
    // notice, or this device's enrolment command when no daemon answered; the vitals sit in
    // the bar whatever the link.
    void linkSlots_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("enrol");
        QTest::newRow("online") << QStringLiteral("online") << false << false;
        QTest::newRow("offline") << QStringLiteral("offline") << true << false;
        QTest::newRow("no daemon") << QStringLiteral("no daemon") << false << true;
        QTest::newRow("offline without daemon") << QStringLiteral("offline no daemon") << true << false;
    }
    void linkSlots()
    {
        QFETCH(QString, link);
        QFETCH(bool, notice);
        QFETCH(bool, enrol);
        ViewRig rig("single", 2, QStringLiteral("build:s1"));
        ui::MachineSnapshot snap = snapshot(QStringLiteral("build:s1"), rig.clock.nowMs());
        snap.machine->build = QStringLiteral("1.3.0");
        if (link.startsWith(u"offline"))
            snap.machine->lastSeen = rig.clock.nowMs() - 300000;
        if (link.endsWith(u"no daemon")) {
            snap.sessionsKnown = false;
            snap.sessionsError = true;
            snap.noDaemon = true;
        }
        rig.feed.push("m1", snap);
        int enrolMade = 0;
        MachinePartsMakers makers;
        makers.vitals = [&rig](QString machineId) {
            auto vitals =
                std::make_unique<VitalsStripModel>(Machine{machineId, "box", 0, QStringLiteral("1.3.0")}, rig.clock);
            vitals->setLatestBuild(QStringLiteral("1.4.0"));
            return vitals;
        };
        makers.enrolPanel = [&enrolMade] {
            ++enrolMade;
            return std::make_unique<EnrollPanelModel>([]() -> QCoro::Task<crypto::Device> {
                crypto::Device d;
                d.pub = QByteArray(32, '\x01');
                co_return d;
            });
        };
        MachineViewParts parts(rig.controller.get(), std::move(makers));
        QVERIFY(rig.load(1, nullptr, &parts));
        QTRY_COMPARE(rig.controller->offline(), link.startsWith(u"offline"));
        QCOMPARE(rig.controller->enrolNeeded(), enrol);

        // The vitals strip inside the bar.
        QQuickItem *bar = rig.item("place-bar");
        QVERIFY(bar);
        QTRY_VERIFY(find(bar, "vitals-strip"));
        QVERIFY(find(bar, "vitals-update"));

        QQuickItem *shownNotice = rig.item("machine-notice");
        QCOMPARE(shownNotice != nullptr, notice);
        if (notice) {
            QVERIFY(shownNotice->height() > 20);
            QVERIFY(shownNotice->width() > 1000);
            // Between the bar and the toolbar.
            const double top = shownNotice->mapToScene(QPointF(0, 0)).y();
            QVERIFY(top >= bar->mapToScene(QPointF(0, bar->height())).y() - 0.5);
            QVERIFY(top < rig.item("layout-picker")->mapToScene(QPointF(0, 0)).y());
        }
        // The device key is read only once a machine asks for enrolment.
        QCOMPARE(enrolMade, enrol ? 1 : 0);
        if (enrol) {
            QTRY_VERIFY(rig.item("enroll-command"));
            QQuickItem *command = rig.item("enroll-command");
            QVERIFY(command->property("text").toString().startsWith(QStringLiteral("riduvazo enroll ")));
            QVERIFY(command->width() <= 720);
            QVERIFY(command->mapToScene(QPointF(0, 0)).y() < rig.item("layout-picker")->mapToScene(QPointF(0, 0)).y());
        } else {
            QVERIFY(!rig.item("enroll-command"));
            QVERIFY(!rig.item("enrol-block"));
        }
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("dark");
        for (const char *page : {"single", "grid3", "grid3-glass40", "pinned-wall"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 light").arg(page))) << QString::fromLatin1(page) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 dark").arg(page))) << QString::fromLatin1(page) << true;
        }
    }
    void pictures()
    {
        QFETCH(QString, page);
        QFETCH(bool, dark);
        showEdition(dark);
        const QString name = QStringLiteral("machine-view-%1-%2.png").arg(page, dark ? "dark" : "light");
        const QString sessions = QStringLiteral("build:s1 tests:w2 logs:r3 deploy:d4 notes:r5");
        const auto prompt = [](const QString &id) {
            return ("\x1b[1;32muser@box\x1b[0m:~/src$ echo " + id + "\r\n" + id + "\r\n$ ").toUtf8();
        };
        // The heads' chrome: pins usable, "build" pinned and in a workspace, "logs" muted.
        auto marks = std::make_shared<RecordingBackend>();
        marks->pinsNow = {true, true, false};
        marks->pinnedSessions = {"build"};
        marks->mutedSessions = {"logs"};
        ConsoleTools::Models models;
        models.chrome = std::make_unique<PaneChrome>(marks);
        models.chrome->setAgents(
            [](const QString &) {
                return std::optional<QStringList>(QStringList{"claude", "codex"});
            },
            {});
        if (page == "pinned-wall") {
            WallRig wall(sessions);
            ConsoleTools tools(std::move(models));
            QVERIFY(wall.load(&tools));
            QTRY_COMPARE(wall.controller->paneCount(), 3);
            for (const QString &key : wall.controller->keys())
                wall.controller->paneFor(key)->model()->writeBytes(prompt(key.section('/', 1)));
            QVERIFY(find(wall.view.contentItem(), "pane-grid"));
            const QStringList unnamed = unnamedControls(wall.view.contentItem());
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
            wall.shot(name);
            QVERIFY(pageDiffersByEdition(wall.view, dark));
            return;
        }
        ViewRig rig(page == "single" ? "single" : "grid", 3, sessions);
        ui::MachineSnapshot snap = snapshot(sessions, rig.clock.nowMs());
        WorkspaceDoc doc;
        doc.workspaces = {{"w1", "Release", "#4f97d8", 0}, {"w2", "Personal", "#e5675f", 1}};
        doc.members = {{"build", "w1"}};
        snap.doc = doc;
        rig.feed.push("m1", snap);
        QTemporaryDir pictures;
        if (page.endsWith("glass40")) {
            // The user's own picture behind terminals that let 40 % of it through.
            const QString file = pictures.filePath("own.png");
            QImage image(640, 400, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb(40 + x / 4, 90 + y / 4, 160));
            QVERIFY(image.save(file));
            models.backdrop = std::make_unique<ConsoleBackdropModel>();
            WallpaperPref pref;
            pref.kind = WallpaperKind::Custom;
            pref.dim = 20;
            pref.glass = 40;
            models.backdrop->setPref(pref);
            models.backdrop->setCustomFile(file);
            models.backdrop->setTermAlpha(0.6);
        }
        ConsoleTools tools(std::move(models));
        QVERIFY(rig.load(1, &tools));
        for (const QString &id : rig.controller->allIds())
            rig.controller->paneFor(id)->model()->writeBytes(prompt(id));
        QVERIFY(rig.item(page == "single" ? "single-tests" : "pane-grid"));
        const QStringList unnamed = unnamedControls(rig.view.contentItem());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        rig.shot(name);
        QVERIFY(pageDiffersByEdition(rig.view, dark));
    }
};

QUENMAR_TEST_MAIN(TestMachineViewPages)
#include "tst_machine_view_pages.moc"
