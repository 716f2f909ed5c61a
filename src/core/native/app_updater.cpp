#include "core/native/app_updater.h"

#include "channels/channel_names.h"
#include "core/host_channel/native_channel.h"

namespace quenmar {

using channels::Value;

const QString AppUpdater::kChannel = channels::kUpdaterChannel;

namespace {

[[noreturn]] void wrongType(const QString &method, const QString &what)
{
    throw NativeChannelError(AppUpdater::kChannel, method, what);
}

bool boolOrDefault(const Value &map, const QString &key)
{
    const Value v = map[key];
    if (v.isNull())
        return false;
    if (!v.isBool())
        wrongType(QStringLiteral("info"), QStringLiteral("\"%1\" is not a boolean").arg(key));
    return v.toBool();
}

QString textOrDefault(const Value &map, const QString &key)
{
    const Value v = map[key];
    if (v.isNull())
        return {};
    if (!v.isString())
        wrongType(QStringLiteral("info"), QStringLiteral("\"%1\" is not a text").arg(key));
    return v.toString();
}

} // namespace

QString UpdaterInfo::label() const
{
    if (build.isEmpty())
        return version;
    return (version + QStringLiteral(" (") + build + QStringLiteral(")")).trimmed();
}

QCoro::Task<UpdaterInfo> AppUpdater::info()
{
    const std::optional<Value> answer = co_await invokeNativeOrEmpty(m_messenger, kChannel, QStringLiteral("info"));
    if (!answer || answer->isNull())
        co_return UpdaterInfo{};
    if (!answer->isMap())
        wrongType(QStringLiteral("info"), QStringLiteral("the answer is not a map"));
    UpdaterInfo info;
    info.supported = boolOrDefault(*answer, QStringLiteral("supported"));
    info.automatic = boolOrDefault(*answer, QStringLiteral("automatic"));
    info.version = textOrDefault(*answer, QStringLiteral("version"));
    info.build = textOrDefault(*answer, QStringLiteral("build"));
    co_return info;
}

QCoro::Task<> AppUpdater::setAutomatic(bool on)
{
    co_await invokeNativeOrEmpty(m_messenger, kChannel, QStringLiteral("setAutomatic"), Value(on));
}

QCoro::Task<bool> AppUpdater::check()
{
    const std::optional<Value> answer = co_await invokeNativeOrEmpty(m_messenger, kChannel, QStringLiteral("check"));
    if (!answer || answer->isNull())
        co_return false;
    if (!answer->isBool())
        wrongType(QStringLiteral("check"), QStringLiteral("the answer is not a boolean"));
    co_return answer->toBool();
}

} // namespace quenmar
