#include "core/account/push_registrar.h"

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "core/account/needs_you.h"
#include "core/async/spawn.h"
#include "core/host_channel/native_channel.h"

namespace quenmar {

using channels::MethodCall;
using channels::MethodChannel;
using channels::MethodResult;
using channels::Value;

const QString PushRegistrar::kChannel = channels::kPushChannel;

namespace {

const QString kEnabledKey = QStringLiteral("push:enabled");
const QString kTokenKey = QStringLiteral("push:token");

// The host sent a device token: store it (a failure is the answer's error), then register it
// with the service (failures ignored).
QCoro::Task<> acceptToken(std::shared_ptr<bool> alive, ApiClient *api, KeyValueStore *store, QString token,
                          std::shared_ptr<MethodResult> result)
{
    try {
        co_await store->write(kTokenKey, token);
    } catch (const StoreError &e) {
        result->error(QStringLiteral("store"), e.message());
        co_return;
    } catch (...) {
        result->error(QStringLiteral("store"));
        co_return;
    }
    result->success(Value());
    if (!*alive)
        co_return;
    co_await api->registerPush(token);
}

} // namespace

PushRegistrar::PushRegistrar(ApiClient &api, KeyValueStore &store, channels::BinaryMessenger *messenger)
    : m_api(api), m_store(store), m_messenger(messenger)
{
}

PushRegistrar::~PushRegistrar()
{
    *m_alive = false;
    if (m_installed)
        MethodChannel(m_messenger, kChannel).setMethodCallHandler(nullptr);
}

void PushRegistrar::routeTap(const QString &payload)
{
    const auto target = splitSessionId(payload);
    if (target && m_onTap)
        m_onTap(target->first, target->second);
}

QCoro::Task<> PushRegistrar::sync()
{
    const std::shared_ptr<bool> alive = m_alive;
    MethodChannel(m_messenger, kChannel)
        .setMethodCallHandler([this, alive](const MethodCall &call, MethodResult &result) {
            if (!*alive) {
                result.notImplemented();
                return;
            }
            if (call.method == QLatin1String("token")) {
                if (!call.arguments.isString()) {
                    result.error(QStringLiteral("bad-argument"), QStringLiteral("the token is not a text"));
                    return;
                }
                // The registration with the service is not awaited, and a failed one is dropped.
                async::spawn(acceptToken(alive, &m_api, &m_store, call.arguments.toString(), result.defer()),
                             async::ignoreError);
            } else if (call.method == QLatin1String("tap")) {
                if (call.arguments.isString())
                    routeTap(call.arguments.toString());
                result.success(Value());
            } else {
                result.success(Value());
            }
        });
    m_installed = true;
    if (!co_await enabled())
        co_return;
    if (!*alive)
        co_return;
    const auto registered = co_await invokeNativeOrEmpty(m_messenger, kChannel, QStringLiteral("register"));
    if (!registered || !*alive)
        co_return;
    const auto pending = co_await invokeNativeOrEmpty(m_messenger, kChannel, QStringLiteral("getPendingTap"));
    if (!pending || pending->isNull() || !*alive)
        co_return;
    if (!pending->isString())
        throw NativeChannelError(kChannel, QStringLiteral("getPendingTap"),
                                 QStringLiteral("the payload is not a text"));
    routeTap(pending->toString());
}

QCoro::Task<bool> PushRegistrar::enabled()
{
    const std::optional<QString> value = co_await m_store.read(kEnabledKey);
    co_return value != QStringLiteral("0");
}

QCoro::Task<> PushRegistrar::setEnabled(bool on)
{
    // Built before the co_await (GCC 12 mishandles a conditional's temporaries inside one).
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    co_await m_store.write(kEnabledKey, value);
    if (on)
        co_await sync();
    else
        co_await unregister();
}

QCoro::Task<> PushRegistrar::unregister(std::optional<QString> bearer)
{
    try {
        const std::optional<QString> token = co_await m_store.read(kTokenKey);
        if (token)
            co_await m_api.unregisterPush(*token, bearer);
    } catch (...) {
        // The next sign-out or token delivery tries again.
    }
}

QCoro::Task<> PushRegistrar::clearBadge()
{
    co_await invokeNativeOrEmpty(m_messenger, kChannel, QStringLiteral("setBadge"), Value(int32_t(0)));
}

} // namespace quenmar
