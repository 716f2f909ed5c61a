#pragma once

// The output events of the session engine, handed to listeners of one channel each. A
// listener of "files" hears only the file exchange's frames, without every terminal's output
// passing through it first.
//
// Use on the engine's thread. Deliveries follow arrival order. A listener may cancel itself or
// others, or add new ones, while an event is being delivered: a cancelled listener hears
// nothing more, a new one hears the next event. It never holds an event back and never
// decides what an event means.

#include "core/session/session_model.h"
#include "core/session/stream_subscription.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

namespace quenmar {

class ChannelOutputs final
{
public:
    ChannelOutputs();
    ~ChannelOutputs();
    ChannelOutputs(const ChannelOutputs &) = delete;
    ChannelOutputs &operator=(const ChannelOutputs &) = delete;

    // `onEvent` gets every later event of `channel` until the subscription is cancelled or
    // `context` is destroyed. A null context means the listener's own lifetime is the
    // subscription's.
    StreamSubscription add(QObject *context, const QString &channel, std::function<void(const OutputEvent &)> onEvent);
    // Hands `event` to the listeners of its channel.
    void deliver(const OutputEvent &event);
    // Drops every listener (the engine ended).
    void clear();

private:
    struct Listener
    {
        uint64_t id = 0;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void(const OutputEvent &)> onEvent;
    };
    // Shared with the subscriptions, so one that outlives the table cancels nothing.
    struct Table
    {
        QHash<QString, QList<Listener>> byChannel;
        uint64_t nextId = 0;
        void remove(const QString &channel, uint64_t id);
    };
    std::shared_ptr<Table> m_table;
};

} // namespace quenmar
