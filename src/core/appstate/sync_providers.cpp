#include "core/appstate/sync_providers.h"

#include "core/async/spawn.h"
#include "core/sync/sync_errors.h"

namespace quenmar::appstate {

namespace {

QCoro::Task<std::optional<QByteArray>> dataKeyOf(state::Ref ref)
{
    co_return co_await ref.read(dkProvider.future());
}

// Reloads what the data key decides; the Ref is that of a kept member, current for the
// application's life.
void reloadWorkspacesVia(const state::Ref &ref)
{
    ref.invalidate(syncStatusProvider);
    ref.invalidate(workspaceDocProvider);
}

// What a change of the key or of a document reloads.
SyncNotices noticesVia(const state::Ref &ref)
{
    SyncNotices notices;
    notices.dataKeyChanged = [ref] { ref.invalidate(dkProvider); };
    notices.statusChanged = [ref] { ref.invalidate(syncStatusProvider); };
    notices.workspaceDocChanged = [ref](const QString &machineId) { ref.invalidate(workspaceDocProvider(machineId)); };
    return notices;
}

class AppWorkspaceUnlocker final : public WorkspaceUnlocker
{
public:
    AppWorkspaceUnlocker(state::Ref ref, std::shared_ptr<SyncKeys> keys, std::shared_ptr<DataKeyGuard> guard)
        : m_ref(std::move(ref)), m_keys(std::move(keys)), m_guard(std::move(guard))
    {
    }

    QCoro::Task<bool> unlock(QString password) override
    {
        return unlockWith(m_ref, m_keys, m_guard, std::move(password));
    }
    void reloadWorkspaces() override { reloadWorkspacesVia(m_ref); }

private:
    // Holds what it uses: the view that started it may be gone before it ends.
    static QCoro::Task<bool> unlockWith(state::Ref ref, std::shared_ptr<SyncKeys> keys,
                                        std::shared_ptr<DataKeyGuard> guard, QString password)
    {
        // A key written before the previous account's copy is gone would be deleted with it.
        co_await guard->settle();
        const bool unlocked = co_await keys->unlockOrSetUp(std::move(password));
        if (unlocked)
            reloadWorkspacesVia(ref);
        co_return unlocked;
    }

    state::Ref m_ref;
    std::shared_ptr<SyncKeys> m_keys;
    std::shared_ptr<DataKeyGuard> m_guard;
};

} // namespace

// ---- DataKeyGuard ------------------------------------------------------------------------------

struct DataKeyGuard::State
{
    std::shared_ptr<KeyValueStore> store;
    uint64_t changes = 0; // account changes so far
    uint64_t erased = 0;  // the changes a finished deletion started after
};

DataKeyGuard::DataKeyGuard(std::shared_ptr<KeyValueStore> store)
    : m_state(std::make_shared<State>(State{std::move(store)}))
{
}

void DataKeyGuard::accountChanged()
{
    ++m_state->changes;
    // A failure leaves the erasure owed: the next read of the key tries again and fails with
    // the store's error.
    async::spawn(settleWith(m_state), async::ignoreError);
}

QCoro::Task<> DataKeyGuard::settle()
{
    return settleWith(m_state);
}

bool DataKeyGuard::owed() const
{
    return m_state->erased != m_state->changes;
}

QCoro::Task<> DataKeyGuard::settleWith(std::shared_ptr<State> s)
{
    while (s->erased != s->changes) {
        const uint64_t covering = s->changes;
        co_await s->store->remove(QString::fromLatin1(kDataKeyStoreKey));
        s->erased = std::max(s->erased, covering);
    }
}

// ---- the key -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QByteArray>> readDk(state::Ref &ref)
{
    auto guard = ref.read(dataKeyGuardProvider);
    auto store = ref.read(secureStoreProvider);
    co_await guard->settle();
    co_return co_await readDataKey(*store);
}

QCoro::Task<SyncStatus> readSyncStatus(state::Ref &ref)
{
    auto service = ref.read(syncServiceProvider);
    const std::optional<QByteArray> dataKey = co_await ref.watch(dkProvider.future());
    co_return co_await syncStatus(dataKey, *service);
}

DataKeyReader dataKeyVia(const state::Ref &ref)
{
    return [ref] { return dataKeyOf(ref); };
}

std::shared_ptr<SyncKeys> makeSyncKeys(state::Ref &ref)
{
    auto service = ref.read(syncServiceProvider);
    auto store = ref.read(secureStoreProvider);
    return holding(new SyncKeys(*service, *store, noticesVia(ref), ref.read(kekIterationsProvider)), service, store);
}

std::shared_ptr<WorkspaceUnlocker> makeWorkspaceUnlocker(state::Ref &ref)
{
    return std::make_shared<AppWorkspaceUnlocker>(ref, ref.read(syncKeysProvider), ref.read(dataKeyGuardProvider));
}

// ---- workspaces ----------------------------------------------------------------------------------

QCoro::Task<std::optional<WorkspaceDoc>> readWorkspaceDoc(state::Ref &ref, const QString &machineId)
{
    const QString machine = machineId; // the key outlives no wait
    auto service = ref.read(syncServiceProvider);
    const std::optional<QByteArray> dataKey = co_await ref.watch(dkProvider.future());
    co_return co_await loadWorkspaceDoc(*service, dataKey, machine);
}

std::shared_ptr<WorkspaceActions> makeWorkspaceActions(state::Ref &ref, const QString &machineId)
{
    auto service = ref.read(syncServiceProvider);
    return holding(new WorkspaceActions(*service, dataKeyVia(ref), machineId, noticesVia(ref)), service);
}

// ---- pins ----------------------------------------------------------------------------------------

PinnedNotifier::PinnedNotifier(std::shared_ptr<SyncService> service, DataKeyReader dataKey)
    : state::StateNotifier<state::AsyncValue<PinnedState>>(state::AsyncValue<PinnedState>::loading()),
      m_service(std::move(service)), m_sync(*m_service, std::move(dataKey))
{
    m_sync.setOnChange([this] { setState(m_sync.value()); });
}

std::shared_ptr<PinnedNotifier> makePinned(state::Ref &ref)
{
    auto pinned = std::make_shared<PinnedNotifier>(ref.read(syncServiceProvider), dataKeyVia(ref));
    std::weak_ptr<PinnedNotifier> weak = pinned;
    // The list is read once the key is known, and again whenever it changes.
    auto seen = std::make_shared<std::optional<std::optional<QByteArray>>>();
    ref.listen(
        dkProvider,
        [weak, seen](const state::AsyncValue<std::optional<QByteArray>> &key) {
            const auto self = weak.lock();
            if (!self || key.isLoading())
                return;
            if (key.isData()) {
                if (*seen == key.value())
                    return;
                *seen = key.value();
            } else {
                seen->reset();
            }
            async::spawn(self->sync().load(), async::ignoreError); // never fails
        },
        state::Fire::Immediately);
    return pinned;
}

// ---- the fleet -----------------------------------------------------------------------------------

FleetState watchFleet(state::Ref &ref)
{
    const state::AsyncValue<MachinesState> machines = ref.watch(machinesProvider);
    const int64_t now = ref.read(clockProvider)->nowMs();
    return buildFleet(
        machines, now, [&ref](const QString &machineId) { return ref.watch(sessionsProvider(machineId)); },
        [&ref](const QString &machineId) { return ref.watch(workspaceDocProvider(machineId)); });
}

} // namespace quenmar::appstate

