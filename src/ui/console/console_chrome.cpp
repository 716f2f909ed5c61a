#include "ui/console/console_chrome.h"

#include "core/account/push_registrar.h"
#include "core/agent/ask_reply.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/session_providers.h"
#include "core/crypto/tofu.h"
#include "ui/chat/chat_controls.h"

namespace quenmar::ui {

namespace {

// The fingerprint pinned for each machine, read once and kept while the container lives.
const auto pinnedFingerprintProvider = state::FutureFamily<std::optional<QString>, QString>(
    "pinnedFingerprintProvider", {.release = state::Release::Kept, .accountBound = true},
    [](state::Ref &ref, const QString &machineId) -> QCoro::Task<std::optional<QString>> {
        const auto store = ref.read(appstate::secureStoreProvider);
        const QString key = crypto::TofuStore::storeKey(machineId);
        co_return co_await store->read(key);
    });

} // namespace

// ---- PaneChrome ----

PaneChrome::PaneChrome(std::shared_ptr<SessionBackend> backend, QObject *parent)
    : ViewModel(parent), m_backend(std::move(backend))
{
    QPointer<PaneChrome> self(this);
    keep(m_backend->watchMarks([self] {
        if (self)
            self->bump();
    }));
}

void PaneChrome::setAgents(AgentsOf agents, WatchAgents watch)
{
    m_agents = std::move(agents);
    m_watchAgents = std::move(watch);
    m_agentWatches.clear();
    bump();
}

QVariantList PaneChrome::launches(const QString &machineId, bool unmonitored) const
{
    if (!unmonitored || !m_agents)
        return {};
    if (m_watchAgents && !m_agentWatches.contains(machineId)) {
        QPointer<PaneChrome> self(const_cast<PaneChrome *>(this));
        m_agentWatches.insert(machineId, m_watchAgents(machineId, [self] {
                                  if (self)
                                      self->bump();
                              }));
    }
    return launchCaps(agentLaunches(m_agents(machineId).value_or(QStringList())));
}

void PaneChrome::bump()
{
    ++m_revision;
    Q_EMIT changed();
}

QString PaneChrome::joined(const QString &machineId, const QString &sessionId)
{
    return machineId + QLatin1Char('|') + sessionId;
}

bool PaneChrome::pinShown(const QString &machineId, const QString &sessionId) const
{
    const auto pins = m_backend->pins(machineId, sessionId);
    return pins.loaded && pins.usable;
}

bool PaneChrome::pinned(const QString &machineId, const QString &sessionId) const
{
    return m_backend->pins(machineId, sessionId).pinned;
}

void PaneChrome::togglePin(const QString &machineId, const QString &sessionId)
{
    QPointer<PaneChrome> self(this);
    async::spawn(m_backend->togglePin(machineId, sessionId), [self](std::exception_ptr) {
        if (self)
            Q_EMIT self->toast(pinFailed());
    });
}

bool PaneChrome::muteReady(const QString &machineId, const QString &sessionId) const
{
    return m_backend->muted(machineId, sessionId).has_value();
}

bool PaneChrome::muted(const QString &machineId, const QString &sessionId) const
{
    return m_backend->muted(machineId, sessionId).value_or(false);
}

bool PaneChrome::muteBusy(const QString &machineId, const QString &sessionId) const
{
    return m_muteBusy.contains(joined(machineId, sessionId));
}

void PaneChrome::toggleMute(const QString &machineId, const QString &sessionId)
{
    const auto now = m_backend->muted(machineId, sessionId);
    if (!now || muteBusy(machineId, sessionId))
        return;
    m_muteBusy.insert(joined(machineId, sessionId));
    bump();
    async::spawn(runToggleMute(this, m_backend, machineId, sessionId, !*now), async::ignoreError);
}

QCoro::Task<void> PaneChrome::runToggleMute(QPointer<PaneChrome> self, std::shared_ptr<SessionBackend> backend,
                                            QString machineId, QString sessionId, bool muted)
{
    bool stored = false;
    try {
        co_await backend->setMuted(machineId, sessionId, muted);
        stored = true;
    } catch (...) {
        // The list in memory went back to what it was; the toggle shows it again.
    }
    if (stored) {
        backend->refreshMutes();
        try {
            co_await backend->pushMute(machineId, sessionId, muted);
        } catch (...) {
            // The service keeps alerting; the local setting stands.
        }
    }
    if (self) {
        self->m_muteBusy.remove(joined(machineId, sessionId));
        self->bump();
    }
}

void PaneChrome::moveSession(const QString &machineId, const QString &sessionId, const QString &workspaceId)
{
    QPointer<PaneChrome> self(this);
    const std::optional<QString> target = workspaceId.isEmpty() ? std::nullopt : std::optional<QString>(workspaceId);
    async::spawn(m_backend->moveSession(machineId, sessionId, target), [self](std::exception_ptr) {
        if (self)
            Q_EMIT self->toast(moveFailed());
    });
}

// ---- FingerprintModel ----

FingerprintModel::FingerprintModel(Read read, QObject *parent) : ViewModel(parent), m_read(std::move(read)) {}

void FingerprintModel::setMachine(const QString &machineId)
{
    if (machineId == m_machineId && m_generation > 0)
        return;
    m_machineId = machineId;
    const quint64 generation = ++m_generation;
    if (m_fingerprint) {
        m_fingerprint.reset();
        Q_EMIT changed();
    }
    async::spawn(load(this, m_read, machineId, generation), async::ignoreError);
}

QCoro::Task<void> FingerprintModel::load(QPointer<FingerprintModel> self, Read read, QString machineId,
                                         quint64 generation)
{
    std::optional<QString> value;
    try {
        value = co_await read(machineId);
    } catch (...) {
        co_return; // unreadable: the padlock stays hidden
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (value && value->isEmpty())
        value.reset();
    self->m_fingerprint = value;
    Q_EMIT self->changed();
}

// ---- NotifyControlsModel ----

NotifyControlsModel::NotifyControlsModel(Ops ops, QObject *parent) : ViewModel(parent), m_ops(std::move(ops)) {}

void NotifyControlsModel::start()
{
    async::spawn(read(this, m_ops, m_generation), async::ignoreError);
}

void NotifyControlsModel::show(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    Q_EMIT changed();
}

void NotifyControlsModel::setEnabled(bool on)
{
    const quint64 generation = ++m_generation;
    show(on);
    async::spawn(store(this, m_ops, on, generation), async::ignoreError);
}

QCoro::Task<void> NotifyControlsModel::read(QPointer<NotifyControlsModel> self, Ops ops, quint64 generation)
{
    const bool on = co_await ops.enabled();
    // A switch flipped while the flag was read wins over what was read.
    if (self && self->m_generation == generation)
        self->show(on);
}

QCoro::Task<void> NotifyControlsModel::store(QPointer<NotifyControlsModel> self, Ops ops, bool on, quint64 generation)
{
    try {
        co_await ops.setEnabled(on);
        co_return;
    } catch (...) {
    }
    // Storing failed: the switch shows what is stored, not what was asked for.
    if (self && self->m_generation == generation)
        co_await read(self, ops, generation);
}

// ---- over the container ----

std::unique_ptr<PaneChrome> makePaneChrome(state::Container &container)
{
    auto chrome = std::make_unique<PaneChrome>(std::make_shared<ContainerSessionBackend>(container));
    state::Container *c = &container;
    chrome->setAgents(
        [c](const QString &machineId) -> std::optional<QStringList> {
            const auto vitals = c->read(appstate::vitalsProvider(machineId));
            if (!vitals.hasValue())
                return std::nullopt;
            return vitals.value()->agents();
        },
        [c](const QString &machineId, std::function<void()> onChange) -> std::shared_ptr<void> {
            return std::make_shared<state::Subscription>(
                c->listen(appstate::vitalsProvider(machineId), [onChange](const auto &) { onChange(); }));
        });
    return chrome;
}

std::unique_ptr<FingerprintModel> makeFingerprintModel(state::Container &container)
{
    state::Container *c = &container;
    return std::make_unique<FingerprintModel>([c](QString machineId) -> QCoro::Task<std::optional<QString>> {
        co_return co_await c->read(pinnedFingerprintProvider(machineId).future());
    });
}

namespace {

// The registrar's calls without keeping it: it belongs to the container, and a call still
// waiting when the application ends must not outlive the channels it unregisters from.
QCoro::Task<bool> pushEnabled(std::weak_ptr<PushRegistrar> weak)
{
    std::optional<QCoro::Task<bool>> task;
    if (const auto push = weak.lock())
        task.emplace(push->enabled());
    if (!task)
        co_return false;
    co_return co_await std::move(*task);
}

QCoro::Task<void> setPushEnabled(std::weak_ptr<PushRegistrar> weak, bool on)
{
    std::optional<QCoro::Task<void>> task;
    if (const auto push = weak.lock())
        task.emplace(push->setEnabled(on));
    if (task)
        co_await std::move(*task);
}

} // namespace

std::unique_ptr<NotifyControlsModel> makeNotifyControlsModel(state::Container &container)
{
    const std::weak_ptr<PushRegistrar> push = container.read(appstate::pushRegistrarProvider);
    NotifyControlsModel::Ops ops;
    ops.enabled = [push]() { return pushEnabled(push); };
    ops.setEnabled = [push](bool on) { return setPushEnabled(push, on); };
    auto model = std::make_unique<NotifyControlsModel>(std::move(ops));
    model->start();
    return model;
}

} // namespace quenmar::ui
