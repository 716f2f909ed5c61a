#pragma once

// One machine's connection: the notifier behind terminalSessionProvider. It asks the service for
// a relay ticket, opens the relay link, loads the device identity and builds the machine's
// session engine (TerminalSession); hands every session map of the engine to the machine's
// waiting watcher; keeps the engine's presence in step with the foreground flag; and when the
// link is lost, makes the connection again by the reconnect policy (backoff with jitter in the
// foreground, at the next return to it in the background). Every return to the foreground asks
// a live engine for its session list and probes it; a failed probe reconnects at once.
//
// What watchers see: loading while a connection is made, data holding the engine once
// connected, or the error of the last attempt (a retry is scheduled meanwhile). After data, a
// loading or error value still carries the last engine as its previous value: that engine is
// disposed (a lost link's engine is disposed at once).
//
// One live engine per machine: every attempt has a number, and only the newest may publish or
// keep what it made; an older attempt that finishes disposes its engine (or closes its relay)
// and publishes nothing. Starting an attempt cancels a retry that was scheduled. The policy
// exists before the first wait of the first build, so every failing step (ticket, device key)
// is retried; an unreadable mute list counts as empty. A daemon that linked to the relay after
// this client (say, after a relay restart) never answers the first "list": while the engine is
// connected without a session map, "list" is asked again after 0.5, 1, 2, 4 and then every 8 s.
//
// Threading: the UI thread. Timers go through the container's clock; jitter comes from its
// jitter source. After release (or a reset of the account scope) nothing is published, no timer
// fires and no attempt starts; an attempt in flight drops what it makes.

#include "core/appstate/app_providers.h"
#include "core/appstate/reconnect_policy.h"
#include "core/async/clock.h"
#include "core/crypto/device.h"
#include "core/relay/relay.h"
#include "core/session/terminal_session.h"
#include "core/state/container.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quenmar {
class WaitingWatcher;
} // namespace quenmar

namespace quenmar::appstate {

using EnginePtr = std::shared_ptr<TerminalSession>;

// The steps of one connection attempt that reach outside the application: the seam that tests
// replace with fakes.
class MachineConnector
{
public:
    virtual ~MachineConnector() = default;
    // A relay ticket for the machine (ApiClient::ticket).
    virtual QCoro::Task<QString> ticket(QString machineId) = 0;
    // The relay link for the machine with the ticket (Relay::connect on the relay base). A link
    // that cannot be opened shows as a lost link of the engine built on it.
    virtual std::unique_ptr<relay::Relay> openRelay(QString machineId, QString ticket) = 0;
    // This device's signing identity (loadOrCreateDevice).
    virtual QCoro::Task<crypto::Device> loadDevice() = 0;
    // A new engine over the relay, pinning machine keys in the application's store.
    virtual EnginePtr makeEngine(std::unique_ptr<relay::Relay> relay, QString machineId, crypto::Device device) = 0;
};

// The connector of the running application: the service API, the relay base and the store.
class ServiceConnector final : public MachineConnector
{
public:
    ServiceConnector(std::shared_ptr<ApiClient> api, QString relayBase, std::shared_ptr<KeyValueStore> store,
                     TerminalSession::Timings timings = {});

    QCoro::Task<QString> ticket(QString machineId) override;
    std::unique_ptr<relay::Relay> openRelay(QString machineId, QString ticket) override;
    QCoro::Task<crypto::Device> loadDevice() override;
    EnginePtr makeEngine(std::unique_ptr<relay::Relay> relay, QString machineId, crypto::Device device) override;

private:
    std::shared_ptr<ApiClient> m_api;
    QString m_relayBase;
    std::shared_ptr<KeyValueStore> m_store;
    TerminalSession::Timings m_timings;
};

class TerminalSessionNotifier final : public state::AsyncNotifier<EnginePtr, QString>
{
public:
    TerminalSessionNotifier();
    ~TerminalSessionNotifier() override;

    QCoro::Task<EnginePtr> build(state::Ref &ref, const QString &machineId) override;

    // Starts a connection attempt now and publishes its outcome: loading, then the engine or
    // the attempt's error (and a retry). The policy's action. Nothing while the first build is
    // still connecting (that build is the attempt) and nothing once released.
    QCoro::Task<void> reconnect();

    // What the connection holds now (tests and diagnostics).
    const EnginePtr &engine() const { return m_engine; }
    const ReconnectPolicy *policy() const { return m_policy.get(); }
    bool isDisposed() const { return m_disposed; }

private:
    struct Superseded;

    QCoro::Task<EnginePtr> connect(uint64_t attempt);
    bool isCurrent(uint64_t attempt) const { return !m_disposed && attempt == m_attempt; }
    bool foreground();
    void onMap(TerminalSession *engine, const SessionMap &map);
    void onLost(TerminalSession *engine);
    void onResume();
    QCoro::Task<void> probe(EnginePtr engine);
    void askListAgain(TerminalSession *engine);
    void dropEngine();

    QString m_machineId;
    Clock *m_clock = nullptr;
    std::shared_ptr<MachineConnector> m_connector;
    std::shared_ptr<NotificationSink> m_sink;
    std::shared_ptr<MuteStore> m_mutes;
    std::unique_ptr<WaitingWatcher> m_watcher;
    std::unique_ptr<ReconnectPolicy> m_policy;
    Backoff m_listBackoff;
    TimerHandle m_listTimer;
    EnginePtr m_engine;
    StreamSubscription m_sessions;
    QObject m_context; // receives the engines' signals; the connections end with the notifier
    uint64_t m_attempt = 0;
    bool m_building = false;
    bool m_disposed = false;
};

// The connector the connections use (tests replace it).
extern const state::Provider<std::shared_ptr<MachineConnector>> machineConnectorProvider;

// Each watched machine's connection, keyed by machine id; released when nothing watches it and
// reset with the account.
extern const state::AsyncNotifierFamily<TerminalSessionNotifier, QString> terminalSessionProvider;

} // namespace quenmar::appstate
