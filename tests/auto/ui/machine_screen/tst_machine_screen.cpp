// The machine screen without its view: what it shows for a fleet, a sync status and a chosen tab
// (a table: tabs, rows, the waiting field, the empty sentence, the header's ground), its
// new-session flow (start, move into the open workspace, open; the failures), and what its
// page's buttons, sheets and parts reach (a table per connection state).

#include "common/test_main.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/errors/errors.h"
#include "ui/machine/machine_screen_model.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using quenmar::async::Completer;

namespace {

using Sync = state::AsyncValue<SyncStatus>;

SessionViewPtr view(const QString &id, SessionStatus status, int64_t seq = 1)
{
    return std::make_shared<const SessionView>(id, QStringLiteral("claude"), QString(), seq, status);
}

// A fleet with machine "m1" (label "box") in `conn`, its sessions, and its document: "ws-a"
// (Work) holding "r" and "w", "ws-b" (Home) empty.
FleetState fleet(MachineConn conn, const QList<SessionViewPtr> &views, bool withDoc = true)
{
    FleetState f;
    Machine m;
    m.id = QStringLiteral("m1");
    m.label = QStringLiteral("box");
    m.lastSeen = 1000;
    f.machines = fetchedMachines({m});
    f.conn.insert(m.id, conn);
    if (conn == MachineConn::connected) {
        SessionMap map;
        for (const auto &v : views)
            map.put(v);
        f.sessions.insert(m.id, map);
    }
    if (withDoc) {
        WorkspaceDoc doc;
        doc.workspaces = {{"ws-a", "Work", "#F2545B", 0}, {"ws-b", "Home", "#49CB7F", 1}};
        doc.members = {{"r", "ws-a"}, {"w", "ws-a"}};
        f.workspaces.insert(m.id, doc);
    }
    return f;
}

QString tabsOf(const MachineScreenView &v)
{
    QStringList out;
    for (const MachineTab &t : v.tabs) {
        QString s = t.label;
        if (t.count >= 0)
            s += QStringLiteral(" %1").arg(t.count);
        if (t.waiting > 0)
            s += QStringLiteral(" !%1").arg(t.waiting);
        if (t.selected)
            s += QStringLiteral(" *");
        out << s;
    }
    return out.join(QStringLiteral(" | "));
}

QString idsOf(const QList<SessionViewPtr> &views)
{
    QStringList out;
    for (const auto &v : views)
        out << v->id();
    return out.join(' ');
}

const QList<SessionViewPtr> kFour{view("d", SessionStatus::done), view("r", SessionStatus::running),
                                  view("c", SessionStatus::crashed), view("w", SessionStatus::waiting)};

} // namespace

class TestMachineScreen final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screen_data();
    void screen();
    void unknownMachine();
    void newSession_data();
    void newSession();
    void pageActions_data();
    void pageActions();
    void parts();
};

