#pragma once

// The session engine's watch over the agents of sessions it has not attached: the peek key
// pair, the session keys obtained with it, replies typed into a session, the sealed questions
// and last chat lines the daemon announces, and the chat logs. One extra X25519 pair, the
// peek pair, asks the daemon for a session's key without attaching; the daemon wraps the key
// to it as it does for a channel, and the watch keeps it for the rest of the connection.
// Attached sessions use their channel's key for the same boxes.
//
// Owned by the engine and used on its thread. The dispatch calls onPeekKeys, onAsk, onLast,
// onChat and forgetAsk from the engine's serial chain; reply() and the chat listeners come
// from views outside it. It changes the session map only through the engine (putView), never
// attaches a channel and never retries a request on its own: a lost peek request counts as
// lost once the reply wait has passed, and the next need asks again. Once a daemon key change
// is seen on the peek path it is blocked for good: nothing more goes through the peek pair.

#include "core/session/session_channel.h"
#include "core/session/session_model.h"

#include "core/async/completer.h"
#include "core/crypto/primitives.h"
#include "core/crypto/tofu.h"
#include "core/wire/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace quenmar {

class AgentWatch final : public QObject
{
    Q_OBJECT

public:
    // What the watch needs of the engine.
    struct Engine
    {
        std::function<bool()> disposed;
        std::function<bool()> chatSupported;
        // The current session map, and one session's new view put into a copy of it and
        // published.
        std::function<const SessionMap &()> views;
        std::function<void(SessionViewPtr view)> putView;
        // Ordinary, counted input on an attached session's channel.
        std::function<void(const QString &sessionId, const QByteArray &bytes)> sendInput;
        // One data frame on a channel.
        std::function<void(const QString &channel, const QByteArray &payload)> sendData;
        // Signs and sends one command on a channel.
        std::function<QCoro::Task<void>(QString channel, wire::OrderedJson body)> send;
        // The daemon's key no longer matches its pin (seen on the peek path).
        std::function<void()> keyChanged;
        // A session's chat state may have changed.
        std::function<void(const QString &sessionId)> chatChanged;
        // A session key arrived for the peek pair; and every peek wait of uploads is to fail.
        std::function<void(const QString &sessionId, const QByteArray &key)> peekKeyArrived;
        std::function<void(const QString &text)> failPeekWork;
    };

    AgentWatch(const ChannelTable &channels, crypto::TofuStore &pins, QString machineId, Engine engine,
               std::chrono::milliseconds peekKeyWait);

    // --- the peek pair ---------------------------------------------------------------
    // The pair's public key; the first call makes the pair.
    QByteArray peekPub();
    // Its base64, once the pair exists.
    const std::optional<QString> &peekPubB64() const { return m_peekPubB64; }
    bool isPeekPub(const QString &forPub) const;
    // Whether `forPub` names the peek pair or the current pair of one of the engine's channels.
    bool isOwnForPub(const QString &forPub) const;
    // The session key obtained with the peek pair, or empty.
    QByteArray peekKey(const QString &sessionId) const { return m_peekKeys.value(sessionId); }
    bool blocked() const { return m_blocked; }
    // Asks the daemon for a session's key for the peek pair, unless the key is known, a request
    // is still outstanding (`fresh` forgets an earlier one) or the watch is blocked.
    QCoro::Task<void> requestPeek(QString sessionId, bool fresh = false);

    // --- from the dispatch -----------------------------------------------------------
    // A key message addressed to the peek pair.
    QCoro::Task<void> onPeekKeys(const wire::Json &msg);
    // A session's question changed (empty data: it is gone).
    QCoro::Task<void> onAsk(const QString &sessionId, const QString &data);
    // A session's last chat line.
    QCoro::Task<void> onLast(const QString &sessionId, const QString &data);
    // A chat log answer or a general chat update.
    QCoro::Task<void> onChat(const QString &sessionId, const wire::Json &msg);
    // A session's question is no longer current (an exit, a running status, a new question).
    void forgetAsk(const QString &sessionId);
    // A session key is now at hand (a channel's or the peek pair's): opens what waited for it.
    QCoro::Task<void> openPendingForKey(const QString &sessionId);
    // After a session list: asks for the log of every session with chat listeners.
    void requestChatsForWatchers();

    // --- from views --------------------------------------------------------------------
    // Types bytes into a session, attached or not. Raises ReplyError.
    QCoro::Task<void> reply(QString sessionId, QByteArray bytes);
    // The chat listeners of a session: the first one asks the daemon for its log (once).
    void addChatListener(const QString &sessionId);
    void removeChatListener(const QString &sessionId);
    ChatState chatState(const QString &sessionId) const;
    QCoro::Task<void> requestChat(QString sessionId);

    // The engine ended: waiting replies fail with "not connected", peek waits of uploads with
    // "session closed".
    void dispose();

private:
    struct PendingReply
    {
        uint64_t serial = 0;
        QByteArray bytes;
        async::Completer<> done;
    };

    QByteArray askKey(const QString &sessionId) const;
    void failPendingReplies(const QString &text);
    QCoro::Task<void> sealReply(QString sessionId, QByteArray key, QByteArray bytes);
    bool openPendingAsk(const QString &sessionId);
    bool openPendingLast(const QString &sessionId);
    void openPendingChat(const QString &sessionId);
    void applyAsk(const QString &sessionId, const std::optional<Ask> &ask);
    void applyLast(const QString &sessionId, const ChatMsg &msg);
    void openChat(const QString &sessionId, const QByteArray &key, const QString &data);

    const ChannelTable &m_channels;
    crypto::TofuStore &m_pins;
    QString m_machineId;
    Engine m_engine;
    std::chrono::milliseconds m_peekKeyWait;

    bool m_blocked = false;
    std::optional<crypto::EphemeralKeyPair> m_peekPair;
    std::optional<QString> m_peekPubB64;
    QHash<QString, QByteArray> m_peekKeys;
    QHash<QString, QDeadlineTimer> m_peekRequested; // when each request stops counting as pending
    QHash<QString, uint64_t> m_replyCounters;
    QHash<QString, QList<PendingReply>> m_pendingReplies;
    QHash<QString, int64_t> m_askGeneration;
    QHash<QString, QString> m_pendingAsks;
    QHash<QString, QString> m_pendingLasts;
    QHash<QString, QStringList> m_pendingChats;
    QHash<QString, QList<ChatMsg>> m_chatLogs;
    QHash<QString, int> m_chatWatchers;
    QSet<QString> m_chatRequested;
};

} // namespace quenmar
