// Reading a machine's workspace document and the actions that change it: one at a time, each
// on the document read just before it, never over a blob that cannot be read.

#include "common/test_main.h"
#include "support/await_task.h"
#include "support/fake_sync_service.h"

#include "core/crypto/primitives.h"
#include "core/sync/sync_errors.h"
#include "core/sync/workspace_actions.h"

#include <QTest>

using namespace quenmar;
using quenmar::testing::awaitTask;
using testing::FakeSyncService;
using Call = FakeSyncService::Call;

namespace {

const QString kMachine = QStringLiteral("m-1");

using Action = std::function<QCoro::Task<>(WorkspaceActions &)>;

QCoro::Task<> run(QCoro::Task<QString> task)
{
    (void)co_await std::move(task);
}

struct Device
{
    Device(FakeSyncService &service, std::optional<QByteArray> key) : service(service), key(std::move(key)) {}

    FakeSyncService &service;
    std::optional<QByteArray> key;
    QStringList saved;
    WorkspaceActions actions{
        service, [this]() -> QCoro::Task<std::optional<QByteArray>> { co_return std::optional<QByteArray>(key); },
        kMachine, SyncNotices{{}, {}, [this](const QString &m) { saved.append(m); }}};

    WorkspaceDoc stored() const
    {
        return *decryptWorkspaceBlob(*key, kMachine, service.workspaceBlobs.value(kMachine));
    }
};

QStringList names(const WorkspaceDoc &doc)
{
    QStringList out;
    for (const Workspace &w : doc.workspaces)
        out.append(w.name + QLatin1Char('@') + QString::number(w.position));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestWorkspaceActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<int>("blobKind"); // 0 none, 1 this key, 2 other key, 3 damaged, 4 other machine
        QTest::addColumn<QString>("outcome");
        QTest::newRow("no data key") << false << 1 << "locked";
        QTest::newRow("no blob") << true << 0 << "empty";
        QTest::newRow("blob of this key") << true << 1 << "doc";
        QTest::newRow("blob of another key") << true << 2 << "unreadable";
        QTest::newRow("blob of another machine") << true << 4 << "unreadable";
        QTest::newRow("damaged blob") << true << 3 << "format";
    }