void TestMachineScreen::screen_data()
{
    QTest::addColumn<FleetState>("fleet");
    QTest::addColumn<Sync>("sync");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("empty");
    QTest::addColumn<bool>("red");

    const Sync ready = Sync::data(SyncStatus::ready);
    const QString all = QStringLiteral("__all__");
    QTest::newRow("all: waiting in the field, then crashed, running, done")
        << fleet(MachineConn::connected, kFour) << ready << false << all
        << "All 4 !1 * | Work 2 !1 | Home 0 | New workspace"
        << "w"
        << "c r d"
        << "" << true;
    QTest::newRow("a workspace tab") << fleet(MachineConn::connected, kFour) << ready << false << "ws-a"
                                     << "All 4 !1 | Work 2 !1 * | Home 0 | New workspace"
                                     << "w"
                                     << "r"
                                     << "" << true;
    QTest::newRow("an empty workspace of a machine with sessions")
        << fleet(MachineConn::connected, kFour) << ready << false << "ws-b"
        << "All 4 !1 | Work 2 !1 | Home 0 * | New workspace"
        << ""
        << ""
        << "Nothing in this workspace." << false;
    QTest::newRow("a deleted workspace falls back to All")
        << fleet(MachineConn::connected, kFour) << ready << false << "ws-gone"
        << "All 4 !1 * | Work 2 !1 | Home 0 | New workspace"
        << "w"
        << "c r d"
        << "" << true;
    QTest::newRow("no document: the chosen tab stays, nothing selected")
        << fleet(MachineConn::connected, kFour, false) << ready << false << "ws-a"
        << "All 4 !1 | New workspace"
        << ""
        << ""
        << "Nothing in this workspace." << false;
    QTest::newRow("no session at all") << fleet(MachineConn::connected, {}) << ready << false << "ws-a"
                                       << "All 0 | Work 0 * | Home 0 | New workspace"
                                       << ""
                                       << ""
                                       << "Nothing is running here." << false;
    QTest::newRow("every shown session waits: no sentence")
        << fleet(MachineConn::connected, {view("w", SessionStatus::waiting)}) << ready << false << all
        << "All 1 !1 * | Work 1 !1 | Home 0 | New workspace"
        << "w"
        << ""
        << "" << true;
    QTest::newRow("locked") << fleet(MachineConn::connected, kFour) << Sync::data(SyncStatus::locked) << false << all
                            << "All 4 !1 * | Unlock workspaces"
                            << "w"
                            << "c r d"
                            << "" << true;
    QTest::newRow("unreadable") << fleet(MachineConn::connected, kFour) << ready << true << all
                                << "All 4 !1 * | Workspaces need unlocking"
                                << "w"
                                << "c r d"
                                << "" << true;
    QTest::newRow("status loading") << fleet(MachineConn::connected, kFour) << Sync() << false << all
                                    << "All 4 !1 * | Workspaces unavailable"
                                    << "w"
                                    << "c r d"
                                    << "" << true;
    QTest::newRow("status failed") << fleet(MachineConn::connected, kFour)
                                   << Sync::error(std::make_exception_ptr(ApiError(500, "x"))) << false << all
                                   << "All 4 !1 * | Workspaces unavailable"
                                   << "w"
                                   << "c r d"
                                   << "" << true;
    QTest::newRow("none: the workspaces and New workspace")
        << fleet(MachineConn::connected, {}, false) << Sync::data(SyncStatus::none) << false << all
        << "All 0 * | New workspace"
        << ""
        << ""
        << "Nothing is running here." << false;
    QTest::newRow("not connected: no map, nothing waits")
        << fleet(MachineConn::error, kFour) << ready << false << all << "All 0 * | Work 0 | Home 0 | New workspace"
        << ""
        << ""
        << "Nothing is running here." << false;
}

void TestMachineScreen::screen()
{
    QFETCH(FleetState, fleet);
    QFETCH(Sync, sync);
    QFETCH(bool, unreadable);
    QFETCH(QString, chosen);
    QFETCH(QString, tabs);
    QFETCH(QString, waiting);
    QFETCH(QString, rows);
    QFETCH(QString, empty);
    QFETCH(bool, red);
    const MachineScreenView v = machineScreenView(QStringLiteral("m1"), fleet, sync, unreadable, chosen);
    QCOMPARE(tabsOf(v), tabs);
    QCOMPARE(idsOf(v.waiting), waiting);
    QCOMPARE(idsOf(v.rows), rows);
    QCOMPARE(v.emptyTitle, empty);
    QCOMPARE(v.red, red);
}

// A machine the list does not hold shows its id and "connecting…"; offline reads its age.
void TestMachineScreen::unknownMachine()
{
    MachineScreenOps ops;
    ops.nowMs = [] { return int64_t(1000 + 2 * 3600 * 1000); };
    MachineScreenModel model(QStringLiteral("m-unknown"), ops);
    model.setFleet(fleet(MachineConn::connected, kFour));
    QCOMPARE(model.title(), QStringLiteral("m-unknown"));
    QCOMPARE(model.word(), QStringLiteral("connecting…"));
    QCOMPARE(model.body(), QStringLiteral("connecting"));
    QVERIFY(!model.connected());

    MachineScreenModel offline(QStringLiteral("m1"), ops);
    offline.setFleet(fleet(MachineConn::offline, {}));
    QCOMPARE(offline.title(), QStringLiteral("box"));
    QCOMPARE(offline.body(), QStringLiteral("offline"));
    QVERIFY(!offline.wordFilled());
    QCOMPARE(offline.offlineLine(),
             QStringLiteral(
                 "Last seen 2h ago. Its sessions keep running on the box; they show up here when it reconnects."));
}

