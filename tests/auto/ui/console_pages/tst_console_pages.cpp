// The console's pages: the agents page's "Clear", the machines rows, "New session" from the
// sheet leading to the new session, and the console drawn in its places (the machine view in
// Single and Grid and the pinned wall included), light and dark, with every control of each
// place named for accessibility. The pictures go to the build folder
// (console-<place>-<edition>.png).

#include "common/test_main.h"
#include "core/account/auth_controller.h"
#include "core/api/api_client.h"
#include "ui/chat/ask_models.h"
#include "ui/console/session_operations.h"
#include "ui/kit/qz_appearance.h"
#include "ui/sessions/new_session_model.h"
#include "ui/shell/console_factory.h"
#include "ui/shell/console_pages.h"
#include "ui/shell/shell_view_model.h"
#include "ui/ui_module.h"
#include "ui/view_model/view_factory.h"

#include "auto/ui/chat_models/chat_rig.h"
#include "support/accessible_names.h"
#include "support/account_test_support.h"
#include "support/recording_session_backend.h"
#include "support/shell_views_rig.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;

namespace {

constexpr int64_t kNow = 1'700'000'000'000;

SessionViewPtr view(const QString &id, SessionStatus status, int64_t seq)
{
    return std::make_shared<const SessionView>(id, QStringLiteral("claude"), QStringLiteral("task ") + id, seq, status,
                                               QStringLiteral("claude"));
}

// Three machines: "build" connected with sessions in every state, "lab" offline, "edge"
// reporting an old daemon.
FleetState fleet(bool waiting)
{
    FleetState f;
    f.machines =
        fetchedMachines({Machine{QStringLiteral("m1"), QStringLiteral("build"), kNow - 1000, QStringLiteral("1.2.1")},
                         Machine{QStringLiteral("m2"), QStringLiteral("lab"), kNow - 7'200'000, std::nullopt},
                         Machine{QStringLiteral("m3"), QString(), kNow - 1000, QStringLiteral("v1.2")}});
    f.conn = {{QStringLiteral("m1"), MachineConn::connected},
              {QStringLiteral("m2"), MachineConn::offline},
              {QStringLiteral("m3"), MachineConn::connected}};
    SessionMap one;
    if (waiting)
        one.put(view(QStringLiteral("w1"), SessionStatus::waiting, 9));
    one.put(view(QStringLiteral("r1"), SessionStatus::running, 5));
    one.put(view(QStringLiteral("d1"), SessionStatus::done, 3));
    one.put(view(QStringLiteral("c1"), SessionStatus::crashed, 2));
    f.sessions.insert(QStringLiteral("m1"), one);
    f.sessions.insert(QStringLiteral("m3"), SessionMap());
    return f;
}

// The page with its console, fed by hand; its machine view and pinned wall over the views'
// fakes. `ops`, when given, serves the "New session" sheet.
struct Console
{
    chat_rig::Wire wire;
    std::shared_ptr<testing::RecordingBackend> backend = std::make_shared<testing::RecordingBackend>();
    testing::ShellViewsRig views;
    std::unique_ptr<ShellViewModel> &page = views.page;
    testing::Navigation &nav = views.nav;
    QStringList dismissed;