// The providers of sync_providers.h.
namespace quenmar::appstate {

const state::Provider<std::shared_ptr<SyncService>> syncServiceProvider("syncServiceProvider", [](state::Ref &ref) {
    auto api = ref.read(apiClientProvider);
    return holding<SyncService>(new ApiSyncService(*api), api);
});
const state::Provider<int> kekIterationsProvider("kekIterationsProvider", [](state::Ref &) { return kKekIterations; });
const state::Provider<std::shared_ptr<DataKeyGuard>> dataKeyGuardProvider("dataKeyGuardProvider", [](state::Ref &ref) {
    return std::make_shared<DataKeyGuard>(ref.read(secureStoreProvider));
});
const state::FutureProvider<std::optional<QByteArray>>
    dkProvider("dkProvider", {.release = state::Release::Kept, .accountBound = true}, readDk);
const state::FutureProvider<SyncStatus>
    syncStatusProvider("syncStatusProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
                       readSyncStatus);
const state::Provider<std::shared_ptr<SyncKeys>> syncKeysProvider("syncKeysProvider", makeSyncKeys);
const state::Provider<std::shared_ptr<WorkspaceUnlocker>> workspaceUnlockerProvider("workspaceUnlockerProvider",
                                                                                    makeWorkspaceUnlocker);
const state::Provider<SyncKeyRewrapper> syncKeyRewrapperProvider("syncKeyRewrapperProvider", [](state::Ref &ref) {
    auto keys = ref.read(syncKeysProvider);
    return SyncKeyRewrapper([keys](QString oldPassword, QString newPassword) {
        return keys->rewrap(std::move(oldPassword), std::move(newPassword));
    });
});
const state::FutureFamily<std::optional<WorkspaceDoc>, QString>
    workspaceDocProvider("workspaceDocProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
                         readWorkspaceDoc);
const state::ProviderFamily<bool, QString> workspacesUnreadableProvider(
    "workspacesUnreadableProvider", {.release = state::Release::WhenUnwatched},
    [](state::Ref &ref, const QString &machineId) {
        return ref.watch(workspaceDocProvider(machineId)).errorAs<WorkspacesUnreadableException>() != nullptr;
    });
const state::ProviderFamily<std::shared_ptr<WorkspaceActions>, QString>
    workspaceActionsProvider("workspaceActionsProvider", makeWorkspaceActions);
const state::StateNotifierProvider<PinnedNotifier>
    pinnedProvider("pinnedProvider", {.release = state::Release::Kept, .accountBound = true}, makePinned);
const state::Provider<FleetState> fleetProvider("fleetProvider", {.release = state::Release::WhenUnwatched},
                                                watchFleet);

} // namespace quenmar::appstate
