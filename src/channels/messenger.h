#pragma once

#include "channels/value.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace quenmar::channels {

using BinaryReply = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, const BinaryReply &reply)>;

// Carries encoded messages between the application library and the host on named channels.
// An empty reply means "no handler" (or "not implemented").
class QUENMAR_CHANNELS_EXPORT BinaryMessenger
{
public:
    virtual ~BinaryMessenger() = default;
    virtual void send(const QString &channel, const QByteArray &message, const BinaryReply &reply) = 0;
    // Installs (or, with an empty handler, removes) the handler of a channel.
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;
};

// The in-process messenger the host creates and hands to the application library. Both run on
// the UI thread, so delivery is direct; each handler must answer exactly once.
class QUENMAR_CHANNELS_EXPORT LocalMessenger final : public BinaryMessenger
{
public:
    void send(const QString &channel, const QByteArray &message, const BinaryReply &reply) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;
    bool hasHandler(const QString &channel) const { return m_handlers.contains(channel); }

private:
    QHash<QString, BinaryMessageHandler> m_handlers;
};

} // namespace quenmar::channels
