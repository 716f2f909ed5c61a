// Encrypted sync and the fleet in the real state container: the fleet's hold on each machine's
// connection across recomputes (real engines over scripted relay links), the unlock that
// reloads every workspace document, and the data key across a change of account (a fake sync
// service, an in-memory store, the service's sign-up over a canned HTTP server).

#include "common/test_main.h"
#include "core/appstate/chat_providers.h"
#include "core/appstate/sync_providers.h"
#include "core/crypto/primitives.h"

#include "auto/appstate/support/sync_status_word.h"
#include "support/await_task.h"
#include "support/canned_http_server.h"
#include "support/fake_machine.h"
#include "support/fake_sync_service.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace quenmar;
using quenmar::testing::awaitTask;
using namespace quenmar::appstate;
using quenmar::testing::FakeConnector;
using quenmar::testing::FakeSyncService;
namespace qt = quenmar::testing;

namespace {

const QString kPassword = QStringLiteral("a long password");
constexpr int kIterations = 1000; // every wrap of these tests, on every "device"

// One device: a container over fakes of the service, the store and the machines' relay.
class Rig
{
public:
    Rig()
        : connector(std::make_shared<FakeConnector>([this](const QString &line) { log << line; })),
          store(std::make_shared<InMemoryKeyValueStore>()), sync(std::make_shared<FakeSyncService>()),
          lifecycle(std::make_shared<AppLifecycle>(nullptr, nullptr)),
          container({clockProvider.overrideWithValue(&clock), machineConnectorProvider.overrideWithValue(connector),
                     secureStoreProvider.overrideWithValue(store), appLifecycleProvider.overrideWithValue(lifecycle),
                     syncServiceProvider.overrideWithValue(sync), kekIterationsProvider.overrideWithValue(kIterations),
                     apiBaseUrlProvider.overrideWithValue(http.baseUrl())})
    {
        container.read(apiClientProvider)->setToken(QStringLiteral("T"));
    }

    ~Rig()
    {
        for (auto &s : subscriptions)
            s.cancel();
        container.dispose();
        qt::drainEvents();
    }

    // The machine list the service answers next: id and age of its last sighting in ms
    // (negative: never seen); then a refresh one second later.
    void listMachines(const QList<std::pair<QString, int64_t>> &machines)
    {
        clock.advance(std::chrono::seconds(1));
        QByteArray json = R"({"machines":[)";
        for (qsizetype i = 0; i < machines.size(); ++i) {
            const auto &[id, age] = machines.at(i);
            json += (i ? "," : "") + QByteArray(R"({"id":")") + id.toUtf8() + '"';
            if (age >= 0)
                json += R"(,"last_seen":)" + QByteArray::number(clock.nowMs() - age);
            json += '}';
        }
        json += "]}";
        http.respondTo("/api/machines", 200, json);
        awaitTask(container.read(machinesProvider.notifier())->object().refresh());
        qt::drainEvents();
    }

    // The engine number of a machine's connection, 0 when it has none.
    int engineOf(const QString &machineId)
    {
        if (!container.contains(terminalSessionProvider(machineId)))
            return 0;
        const auto &engine = container.read(terminalSessionProvider(machineId).notifier())->engine();
        return engine ? connector->engineNumber(engine.get()) : 0;
    }

    template<typename E, typename F>
    void watch(const state::Member<E> &member, F &&onValue)
    {
        subscriptions.push_back(container.listen(member, std::forward<F>(onValue), state::Fire::Immediately));
        qt::drainEvents();
    }

    QStringList log;
    ManualClock clock;
    CannedHttpServer http;
    std::shared_ptr<FakeConnector> connector;
    std::shared_ptr<InMemoryKeyValueStore> store;
    std::shared_ptr<FakeSyncService> sync;
    std::shared_ptr<AppLifecycle> lifecycle;
    state::Container container;
    std::vector<state::Subscription> subscriptions;
};

// The account's key set up by another device over the same service; answers the data key.
QByteArray setUpElsewhere(FakeSyncService &service)
{
    InMemoryKeyValueStore otherStore;
    SyncKeys keys(service, otherStore, {}, kIterations);
    return awaitTask(keys.setUp(kPassword));
}

} // namespace

