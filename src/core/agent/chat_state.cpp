#include "core/agent/chat_state.h"

#include "core/text/text_rules.h"

namespace quenmar {

QList<ChatMsg> ChatLocal::of(const QString &chatKey) const
{
    return m_map.value(chatKey);
}

void ChatLocal::put(const QString &chatKey, QList<ChatMsg> list)
{
    Map next = m_map;
    // A key that had no list gets none for an empty one, so a change of nothing (an unknown
    // local id or key) publishes a map equal to the last.
    if (!list.isEmpty() || next.contains(chatKey))
        next.insert(chatKey, std::move(list));
    m_map = std::move(next);
    if (m_onChange)
        m_onChange();
}

int64_t ChatLocal::addMine(const QString &chatKey, const QString &text, int64_t afterN, int64_t at,
                           const QStringList &attachments)
{
    const int64_t localId = m_nextLocalId++;
    ChatMsg msg;
    msg.n = 0;
    msg.role = ChatRole::user;
    msg.text = text;
    msg.at = at;
    msg.delivery = ChatDelivery::sending;
    msg.afterN = afterN;
    msg.localId = localId;
    msg.attachments = attachments;
    QList<ChatMsg> list = of(chatKey);
    list.append(std::move(msg));
    put(chatKey, std::move(list));
    return localId;
}

void ChatLocal::setDelivery(const QString &chatKey, int64_t localId, ChatDelivery delivery)
{
    QList<ChatMsg> list = of(chatKey);
    for (ChatMsg &msg : list)
        if (msg.localId == localId)
            msg.delivery = delivery;
    put(chatKey, std::move(list));
}

void ChatLocal::remove(const QString &chatKey, int64_t localId)
{
    QList<ChatMsg> list = of(chatKey);
    list.removeIf([localId](const ChatMsg &msg) { return msg.localId == localId; });
    put(chatKey, std::move(list));
}

void ChatLocal::noteAsk(const QString &chatKey, const Ask &ask)
{
    if (ask.kind == AskKind::permission || text::trimmed(ask.text).isEmpty())
        return;
    QList<ChatMsg> list = of(chatKey);
    for (const ChatMsg &msg : std::as_const(list))
        if (msg.role == ChatRole::agent && msg.at == ask.at && msg.text == ask.text)
            return;
    ChatMsg msg;
    msg.n = 0;
    msg.role = ChatRole::agent;
    msg.text = ask.text;
    msg.at = ask.at;
    msg.delivery = ChatDelivery::sent;
    msg.afterN = 0;
    msg.localId = m_nextLocalId++;
    list.append(std::move(msg));
    put(chatKey, std::move(list));
}

ChatState ChatSeen::resolve(const QString &chatKey, const ChatState &state)
{
    if (!state.messages) {
        const auto cached = m_states.constFind(chatKey);
        return cached != m_states.constEnd() ? *cached : state;
    }
    m_order.removeAll(chatKey);
    m_order.append(chatKey);
    m_states.insert(chatKey, state);
    while (m_order.size() > kMax)
        m_states.remove(m_order.takeFirst());
    return state;
}

QString sessionViewModeName(SessionViewMode mode)
{
    return mode == SessionViewMode::chat ? QStringLiteral("chat") : QStringLiteral("terminal");
}

std::optional<SessionViewMode> parseSessionViewMode(const std::optional<QString> &stored)
{
    if (stored == QStringLiteral("chat"))
        return SessionViewMode::chat;
    if (stored == QStringLiteral("terminal"))
        return SessionViewMode::terminal;
    return std::nullopt;
}

} // namespace quenmar