    void load()
    {
        QFETCH(bool, hasKey);
        QFETCH(int, blobKind);
        QFETCH(QString, outcome);
        FakeSyncService service;
        const QByteArray key = crypto::randomBytes(32);
        const WorkspaceDoc doc =
            addWorkspaceDoc({}, QStringLiteral("Ops"), QStringLiteral("#112233"), newWorkspaceId());
        if (blobKind == 1)
            service.workspaceBlobs.insert(kMachine, encryptWorkspaceBlob(key, kMachine, doc));
        if (blobKind == 2)
            service.workspaceBlobs.insert(kMachine, encryptWorkspaceBlob(crypto::randomBytes(32), kMachine, doc));
        if (blobKind == 3)
            service.workspaceBlobs.insert(kMachine, crypto::b64(crypto::seal(key, "not json", workspaceAad(kMachine))));
        if (blobKind == 4)
            service.workspaceBlobs.insert(kMachine, encryptWorkspaceBlob(key, QStringLiteral("m-2"), doc));
        const std::optional<QByteArray> dataKey = hasKey ? std::optional<QByteArray>(key) : std::nullopt;
        auto load = [&] { return awaitTask(loadWorkspaceDoc(service, dataKey, kMachine)); };
        if (outcome == "locked") {
            QVERIFY(!load());
            QCOMPARE(service.calls.size(), 0);
        } else if (outcome == "empty") {
            QCOMPARE(load(), std::optional<WorkspaceDoc>(WorkspaceDoc{}));
        } else if (outcome == "doc") {
            QCOMPARE(load(), std::optional<WorkspaceDoc>(doc));
        } else if (outcome == "unreadable") {
            QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException, load());
        } else {
            QVERIFY_THROWS_EXCEPTION(SyncFormatError, load());
        }
    }

    void actions_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("create") << Action([](WorkspaceActions &a) { return run(a.create("New", "#000000")); });
        QTest::newRow("rename") << Action([](WorkspaceActions &a) { return a.rename("ws-000000000000", "X"); });
        QTest::newRow("recolor") << Action([](WorkspaceActions &a) { return a.recolor("ws-000000000000", "#ffffff"); });
        QTest::newRow("remove") << Action([](WorkspaceActions &a) { return a.remove("ws-000000000000"); });
        QTest::newRow("move") << Action(
            [](WorkspaceActions &a) { return a.move("ws-000000000000", "ws-111111111111", Side::after); });
        QTest::newRow("moveSession") << Action(
            [](WorkspaceActions &a) { return a.moveSession("s-1", QStringLiteral("ws-000000000000")); });
    }

    void everyActionFailsWhenLocked_data() { actions_data(); }
    void everyActionFailsWhenLocked()
    {
        QFETCH(Action, action);
        FakeSyncService service;
        Device device{service, std::nullopt};
        QVERIFY_THROWS_EXCEPTION(WorkspaceLockedException, awaitTask(action(device.actions)));
        QCOMPARE(service.count(Call::putWorkspaceBlob), 0);
        QVERIFY(device.saved.isEmpty());
    }

    // A blob this device cannot read is reported by every action and stays as it is.
    void unreadableBlobs_data()
    {
        QTest::addColumn<int>("kind"); // 0 another key, 1 a byte flipped, 2 opens to damaged JSON
        QTest::addColumn<int>("actionIndex");
        const char *kinds[] = {"another key", "byte flipped", "damaged JSON"};
        const char *actions[] = {"create", "rename", "recolor", "remove", "move", "moveSession"};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 6; ++a)
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kinds[k]), QLatin1String(actions[a]))))
                    << k << a;
    }

    void unreadableBlobs()
    {
        QFETCH(int, kind);
        QFETCH(int, actionIndex);
        FakeSyncService service;
        Device device{service, crypto::randomBytes(32)};
        const WorkspaceDoc doc = addWorkspaceDoc({}, "Ops", "", "ws-000000000000");
        QString blob;
        if (kind == 0) {
            blob = encryptWorkspaceBlob(crypto::randomBytes(32), kMachine, doc);
        } else if (kind == 1) {
            QByteArray box = *crypto::fromB64(encryptWorkspaceBlob(*device.key, kMachine, doc));
            box[20] = char(box[20] ^ 0x40);
            blob = crypto::b64(box);
        } else {
            blob =
                crypto::b64(crypto::seal(*device.key, R"({"workspaces":[{"name":"no id"}]})", workspaceAad(kMachine)));
        }
        service.workspaceBlobs.insert(kMachine, blob);
        const Action actions[] = {
            [](WorkspaceActions &a) { return run(a.create("New", "#000000")); },
            [](WorkspaceActions &a) { return a.rename("ws-000000000000", "X"); },
            [](WorkspaceActions &a) { return a.recolor("ws-000000000000", "#ffffff"); },
            [](WorkspaceActions &a) { return a.remove("ws-000000000000"); },
            [](WorkspaceActions &a) { return a.move("ws-000000000000", "ws-111111111111", Side::after); },
            [](WorkspaceActions &a) { return a.moveSession("s-1", std::nullopt); },
        };
        if (kind == 2)
            QVERIFY_THROWS_EXCEPTION(SyncFormatError, awaitTask(actions[actionIndex](device.actions)));
        else
            QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException, awaitTask(actions[actionIndex](device.actions)));
        QCOMPARE(service.workspaceBlobs.value(kMachine), blob);
        QCOMPARE(service.count(Call::putWorkspaceBlob), 0);
        QVERIFY(device.saved.isEmpty());
    }

    void createOnAnEmptyMachineTakesPositionZero()
    {
        FakeSyncService service;
        Device device{service, crypto::randomBytes(32)};
        const QString id = awaitTask(device.actions.create("Ops", "#123456"));
        QCOMPARE(device.stored().workspaces, (QList<Workspace>{Workspace{id, "Ops", "#123456", 0}}));
        QCOMPARE(device.saved, QStringList{kMachine});
    }

    // Edits started together: each waits for the one before and reads what it saved.
    void quickEditsAllPersist()
    {
        FakeSyncService service;
        Device device{service, crypto::randomBytes(32)};
        const QString first = awaitTask(device.actions.create("Ops", ""));
        auto together = [&]() -> QCoro::Task<> {
            auto a = device.actions.create("Build", "");
            auto b = device.actions.create("Docs", "");
            auto c = device.actions.rename(first, "Ops!");
            auto d = device.actions.moveSession("s-1", first);
            co_await std::move(a);
            co_await std::move(b);
            co_await std::move(c);
            co_await std::move(d);
        };
        awaitTask(together());
        const WorkspaceDoc doc = device.stored();
        QCOMPARE(names(doc), (QStringList{"Ops!@0", "Build@1", "Docs@2"}));
        QCOMPARE(doc.members.value("s-1"), first);
        QCOMPARE(device.saved.size(), 5);
    }

    // Another device saved in between: the next edit here reads it and keeps it.
    void anotherDevicesEditIsKept()
    {
        FakeSyncService service;
        Device here{service, crypto::randomBytes(32)};
        Device there{service, here.key};
        const QString ops = awaitTask(here.actions.create("Ops", ""));
        awaitTask(there.actions.create("Theirs", ""));
        awaitTask(here.actions.rename(ops, "Ours"));
        QCOMPARE(names(here.stored()), (QStringList{"Ours@0", "Theirs@1"}));
    }

    void failedUploadChangesNothing()
    {
        FakeSyncService service;
        Device device{service, crypto::randomBytes(32)};
        const QString ops = awaitTask(device.actions.create("Ops", ""));
        const QString before = service.workspaceBlobs.value(kMachine);
        device.saved.clear();
        service.failing.insert(Call::putWorkspaceBlob);
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(device.actions.rename(ops, "X")));
        QCOMPARE(service.workspaceBlobs.value(kMachine), before);
        QVERIFY(device.saved.isEmpty());
        // The next edit runs: a failure does not hold the queue.
        service.failing.clear();
        awaitTask(device.actions.rename(ops, "Y"));
        QCOMPARE(names(device.stored()), QStringList{"Y@0"});
    }

    void setupMakesTheKeyAndTheFirstWorkspace()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        Device device{service, std::nullopt};
        int dataKeyChanges = 0;
        SyncKeys keys(service, store, SyncNotices{[&] { ++dataKeyChanges; }, {}, {}}, 16);
        const QString id = awaitTask(device.actions.setup(keys, "pw", "First", "#abcdef"));
        device.key = awaitTask(readDataKey(store));
        QVERIFY(device.key);
        QCOMPARE(dataKeyChanges, 1);
        const WorkspaceDoc doc = device.stored();
        QCOMPARE(doc.workspaces, (QList<Workspace>{Workspace{id, "First", "#abcdef", 0}}));
        QVERIFY(doc.members.isEmpty());
        QCOMPARE(device.saved, QStringList{kMachine});
    }

    void refusedSetupWritesNoWorkspace_data()
    {
        QTest::addColumn<bool>("raced");
        QTest::newRow("account has a key") << false;
        QTest::newRow("another device's key read back") << true;
    }

    void refusedSetupWritesNoWorkspace()
    {
        QFETCH(bool, raced);
        FakeSyncService service;
        InMemoryKeyValueStore store;
        Device device{service, std::nullopt};
        const SyncKeyRecord theirs{crypto::b64(crypto::randomBytes(16)), crypto::b64(crypto::randomBytes(60))};
        if (raced)
            service.afterPut = [&](Call call) {
                if (call == Call::putSyncKey)
                    service.record = theirs;
            };
        else
            service.record = theirs;
        SyncKeys keys(service, store, {}, 16);
        QVERIFY_THROWS_EXCEPTION(SyncKeyExistsException, awaitTask(device.actions.setup(keys, "pw", "First", "")));
        QCOMPARE(service.count(Call::putWorkspaceBlob), 0);
        QVERIFY(store.contents().isEmpty());
        QCOMPARE(*service.record, theirs);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestWorkspaceActions)
#include "tst_workspace_actions.moc"
