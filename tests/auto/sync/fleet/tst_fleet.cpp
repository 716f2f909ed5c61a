// The fleet aggregate: which machines are watched and in which state, the counts, the pinned
// rows, the sorted sections and the age text.

#include "common/test_main.h"
#include "core/session/session_errors.h"
#include "core/sync/fleet.h"
#include "core/sync/sync_errors.h"

#include <QTest>

#include <stdexcept>

using namespace quenmar;

using SessionsValue = state::AsyncValue<SessionMap>;
using DocValue = state::AsyncValue<std::optional<WorkspaceDoc>>;

Q_DECLARE_METATYPE(quenmar::MachineConn)
Q_DECLARE_METATYPE(SessionsValue)
Q_DECLARE_METATYPE(std::optional<int64_t>)

namespace {

constexpr int64_t kNow = 1'700'000'000'000;

SessionViewPtr view(const char *id, SessionStatus status, int64_t seq)
{
    return std::make_shared<const SessionView>(QString::fromUtf8(id), QStringLiteral("claude"), QString(), seq, status,
                                               QStringLiteral("claude"));
}

SessionMap mapOf(std::initializer_list<SessionViewPtr> views)
{
    SessionMap map;
    for (const auto &v : views)
        map.put(v);
    return map;
}

Machine machine(const char *id, std::optional<int64_t> lastSeen, const char *label = "")
{
    return Machine{QString::fromUtf8(id), QString::fromUtf8(label), lastSeen, std::nullopt};
}

QString rowKeys(const QList<FleetRow> &rows)
{
    QStringList out;
    for (const FleetRow &r : rows)
        out.append(r.machineId + QLatin1Char('/') + r.view->id());
    return out.join(QLatin1Char(' '));
}

SessionsValue failed(std::exception_ptr error, std::optional<SessionMap> previous = std::nullopt)
{
    return previous ? SessionsValue::data(*previous).withError(std::move(error))
                    : SessionsValue::error(std::move(error));
}

} // namespace

