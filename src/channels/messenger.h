#pragma once

#include "channels/value.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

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

// The in-process messenger the host creates. Both sides run on the UI thread, so delivery is
// direct; each handler must answer exactly once.
//
// Handlers set on the messenger itself are the host's, and send() on it reaches them. The host
// hands applicationEnd() to the application library: its send() reaches the host's handlers
// too, but handlers set on it are the application's own and answer the host's calls (through
// towardsApplication()). So a channel that both sides use (the host calling the application
// back) never has one side's handler shadow the other's.
class QUENMAR_CHANNELS_EXPORT LocalMessenger final : public BinaryMessenger
{
public:
    LocalMessenger();
    ~LocalMessenger() override;
    LocalMessenger(const LocalMessenger &) = delete;
    LocalMessenger &operator=(const LocalMessenger &) = delete;

    void send(const QString &channel, const QByteArray &message, const BinaryReply &reply) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;
    bool hasHandler(const QString &channel) const { return m_handlers.contains(channel); }

    // The application's end (owned by this messenger).
    BinaryMessenger *applicationEnd();
    // The host's way to call the application: send() reaches the handlers set on
    // applicationEnd(); handlers set on it are the host's, as on the messenger itself.
    BinaryMessenger *towardsApplication();

private:
    class End;
    static void deliver(const QHash<QString, BinaryMessageHandler> &handlers, const QString &channel,
                        const QByteArray &message, const BinaryReply &reply);
    QHash<QString, BinaryMessageHandler> m_handlers;
    QHash<QString, BinaryMessageHandler> m_applicationHandlers;
    std::unique_ptr<End> m_applicationEnd;
    std::unique_ptr<End> m_towardsApplication;
};

} // namespace quenmar::channels
