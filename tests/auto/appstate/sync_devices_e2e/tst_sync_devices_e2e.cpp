// Devices of one account against the stand-in service, each an application state container
// with its own in-memory store and its own sign-in, seen the way the screens see them: through
// the sync status, the workspace documents of two machines of the account and the pins. Setup
// on one device, unlocking on the others, edits in turn and at once, a password change with
// re-wrap, blobs altered on the service, and other accounts signing in on a device that held
// the key.
//
// The steps build on each other and run in the order they are declared.

#include "common/test_main.h"
#include "core/appstate/sync_providers.h"
#include "core/crypto/primitives.h"
#include "core/errors/errors.h"

#include "auto/appstate/support/sync_status_word.h"
#include "support/await_task.h"
#include "support/standin/standin_rig.h"
#include "support/state_test_support.h"

#include <QTest>

#include <memory>

using namespace quenmar;
using quenmar::testing::awaitTask;
using namespace quenmar::appstate;
using quenmar::testing::waitUntil;

namespace {

const QString kNewPassword = QStringLiteral("changed: quenmar-demo-2");
// Every device of the account must use the same count; a small one keeps the run short (the
// real count is covered by the unit tests).
constexpr int kIterations = 2000;

template<typename T>
QString errorWord(const state::AsyncValue<T> &value)
{
    try {
        std::rethrow_exception(value.error());
    } catch (const Error &e) {
        return QStringLiteral("error:") + e.typeName();
    } catch (...) {
        return QStringLiteral("error");
    }
}

// One device: its own container, store and session token, watching what the workspace and
// pin screens watch.
class Device final
{
public:
    Device(const QString &baseUrl, const QStringList &machines)
        : m_store(std::make_shared<InMemoryKeyValueStore>()),
          m_container({apiBaseUrlProvider.overrideWithValue(baseUrl), secureStoreProvider.overrideWithValue(m_store),
                       appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr)),
                       kekIterationsProvider.overrideWithValue(kIterations)})
    {
        connectAccountScope(m_container);
        m_watching.push_back(m_container.listen(
            syncStatusProvider,
            [this](const state::AsyncValue<SyncStatus> &v) {
                m_status = v;
                if (!v.isLoading())
                    statuses << statusWord();
            },
            state::Fire::Immediately));
        for (const QString &m : machines)
            m_watching.push_back(m_container.listen(
                workspaceDocProvider(m), [this, m](const auto &v) { m_docs[m] = v; }, state::Fire::Immediately));
        m_watching.push_back(m_container.listen(
            pinnedProvider, [this](const state::AsyncValue<PinnedState> &v) { m_pins = v; }, state::Fire::Immediately));
    }

    ~Device()
    {
        for (auto &s : m_watching)
            s.cancel();
        m_container.dispose();
        testing::drainEvents();
    }

    void signIn(const QString &email, const QString &password)
    {
        awaitTask(auth()->loginWithPasskey(email, password));
        settle();
    }

    // "none", "locked", "ready" or the error's type.
    QString status()
    {
        settle();
        return statusWord();
    }
    // A machine's document as shown: "locked", the workspace names in order, or the error.
    QString doc(const QString &machineId)
    {
        settle();
        const auto &v = m_docs[machineId];
        if (v.hasError())
            return errorWord(v);
        if (!*v.value())
            return QStringLiteral("locked");
        QStringList names;
        for (const Workspace &w : (*v.value())->workspaces)
            names << w.name;
        return names.join(QStringLiteral(", "));
    }
    std::optional<WorkspaceDoc> docValue(const QString &machineId)
    {
        settle();
        return m_docs[machineId].isData() ? *m_docs[machineId].value() : std::nullopt;
    }
    // The pins as shown, "machine/session" in order, or "unusable".
    QString pins()
    {
        settle();
        if (m_pins.hasError())
            return errorWord(m_pins);
        if (!m_pins.value()->usable)
            return QStringLiteral("unusable");
        QStringList keys;
        for (const Pin &p : m_pins.value()->doc.pins)
            keys << p.key();
        return keys.join(u' ');
    }

    // What coming back to the screens does: every document and the pins read again.
    void refresh()
    {
        m_container.read(workspaceUnlockerProvider)->reloadWorkspaces();
        awaitTask(pinned()->sync().load());
        settle();
    }

    bool unlock(const QString &password)
    {
        const bool unlocked = awaitTask(m_container.read(workspaceUnlockerProvider)->unlock(password));
        settle();
        return unlocked;
    }
    template<typename F>
    void edit(const QString &machineId, F &&action)
    {
        const auto actions = m_container.read(workspaceActionsProvider(machineId));
        awaitTask(action(*actions));
        settle();
    }
    std::shared_ptr<PinnedNotifier> pinned() { return m_container.read(pinnedProvider.notifier()); }
    std::shared_ptr<AuthController> auth() { return m_container.read(authControllerProvider); }
    std::shared_ptr<ApiClient> api() { return m_container.read(apiClientProvider); }
    state::Container &container() { return m_container; }
    bool holdsKey() const { return m_store->contents().contains(QString::fromLatin1(kDataKeyStoreKey)); }

    QStringList statuses; // every settled status shown, in order

