#include "core/session/channel_outputs.h"

namespace quenmar {

ChannelOutputs::ChannelOutputs() : m_table(std::make_shared<Table>()) {}

ChannelOutputs::~ChannelOutputs() = default;

void ChannelOutputs::Table::remove(const QString &channel, uint64_t id)
{
    auto it = byChannel.find(channel);
    if (it == byChannel.end())
        return;
    it->removeIf([id](const Listener &l) { return l.id == id; });
    if (it->isEmpty())
        byChannel.erase(it);
}

StreamSubscription ChannelOutputs::add(QObject *context, const QString &channel,
                                       std::function<void(const OutputEvent &)> onEvent)
{
    const uint64_t id = ++m_table->nextId;
    m_table->byChannel[channel].append(
        Listener{id, context != nullptr, QPointer<QObject>(context), std::move(onEvent)});
    std::weak_ptr<Table> weak = m_table;
    return StreamSubscription([weak, channel, id] {
        if (const auto table = weak.lock())
            table->remove(channel, id);
    });
}

void ChannelOutputs::deliver(const OutputEvent &event)
{
    const auto found = m_table->byChannel.constFind(event.sessionId);
    if (found == m_table->byChannel.constEnd())
        return;
    const QList<Listener> listeners = *found; // a listener may change the table
    const std::weak_ptr<Table> weak = m_table;
    for (const Listener &listener : listeners) {
        const auto table = weak.lock();
        if (!table)
            return;
        const auto now = table->byChannel.constFind(event.sessionId);
        if (now == table->byChannel.constEnd())
            return;
        const bool stillListening =
            std::any_of(now->cbegin(), now->cend(), [&](const Listener &l) { return l.id == listener.id; });
        if (!stillListening)
            continue;
        if (listener.hasContext && !listener.context) {
            table->remove(event.sessionId, listener.id);
            continue;
        }
        listener.onEvent(event);
    }
}

void ChannelOutputs::clear()
{
    m_table->byChannel.clear();
}

} // namespace quenmar
