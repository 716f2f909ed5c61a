#include "core/host_channel/native_channel.h"

#include <QCoro/QCoroSignal>
#include <QObject>

#include <memory>

namespace quenmar {

namespace {
// Carries one answer from the channel's callback into the awaiting coroutine.
class PendingAnswer final : public QObject
{
    Q_OBJECT
public:
    channels::CallOutcome outcome;
    bool done = false;
Q_SIGNALS:
    void answered();
};
} // namespace

QCoro::Task<channels::CallOutcome> callNative(channels::BinaryMessenger *messenger, QString channel, QString method,
                                              channels::Value arguments)
{
    auto pending = std::make_shared<PendingAnswer>();
    channels::MethodChannel(messenger, channel)
        .invokeMethod(method, arguments, [pending](const channels::CallOutcome &outcome) {
            pending->outcome = outcome;
            pending->done = true;
            Q_EMIT pending->answered();
        });
    if (!pending->done)
        co_await qCoro(pending.get(), &PendingAnswer::answered);
    co_return pending->outcome;
}

QCoro::Task<channels::Value> invokeNative(channels::BinaryMessenger *messenger, QString channel, QString method,
                                          channels::Value arguments)
{
    const channels::CallOutcome outcome = co_await callNative(messenger, channel, method, arguments);
    co_return outcome.valueOrEmpty();
}

QCoro::Task<std::optional<channels::Value>> invokeNativeOrEmpty(channels::BinaryMessenger *messenger, QString channel,
                                                                QString method, channels::Value arguments)
{
    const channels::CallOutcome outcome = co_await callNative(messenger, channel, method, arguments);
    switch (outcome.kind) {
    case channels::CallOutcome::Kind::Success:
        co_return outcome.result;
    case channels::CallOutcome::Kind::Error:
    case channels::CallOutcome::Kind::NotImplemented:
        co_return std::nullopt;
    case channels::CallOutcome::Kind::Malformed:
        break;
    }
    throw NativeChannelError(channel, method, QStringLiteral("the answer is not a method-call answer"));
}

} // namespace quenmar

#include "native_channel.moc"
