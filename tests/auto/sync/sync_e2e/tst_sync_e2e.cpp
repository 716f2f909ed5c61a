// Devices of one account against the stand-in service, each with its own store: setup on one,
// unlocking on the others, edits in turn from both, a password change with re-wrap, a blob
// altered on the service, and another account on the same device.
//
// The steps build on each other and run in the order they are declared.

#include "common/test_main.h"
#include "support/await_task.h"
#include "support/standin/standin_rig.h"

#include "core/api/api_client.h"
#include "core/crypto/primitives.h"
#include "core/sync/pinned.h"
#include "core/sync/sync_errors.h"
#include "core/sync/sync_key.h"
#include "core/sync/workspace_actions.h"

#include <QTest>

#include <memory>

using namespace quenmar;
using quenmar::testing::awaitTask;

namespace {

const QString kPassword = QStringLiteral("quenmar-demo-1");
const QString kNewPassword = QStringLiteral("quenmar-demo-2, changed");
// Every device of the account must use the same count; a small one keeps the run short (the
// real count is covered by the unit tests).
constexpr int kIterations = 2000;

// One device: its own API client and key-value store, the account's token.
struct Device
{
    explicit Device(const QString &baseUrl, const QString &token, const QString &machineId)
        : api(baseUrl), machineId(machineId)
    {
        api.setToken(token);
    }

    ApiClient api;
    ApiSyncService service{api};
    InMemoryKeyValueStore store;
    QString machineId;
    SyncKeys keys{service, store, {}, kIterations};
    WorkspaceActions actions{service, dataKeyFromStore(store), machineId};
    PinnedSync pins{service, dataKeyFromStore(store)};

    SyncStatus status() { return awaitTask(syncStatus(awaitTask(readDataKey(store)), service)); }
    std::optional<WorkspaceDoc> doc()
    {
        return awaitTask(loadWorkspaceDoc(service, awaitTask(readDataKey(store)), machineId));
    }
    QStringList workspaceNames()
    {
        const auto current = doc();
        QStringList out;
        for (const Workspace &w : current->workspaces)
            out.append(w.name);
        return out;
    }
    QString pinKeys()
    {
        awaitTask(pins.load());
        QStringList out;
        for (const Pin &p : pins.value().value()->doc.pins)
            out.append(p.s);
        return out.join(QLatin1Char(' '));
    }
};

QCoro::Task<> both(QCoro::Task<> a, QCoro::Task<> b)
{
    co_await std::move(a);
    co_await std::move(b);
}

} // namespace

