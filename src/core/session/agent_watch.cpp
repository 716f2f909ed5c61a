#include "core/session/agent_watch.h"

#include "core/session/channel_aad.h"
#include "core/session/session_errors.h"
#include "core/wire/lenient_json.h"

#include "core/async/spawn.h"
#include "core/crypto/primitives.h"
#include "core/relay/frame.h"

#include <QPointer>

namespace quenmar {

using wire::Json;
using wire::OrderedJson;
using wire::stringOf;

namespace {

// Opens a base64 box and reads its plaintext as strict UTF-8 JSON; nullopt on any failure.
std::optional<Json> openJson(const QByteArray &key, const QString &b64Box, const QByteArray &associated)
{
    const auto box = crypto::fromB64(b64Box);
    if (!box || key.isEmpty())
        return std::nullopt;
    std::optional<QByteArray> plain;
    try {
        plain = crypto::open(key, *box, associated);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!plain || !relay::isStrictUtf8(plain->constData(), plain->size()))
        return std::nullopt;
    try {
        return wire::parse(*plain);
    } catch (const wire::JsonShapeError &) {
        return std::nullopt;
    }
}

} // namespace

// --- the peek pair -----------------------------------------------------------------------

AgentWatch::AgentWatch(const ChannelTable &channels, crypto::TofuStore &pins, QString machineId, Engine engine,
                       std::chrono::milliseconds peekKeyWait)
    : m_channels(channels), m_pins(pins), m_machineId(std::move(machineId)), m_engine(std::move(engine)),
      m_peekKeyWait(peekKeyWait)
{
}

QByteArray AgentWatch::peekPub()
{
    if (!m_peekPair) {
        m_peekPair = crypto::generateEphemeral();
        m_peekPubB64 = crypto::b64(m_peekPair->pub);
    }
    return m_peekPair->pub;
}

bool AgentWatch::isPeekPub(const QString &forPub) const
{
    return m_peekPubB64 && *m_peekPubB64 == forPub;
}

bool AgentWatch::isOwnForPub(const QString &forPub) const
{
    for (const SessionChannelPtr &chan : m_channels) {
        if (chan->crypto.isOwnPub(forPub))
            return true;
    }
    return isPeekPub(forPub);
}

QCoro::Task<void> AgentWatch::requestPeek(QString sessionId, bool fresh)
{
    if (fresh)
        m_peekRequested.remove(sessionId);
    if (m_blocked || m_engine.disposed() || m_peekKeys.contains(sessionId))
        co_return;
    // One request at a time; one whose key did not come within the reply wait counts as lost,
    // so the next need asks again instead of leaving its question or last line unread.
    if (const auto asked = m_peekRequested.constFind(sessionId);
        asked != m_peekRequested.cend() && !asked->hasExpired())
        co_return;
    m_peekRequested.insert(sessionId, QDeadlineTimer(m_peekKeyWait));
    OrderedJson body;
    body["t"] = "peek";
    body["pub"] = wire::toStd(crypto::b64(peekPub()));
    co_await m_engine.send(sessionId, std::move(body));
}

QByteArray AgentWatch::askKey(const QString &sessionId) const
{
    const SessionChannelPtr chan = m_channels.value(sessionId);
    if (chan && !chan->failed && chan->crypto.hasKey())
        return chan->crypto.key();
    return m_peekKeys.value(sessionId);
}

QCoro::Task<void> AgentWatch::onPeekKeys(const Json &message)
{
    QPointer<AgentWatch> self(this);
    const Json msg = message;
    const QString sessionId = stringOf(msg, "session").value_or(QString());
    if (sessionId.isEmpty() || m_blocked || !m_peekPair)
        co_return;
    const QByteArray priv = m_peekPair->priv;
    const auto daemonPub = crypto::fromB64(stringOf(msg, "daemonPub").value_or(QString()));
    const auto wrap = crypto::fromB64(stringOf(msg, "wrap").value_or(QString()));
    if (!daemonPub || daemonPub->size() != crypto::kKeySize || !wrap)
        co_return;
    const QString fp = crypto::fingerprint(*daemonPub);

    const auto changed = [this](void) {
        // The daemon's key changed: nothing more goes through the peek pair on this connection.
        m_blocked = true;
        m_peekKeys.clear();
        m_pendingAsks.clear();
        m_pendingChats.clear();
        m_pendingLasts.clear();
        failPendingReplies(QStringLiteral("machine fingerprint changed"));
        m_engine.failPeekWork(QStringLiteral("machine fingerprint changed"));
        m_engine.keyChanged();
    };

    // A key is compared with its pin first, and pinned only once its wrapped key opened.
    const std::optional<QString> pinned = co_await m_pins.pinned(m_machineId);
    if (!self || m_engine.disposed() || m_blocked)
        co_return;
    if (pinned && *pinned != fp) {
        changed();
        co_return;
    }
    const std::optional<QByteArray> key = unwrapSessionKey(priv, *daemonPub, *wrap, sessionId);
    if (!key)
        co_return;
    if (!pinned) {
        bool mismatch = false;
        try {
            co_await m_pins.verifyOrPin(m_machineId, fp);
        } catch (const crypto::MitmError &) {
            mismatch = true;
        }
        if (!self || m_engine.disposed() || m_blocked)
            co_return;
        if (mismatch) {
            changed();
            co_return;
        }
    }

    m_peekKeys.insert(sessionId, *key);
    m_engine.peekKeyArrived(sessionId, *key);

    co_await openPendingForKey(sessionId);
    if (!self)
        co_return;

    for (PendingReply &pending : m_pendingReplies.take(sessionId)) {
        if (pending.done.isCompleted())
            continue;
        try {
            co_await sealReply(sessionId, *key, pending.bytes);
            pending.done.complete();
        } catch (...) {
            pending.done.completeError(std::current_exception());
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> AgentWatch::openPendingForKey(const QString &id)
{
    const QString sessionId = id;
    openPendingAsk(sessionId);
    openPendingChat(sessionId);
    openPendingLast(sessionId);
    co_return;
}

void AgentWatch::failPendingReplies(const QString &text)
{
    auto pending = std::move(m_pendingReplies);
    m_pendingReplies.clear();
    for (auto &list : pending) {
        for (PendingReply &reply : list)
            reply.done.fail(ReplyError(text));
    }
}

void AgentWatch::dispose()
{
    failPendingReplies(QStringLiteral("not connected"));
    m_engine.failPeekWork(QStringLiteral("session closed"));
}

// --- replies -----------------------------------------------------------------------------

QCoro::Task<void> AgentWatch::reply(QString sessionId, QByteArray bytes)
{
    QPointer<AgentWatch> self(this);
    if (m_engine.disposed())
        throw ReplyError(QStringLiteral("not connected"));

    if (const SessionChannelPtr chan = m_channels.value(sessionId); chan && chan->crypto.hasPair()) {
        // Attached: ordinary input, but never reported as sent while it would only sit in the
        // channel's queue: the key must be there (or arrive in time).
        if (chan->failed)
            throw ReplyError(QStringLiteral("machine fingerprint changed"));
        if (!chan->crypto.hasKey()) {
            const bool ready = co_await chan->keyReady.waitFor(m_peekKeyWait);
            if (!self || m_engine.disposed())
                throw ReplyError(QStringLiteral("not connected"));
            if (chan->failed)
                throw ReplyError(QStringLiteral("machine fingerprint changed"));
            if (!ready || m_channels.value(sessionId) != chan)
                throw ReplyError(QStringLiteral("could not reach the machine"));
        }
        m_engine.sendInput(sessionId, bytes);
        co_return;
    }

    if (m_blocked)
        throw ReplyError(QStringLiteral("machine fingerprint changed"));
    if (const QByteArray key = m_peekKeys.value(sessionId); !key.isEmpty()) {
        co_await sealReply(sessionId, key, bytes);
        co_return;
    }

    // No key yet: queue the reply, ask for the key, and give it a bounded time to arrive.
    static uint64_t serials = 0;
    const uint64_t serial = ++serials;
    PendingReply pending{serial, bytes, async::Completer<>()};
    const async::Completer<> done = pending.done;
    m_pendingReplies[sessionId].append(std::move(pending));
    co_await requestPeek(sessionId, true);
    const bool sent = co_await done.waitFor(m_peekKeyWait);
    if (!sent) {
        if (self) {
            auto it = m_pendingReplies.find(sessionId);
            if (it != m_pendingReplies.end()) {
                it->removeIf([serial](const PendingReply &p) { return p.serial == serial; });
                if (it->isEmpty())
                    m_pendingReplies.erase(it);
            }
        }
        throw ReplyError(QStringLiteral("could not reach the machine"));
    }
}

QCoro::Task<void> AgentWatch::sealReply(QString sessionId, QByteArray key, QByteArray bytes)
{
    const QByteArray pub = peekPub();
    // The counter is taken before anything else, so replies are numbered in call order.
    const uint64_t counter = m_replyCounters.value(sessionId, 0);
    m_replyCounters.insert(sessionId, counter + 1);
    const QByteArray payload = sealInputFrame(key, sessionId, counter, pub, bytes);
    if (m_engine.disposed())
        throw ReplyError(QStringLiteral("not connected"));
    m_engine.sendData(sessionId, payload);
    co_return;
}

// --- agent questions ---------------------------------------------------------------------

QCoro::Task<void> AgentWatch::onAsk(const QString &id, const QString &payload)
{
    const QString sessionId = id;
    const QString data = payload;
    if (sessionId.isEmpty())
        co_return;
    forgetAsk(sessionId);
    if (!data.isEmpty()) {
        m_pendingAsks.insert(sessionId, data);
        if (!openPendingAsk(sessionId))
            co_await requestPeek(sessionId);
    } else {
        applyAsk(sessionId, std::nullopt);
    }
}

void AgentWatch::forgetAsk(const QString &sessionId)
{
    if (sessionId.isEmpty())
        return;
    m_askGeneration[sessionId] += 1;
    m_pendingAsks.remove(sessionId);
}

bool AgentWatch::openPendingAsk(const QString &sessionId)
{
    if (!m_pendingAsks.contains(sessionId))
        return true;
    const QByteArray key = askKey(sessionId);
    if (key.isEmpty())
        return false;
    const int64_t generation = m_askGeneration.value(sessionId, 0);
    const QString data = m_pendingAsks.take(sessionId);
    std::optional<Ask> ask;
    if (const auto json = openJson(key, data, aad::ask(sessionId)))
        ask = Ask::fromJson(*json);
    if (!m_engine.disposed() && m_askGeneration.value(sessionId, 0) == generation && ask)
        applyAsk(sessionId, ask);
    return true;
}

void AgentWatch::applyAsk(const QString &sessionId, const std::optional<Ask> &ask)
{
    const SessionViewPtr view = m_engine.views().value(sessionId);
    if (!view)
        return;
    if (ask && view->status() != SessionStatus::waiting)
        return;
    if (view->ask() == ask)
        return;
    m_engine.putView(view->withAsk(ask));
}

// --- last lines --------------------------------------------------------------------------

QCoro::Task<void> AgentWatch::onLast(const QString &id, const QString &payload)
{
    const QString sessionId = id;
    const QString data = payload;
    if (sessionId.isEmpty() || data.isEmpty() || m_blocked)
        co_return;
    m_pendingLasts.insert(sessionId, data); // a newer line replaces an unopened older one
    if (!openPendingLast(sessionId))
        co_await requestPeek(sessionId);
}

bool AgentWatch::openPendingLast(const QString &sessionId)
{
    if (!m_pendingLasts.contains(sessionId))
        return true;
    const QByteArray key = askKey(sessionId);
    if (key.isEmpty())
        return false;
    const QString data = m_pendingLasts.take(sessionId);
    const auto wire = openJson(key, data, aad::chat(sessionId));
    if (!wire)
        return true;
    const QList<ChatMsg> msgs = applyChatWire(std::nullopt, *wire);
    if (!m_engine.disposed() && !msgs.isEmpty())
        applyLast(sessionId, msgs.last());
    return true;
}

void AgentWatch::applyLast(const QString &sessionId, const ChatMsg &msg)
{
    const SessionViewPtr view = m_engine.views().value(sessionId);
    if (!view)
        return;
    if (view->last() && view->last()->n >= msg.n)
        return;
    const SessionLast last{msg.role == ChatRole::user, lastLineText(msg.text), msg.at, msg.n};
    m_engine.putView(view->withLast(last));
}

// --- chat logs ---------------------------------------------------------------------------

ChatState AgentWatch::chatState(const QString &sessionId) const
{
    ChatState state;
    state.supported = m_engine.chatSupported();
    if (const auto it = m_chatLogs.constFind(sessionId); it != m_chatLogs.constEnd())
        state.messages = *it;
    return state;
}

void AgentWatch::addChatListener(const QString &sessionId)
{
    m_chatWatchers[sessionId] += 1;
}

void AgentWatch::removeChatListener(const QString &sessionId)
{
    auto it = m_chatWatchers.find(sessionId);
    if (it != m_chatWatchers.end() && --*it <= 0)
        m_chatWatchers.erase(it);
}

void AgentWatch::requestChatsForWatchers()
{
    if (!m_engine.chatSupported())
        return;
    for (auto it = m_chatWatchers.cbegin(); it != m_chatWatchers.cend(); ++it)
        async::spawn(requestChat(it.key()), async::ignoreError);
}

QCoro::Task<void> AgentWatch::requestChat(QString sessionId)
{
    QPointer<AgentWatch> self(this);
    if (m_engine.disposed() || !m_engine.chatSupported() || m_blocked || m_chatWatchers.value(sessionId) <= 0
        || m_chatRequested.contains(sessionId))
        co_return;
    m_chatRequested.insert(sessionId); // a log is asked for once; later changes come as updates
    const QString pub = crypto::b64(peekPub());
    if (askKey(sessionId).isEmpty()) {
        co_await requestPeek(sessionId, true);
        if (!self)
            co_return;
    }
    if (m_engine.disposed())
        co_return;
    OrderedJson body;
    body["t"] = "chat";
    body["pub"] = wire::toStd(pub);
    co_await m_engine.send(sessionId, std::move(body));
}

QCoro::Task<void> AgentWatch::onChat(const QString &id, const Json &message)
{
    const QString sessionId = id;
    const QString data = stringOf(message, "data").value_or(QString());
    if (data.isEmpty() || sessionId.isEmpty())
        co_return;
    const QString forPub = stringOf(message, "forPub").value_or(QString());
    if (m_chatWatchers.value(sessionId) > 0) {
        if (!forPub.isEmpty() && !isOwnForPub(forPub))
            co_return;
        const QByteArray key = askKey(sessionId);
        if (!key.isEmpty()) {
            openChat(sessionId, key, data);
        } else {
            m_pendingChats[sessionId].append(data);
            co_await requestPeek(sessionId);
        }
        co_return;
    }
    // Nobody reads the log: a general update only refreshes the session's last line.
    if (forPub.isEmpty())
        co_await onLast(sessionId, data);
}

void AgentWatch::openChat(const QString &sessionId, const QByteArray &key, const QString &data)
{
    const auto wire = openJson(key, data, aad::chat(sessionId));
    if (!wire || m_engine.disposed())
        return;
    const auto current = m_chatLogs.constFind(sessionId);
    const QList<ChatMsg> log =
        applyChatWire(current == m_chatLogs.constEnd() ? std::nullopt : std::optional<QList<ChatMsg>>(*current), *wire);
    m_chatLogs.insert(sessionId, log);
    m_engine.chatChanged(sessionId);
    if (!log.isEmpty())
        applyLast(sessionId, log.last());
}

void AgentWatch::openPendingChat(const QString &sessionId)
{
    const QStringList pending = m_pendingChats.take(sessionId);
    if (pending.isEmpty())
        return;
    const QByteArray key = askKey(sessionId);
    if (key.isEmpty()) {
        m_pendingChats.insert(sessionId, pending);
        return;
    }
    for (const QString &data : pending)
        openChat(sessionId, key, data);
}

} // namespace quenmar
