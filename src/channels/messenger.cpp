#include "channels/messenger.h"

#include <memory>

namespace quenmar::channels {

// One end of the local messenger: where its send() goes and which table its handlers join.
class LocalMessenger::End final : public BinaryMessenger
{
public:
    End(LocalMessenger &owner, bool sendsToApplication) : m_owner(owner), m_sendsToApplication(sendsToApplication) {}
    void send(const QString &channel, const QByteArray &message, const BinaryReply &reply) override
    {
        deliver(m_sendsToApplication ? m_owner.m_applicationHandlers : m_owner.m_handlers, channel, message, reply);
    }
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override
    {
        // The application's end serves the host's calls; the other one is the host's.
        auto &table = m_sendsToApplication ? m_owner.m_handlers : m_owner.m_applicationHandlers;
        if (handler)
            table.insert(channel, std::move(handler));
        else
            table.remove(channel);
    }

private:
    LocalMessenger &m_owner;
    bool m_sendsToApplication;
};

LocalMessenger::LocalMessenger()
    : m_applicationEnd(std::make_unique<End>(*this, false)), m_towardsApplication(std::make_unique<End>(*this, true))
{
}

LocalMessenger::~LocalMessenger() = default;

BinaryMessenger *LocalMessenger::applicationEnd()
{
    return m_applicationEnd.get();
}

BinaryMessenger *LocalMessenger::towardsApplication()
{
    return m_towardsApplication.get();
}

void LocalMessenger::deliver(const QHash<QString, BinaryMessageHandler> &handlers, const QString &channel,
                             const QByteArray &message, const BinaryReply &reply)
{
    const auto it = handlers.constFind(channel);
    if (it == handlers.constEnd()) {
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

void LocalMessenger::send(const QString &channel, const QByteArray &message, const BinaryReply &reply)
{
    deliver(m_handlers, channel, message, reply);
}

void LocalMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers.insert(channel, handler);
    else
        m_handlers.remove(channel);
}

} // namespace quenmar::channels