class TestSyncProviders final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Machines a, b and c online; ten recomputes with all three; then b goes offline, and ten
    // more recomputes.
    void fleetHoldsExactlyTheOnlineConnections()
    {
        Rig rig;
        const QList<std::pair<QString, int64_t>> online{{"a", 0}, {"b", 299999}, {"c", 1000}};
        rig.listMachines(online);
        int recomputes = 0;
        FleetState fleet;
        rig.watch(fleetProvider, [&](const FleetState &f) {
            ++recomputes;
            fleet = f;
        });
        for (int link = 1; link <= 3; ++link)
            rig.connector->link(link).sendSessions({QStringLiteral("s-%1").arg(link)});
        qt::drainEvents();
        const int a = rig.engineOf("a"), b = rig.engineOf("b"), c = rig.engineOf("c");
        QCOMPARE(QSet<int>({a, b, c}), QSet<int>({1, 2, 3}));
        QCOMPARE(fleet.conn.value("b"), MachineConn::connected);

        const int before = recomputes;
        for (int i = 0; i < 10; ++i)
            rig.listMachines(online);
        QVERIFY(recomputes >= before + 10);
        QCOMPARE(rig.connector->linkCount(), 3);
        QCOMPARE(rig.log.filter(QStringLiteral("closed")), QStringList());
        QCOMPARE((QList<int>{rig.engineOf("a"), rig.engineOf("b"), rig.engineOf("c")}), (QList<int>{a, b, c}));

        // Last seen exactly 300000 ms ago: offline at the next recompute.
        rig.listMachines({{"a", 0}, {"b", 300000}, {"c", 1000}});
        QCOMPARE(fleet.conn.value("b"), MachineConn::offline);
        QCOMPARE(rig.log.filter(QStringLiteral("closed")), QStringList{QStringLiteral("closed %1").arg(b)});
        QVERIFY(!rig.container.contains(terminalSessionProvider("b")));
        QVERIFY(!rig.container.contains(sessionsProvider("b")));
        for (int i = 0; i < 10; ++i)
            rig.listMachines({{"a", 0}, {"b", 400000}, {"c", 1000}});
        QCOMPARE(rig.log.filter(QStringLiteral("closed")), QStringList{QStringLiteral("closed %1").arg(b)});
        QCOMPARE(rig.connector->linkCount(), 3);
        QCOMPARE((QList<int>{rig.engineOf("a"), rig.engineOf("c")}), (QList<int>{a, c}));
        QCOMPARE(fleet.sessions.keys(), (QStringList{"a", "c"}));

        // A machine never seen is offline and gets no connection.
        rig.listMachines({{"a", 0}, {"c", 1000}, {"d", -1}});
        QCOMPARE(fleet.conn.value("d"), MachineConn::offline);
        QCOMPARE(rig.connector->linkCount(), 3);
    }

    // A device holding another key than the account's: every document is unreadable. Unlocking
    // with the password reloads the status and every member of the document family.
    void unlockReloadsEveryWorkspaceDoc()
    {
        Rig rig;
        const QByteArray dataKey = setUpElsewhere(*rig.sync);
        awaitTask(
            rig.store->write(QString::fromLatin1(kDataKeyStoreKey), crypto::b64(crypto::randomBytes(kDataKeySize))));
        const QStringList machines{"m-1", "m-2", "m-3"};
        for (const QString &m : machines) {
            WorkspaceDoc doc = addWorkspaceDoc(WorkspaceDoc(), QStringLiteral("Ops ") + m, QString(), newWorkspaceId());
            rig.sync->workspaceBlobs.insert(m, encryptWorkspaceBlob(dataKey, m, doc));
        }
        QHash<QString, state::AsyncValue<std::optional<WorkspaceDoc>>> docs;
        QHash<QString, bool> unreadable;
        for (const QString &m : machines) {
            rig.watch(workspaceDocProvider(m), [&docs, m](const auto &v) { docs[m] = v; });
            rig.watch(workspacesUnreadableProvider(m), [&unreadable, m](bool v) { unreadable[m] = v; });
        }
        for (const QString &m : machines)
            QVERIFY2(docs[m].errorAs<WorkspacesUnreadableException>() && unreadable[m], qPrintable(m));

        const auto unlocker = rig.container.read(workspaceUnlockerProvider);
        const int asked = rig.sync->count(FakeSyncService::Call::workspaceBlob);
        QVERIFY(!awaitTask(unlocker->unlock(QStringLiteral("wrong"))));
        qt::drainEvents();
        QCOMPARE(rig.sync->count(FakeSyncService::Call::workspaceBlob), asked);
        QVERIFY(awaitTask(unlocker->unlock(kPassword)));
        qt::drainEvents();
        QCOMPARE(awaitTask(rig.container.read(dkProvider.future())), std::optional<QByteArray>(dataKey));
        for (const QString &m : machines) {
            QVERIFY2(docs[m].isData() && *docs[m].value() && !unreadable[m], qPrintable(m));
            QCOMPARE(docs[m].value()->value().workspaces.at(0).name, QStringLiteral("Ops ") + m);
        }
        QCOMPARE(rig.sync->count(FakeSyncService::Call::workspaceBlob), asked + 3);

        // reloadWorkspaces alone asks every document again.
        unlocker->reloadWorkspaces();
        qt::drainEvents();
        QCOMPARE(rig.sync->count(FakeSyncService::Call::workspaceBlob), asked + 6);
    }

    void anotherAccountIsNeverReady_data()
    {
        QTest::addColumn<bool>("deleteFailsAtSignOut");
        QTest::addColumn<bool>("deleteFailsAtSignIn");
        QTest::addColumn<QString>("afterSignIn");
        QTest::newRow("deletes succeed") << false << false << "none";
        QTest::newRow("the delete fails at sign-out, is repeated at sign-in") << true << false << "none";
        QTest::newRow("the delete fails at sign-out and at sign-in") << true << true << "error";
    }

    void anotherAccountIsNeverReady()
    {
        QFETCH(bool, deleteFailsAtSignOut);
        QFETCH(bool, deleteFailsAtSignIn);
        QFETCH(QString, afterSignIn);
        Rig rig;
        connectAccountScope(rig.container);
        const auto auth = rig.container.read(authControllerProvider);
        setUpElsewhere(*rig.sync);
        QStringList statuses;
        rig.watch(syncStatusProvider, [&](const state::AsyncValue<SyncStatus> &v) {
            if (!v.isLoading())
                statuses << qt::syncStatusWord(v);
        });
        PinnedState pins;
        rig.watch(pinnedProvider,
                  [&](const state::AsyncValue<PinnedState> &v) { pins = v.isData() ? *v.value() : PinnedState(); });
        QVERIFY(awaitTask(rig.container.read(workspaceUnlockerProvider)->unlock(kPassword)));
        qt::drainEvents();
        QCOMPARE(statuses.last(), QStringLiteral("ready"));
        QVERIFY(pins.usable);
        statuses.clear();

        const QString dkKey = QString::fromLatin1(kDataKeyStoreKey);
        if (deleteFailsAtSignOut)
            rig.store->setFailing(InMemoryKeyValueStore::Remove, dkKey);
        try {
            awaitTask(auth->endSession());
        } catch (const std::exception &) {
            QVERIFY(deleteFailsAtSignOut);
        }
        qt::drainEvents();
        QCOMPARE(rig.store->contents().contains(dkKey), deleteFailsAtSignOut);

        // Another account, with no key on the service.
        rig.sync->record.reset();
        if (!deleteFailsAtSignIn)
            rig.store->setFailing(0);
        rig.http.respondTo("/api/signup", 200, R"({"token":"OTHER"})");
        awaitTask(auth->signup(QStringLiteral("other@quenmar.test"), QStringLiteral("another password")));
        qt::drainEvents();
        QVERIFY2(!statuses.contains(QStringLiteral("ready")), qPrintable(statuses.join(u' ')));
        QCOMPARE(statuses.last(), afterSignIn);
        QCOMPARE(rig.store->contents().contains(dkKey), deleteFailsAtSignIn);
        QVERIFY(!pins.usable);
        // The key itself: none, or the store's failure.
        try {
            QVERIFY(!awaitTask(rig.container.read(dkProvider.future())));
            QVERIFY(!deleteFailsAtSignIn);
        } catch (const std::exception &) {
            QVERIFY(deleteFailsAtSignIn);
        }
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSyncProviders)
#include "tst_sync_providers.moc"
