#pragma once

// Application state behind the chat view that needs no engine: the local echo store of what
// this client wrote (and the questions it noted) until the daemon's log confirms them, the
// cache of the last conversations seen, and the stored form of the chat/terminal choice.
// Event-loop thread only; nothing here is written to disk.

#include "core/agent/chat_model.h"
#include "core/session/session_model.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace quenmar {

// Messages this client wrote, per chat key. Every change publishes a new map (watchers see a
// new value) and calls the change function.
class ChatLocal final
{
public:
    using Map = QHash<QString, QList<ChatMsg>>;

    const Map &value() const { return m_map; }
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // The key's list, or an empty list.
    QList<ChatMsg> of(const QString &chatKey) const;
    // Appends the user's message, "sending"; returns its local id. Local ids are shared by
    // every key and never reused while the application runs.
    int64_t addMine(const QString &chatKey, const QString &text, int64_t afterN, int64_t at,
                    const QStringList &attachments);
    void setDelivery(const QString &chatKey, int64_t localId, ChatDelivery delivery);
    void remove(const QString &chatKey, int64_t localId);
    // Notes an agent's question as an agent message, once: not for permission questions, nor
    // for blank text, nor when an agent message with the same time and text is there.
    void noteAsk(const QString &chatKey, const Ask &ask);

private:
    void put(const QString &chatKey, QList<ChatMsg> list);

    Map m_map;
    int64_t m_nextLocalId = 1;
    std::function<void()> m_onChange;
};

// The last conversations seen, the most recent last, at most kMax of them: reopening one of
// them shows its last state at once instead of an empty page.
class ChatSeen final
{
public:
    static constexpr int kMax = 12;

    // A state without messages (no log yet) gives the cached state for the key when there is
    // one, else itself. A state with messages is stored as the key's most recent entry and
    // returned.
    ChatState resolve(const QString &chatKey, const ChatState &state);

    QStringList keys() const { return m_order; }

private:
    QStringList m_order; // oldest first
    QHash<QString, ChatState> m_states;
};

// The store key of the remembered choice between the chat and the terminal view, and its
// stored words.
inline constexpr char kSessionViewStoreKey[] = "session:view";
QString sessionViewModeName(SessionViewMode mode);
// "chat" or "terminal"; anything else (or nothing) is no choice.
std::optional<SessionViewMode> parseSessionViewMode(const std::optional<QString> &stored);

} // namespace quenmar
