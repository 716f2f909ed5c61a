#include "ui/sessions/session_backend.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/appstate/sync_providers.h"

namespace quenmar::ui {

using namespace quenmar::appstate;

ContainerSessionBackend::ContainerSessionBackend(state::Container &container) : m_container(container) {}

std::optional<bool> ContainerSessionBackend::muted(const QString &machineId, const QString &sessionId) const
{
    const auto store = m_container.read(muteStoreReadyProvider);
    if (!store.isData())
        return std::nullopt;
    return (*store.value())->isMuted(machineId, sessionId);
}

SessionBackend::Pins ContainerSessionBackend::pins(const QString &machineId, const QString &sessionId) const
{
    const auto state = m_container.read(pinnedProvider);
    if (!state.isData())
        return {};
    const PinnedState &pinned = *state.value();
    return {true, pinned.usable, pinned.doc.has(machineId, sessionId)};
}

std::shared_ptr<void> ContainerSessionBackend::watchMarks(std::function<void()> onChange)
{
    struct Watches
    {
        state::Subscription mutes;
        state::Subscription pins;
    };
    auto watches = std::make_shared<Watches>();
    watches->mutes = m_container.listen(muteStoreReadyProvider, [onChange](const auto &) { onChange(); });
    watches->pins = m_container.listen(pinnedProvider, [onChange](const auto &) { onChange(); });
    return watches;
}

QCoro::Task<> ContainerSessionBackend::setMuted(QString machineId, QString sessionId, bool muted)
{
    const auto store = co_await m_container.read(muteStoreReadyProvider.future());
    co_await store->set(std::move(machineId), std::move(sessionId), muted);
}

void ContainerSessionBackend::refreshMutes()
{
    m_container.invalidate(muteStoreReadyProvider);
}

QCoro::Task<> ContainerSessionBackend::pushMute(QString machineId, QString sessionId, bool muted)
{
    const auto api = m_container.read(apiClientProvider);
    co_await api->setPushMute(std::move(machineId), std::move(sessionId), muted);
}

QCoro::Task<> ContainerSessionBackend::togglePin(QString machineId, QString sessionId)
{
    const auto pinned = m_container.read(pinnedProvider.notifier());
    co_await pinned->toggle(std::move(machineId), std::move(sessionId));
}

QCoro::Task<> ContainerSessionBackend::forgetPin(QString machineId, QString sessionId)
{
    const auto pinned = m_container.read(pinnedProvider.notifier());
    co_await pinned->forget(std::move(machineId), std::move(sessionId));
}

QCoro::Task<> ContainerSessionBackend::moveSession(QString machineId, QString sessionId,
                                                   std::optional<QString> workspaceId)
{
    const auto actions = m_container.read(workspaceActionsProvider(machineId));
    co_await actions->moveSession(std::move(sessionId), std::move(workspaceId));
}

QCoro::Task<> ContainerSessionBackend::rename(QString machineId, QString sessionId, QString name)
{
    const EnginePtr engine = co_await m_container.read(terminalSessionProvider(machineId).future());
    co_await engine->rename(std::move(sessionId), std::move(name));
}

QCoro::Task<> ContainerSessionBackend::stop(QString machineId, QString sessionId)
{
    const EnginePtr engine = co_await m_container.read(terminalSessionProvider(machineId).future());
    co_await engine->stop(std::move(sessionId));
}

QCoro::Task<> ContainerSessionBackend::dismiss(QString machineId, QString sessionId)
{
    const auto dismisser = m_container.read(sessionDismisserProvider);
    co_await dismisser(std::move(machineId), std::move(sessionId));
}

} // namespace quenmar::ui
