#include "core/native/dock_badge.h"

#include "channels/channel_names.h"
#include "core/host_channel/native_channel.h"

namespace quenmar {

const QString DockBadge::kChannel = channels::kBadgeChannel;

std::optional<QString> dockBadgeLabel(int count)
{
    if (count == 0)
        return std::nullopt;
    return QString::number(count);
}

QCoro::Task<> DockBadge::set(int count)
{
    const std::optional<QString> label = dockBadgeLabel(count);
    // Built before the co_await: GCC 12 destroys a conditional's temporaries inside a co_await
    // expression twice.
    const channels::Value argument = label ? channels::Value(*label) : channels::Value();
    co_await invokeNativeOrEmpty(m_messenger, kChannel, QStringLiteral("set"), argument);
}

} // namespace quenmar
