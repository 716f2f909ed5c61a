#include "channels/messenger.h"

#include <memory>

namespace quenmar::channels {

void LocalMessenger::send(const QString &channel, const QByteArray &message, const BinaryReply &reply)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        if (reply)
            reply(QByteArray());
        return;
    }
    // Copy the handler: it may replace itself while it runs. The reply is delivered once at most.
    const BinaryMessageHandler handler = it.value();
    auto answered = std::make_shared<bool>(false);
    handler(message, [reply, answered](const QByteArray &bytes) {
        if (*answered)
            return;
        *answered = true;
        if (reply)
            reply(bytes);
    });
}

void LocalMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

} // namespace quenmar::channels