class TestFleet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void machineConnection_data()
    {
        QTest::addColumn<std::optional<int64_t>>("lastSeen");
        QTest::addColumn<SessionsValue>("sessions");
        QTest::addColumn<MachineConn>("conn");
        const SessionMap map = mapOf({view("s1", SessionStatus::running, 1)});
        const auto data = SessionsValue::data(map);
        QTest::newRow("never seen") << std::optional<int64_t>() << data << MachineConn::offline;
        QTest::newRow("seen 300000 ms ago") << std::optional<int64_t>(kNow - 300000) << data << MachineConn::offline;
        QTest::newRow("seen 299999 ms ago") << std::optional<int64_t>(kNow - 299999) << data << MachineConn::connected;
        QTest::newRow("seen in the future") << std::optional<int64_t>(kNow + 5000) << data << MachineConn::connected;
        const std::optional<int64_t> recent = kNow - 1000;
        QTest::newRow("no map yet") << recent << SessionsValue::loading() << MachineConn::connecting;
        QTest::newRow("loading again after a map") << recent << data.asLoading() << MachineConn::connected;
        QTest::newRow("no daemon") << recent << failed(std::make_exception_ptr(NoDaemonResponse()))
                                   << MachineConn::enrollNeeded;
        QTest::newRow("connection failed")
            << recent << failed(std::make_exception_ptr(ApiError(500, "error"))) << MachineConn::error;
        QTest::newRow("earlier map, later error")
            << recent << failed(std::make_exception_ptr(ApiError(403, "forbidden")), map) << MachineConn::error;
        QTest::newRow("earlier map, then no daemon")
            << recent << failed(std::make_exception_ptr(NoDaemonResponse()), map) << MachineConn::enrollNeeded;
    }

    void machineConnection()
    {
        QFETCH(std::optional<int64_t>, lastSeen);
        QFETCH(SessionsValue, sessions);
        QFETCH(MachineConn, conn);
        QCOMPARE(machineConn(lastSeen, kNow, sessions), conn);
    }

    // Only machines seen recently are asked for (and so watched); the rest are offline.
    void buildWatchesRecentMachinesOnly()
    {
        const QList<Machine> machines{machine("a", kNow - 10),    machine("b", kNow - 300000),
                                      machine("c", std::nullopt), machine("d", kNow - 299999),
                                      machine("e", kNow - 5),     machine("f", kNow - 1)};
        QStringList askedSessions, askedDocs;
        const SessionMap aMap = mapOf({view("s1", SessionStatus::waiting, 3)});
        WorkspaceDoc doc;
        doc.workspaces.append(Workspace{"ws-1", "Ops", "", 0});
        const FleetState fleet = buildFleet(
            fetchedMachines(machines), kNow,
            [&](const QString &id) {
                askedSessions.append(id);
                if (id == "a")
                    return SessionsValue::data(aMap);
                if (id == "d")
                    return failed(std::make_exception_ptr(NoDaemonResponse()), aMap);
                return SessionsValue::loading();
            },
            [&](const QString &id) {
                askedDocs.append(id);
                if (id == "a")
                    return DocValue::data(doc);
                if (id == "d")
                    return DocValue::error(std::make_exception_ptr(WorkspacesUnreadableException()));
                if (id == "e")
                    return DocValue::error(std::make_exception_ptr(SyncFormatError("damaged")));
                if (id == "f")
                    return DocValue::data(std::nullopt);
                return DocValue::loading();
            });
        QCOMPARE(askedSessions, (QStringList{"a", "d", "e", "f"}));
        QCOMPARE(askedDocs, (QStringList{"a", "d", "e", "f"}));
        QCOMPARE(fleet.conn.value("a"), MachineConn::connected);
        QCOMPARE(fleet.conn.value("b"), MachineConn::offline);
        QCOMPARE(fleet.conn.value("c"), MachineConn::offline);
        QCOMPARE(fleet.conn.value("d"), MachineConn::enrollNeeded);
        QCOMPARE(fleet.conn.value("e"), MachineConn::connecting);
        QCOMPARE(fleet.conn.size(), 6);
        QCOMPARE(fleet.sessions.keys(), QStringList{"a"});
        QVERIFY(fleet.sessions.value("a").sameAs(aMap));
        QCOMPARE(fleet.workspaces.keys(), (QStringList{"a", "d", "e", "f"}));
        QCOMPARE(fleet.workspaces.value("a"), std::optional<WorkspaceDoc>(doc));
        QVERIFY(!fleet.workspaces.value("d") && !fleet.workspaces.value("e") && !fleet.workspaces.value("f"));
        QCOMPARE(fleet.unreadable, QSet<QString>{"d"});
        QCOMPARE(fleet.machineList(), machines);
    }

    // The fleet carries the machine list as its provider holds it: loading (with or without an
    // earlier value), a stale list, an error beside the list it had.
    void carriesTheListsState_data()
    {
        QTest::addColumn<int>("kind"); // 0 loading, 1 loading again, 2 stale, 3 error after a list
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("listed");
        QTest::newRow("first load") << 0 << true << false << false << 0;
        QTest::newRow("loading again") << 1 << true << false << false << 1;
        QTest::newRow("stale") << 2 << false << true << false << 1;
        QTest::newRow("failed after a list") << 3 << false << false << true << 1;
    }
    void carriesTheListsState()
    {
        QFETCH(int, kind);
        MachinesState list;
        list.machines = {machine("a", kNow - 10)};
        list.stale = kind == 2;
        using ListValue = state::AsyncValue<MachinesState>;
        const ListValue value = kind == 0 ? ListValue::loading()
            : kind == 1                   ? ListValue::data(list).asLoading()
            : kind == 2                   ? ListValue::data(list)
                        : ListValue::data(list).withError(std::make_exception_ptr(std::runtime_error("offline")));
        const FleetState fleet = buildFleet(
            value, kNow, [](const QString &) { return SessionsValue::loading(); },
            [](const QString &) { return DocValue::loading(); });
        QTEST(fleet.machines.isLoading(), "loading");
        QTEST(fleet.machines.hasError(), "error");
        QTEST(fleet.machines.hasValue() && fleet.machines.value()->stale, "stale");
        QTEST(int(fleet.machineList().size()), "listed");
        // A kept list still counts: its recent machine is watched and connecting.
        QCOMPARE(fleet.conn.size(), fleet.machineList().size());
    }

    void counts()
    {
        FleetState fleet;
        fleet.sessions.insert("a",
                              mapOf({view("1", SessionStatus::waiting, 1), view("2", SessionStatus::running, 2),
                                     view("3", SessionStatus::waiting, 3)}));
        fleet.sessions.insert("b", mapOf({view("1", SessionStatus::waiting, 1), view("2", SessionStatus::done, 2)}));
        QCOMPARE(fleetAsking(fleet), 3);
        QCOMPARE(machineAsking(fleet, "a"), 2);
        QCOMPARE(machineAsking(fleet, "zz"), 0);
        QCOMPARE(sessionCount(fleet, "b"), 2);
        QCOMPARE(sessionCount(fleet, "zz"), 0);
        QCOMPARE(fleetAsking(FleetState{}), 0);
    }

    void pinnedRows()
    {
        FleetState fleet;
        fleet.machines = fetchedMachines({machine("a", kNow, "Laptop"), machine("b", kNow)});
        fleet.sessions.insert("a", mapOf({view("1", SessionStatus::running, 1), view("2", SessionStatus::waiting, 2)}));
        fleet.sessions.insert("b", mapOf({view("1", SessionStatus::done, 1)}));
        fleet.sessions.insert("x", mapOf({view("9", SessionStatus::running, 1)})); // not in the list
        WorkspaceDoc doc;
        doc.workspaces = {Workspace{"ws-1", "Old", "", 0}, Workspace{"ws-1", "New", "", 1}};
        doc.members.insert("2", "ws-1");
        fleet.workspaces.insert("a", doc);
        const QList<FleetRow> rows =
            fleetPinned(fleet, {Pin{"b", "1"}, Pin{"a", "gone"}, Pin{"a", "2"}, Pin{"offline", "1"}, Pin{"x", "9"}});
        QCOMPARE(rowKeys(rows), QStringLiteral("b/1 a/2 x/9"));
        QCOMPARE(rows.at(0).label, QString());
        QCOMPARE(rows.at(1).label, QStringLiteral("Laptop"));
        QCOMPARE(rows.at(2).label, QStringLiteral("x"));
        QCOMPARE(rows.at(1).workspace->name, QStringLiteral("New"));
        QVERIFY(!rows.at(0).workspace);
    }

    void sections_data()
    {
        QTest::addColumn<QList<SessionStatus>>("statuses");
        QTest::addColumn<QSet<Pin>>("except");
        QTest::addColumn<QString>("order");
        const QList<SessionStatus> waitingCrashed{SessionStatus::waiting, SessionStatus::crashed};
        QTest::newRow("waiting before crashed, higher sequence first, then machine id")
            << waitingCrashed << QSet<Pin>{} << "a/w9 b/w9 c/w9 b/w3 a/c7 a/c2";
        QTest::newRow("order of the statuses given")
            << QList<SessionStatus>{SessionStatus::crashed, SessionStatus::waiting} << QSet<Pin>{}
            << "a/c7 a/c2 a/w9 b/w9 c/w9 b/w3";
        QTest::newRow("pins left out") << waitingCrashed << QSet<Pin>{Pin{"b", "w9"}, Pin{"a", "c2"}}
                                       << "a/w9 c/w9 b/w3 a/c7";
        QTest::newRow("running only") << QList<SessionStatus>{SessionStatus::running} << QSet<Pin>{} << "c/r1";
        QTest::newRow("no statuses") << QList<SessionStatus>{} << QSet<Pin>{} << "";
    }

    void sections()
    {
        QFETCH(QList<SessionStatus>, statuses);
        QFETCH(QSet<Pin>, except);
        QFETCH(QString, order);
        FleetState fleet;
        // Inserted so that neither map order nor insertion order gives the expected one.
        fleet.sessions.insert("c",
                              mapOf({view("w9", SessionStatus::waiting, 9), view("r1", SessionStatus::running, 1)}));
        fleet.sessions.insert("b",
                              mapOf({view("w3", SessionStatus::waiting, 3), view("w9", SessionStatus::waiting, 9)}));
        fleet.sessions.insert("a",
                              mapOf({view("c2", SessionStatus::crashed, 2), view("w9", SessionStatus::waiting, 9),
                                     view("c7", SessionStatus::crashed, 7), view("d1", SessionStatus::done, 1)}));
        QCOMPARE(rowKeys(fleetSection(fleet, statuses, except)), order);
    }

    void ago_data()
    {
        QTest::addColumn<std::optional<int64_t>>("at");
        QTest::addColumn<QString>("text");
        const int64_t s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
        QTest::newRow("absent") << std::optional<int64_t>() << "a while";
        QTest::newRow("zero") << std::optional<int64_t>(0) << "a while";
        QTest::newRow("now") << std::optional<int64_t>(kNow) << "0s";
        QTest::newRow("in the future") << std::optional<int64_t>(kNow + 90 * s) << "0s";
        QTest::newRow("999 ms") << std::optional<int64_t>(kNow - 999) << "0s";
        QTest::newRow("1 ms under a minute") << std::optional<int64_t>(kNow - m + 1) << "59s";
        QTest::newRow("a minute") << std::optional<int64_t>(kNow - m) << "1m";
        QTest::newRow("90 seconds") << std::optional<int64_t>(kNow - 90 * s) << "1m";
        QTest::newRow("1 ms under an hour") << std::optional<int64_t>(kNow - h + 1) << "59m";
        QTest::newRow("an hour") << std::optional<int64_t>(kNow - h) << "1h";
        QTest::newRow("1 ms under a day") << std::optional<int64_t>(kNow - d + 1) << "23h";
        QTest::newRow("a day") << std::optional<int64_t>(kNow - d) << "1d";
        QTest::newRow("ten days") << std::optional<int64_t>(kNow - 10 * d - h) << "10d";
    }

    void ago()
    {
        QFETCH(std::optional<int64_t>, at);
        QFETCH(QString, text);
        QCOMPARE(qzAgo(at, kNow), text);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