class TestSyncE2e : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Device> device(const QString &token = {})
    {
        return std::make_unique<Device>(m_rig.baseUrl(), token.isEmpty() ? m_rig.token() : token, m_machine);
    }
    std::optional<QString> storedBlob()
    {
        nlohmann::json body;
        body["machine"] = m_machine.toStdString();
        const auto answer = m_rig.post(QStringLiteral("/api/workspace/get"), body);
        if (!answer || !(*answer)["blob"].is_string())
            return std::nullopt;
        return QString::fromStdString((*answer)["blob"].get<std::string>());
    }

    testing::StandinRig m_rig;
    QString m_machine;
    QString m_opsId;
    std::unique_ptr<Device> m_a, m_b;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error()));
        m_machine = m_rig.claimMachine(QStringLiteral("sync-e2e"));
        QVERIFY2(!m_machine.isEmpty(), qPrintable(m_rig.error()));
        m_a = device();
        m_b = device();
    }

    void deviceASetsUp()
    {
        QCOMPARE(m_a->status(), SyncStatus::none);
        QVERIFY(!m_a->doc());
        m_opsId = awaitTask(m_a->actions.setup(m_a->keys, kPassword, QStringLiteral("Ops"), QStringLiteral("#ff8800")));
        QCOMPARE(m_a->status(), SyncStatus::ready);
        QCOMPARE(m_a->workspaceNames(), QStringList{"Ops"});
        awaitTask(m_a->pins.load());
        awaitTask(m_a->pins.toggle(m_machine, QStringLiteral("s-1")));
        QCOMPARE(m_a->pinKeys(), QStringLiteral("s-1"));
        // Setting up again is refused on both devices.
        QVERIFY_THROWS_EXCEPTION(SyncKeyExistsException, awaitTask(m_b->keys.setUp(kPassword)));
        QVERIFY(m_b->store.contents().isEmpty());
    }

    void deviceBIsLockedUntilUnlocked()
    {
        QCOMPARE(m_b->status(), SyncStatus::locked);
        QVERIFY(!m_b->doc());
        QVERIFY_THROWS_EXCEPTION(WorkspaceLockedException,
                                 awaitTask(m_b->actions.rename(m_opsId, QStringLiteral("x"))));
        awaitTask(m_b->pins.load());
        QVERIFY(!m_b->pins.value().value()->usable);

        QVERIFY(!awaitTask(m_b->keys.unlock(QStringLiteral("not the password"))));
        QCOMPARE(m_b->status(), SyncStatus::locked);
        QVERIFY(m_b->store.contents().isEmpty());

        QVERIFY(awaitTask(m_b->keys.unlock(kPassword)));
        QCOMPARE(m_b->status(), SyncStatus::ready);
        QCOMPARE(awaitTask(readDataKey(m_b->store)), awaitTask(readDataKey(m_a->store)));
        QCOMPARE(m_b->workspaceNames(), QStringList{"Ops"});
        QCOMPARE(m_b->pinKeys(), QStringLiteral("s-1"));
    }

    void editsInTurnBothPersist()
    {
        awaitTask(m_a->actions.create(QStringLiteral("Build"), QStringLiteral("#00ff00")));
        awaitTask(m_b->actions.rename(m_opsId, QStringLiteral("Ops (B)")));
        awaitTask(m_b->actions.moveSession(QStringLiteral("s-2"), m_opsId));
        QCOMPARE(m_a->workspaceNames(), (QStringList{"Ops (B)", "Build"}));
        QCOMPARE(m_a->doc()->members.value(QStringLiteral("s-2")), m_opsId);
        awaitTask(m_a->actions.move(m_opsId, m_a->doc()->workspaces.at(1).id, Side::after));
        QCOMPARE(m_b->workspaceNames(), (QStringList{"Build", "Ops (B)"}));

        awaitTask(m_b->pins.toggle(m_machine, QStringLiteral("s-2")));
        QCOMPARE(m_a->pinKeys(), QStringLiteral("s-1 s-2"));
        // Two pins made at once on one device both survive.
        auto third = m_a->pins.toggle(m_machine, QStringLiteral("s-3"));
        auto fourth = m_a->pins.toggle(m_machine, QStringLiteral("s-4"));
        awaitTask(both(std::move(third), std::move(fourth)));
        QCOMPARE(m_b->pinKeys(), QStringLiteral("s-1 s-2 s-3 s-4"));
        awaitTask(
            m_b->pins.move(Pin{m_machine, QStringLiteral("s-1")}, Pin{m_machine, QStringLiteral("s-4")}, Side::after));
        QCOMPARE(m_a->pinKeys(), QStringLiteral("s-2 s-3 s-4 s-1"));
    }

    void passwordChangeMovesTheKey()
    {
        awaitTask(m_a->api.changePassword(kPassword, kNewPassword));
        awaitTask(m_a->keys.rewrap(kPassword, kNewPassword));
        auto c = device();
        QCOMPARE(c->status(), SyncStatus::locked);
        QVERIFY(!awaitTask(c->keys.unlock(kPassword)));
        QVERIFY(c->store.contents().isEmpty());
        QVERIFY(awaitTask(c->keys.unlock(kNewPassword)));
        QCOMPARE(c->workspaceNames(), (QStringList{"Build", "Ops (B)"}));
        QCOMPARE(c->pinKeys(), QStringLiteral("s-2 s-3 s-4 s-1"));
        // The devices unlocked before keep working with the same key.
        awaitTask(m_b->actions.recolor(m_opsId, QStringLiteral("#0000ff")));
        QCOMPARE(c->doc()->workspaces.at(1).color, QStringLiteral("#0000ff"));
    }

    // A blob altered on the service is reported and the next edit leaves it as it is.
    void alteredBlobIsReportedAndKept()
    {
        const auto blob = storedBlob();
        QVERIFY(blob);
        QByteArray box = *crypto::fromB64(*blob);
        box[box.size() / 2] = char(box[box.size() / 2] ^ 0x01);
        const QString altered = crypto::b64(box);
        nlohmann::json body;
        body["machine"] = m_machine.toStdString();
        body["blob"] = altered.toStdString();
        QVERIFY(m_rig.post(QStringLiteral("/api/workspace/put"), body));

        QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException, m_b->doc());
        QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException,
                                 awaitTask(m_b->actions.rename(m_opsId, QStringLiteral("over it"))));
        QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException,
                                 awaitTask(m_a->actions.create(QStringLiteral("new"), QString())));
        QCOMPARE(storedBlob(), std::optional<QString>(altered));
    }

    // Signing out forgets the key here; another account on this device is never ready with it.
    void anotherAccountIsNeverReady()
    {
        awaitTask(m_a->keys.forgetLocalKey());
        QCOMPARE(m_a->status(), SyncStatus::locked);
        const QString otherToken =
            awaitTask(m_a->api.signup(QStringLiteral("other@quenmar.test"), QStringLiteral("another password")));
        auto other = device(otherToken);
        QCOMPARE(other->status(), SyncStatus::none);
        QVERIFY(!awaitTask(other->keys.unlock(kNewPassword)));
    }

    // A new account's pins, unlocked before any workspace exists: the account password sets
    // the key up there; a password the service refuses sets nothing up.
    void newAccountUnlockSetsTheKeyUp()
    {
        const QString password = QStringLiteral("a third password");
        const QString token = awaitTask(m_a->api.signup(QStringLiteral("third@quenmar.test"), password));
        auto first = device(token);
        QCOMPARE(first->status(), SyncStatus::none);
        awaitTask(first->pins.load());
        QVERIFY(!first->pins.value().value()->usable);

        QVERIFY(!awaitTask(first->keys.unlockOrSetUp(QStringLiteral("not the password"))));
        QCOMPARE(first->status(), SyncStatus::none);
        QVERIFY(first->store.contents().isEmpty());

        QVERIFY(awaitTask(first->keys.unlockOrSetUp(password)));
        QCOMPARE(first->status(), SyncStatus::ready);
        awaitTask(first->pins.load());
        QVERIFY(first->pins.value().value()->usable);
        awaitTask(first->pins.toggle(m_machine, QStringLiteral("s-9")));

        // Another device of the account: the same call now unlocks the key made above, and a
        // wrong password is wrong.
        auto second = device(token);
        QVERIFY(!awaitTask(second->keys.unlockOrSetUp(QStringLiteral("not the password"))));
        QCOMPARE(second->status(), SyncStatus::locked);
        QVERIFY(awaitTask(second->keys.unlockOrSetUp(password)));
        QCOMPARE(awaitTask(readDataKey(second->store)), awaitTask(readDataKey(first->store)));
        QCOMPARE(second->pinKeys(), QStringLiteral("s-9"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSyncE2e)
#include "tst_sync_e2e.moc"