void TestMachineScreen::newSession_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("fault"); // start, move
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("toast");
    QTest::newRow("on All") << "__all__"
                            << "" << QStringList{"start s-1 claude ~/src", "go /terminal/m1/s-1"} << "";
    QTest::newRow("in a workspace") << "ws-a"
                                    << ""
                                    << QStringList{"start s-1 claude ~/src", "move s-1 ws-a", "go /terminal/m1/s-1"}
                                    << "";
    QTest::newRow("the move fails: it still opens")
        << "ws-a"
        << "move" << QStringList{"start s-1 claude ~/src", "move s-1 ws-a", "go /terminal/m1/s-1"} << "";
    QTest::newRow("the start fails") << "ws-a"
                                     << "start" << QStringList{"start s-1 claude ~/src"}
                                     << "Could not start the session — check the machine and try again.";
}

void TestMachineScreen::newSession()
{
    QFETCH(QString, tab);
    QFETCH(QString, fault);
    QFETCH(QStringList, steps);
    QFETCH(QString, toast);
    QStringList log;
    MachineScreenOps ops;
    ops.newSessionId = [] { return QStringLiteral("s-1"); };
    ops.start = [&](QString id, QString cmd, QString cwd) -> QCoro::Task<> {
        log << QStringLiteral("start %1 %2 %3").arg(id, cmd, cwd);
        if (fault == u"start")
            throw NetworkError(NetworkError::Kind::Timeout);
        co_return;
    };
    ops.moveSession = [&](QString id, QString ws) -> QCoro::Task<> {
        log << QStringLiteral("move %1 %2").arg(id, ws);
        if (fault == u"move")
            throw ApiError(500, QStringLiteral("x"));
        co_return;
    };
    ops.go = [&](QString location) { log << QStringLiteral("go ") + location; };
    MachineScreenModel model(QStringLiteral("m1"), ops);
    model.setFleet(fleet(MachineConn::connected, kFour));
    model.setSyncStatus(Sync::data(SyncStatus::ready));
    model.selectTab(tab);
    QSignalSpy toasts(&model, &MachineScreenModel::toast);
    model.startSession(QStringLiteral("claude"), QStringLiteral("~/src"));
    QTRY_COMPARE(log, steps);
    QCOMPARE(toasts.count(), toast.isEmpty() ? 0 : 1);
    if (!toast.isEmpty())
        QCOMPARE(toasts.at(0).at(0).toString(), toast);
}

void TestMachineScreen::pageActions_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("steps");
    const bool connected = true;
    const bool offline = false;
    QTest::newRow("files") << connected << "files" << QStringList{"go /files/m1"};
    QTest::newRow("files offline") << offline << "files" << QStringList{};
    QTest::newRow("new session through the sheet")
        << connected << "sheet" << QStringList{"sheet closes", "start s-1 codex ~/api", "go /terminal/m1/s-1"};
    QTest::newRow("no sheet offline") << offline << "sheet" << QStringList{"no sheet"};
    QTest::newRow("unlocked") << connected << "unlock true" << QStringList{"reload status", "reload doc"};
    QTest::newRow("unlock failed") << connected << "unlock false" << QStringList{};
    QTest::newRow("unlock dismissed") << connected << "unlock none" << QStringList{};
    QTest::newRow("a waiting row opens its terminal") << connected << "ask open" << QStringList{"go /terminal/m1/w"};
}

void TestMachineScreen::pageActions()
{
    QFETCH(bool, online);
    QFETCH(QString, action);
    QFETCH(QStringList, steps);
    QStringList log;
    MachineScreenOps ops;
    ops.newSessionId = [] { return QStringLiteral("s-1"); };
    ops.start = [&](QString id, QString cmd, QString cwd) -> QCoro::Task<> {
        log << QStringLiteral("start %1 %2 %3").arg(id, cmd, cwd);
        co_return;
    };
    ops.go = [&](QString location) { log << QStringLiteral("go ") + location; };
    ops.newSessionSheet = [](NewSessionSheetModel::Start start) {
        return std::make_unique<NewSessionSheetModel>(
            QList<Machine>{{QStringLiteral("m1"), QStringLiteral("box"), std::nullopt, std::nullopt}},
            QStringLiteral("m1"), std::move(start), nullptr, nullptr);
    };
    ops.workspaces.reloadStatus = [&] { log << QStringLiteral("reload status"); };
    ops.workspaces.reloadDoc = [&] { log << QStringLiteral("reload doc"); };
    ManualClock clock;
    MachineScreenModel model(QStringLiteral("m1"), ops);
    MachineScreenParts parts;
    parts.askField = new AskFieldModel(std::make_shared<AskStore>(clock, nullptr), false);
    model.setParts(parts);
    model.setFleet(fleet(online ? MachineConn::connected : MachineConn::offline, kFour));
    model.setSyncStatus(Sync::data(SyncStatus::ready));

    if (action == u"files") {
        model.openFiles();
    } else if (action == u"sheet") {
        std::unique_ptr<NewSessionSheetModel> sheet(model.newSessionSheet());
        if (!sheet) {
            log << QStringLiteral("no sheet");
        } else {
            connect(sheet.get(), &NewSessionSheetModel::closeRequested, this,
                    [&] { log << QStringLiteral("sheet closes"); });
            sheet->setCommand(QStringLiteral(" codex "));
            sheet->setDirectory(QStringLiteral("~/api"));
            sheet->start();
        }
    } else if (action.startsWith(u"unlock")) {
        const QString result = action.section(' ', 1);
        model.unlockClosed(result == u"none" ? QVariant() : QVariant(result == u"true"));
    } else if (action == u"ask open") {
        model.askField()->open(QStringLiteral("m1"), QStringLiteral("w"));
    }
    QTRY_COMPARE(log, steps);
}

