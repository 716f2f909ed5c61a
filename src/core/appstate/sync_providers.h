#pragma once

// Encrypted sync in the state container: the account's data key and sync status, the unlocker
// and re-wrapper of the key, each machine's workspace document with its actions, the pinned
// sessions, and the fleet aggregate over the machine list, the session maps and the documents.
//
// The data key belongs to the signed-in account. Every change of account (sign-out, every
// sign-in) deletes this device's copy ("quenmar:dk") and resets the account-bound providers;
// the data key is read only once that deletion has succeeded, so a deletion that failed at
// sign-out is repeated at the next sign-in before anything reads the key, and another account
// never sees `ready` with the previous one's key (see DataKeyGuard and connectAccountScope).
//
// The fleet watches the session map and the document of every machine seen recently, so the
// machines watched at a recompute are exactly those whose connection it keeps: a machine that
// goes offline at a recompute is no longer watched and its connection is released; one that
// stays online keeps it.
//
// UI thread only.

#include "core/appstate/app_providers.h"
#include "core/appstate/session_providers.h"
#include "core/state/container.h"
#include "core/sync/fleet.h"
#include "core/sync/pinned.h"
#include "core/sync/sync_errors.h"
#include "core/sync/sync_key.h"
#include "core/sync/sync_service.h"
#include "core/sync/workspace_actions.h"
#include "core/sync/workspace_doc.h"
#include "core/sync/workspace_unlocker.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::appstate {

// ---- the service and the key's local copy ---------------------------------------------------

// The sync requests of the service client (tests replace it).
extern const state::Provider<std::shared_ptr<SyncService>> syncServiceProvider;

// The PBKDF2 iteration count of every wrap (tests shorten it; every device of an account must
// use the same).
extern const state::Provider<int> kekIterationsProvider;

// Deletes this device's copy of the data key at every change of account and holds reads of the
// key until a deletion made after the latest change has succeeded. The deletion starts at once
// in the background; a failed one is tried again by the next settle(). Lives with the
// application, not with the account.
class DataKeyGuard final
{
public:
    explicit DataKeyGuard(std::shared_ptr<KeyValueStore> store);

    // The account changed: the local copy must go before anyone reads it again.
    void accountChanged();
    // Completes once no deletion is owed; deletes the copy first when one is. Fails with the
    // store's error when that deletion fails (it is owed still).
    QCoro::Task<> settle();
    // Whether a deletion is owed (tests and diagnostics).
    bool owed() const;

private:
    struct State;
    static QCoro::Task<> settleWith(std::shared_ptr<State> s);
    std::shared_ptr<State> m_state;
};

extern const state::Provider<std::shared_ptr<DataKeyGuard>> dataKeyGuardProvider;

// This device's data key, or nullopt when it holds none. Whoever changes the local copy
// invalidates it.
QCoro::Task<std::optional<QByteArray>> readDk(state::Ref &ref);
extern const state::FutureProvider<std::optional<QByteArray>> dkProvider;

// `ready` with a local key; else `locked` or `none` by the service's record.
QCoro::Task<SyncStatus> readSyncStatus(state::Ref &ref);
extern const state::FutureProvider<SyncStatus> syncStatusProvider;

// The data key through dkProvider, for objects made by a provider whose build stays current.
DataKeyReader dataKeyVia(const state::Ref &ref);

// Setup, unlock and re-wrap over the service and the store; changes of the local copy
// invalidate the data key and the status, a saved document that machine's document.
std::shared_ptr<SyncKeys> makeSyncKeys(state::Ref &ref);
extern const state::Provider<std::shared_ptr<SyncKeys>> syncKeysProvider;

// The unlock of the workspace unlock row: waits for the guard, unlocks with SyncKeys, then
// reloads the sync status and every machine's document.
std::shared_ptr<WorkspaceUnlocker> makeWorkspaceUnlocker(state::Ref &ref);
extern const state::Provider<std::shared_ptr<WorkspaceUnlocker>> workspaceUnlockerProvider;

// After the service accepted a password change: the same data key wrapped under the new
// password (SyncKeys::rewrap).
using SyncKeyRewrapper = std::function<QCoro::Task<>(QString oldPassword, QString newPassword)>;
extern const state::Provider<SyncKeyRewrapper> syncKeyRewrapperProvider;

// ---- workspaces ------------------------------------------------------------------------------

// A machine's document: nullopt while locked, the empty document without a blob, the opened
// blob; WorkspacesUnreadableException for a blob under another key, SyncFormatError for a
// damaged one, or the request's error. Reloads with the data key and after every save.
QCoro::Task<std::optional<WorkspaceDoc>> readWorkspaceDoc(state::Ref &ref, const QString &machineId);
extern const state::FutureFamily<std::optional<WorkspaceDoc>, QString> workspaceDocProvider;

// Whether the machine's document does not open with this device's key.
extern const state::ProviderFamily<bool, QString> workspacesUnreadableProvider;

std::shared_ptr<WorkspaceActions> makeWorkspaceActions(state::Ref &ref, const QString &machineId);
extern const state::ProviderFamily<std::shared_ptr<WorkspaceActions>, QString> workspaceActionsProvider;

// ---- pins ------------------------------------------------------------------------------------

// The pinned sessions: watchers see PinnedSync's value; the actions go to sync(). The list is
// read again whenever the data key changes.
class PinnedNotifier final : public state::StateNotifier<state::AsyncValue<PinnedState>>
{
public:
    PinnedNotifier(std::shared_ptr<SyncService> service, DataKeyReader dataKey);

    PinnedSync &sync() { return m_sync; }
    QCoro::Task<> toggle(QString machineId, QString sessionId)
    {
        return m_sync.toggle(std::move(machineId), std::move(sessionId));
    }
    QCoro::Task<> forget(QString machineId, QString sessionId)
    {
        return m_sync.forget(std::move(machineId), std::move(sessionId));
    }
    QCoro::Task<> move(Pin pin, Pin target, Side side) { return m_sync.move(std::move(pin), std::move(target), side); }

private:
    std::shared_ptr<SyncService> m_service; // outlives m_sync's calls
    PinnedSync m_sync;
};

std::shared_ptr<PinnedNotifier> makePinned(state::Ref &ref);
extern const state::StateNotifierProvider<PinnedNotifier> pinnedProvider;

// ---- the fleet -------------------------------------------------------------------------------

FleetState watchFleet(state::Ref &ref);
extern const state::Provider<FleetState> fleetProvider;

} // namespace quenmar::appstate