    explicit Console(SessionOperations *ops = nullptr, const QString &seedView = QString())
    {
        if (!seedView.isEmpty()) {
            QCoro::waitFor(views.prefsStore.write("quenmar:view", seedView));
            QCoro::waitFor(views.prefsStore.write("quenmar:cols", QStringLiteral("3")));
        }
        ShellViewModel::Console &c = views.console;
        c.seams.navigator = &views.nav;
        auto store = std::make_shared<AskStore>(wire.clock, wire.queue);
        c.agents = new AgentsPageModel(new AskFieldModel(store, true), new SessionsViewModel(backend, wire.clock),
                                       [this](QString m, QString s) -> QCoro::Task<void> {
                                           dismissed << m + QLatin1Char('/') + s;
                                           if (s == QLatin1String("c1"))
                                               throw std::runtime_error("gone already");
                                           co_return;
                                       },
                                       {});
        c.machines = new MachinesPageModel([] { return kNow; }, {});
        if (ops)
            wireNewSession(c, *page, ops);
        views.attach();
    }
    void feed(FleetState f, bool loaded = true)
    {
        MachinesState list;
        list.machines = f.machineList();
        list.latestBuild = QStringLiteral("1.2.1");
        f.machines =
            loaded ? state::AsyncValue<MachinesState>::data(list) : state::AsyncValue<MachinesState>::loading();
        page->agents()->setFleet(f);
        page->machinesPage()->setFleet(f);
        page->setCounts(fleetAsking(f), 2, 2, int(f.machineList().size()));
    }
};

// Some visible item of that name, down the visual tree (repeated rows included).
QQuickItem *shown(QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name && item->width() > 0)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *hit = shown(child, name))
            return hit;
    }
    return nullptr;
}

bool shows(QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return false;
    if (item->objectName() == name && item->width() > 0)
        return true;
    for (QQuickItem *child : item->childItems()) {
        if (shows(child, name))
            return true;
    }
    return false;
}

QStringList keysOf(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &v : rows) {
        const SessionRowData row = v.value<SessionRowData>();
        out << row.machineId + QLatin1Char('/') + row.sessionId();
    }
    return out;
}

// Every visible control must be announced with a role and a name: each pressable area (a
// tappable hover area or a mouse area) belongs to an item announced as a button, a menu item,
// a check box or a drag handle, at most four levels up, whose name is not empty.
bool announced(QQuickItem *item)
{
    for (int up = 0; item && up <= 4; ++up, item = item->parentItem()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (!iface)
            continue;
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::Button || role == QAccessible::MenuItem || role == QAccessible::CheckBox
            || role == QAccessible::Grip)
            return !iface->text(QAccessible::Name).trimmed().isEmpty();
    }
    return false;
}

void unnamedControls(QQuickItem *item, QStringList &out)
{
    if (!item->isVisible() || item->opacity() == 0.0)
        return;
    const QString type = QString::fromLatin1(item->metaObject()->className());
    const bool pressable = (type.startsWith(QLatin1String("QzHover")) && item->property("tappable").toBool())
        || (type.startsWith(QLatin1String("QQuickMouseArea")) && item->isEnabled()
            && item->objectName() != QLatin1String("popoverCatcher"));
    if (pressable && !announced(item)) {
        QQuickItem *owner = item->parentItem();
        // Where it stands: the nearest named item around it.
        QQuickItem *named = owner;
        while (named && named->objectName().isEmpty())
            named = named->parentItem();
        out << (owner ? QString::fromLatin1(owner->metaObject()->className()) + QLatin1Char(':') + owner->objectName()
                      : type)
                + QLatin1Char('/') + type + QStringLiteral(" in ") + (named ? named->objectName() : QString());
    }
    for (QQuickItem *child : item->childItems())
        unnamedControls(child, out);
}

} // namespace