// The parts are fed on every change: the waiting sessions of the open tab go to the ask field,
// the others are rows carrying their workspace and the machine's workspaces.
void TestMachineScreen::parts()
{
    ManualClock clock;
    MachineScreenModel model(QStringLiteral("m1"), MachineScreenOps{});
    MachineScreenParts parts;
    parts.askField = new AskFieldModel(std::make_shared<AskStore>(clock, nullptr), false);
    model.setParts(parts);
    QCOMPARE(model.askField()->parent(), &model);
    model.setFleet(fleet(MachineConn::connected, kFour));
    model.setSyncStatus(Sync::data(SyncStatus::ready));

    const auto sessionIds = [](const QVariantList &list) {
        QStringList out;
        for (const QVariant &v : list)
            out << (v.canConvert<SessionRowData>() ? v.value<SessionRowData>().sessionId()
                                                   : v.toMap().value("sessionId").toString());
        return out;
    };
    QCOMPARE(sessionIds(model.askField()->rows()), QStringList{"w"});
    const auto rowIds = [](const KeyedListModel &list) {
        QStringList out;
        for (int i = 0; i < list.rowCount(); ++i) {
            const QModelIndex at = list.index(i);
            const auto row = list.data(at, list.role("row")).value<SessionRowData>();
            // A row whose key is not its session's id shows as "key!id".
            const QString key = list.data(at, KeyedListModel::KeyRole).toString();
            out << (key == row.sessionId() ? key : key + u'!' + row.sessionId());
        }
        return out;
    };
    QCOMPARE(rowIds(*model.rows()), (QStringList{"c", "r", "d"}));
    const auto r = model.row(QStringLiteral("r")).value<SessionRowData>();
    QCOMPARE(r.workspaceName(), QStringLiteral("Work"));
    QCOMPARE(r.workspaces.size(), 2);
    QVERIFY(!model.row(QStringLiteral("nope")).isValid());

    // The tabs as the strip reads them, by role; another tab chosen changes them in place.
    const KeyedListModel &tabs = *model.tabs();
    const auto column = [&](const char *role) {
        QStringList out;
        for (int i = 0; i < tabs.rowCount(); ++i)
            out << tabs.data(tabs.index(i), tabs.role(role)).toString();
        return out;
    };
    QCOMPARE(column("kind"), (QStringList{"all", "workspace", "workspace", "create"}));
    QCOMPARE(column("tabId"), (QStringList{"__all__", "ws-a", "ws-b", ""}));
    QCOMPARE(column("tabColor").at(2), QStringLiteral("#49CB7F"));
    QCOMPARE(column("chosen"), (QStringList{"true", "false", "false", "false"}));
    QSignalSpy inserted(&tabs, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tabs, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&tabs, &QAbstractItemModel::dataChanged);

    model.selectTab(QStringLiteral("ws-b"));
    QCOMPARE(column("chosen"), (QStringList{"false", "false", "true", "false"}));
    QCOMPARE(inserted.size() + removed.size(), 0);
    QVERIFY(changed.size() >= 2);
    QCOMPARE(sessionIds(model.askField()->rows()), QStringList{});
    QCOMPARE(rowIds(*model.rows()), QStringList{});
    model.setFleet(fleet(MachineConn::offline, {}));
    QCOMPARE(sessionIds(model.askField()->rows()), QStringList{});
}

QUENMAR_TEST_MAIN(TestMachineScreen)
#include "tst_machine_screen.moc"
