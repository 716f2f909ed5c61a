#include "core/appstate/machine_connection.h"

#include "core/account/mute_store.h"
#include "core/account/waiting_watcher.h"
#include "core/async/spawn.h"
#include "core/crypto/tofu.h"

#include <exception>

namespace quenmar::appstate {

namespace {

// Closes a relay nobody will read, keeping it alive until it is closed.
QCoro::Task<void> closeRelay(std::unique_ptr<relay::Relay> relay)
{
    co_await relay->close();
}

} // namespace

// An attempt that a newer one replaced, or whose connection was released, while it waited.
struct TerminalSessionNotifier::Superseded final : std::exception
{
    const char *what() const noexcept override { return "connection attempt superseded"; }
};

// ---- ServiceConnector ----------------------------------------------------------------------

ServiceConnector::ServiceConnector(std::shared_ptr<ApiClient> api, QString relayBase,
                                   std::shared_ptr<KeyValueStore> store, TerminalSession::Timings timings)
    : m_api(std::move(api)), m_relayBase(std::move(relayBase)), m_store(std::move(store)), m_timings(timings)
{
}

QCoro::Task<QString> ServiceConnector::ticket(QString machineId)
{
    auto api = m_api;
    co_return co_await api->ticket(std::move(machineId));
}

std::unique_ptr<relay::Relay> ServiceConnector::openRelay(QString machineId, QString ticket)
{
    return relay::Relay::connect(m_relayBase, machineId, ticket);
}

QCoro::Task<crypto::Device> ServiceConnector::loadDevice()
{
    auto store = m_store;
    co_return co_await crypto::loadOrCreateDevice(*store);
}

EnginePtr ServiceConnector::makeEngine(std::unique_ptr<relay::Relay> relay, QString machineId, crypto::Device device)
{
    return std::make_shared<TerminalSession>(std::move(relay), std::move(machineId), std::move(device),
                                             crypto::TofuStore(*m_store), m_timings);
}

// ---- TerminalSessionNotifier ----------------------------------------------------------------

TerminalSessionNotifier::TerminalSessionNotifier() : m_listBackoff(Backoff::forConnection(nullptr)) {}

TerminalSessionNotifier::~TerminalSessionNotifier()
{
    m_disposed = true;
    m_listTimer.reset();
    m_sessions.cancel();
    if (m_engine)
        m_engine->dispose();
}

QCoro::Task<EnginePtr> TerminalSessionNotifier::build(state::Ref &ref, const QString &machineId)
{
    m_machineId = machineId;
    m_clock = ref.read(clockProvider);
    m_connector = ref.read(machineConnectorProvider);
    // "list" is asked again on the delays before jitter: 0.5, 1, 2, 4, then 8 s.
    m_listBackoff = Backoff(std::chrono::milliseconds(500), std::chrono::milliseconds(8000), 0.0, nullptr);
    // The policy is there before the first wait, so whatever fails below is retried.
    m_policy = std::make_unique<ReconnectPolicy>(
        Backoff::forConnection(ref.read(jitterProvider)), [this] { return foreground(); },
        [this] { async::spawn(reconnect(), async::ignoreError); }, *m_clock);
    ref.onDispose([this] {
        m_disposed = true;
        if (m_watcher)
            m_watcher->dispose();
        m_policy->dispose();
        dropEngine();
    });
    ref.listen(appForegroundProvider, [this](bool isForeground) {
        if (!m_disposed && m_engine)
            m_engine->setPresence(isForeground);
    });
    ref.listen(resumeTickProvider, [this](int) { onResume(); });

    const uint64_t attempt = ++m_attempt;
    m_building = true;
    std::exception_ptr failure;
    try {
        m_sink = ref.read(notificationSinkProvider);
        m_mutes = ref.read(muteStoreProvider);
        try {
            co_await m_mutes->load();
        } catch (const std::exception &) {
            // An unreadable mute list mutes nothing; notices still show.
        }
        if (!isCurrent(attempt))
            throw Superseded();
        auto mutes = m_mutes;
        m_watcher = std::make_unique<WaitingWatcher>(
            *m_sink,
            [mutes](const QString &machine, const QString &session) { return mutes->isMuted(machine, session); },
            [this](const QString &machine) -> std::optional<QString> {
                // The label in the machine list as it is now.
                if (m_disposed || !isActive())
                    return std::nullopt;
                try {
                    const auto machines = this->ref().read(machinesProvider);
                    if (machines.hasValue()) {
                        for (const Machine &m : machines.value()->machines) {
                            if (m.id == machine)
                                return m.label;
                        }
                    }
                } catch (const std::exception &) {
                }
                return std::nullopt;
            },
            *m_clock);
        EnginePtr engine = co_await connect(attempt);
        m_building = false;
        co_return engine;
    } catch (...) {
        failure = std::current_exception();
    }
    m_building = false;
    if (isCurrent(attempt))
        m_policy->onLost();
    std::rethrow_exception(failure);
}

QCoro::Task<void> TerminalSessionNotifier::reconnect()
{
    if (m_disposed || m_building)
        co_return;
    auto hold = keepAlive();
    const uint64_t attempt = ++m_attempt;
    m_policy->cancelPending();
    setLoading();
    std::exception_ptr failure;
    try {
        EnginePtr engine = co_await connect(attempt);
        setData(std::move(engine));
        co_return;
    } catch (const Superseded &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCurrent(attempt))
        co_return;
    setError(failure);
    m_policy->onLost();
}

QCoro::Task<EnginePtr> TerminalSessionNotifier::connect(uint64_t attempt)
{
    dropEngine();
    const auto connector = m_connector;
    const QString ticket = co_await connector->ticket(m_machineId);
    if (!isCurrent(attempt))
        throw Superseded();
    std::unique_ptr<relay::Relay> relay = connector->openRelay(m_machineId, ticket);
    std::optional<crypto::Device> device;
    std::exception_ptr failure;
    try {
        device = co_await connector->loadDevice();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !isCurrent(attempt)) {
        async::spawn(closeRelay(std::move(relay)), async::ignoreError);
        if (failure)
            std::rethrow_exception(failure);
        throw Superseded();
    }

    EnginePtr engine = connector->makeEngine(std::move(relay), m_machineId, std::move(*device));
    // The engine announces itself active; in the background it says so at once.
    engine->setPresence(foreground());
    m_engine = engine;
    TerminalSession *raw = engine.get();
    QObject::connect(raw, &TerminalSession::linkLost, &m_context, [this, raw] { onLost(raw); });
    async::spawn(engine->list(), async::ignoreError);
    m_listBackoff.reset();
    m_listTimer = m_clock->singleShot(m_listBackoff.next(), [this, raw] { askListAgain(raw); });
    m_sessions = engine->watchSessions(&m_context, [this, raw](const SessionMap &map) { onMap(raw, map); });
    co_return engine;
}

bool TerminalSessionNotifier::foreground()
{
    if (m_disposed || !isActive())
        return false;
    try {
        return ref().read(appForegroundProvider);
    } catch (const std::exception &) {
        return true;
    }
}

void TerminalSessionNotifier::onMap(TerminalSession *engine, const SessionMap &map)
{
    if (m_disposed || m_engine.get() != engine)
        return;
    m_listTimer.reset();
    m_policy->onHealthy();
    if (m_watcher)
        m_watcher->onSnapshot(m_machineId, map);
}

void TerminalSessionNotifier::onLost(TerminalSession *engine)
{
    // A loss reported by an engine that is no longer the current one changes nothing.
    if (m_disposed || m_engine.get() != engine)
        return;
    setLoading();
    dropEngine();
    m_policy->onLost();
}

void TerminalSessionNotifier::onResume()
{
    if (m_disposed)
        return;
    // The engine there before the policy acts: a reconnect it starts now makes a new one,
    // which needs no probe.
    EnginePtr engine = m_engine;
    m_policy->onResume();
    if (engine && engine == m_engine) {
        async::spawn(engine->list(), async::ignoreError);
        async::spawn(probe(std::move(engine)), async::ignoreError);
    }
}

QCoro::Task<void> TerminalSessionNotifier::probe(EnginePtr engine)
{
    auto hold = keepAlive();
    const bool alive = co_await engine->probe();
    if (!alive && !m_disposed && m_engine == engine)
        co_await reconnect();
}

void TerminalSessionNotifier::askListAgain(TerminalSession *engine)
{
    if (m_disposed || m_engine.get() != engine || engine->viewsKnown())
        return;
    async::spawn(engine->list(), async::ignoreError);
    m_listTimer = m_clock->singleShot(m_listBackoff.next(), [this, engine] { askListAgain(engine); });
}

void TerminalSessionNotifier::dropEngine()
{
    m_sessions.cancel();
    m_listTimer.reset();
    if (EnginePtr engine = std::exchange(m_engine, nullptr)) {
        QObject::disconnect(engine.get(), nullptr, &m_context, nullptr);
        engine->dispose();
    }
}

} // namespace quenmar::appstate

// The providers of machine_connection.h.
namespace quenmar::appstate {

const state::Provider<std::shared_ptr<MachineConnector>>
    machineConnectorProvider("machineConnectorProvider", [](state::Ref &ref) -> std::shared_ptr<MachineConnector> {
        return std::make_shared<ServiceConnector>(ref.read(apiClientProvider), ref.read(baseWsUrlProvider),
                                                  ref.read(secureStoreProvider));
    });
const state::AsyncNotifierFamily<TerminalSessionNotifier, QString>
    terminalSessionProvider("terminalSessionProvider",
                            {.release = state::Release::WhenUnwatched, .accountBound = true});

} // namespace quenmar::appstate
