#include "core/appstate/session_providers.h"

#include "core/errors/errors.h"

#include <memory>

namespace quenmar::appstate {

namespace {

QCoro::Task<void> replyVia(state::Ref ref, QString machineId, QString sessionId, QByteArray bytes)
{
    const EnginePtr engine = co_await ref.read(terminalSessionProvider(machineId).future());
    co_await engine->reply(std::move(sessionId), std::move(bytes));
}

QCoro::Task<void> dismissVia(state::Ref ref, QString machineId, QString sessionId)
{
    const EnginePtr engine = co_await ref.read(terminalSessionProvider(machineId).future());
    engine->dismiss(sessionId);
}

QCoro::Task<QString> uploadVia(state::Ref ref, QString machineId, QString sessionId, QByteArray bytes,
                               UploadOptions options)
{
    const EnginePtr engine = co_await ref.read(terminalSessionProvider(machineId).future());
    co_return co_await engine->uploadFile(std::move(sessionId), std::move(bytes), std::move(options.onProgress),
                                          std::move(options.ext));
}

} // namespace

StreamSubscription attachSessionsTimeout(Clock &clock, const SourceSubscribe<SessionMap> &source,
                                         std::function<void(const SessionMap &)> onValue,
                                         std::function<void(std::exception_ptr)> onError, std::function<void()> onEnd,
                                         std::chrono::milliseconds timeout)
{
    struct Watch
    {
        TimerHandle timer;
        StreamSubscription source;
    };
    auto watch = std::make_shared<Watch>();
    std::weak_ptr<Watch> weak = watch;
    watch->timer = clock.singleShot(timeout, [onError] { onError(std::make_exception_ptr(NoDaemonResponse())); });
    watch->source = source(
        [weak, onValue = std::move(onValue)](const SessionMap &map) {
            if (auto w = weak.lock())
                w->timer.reset();
            onValue(map);
        },
        [weak, onEnd = std::move(onEnd)] {
            if (auto w = weak.lock())
                w->timer.reset();
            if (onEnd)
                onEnd();
        });
    return StreamSubscription([watch] {
        watch->timer.reset();
        watch->source.cancel();
    });
}

void buildSessions(const state::StreamRef<SessionMap> &ref, const QString &machineId)
{
    Clock *clock = ref.read(clockProvider);
    followEngine<SessionMap>(
        ref, machineId,
        [ref, clock](const EnginePtr &engine) {
            const SourceSubscribe<SessionMap> source = [engine](auto onValue, auto onEnd) {
                return engine->watchSessions(nullptr, std::move(onValue), std::move(onEnd));
            };
            return attachSessionsTimeout(
                *clock, source, [ref](const SessionMap &map) { ref.add(map); },
                [ref](std::exception_ptr error) { ref.addError(std::move(error)); });
        },
        true);
}

void buildVitals(const state::StreamRef<MachineVitals> &ref, const QString &machineId)
{
    followEngine<MachineVitals>(
        ref, machineId,
        [ref](const EnginePtr &engine) {
            return engine->watchVitals(nullptr, [ref](const MachineVitals &vitals) { ref.add(vitals); });
        },
        false);
}

SessionReplier makeSessionReplier(const state::Ref &ref)
{
    return [ref](QString machineId, QString sessionId, QByteArray bytes) {
        return replyVia(ref, std::move(machineId), std::move(sessionId), std::move(bytes));
    };
}

SessionDismisser makeSessionDismisser(const state::Ref &ref)
{
    return [ref](QString machineId, QString sessionId) {
        return dismissVia(ref, std::move(machineId), std::move(sessionId));
    };
}

SessionUploader makeSessionUploader(const state::Ref &ref)
{
    return [ref](QString machineId, QString sessionId, QByteArray bytes, UploadOptions options) {
        return uploadVia(ref, std::move(machineId), std::move(sessionId), std::move(bytes), std::move(options));
    };
}

std::shared_ptr<SessionInputQueue> makeSessionInputQueue(state::Ref &ref)
{
    return std::make_shared<SessionInputQueue>(*ref.read(clockProvider), ref.read(sessionReplierProvider));
}

} // namespace quenmar::appstate

// The providers of session_providers.h.
namespace quenmar::appstate {

const state::StreamFamily<SessionMap, QString> sessionsProvider(
    "sessionsProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
    [](state::StreamRef<SessionMap> &ref, const QString &machineId) { buildSessions(ref, machineId); });
const state::StreamFamily<MachineVitals, QString>
    vitalsProvider("vitalsProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
                   [](state::StreamRef<MachineVitals> &ref, const QString &machineId) { buildVitals(ref, machineId); });
const state::Provider<SessionReplier> sessionReplierProvider("sessionReplierProvider",
                                                             [](state::Ref &ref) { return makeSessionReplier(ref); });
const state::Provider<SessionDismisser> sessionDismisserProvider("sessionDismisserProvider", [](state::Ref &ref) {
    return makeSessionDismisser(ref);
});
const state::Provider<SessionUploader> sessionUploaderProvider("sessionUploaderProvider", [](state::Ref &ref) {
    return makeSessionUploader(ref);
});
const state::Provider<std::shared_ptr<SessionInputQueue>>
    sessionInputQueueProvider("sessionInputQueueProvider", {.release = state::Release::Kept, .accountBound = true},
                              makeSessionInputQueue);

} // namespace quenmar::appstate
