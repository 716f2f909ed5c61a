#include "core/appstate/ports_providers.h"

#include "core/async/spawn.h"

#include <memory>

namespace quenmar::appstate {

namespace {

QCoro::Task<void> followPorts(state::StreamRef<QList<PortInfo>> ref, QCoro::Task<EnginePtr> pending,
                              std::shared_ptr<StreamSubscription> subscription)
{
    EnginePtr engine;
    std::exception_ptr failure;
    try {
        engine = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ref.isLive())
        co_return;
    if (failure) {
        ref.addError(failure);
        co_return;
    }
    ref.add(engine->portList());
    *subscription = engine->watchPorts(nullptr, [ref](const QList<PortInfo> &ports) { ref.add(ports); });
}

} // namespace

void buildMachinePorts(const state::StreamRef<QList<PortInfo>> &ref, const QString &machineId)
{
    ref.add({});
    auto subscription = std::make_shared<StreamSubscription>();
    ref.onDispose([subscription] { subscription->cancel(); });
    // Watched: a new engine future (a new attempt) builds this stream again.
    async::spawn(followPorts(ref, ref.watch(terminalSessionProvider(machineId).future()), subscription),
                 async::ignoreError);
}

} // namespace quenmar::appstate

// The providers of ports_providers.h.
namespace quenmar::appstate {

const state::StreamFamily<QList<PortInfo>, QString> machinePortsProvider(
    "machinePortsProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
    [](state::StreamRef<QList<PortInfo>> &ref, const QString &machineId) { buildMachinePorts(ref, machineId); });
const state::FutureFamily<QList<Preview>, QString>
    machinePreviewsProvider("machinePreviewsProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
                            [](state::Ref &ref, const QString &machineId) -> QCoro::Task<QList<Preview>> {
                                const auto api = ref.read(apiClientProvider);
                                co_return co_await api->listPreviews(machineId);
                            });

} // namespace quenmar::appstate
