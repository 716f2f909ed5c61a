#include "native/native_channel.h"

#include <QCoroSignal>
#include <QObject>

#include <memory>

namespace quenmar {

namespace {
// Carries one answer from the channel's callback into the awaiting coroutine.
class PendingAnswer final : public QObject
{
    Q_OBJECT
public:
    channels::Value value;
    bool done = false;
Q_SIGNALS:
    void answered();
};
} // namespace

QCoro::Task<channels::Value> invokeNative(channels::BinaryMessenger *messenger, QString channel, QString method,
                                          channels::Value arguments)
{
    auto pending = std::make_shared<PendingAnswer>();
    channels::MethodChannel(messenger, channel).invokeMethod(method, arguments, [pending](const channels::CallOutcome &outcome) {
        pending->value = outcome.valueOrEmpty();
        pending->done = true;
        Q_EMIT pending->answered();
    });
    if (!pending->done)
        co_await qCoro(pending.get(), &PendingAnswer::answered);
    co_return pending->value;
}

} // namespace quenmar

#include "native_channel.moc"