class TestConsolePages final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QzAppearance::instance()->setReducedMotion(true);
        QzAppearance::instance()->setTextScale(1.0);
    }

    void listsAgentsSections()
    {
        Console c;
        c.feed(fleet(true));
        AgentsPageModel *agents = c.page->agents();
        QCOMPARE(agents->phase(), QStringLiteral("list"));
        QCOMPARE(agents->waiting(), 1);
        QCOMPARE(keysOf(agents->workingRows()), QStringList{"m1/r1"});
        QCOMPARE(keysOf(agents->finishedRows()), (QStringList{"m1/c1", "m1/d1"}));
        QVERIFY(c.page->redStrip());
        c.page->selectPlace(QStringLiteral("machines"));
        QVERIFY(!c.page->redStrip());
        // A click on a waiting agent's question opens that session.
        agents->field()->open(QStringLiteral("m1"), QStringLiteral("w1"));
        QTRY_COMPARE(c.nav.went.value(c.nav.went.size() - 1), QStringLiteral("/machines?open=m1%7Cw1"));
    }

    // The page's one list: its sentence, the waiting rows and their field's foot, then each
    // section with rows under its head. The same fleet again moves, adds and drops nothing, so
    // the rows on screen stay as they are; a session that stops waiting leaves the field and
    // joins its section in place.
    void listsThePageAsOneList()
    {
        Console c;
        c.feed(fleet(true));
        KeyedListModel *rows = c.page->agents()->rows();
        const int kindRole = rows->role("kind") - KeyedListModel::KeyRole - 1;
        const int countRole = rows->role("count") - KeyedListModel::KeyRole - 1;
        const auto listed = [&] {
            QStringList out;
            for (const KeyedListModel::Row &row : rows->rows())
                out << row.values.value(kindRole).toString() + QLatin1Char(' ') + row.key;
            return out;
        };
        QCOMPARE(
            listed(),
            (QStringList{"top top", "ask ask-m1-w1", "askEnd askEnd", "head head:Working", "session row:Working:m1/r1",
                         "head head:Finished", "session row:Finished:m1/c1", "session row:Finished:m1/d1"}));
        QCOMPARE(rows->rows().at(5).values.value(countRole).toInt(), 2);

        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        c.feed(fleet(true));
        QCOMPARE(inserted.size() + removed.size() + moved.size() + reset.size(), 0);

        FleetState answered = fleet(true);
        answered.sessions[QStringLiteral("m1")].put(view(QStringLiteral("w1"), SessionStatus::running, 9));
        c.feed(answered);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(listed(),
                 (QStringList{"top top", "head head:Working", "session row:Working:m1/w1", "session row:Working:m1/r1",
                              "head head:Finished", "session row:Finished:m1/c1", "session row:Finished:m1/d1"}));
    }

    // "Clear" dismisses every finished row in order; one that fails does not stop the rest.
    void clearsFinishedInOrder()
    {
        Console c;
        FleetState f = fleet(false);
        f.sessions[QStringLiteral("m1")].put(view(QStringLiteral("d2"), SessionStatus::done, 7));
        c.feed(f);
        c.page->agents()->clearFinished();
        QTRY_COMPARE(c.dismissed, (QStringList{"m1/c1", "m1/d2", "m1/d1"}));
    }

    void listsMachines()
    {
        Console c;
        c.feed(fleet(false));
        MachinesPageModel *machines = c.page->machinesPage();
        QCOMPARE(machines->headline(), QStringLiteral("2 of 3 machines\nare online."));
        const QVariantList rows = machines->rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toMap().value("text").toString(), QStringLiteral("online  \u00b7  3 sessions"));
        QCOMPARE(rows[1].toMap().value("text").toString(), QStringLiteral("offline  \u00b7  last seen 2h ago"));
        QCOMPARE(rows[2].toMap().value("name").toString(), QStringLiteral("m3"));
        QCOMPARE(rows[2].toMap().value("behind").toBool(), true);
        QCOMPARE(rows[0].toMap().value("behind").toBool(), false);
    }

    // Paste with a text field focused goes to the field, never to what lies behind it.
    void pastesIntoTheFocusedField()
    {
        Console c;
        c.page->setQuery(*parseDeskLocation(QStringLiteral("/machines")));
        c.feed(fleet(false));
        ShellViewModel *page = c.page.get();
        QQuickWindow window;
        window.resize(900, 600);
        QQmlEngine engine;
        registerQmlModules(&engine);
        auto *item = qobject_cast<QQuickItem *>(createView(engine, QStringLiteral("Quenmar.Shell"),
                                                           QStringLiteral("DesktopShell"),
                                                           std::unique_ptr<ViewModel>(c.page.release())));
        QVERIFY(item);
        item->setParentItem(window.contentItem());
        QQmlComponent fieldComponent(&engine);
        fieldComponent.setData("import QtQuick\nTextInput { width: 200; height: 20 }", QUrl());
        std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem *>(fieldComponent.create()));
        QVERIFY(field);
        field->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        page->controller()->run(DeskCommand::paste);
        QCOMPARE(field->property("text").toString(), QString()); // nothing focused yet
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        field->forceActiveFocus();
        page->controller()->run(DeskCommand::paste);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("pasted"));
        field.reset();
        delete item;
    }

    // "Start session" in the sheet closes it and opens the new session in the machine view,
    // which keeps it current until the machine reports it (another session, waiting, would be
    // picked first otherwise). A start that fails closes the sheet, says so and opens nothing.
    void newSessionFromTheSheetOpensIt_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("started") << false;
        QTest::newRow("refused") << true;
    }
    void newSessionFromTheSheetOpensIt()
    {
        QFETCH(bool, fails);
        QStringList started;
        SessionOpsServices services;
        services.start = [&](QString machine, QString id, QString cmd, QString) -> QCoro::Task<> {
            started << machine + QLatin1Char('/') + id + QLatin1Char(' ') + cmd;
            if (fails)
                throw std::runtime_error("no daemon");
            co_return;
        };
        services.newId = [] { return QStringLiteral("s-new001"); };
        services.machines = [] {
            return QList<Machine>{Machine{QStringLiteral("m1"), QStringLiteral("box"), kNow, std::nullopt}};
        };
        services.newSessionSheet = [](QList<Machine> machines, std::optional<QString> machine,
                                      std::function<void(QString, QString, QString)> start) {
            return new NewSessionSheetModel(std::move(machines), std::move(machine), std::move(start), nullptr, {});
        };
        SessionOperations ops(services);
        QSignalSpy toasts(&ops, &SessionOperations::toast);
        Console c(&ops);
        c.views.feedMachines(QStringLiteral("A:r1 B:w2"));
        c.page->setQuery(*parseDeskLocation(QStringLiteral("/machines")));
        c.feed(fleet(false));
        ShellViewModel *page = c.page.get();
        QQuickWindow window;
        window.resize(1200, 760);
        QQmlEngine engine;
        registerQmlModules(&engine);
        auto *item = qobject_cast<QQuickItem *>(createView(engine, QStringLiteral("Quenmar.Shell"),
                                                           QStringLiteral("DesktopShell"),
                                                           std::unique_ptr<ViewModel>(c.page.release())));
        QVERIFY(item);
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1200, 760));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        page->newSession();
        QTRY_VERIFY(shown(window.contentItem(), QStringLiteral("new-session-start")));
        QTest::qWait(300); // the sheet has come in and stands still
        QQuickItem *start = shown(window.contentItem(), QStringLiteral("new-session-start"));
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          start->mapToScene(QPointF(start->width() / 2, start->height() / 2)).toPoint());
        QTRY_COMPARE(started.size(), 1);
        QVERIFY2(started.first().startsWith(QLatin1String("m1/s-new001 ")), qPrintable(started.first()));
        // The sheet goes whether or not the machine took the session.
        QTRY_VERIFY(!shown(window.contentItem(), QStringLiteral("qz-sheet-host")));
        if (fails) {
            QTRY_COMPARE(toasts.size(), 1);
            QCOMPARE(toasts.first().first().toString(), SessionOperations::startFailed());
            QTest::qWait(50);
            QCOMPARE(c.nav.went, QStringList{});
            QVERIFY(!page->machineView());
            delete item;
            return;
        }
        QTRY_COMPARE(c.nav.went, QStringList{"/machines?open=m1%7Cs-new001"});
        QTRY_VERIFY(page->machineView());
        QTRY_VERIFY(shown(item, QStringLiteral("machine-view")));
        // Not reported yet: it stays current, and the shell hears of no other session.
        QTest::qWait(100);
        QCOMPARE(page->machineView()->current(), std::optional<QString>("s-new001"));
        QCOMPARE(c.nav.went.size(), 1);
        // Reported: its pane is the one shown.
        c.views.feedMachines(QStringLiteral("A:r1 B:w2 s-new001:s3"));
        QTRY_VERIFY(shown(item, QStringLiteral("single-s-new001")));
        QCOMPARE(page->machineView()->current(), std::optional<QString>("s-new001"));
        QCOMPARE(c.nav.went.size(), 1);
        delete item;
    }

    void draws_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("seed");
        const struct
        {
            const char *name;
            const char *location;
            bool waiting;
            bool loaded;
            const char *shown;
            const char *seed; // the stored layout the machine view opens with
        } scenes[] = {
            {"agents-waiting", "/machines", true, true, "ask-field", ""},
            {"agents-quiet", "/machines", false, true, "agents-sentence", ""},
            {"agents-loading", "/machines", false, false, "agents-loading", ""},
            {"machines", "/machines?place=machines", false, true, "machine-row-m1", ""},
            {"machine-single", "/machines?open=m1", false, true, "single-B", "single"},
            {"machine-grid", "/machines?open=m1", false, true, "cell-m1/C", "grid"},
            {"pinned", "/machines?place=pinned", false, true, "cell-m2/Q", ""},
        };
        for (const auto &s : scenes) {
            for (bool dark : {false, true}) {
                QTest::addRow("%s %s", s.name, dark ? "dark" : "light")
                    << QString::fromLatin1(s.location) << s.waiting << s.loaded << dark << QString::fromLatin1(s.shown)
                    << QString::fromLatin1(s.seed);
            }
        }
    }
    void draws()
    {
        QFETCH(QString, place);
        QFETCH(bool, waiting);
        QFETCH(bool, loaded);
        QFETCH(bool, dark);
        QFETCH(QString, shown);
        QFETCH(QString, seed);
        QzAppearance::instance()->setMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        QzAppearance::instance()->setProgress(1.0);
        Console c(nullptr, seed);
        // m1 ("box") with three sessions, m2 ("lab") with two pinned ones.
        c.views.feedMachines(QStringLiteral("A:r1 B:w2 C:r3"), QStringLiteral("P:r1 Q:w2"));
        c.page->setQuery(*parseDeskLocation(place));
        c.feed(fleet(waiting), loaded);
        c.page->setAccountEmail(QStringLiteral("ada@example.com"));
        QQuickWindow window;
        window.resize(1200, 760);
        QQmlEngine engine;
        registerQmlModules(&engine);
        auto *item = qobject_cast<QQuickItem *>(createView(engine, QStringLiteral("Quenmar.Shell"),
                                                           QStringLiteral("DesktopShell"),
                                                           std::unique_ptr<ViewModel>(c.page.release())));
        QVERIFY(item);
        // The page draws in the edition of the frame around it, as under the application's root.
        QQmlComponent frameComponent(&engine);
        frameComponent.setData(
            QStringLiteral("import Quenmar.Kit\nQzEdition { edition: %1 }").arg(dark ? 1 : 0).toUtf8(), QUrl());
        std::unique_ptr<QQuickItem> frame(qobject_cast<QQuickItem *>(frameComponent.create()));
        QVERIFY2(frame, qPrintable(frameComponent.errorString()));
        frame->setParentItem(window.contentItem());
        frame->setSize(QSizeF(1200, 760));
        item->setParentItem(frame.get());
        item->setSize(QSizeF(1200, 760));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(60);
        // The terminals show what their sessions printed.
        for (const QString &machine : {QStringLiteral("m1"), QStringLiteral("m2")}) {
            if (auto link = c.views.source->links.value(machine)) {
                for (const char *name : {"A", "B", "C", "P", "Q"}) {
                    const QString session = QString::fromLatin1(name);
                    link->out(OutputEvent{QStringLiteral("$ echo %1\r\n%1\r\n$ ").arg(session).toUtf8(), session,
                                          std::nullopt, false});
                }
            }
        }
        QTRY_VERIFY2(shows(item, shown), qPrintable(shown));
        QTest::qWait(120);
        QStringList unnamed;
        unnamedControls(item, unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));
        const QStringList nameless = testing::unnamedControls(item);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral("; "))));
        const QImage image = window.grabWindow();
        const QString scene = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        QVERIFY(image.save(QStringLiteral(QUENMAR_BINARY_DIR "/console-%1.png").arg(scene)));
        delete item;
    }
};

QUENMAR_TEST_MAIN(TestConsolePages)
#include "tst_console_pages.moc"