private:
    QString statusWord() const { return testing::syncStatusWord(m_status); }
    void settle()
    {
        testing::drainEvents();
        const bool settled = waitUntil([this] {
            if (m_status.isLoading() || m_pins.isLoading())
                return false;
            for (const auto &d : std::as_const(m_docs))
                if (d.isLoading())
                    return false;
            return true;
        });
        QVERIFY2(settled, "the device's state did not settle");
    }

    std::shared_ptr<InMemoryKeyValueStore> m_store;
    state::Container m_container;
    std::vector<state::Subscription> m_watching;
    state::AsyncValue<SyncStatus> m_status = state::AsyncValue<SyncStatus>::loading();
    QHash<QString, state::AsyncValue<std::optional<WorkspaceDoc>>> m_docs;
    state::AsyncValue<PinnedState> m_pins = state::AsyncValue<PinnedState>::loading();
};

// A created workspace's id is not needed.
QCoro::Task<> dropId(QCoro::Task<QString> create)
{
    co_await std::move(create);
}

QCoro::Task<> both(QCoro::Task<> a, QCoro::Task<> b)
{
    co_await std::move(a);
    co_await std::move(b);
}

} // namespace

class TestSyncDevicesE2e final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Device> device()
    {
        auto d = std::make_unique<Device>(m_rig.baseUrl(), QStringList{m_desk, m_laptop});
        d->signIn(testing::StandinRig::demoEmail(), m_password);
        return d;
    }
    QString pin(const QString &machineId, const char *session) const
    {
        return Pin{machineId, QString::fromLatin1(session)}.key();
    }
    // A blob as the service holds it, read and written with device A's token (the one session
    // of the account a password change keeps).
    std::optional<QString> blob(const QString &path, const QString &machineId)
    {
        nlohmann::json body = nlohmann::json::object();
        if (!machineId.isEmpty())
            body["machine"] = machineId.toStdString();
        const auto answer = m_rig.postAs(*m_a->api()->token(), path, body);
        if (!answer || !(*answer)["blob"].is_string())
            return std::nullopt;
        return QString::fromStdString((*answer)["blob"].get<std::string>());
    }
    // Flips one bit in the middle of the sealed box and writes it back; answers the new blob.
    QString alter(const QString &getPath, const QString &putPath, const QString &machineId)
    {
        const auto stored = blob(getPath, machineId);
        if (!stored)
            return {};
        QByteArray box = *crypto::fromB64(*stored);
        box[box.size() / 2] = char(box[box.size() / 2] ^ 0x01);
        const QString altered = crypto::b64(box);
        nlohmann::json body;
        if (!machineId.isEmpty())
            body["machine"] = machineId.toStdString();
        body["blob"] = altered.toStdString();
        return m_rig.postAs(*m_a->api()->token(), putPath, body) ? altered : QString();
    }

    testing::StandinRig m_rig;
    QString m_password = testing::StandinRig::demoPassword();
    QString m_desk, m_laptop; // two machines of the account (the service keeps documents only for those)
    QString m_opsId;
    std::unique_ptr<Device> m_a, m_b, m_c;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error()));
        m_desk = m_rig.claimMachine(QStringLiteral("desk"));
        m_laptop = m_rig.claimMachine(QStringLiteral("laptop"));
        QVERIFY2(!m_desk.isEmpty() && !m_laptop.isEmpty(), qPrintable(m_rig.error()));
        m_a = device();
        m_b = device();
    }

    void cleanupTestCase()
    {
        m_c.reset();
        m_b.reset();
        m_a.reset();
    }

    void deviceASetsUpAndBIsLocked()
    {
        QCOMPARE(m_a->status(), QStringLiteral("none"));
        QCOMPARE(m_a->doc(m_desk), QStringLiteral("locked"));
        QCOMPARE(m_a->pins(), QStringLiteral("unusable"));

        const auto keys = m_a->container().read(syncKeysProvider);
        m_a->edit(m_desk, [&](WorkspaceActions &w) -> QCoro::Task<> {
            m_opsId = co_await w.setup(*keys, m_password, QStringLiteral("Ops"), QStringLiteral("#ff8800"));
        });
        awaitTask(m_a->pinned()->toggle(m_desk, QStringLiteral("s-1")));
        QCOMPARE(m_a->status(), QStringLiteral("ready"));
        QCOMPARE(m_a->doc(m_desk), QStringLiteral("Ops"));
        QCOMPARE(m_a->doc(m_laptop), QString());
        QCOMPARE(m_a->pins(), pin(m_desk, "s-1"));

        m_b->refresh();
        QCOMPARE(m_b->status(), QStringLiteral("locked"));
        QCOMPARE(m_b->doc(m_desk), QStringLiteral("locked"));
        QCOMPARE(m_b->pins(), QStringLiteral("unusable"));
        QVERIFY_THROWS_EXCEPTION(WorkspaceLockedException, m_b->edit(m_desk, [&](WorkspaceActions &w) {
            return w.rename(m_opsId, QStringLiteral("x"));
        }));
        QVERIFY_THROWS_EXCEPTION(WorkspaceLockedException,
                                 awaitTask(m_b->pinned()->toggle(m_desk, QStringLiteral("s-2"))));
    }

    void wrongPasswordKeepsBLocked()
    {
        QVERIFY(!m_b->unlock(QStringLiteral("not the password")));
        QCOMPARE(m_b->status(), QStringLiteral("locked"));
        QCOMPARE(m_b->doc(m_desk), QStringLiteral("locked"));
        QVERIFY(!m_b->holdsKey());
    }

    void bUnlocksAndSeesWhatASaved()
    {
        QVERIFY(m_b->unlock(m_password));
        QCOMPARE(m_b->status(), QStringLiteral("ready"));
        QCOMPARE(m_b->doc(m_desk), QStringLiteral("Ops"));
        QCOMPARE(m_b->doc(m_laptop), QString());
        QCOMPARE(m_b->pins(), pin(m_desk, "s-1"));
    }

    void editsInTurnKeepEachOthers()
    {
        // A adds a workspace; B still shows the document it read before, and B's edit on top of
        // it keeps A's.
        m_a->edit(m_desk,
                  [](WorkspaceActions &w) { return w.create(QStringLiteral("Build"), QStringLiteral("#00ff00")); });
        QCOMPARE(m_b->doc(m_desk), QStringLiteral("Ops"));
        m_b->edit(m_desk, [&](WorkspaceActions &w) { return w.rename(m_opsId, QStringLiteral("Ops (B)")); });
        QCOMPARE(m_b->doc(m_desk), QStringLiteral("Ops (B), Build"));
        m_a->refresh();
        QCOMPARE(m_a->doc(m_desk), QStringLiteral("Ops (B), Build"));

        // Then A on both machines, B again, each seeing the other's.
        m_a->edit(m_desk, [&](WorkspaceActions &w) { return w.moveSession(QStringLiteral("s-2"), m_opsId); });
        m_a->edit(m_laptop, [](WorkspaceActions &w) { return dropId(w.create(QStringLiteral("Home"), QString())); });
        const QString buildId = m_a->docValue(m_desk)->workspaces.at(1).id;
        m_b->edit(m_desk, [&](WorkspaceActions &w) { return w.move(m_opsId, buildId, Side::after); });
        m_a->refresh();
        QCOMPARE(m_a->doc(m_desk), QStringLiteral("Build, Ops (B)"));
        QCOMPARE(m_a->docValue(m_desk)->members.value(QStringLiteral("s-2")), m_opsId);
        QCOMPARE(m_b->doc(m_laptop), QString()); // as read before A's edit
        m_b->refresh();
        QCOMPARE(m_b->doc(m_laptop), QStringLiteral("Home"));

        // Pins: B pins on top of the list it read; A pins on top of its own older list.
        awaitTask(m_b->pinned()->toggle(m_laptop, QStringLiteral("s-9")));
        QCOMPARE(m_a->pins(), pin(m_desk, "s-1"));
        awaitTask(m_a->pinned()->toggle(m_desk, QStringLiteral("s-3")));
        const QString threePins = QStringList{pin(m_desk, "s-1"), pin(m_laptop, "s-9"), pin(m_desk, "s-3")}.join(u' ');
        QCOMPARE(m_a->pins(), threePins);
        m_b->refresh();
        QCOMPARE(m_b->pins(), threePins);
    }

    void twoPinsAtOnceBothSurvive()
    {
        const auto pinned = m_b->pinned();
        auto first = pinned->toggle(m_desk, QStringLiteral("s-4"));
        auto second = pinned->toggle(m_laptop, QStringLiteral("s-5"));
        awaitTask(both(std::move(first), std::move(second)));
        const QString fivePins = QStringList{pin(m_desk, "s-1"), pin(m_laptop, "s-9"), pin(m_desk, "s-3"),
                                             pin(m_desk, "s-4"), pin(m_laptop, "s-5")}
                                     .join(u' ');
        QCOMPARE(m_b->pins(), fivePins);
        m_a->refresh();
        QCOMPARE(m_a->pins(), fivePins);
    }

    // A changes the account password and re-wraps the key: a third device unlocks with the new
    // password only, and sees everything.
    void passwordChangeMovesTheKey()
    {
        awaitTask(m_a->api()->changePassword(m_password, kNewPassword));
        awaitTask(m_a->container().read(syncKeyRewrapperProvider)(m_password, kNewPassword));
        const QString oldPassword = std::exchange(m_password, kNewPassword);
        m_c = device();
        QCOMPARE(m_c->status(), QStringLiteral("locked"));
        QVERIFY(!m_c->unlock(oldPassword));
        QCOMPARE(m_c->status(), QStringLiteral("locked"));
        QVERIFY(!m_c->holdsKey());
        QVERIFY(m_c->unlock(m_password));
        QCOMPARE(m_c->status(), QStringLiteral("ready"));
        m_a->refresh();
        for (const QString &m : {m_desk, m_laptop})
            QCOMPARE(m_c->doc(m), m_a->doc(m));
        QCOMPARE(m_c->pins(), m_a->pins());

        // A, unlocked before, keeps working with the same key.
        m_a->edit(m_laptop, [](WorkspaceActions &w) { return dropId(w.create(QStringLiteral("Lab"), QString())); });
        m_c->refresh();
        QCOMPARE(m_c->doc(m_laptop), QStringLiteral("Home, Lab"));
    }

    // Blobs with one bit flipped on the service are reported, and the next edits fail and leave
    // them as they are; the other machine's document stays readable.
    void alteredBlobsAreReportedAndKept()
    {
        const QString workspaces =
            alter(QStringLiteral("/api/workspace/get"), QStringLiteral("/api/workspace/put"), m_desk);
        const QString pinned = alter(QStringLiteral("/api/pinned/get"), QStringLiteral("/api/pinned/put"), QString());
        QVERIFY(!workspaces.isEmpty() && !pinned.isEmpty());

        m_c->refresh();
        QCOMPARE(m_c->doc(m_desk), QStringLiteral("error:WorkspacesUnreadableException"));
        QVERIFY(m_c->container().read(workspacesUnreadableProvider(m_desk)));
        QCOMPARE(m_c->doc(m_laptop), QStringLiteral("Home, Lab"));
        QCOMPARE(m_c->pins(), QStringLiteral("unusable"));
        QCOMPARE(m_c->status(), QStringLiteral("ready"));

        QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException, m_c->edit(m_desk, [&](WorkspaceActions &w) {
            return w.rename(m_opsId, QStringLiteral("over it"));
        }));
        QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException, m_a->edit(m_desk, [](WorkspaceActions &w) {
            return dropId(w.create(QStringLiteral("new"), QString()));
        }));
        QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException,
                                 awaitTask(m_c->pinned()->toggle(m_desk, QStringLiteral("s-6"))));
        awaitTask(m_c->pinned()->forget(m_desk, QStringLiteral("s-1")));
        QCOMPARE(blob(QStringLiteral("/api/workspace/get"), m_desk), std::optional<QString>(workspaces));
        QCOMPARE(blob(QStringLiteral("/api/pinned/get"), QString()), std::optional<QString>(pinned));
    }

    // A signs out and other accounts sign in on it: one whose key was set up elsewhere is
    // locked, a new one has none; neither is ever shown ready with the key A held.
    void anotherAccountIsNeverReady()
    {
        const QString keyedEmail = QStringLiteral("keyed@quenmar.test"),
                      keyedPassword = QStringLiteral("keyed account password");
        const auto keyedToken = m_rig.signUp(keyedEmail, keyedPassword);
        QVERIFY(keyedToken);
        {
            ApiClient api(m_rig.baseUrl());
            api.setToken(*keyedToken);
            ApiSyncService service(api);
            InMemoryKeyValueStore elsewhere;
            SyncKeys keys(service, elsewhere, {}, kIterations);
            awaitTask(keys.setUp(keyedPassword));
        }
        QVERIFY(m_a->holdsKey());
        const auto auth = m_a->auth();
        m_a->statuses.clear();

        awaitTask(auth->logout());
        QVERIFY(!m_a->holdsKey());
        QCOMPARE(m_a->pins(), QStringLiteral("unusable"));
        m_a->signIn(keyedEmail, keyedPassword);
        QCOMPARE(m_a->status(), QStringLiteral("locked"));
        QCOMPARE(m_a->pins(), QStringLiteral("unusable"));
        QVERIFY(!m_a->holdsKey());

        awaitTask(auth->logout());
        awaitTask(auth->signup(QStringLiteral("fresh@quenmar.test"), QStringLiteral("a fresh account password")));
        QCOMPARE(m_a->status(), QStringLiteral("none"));
        QCOMPARE(m_a->pins(), QStringLiteral("unusable"));
        QVERIFY2(!m_a->statuses.contains(QStringLiteral("ready")), qPrintable(m_a->statuses.join(u' ')));
        QVERIFY2(m_a->statuses.contains(QStringLiteral("locked")), qPrintable(m_a->statuses.join(u' ')));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSyncDevicesE2e)
#include "tst_sync_devices_e2e.moc"
