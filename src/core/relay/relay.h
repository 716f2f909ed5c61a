#pragma once

// The relay link: one framed WebSocket to the service's relay per connection attempt.
//
// A Relay holds outgoing frames in its outbox until the transport reports that it is open,
// then sends them in order; afterwards every frame leaves at once. Incoming messages are
// decoded into Frames and read strictly one at a time with `next()` (or the `frames()`
// generator, over the same stream). A Relay never reconnects: a lost socket ends the incoming
// stream with an error or its end, and the owner builds a new Relay.
//
// Use on one thread (the application's event loop). A read still waiting when the Relay goes
// away is never resumed, and its coroutines and the message stream stay alive for good: an
// owner that reads ends the reading with `stopReading()` before it lets the Relay go.

#include "core/relay/frame.h"
#include "core/relay/message_stream.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quenmar::relay {

class Relay final
{
public:
    // Writes one binary message to the transport.
    using SendFunction = std::function<void(const QByteArray &message)>;
    // Closes the transport; the task completes when it is closed.
    using CloseFunction = std::function<QCoro::Task<void>()>;

    // Builds a Relay over any message source. The outbox starts empty and not ready; when
    // `ready` completes the outbox is sent in order, when it fails the outbox is never sent
    // (the failure itself reaches the reader through `incoming`).
    static std::unique_ptr<Relay> fromParts(std::shared_ptr<MessageStream> incoming, SendFunction send,
                                            CloseFunction close, std::shared_ptr<ReadySignal> ready);

    // Opens a WebSocket to `endpoint(relayBase, machineId, ticket)`. TLS certificates are
    // verified; no extra headers and no sub-protocol are sent. A socket that cannot be opened
    // shows up as a RelayError on the incoming frames, then their end.
    static std::unique_ptr<Relay> connect(const QString &relayBase, const QString &machineId, const QString &ticket);

    // The relay endpoint: `relayBase` (a trailing "/" dropped) + "/term?machine=…&ticket=…",
    // both values percent-encoded as query components.
    static QUrl endpoint(const QString &relayBase, const QString &machineId, const QString &ticket);

    // The relay base for an API base URL: its leading "http" becomes "ws" (https gives wss).
    static QString baseFromApiBase(const QString &apiBase);

    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    ~Relay();

    bool isReady() const;
    bool isClosed() const;

    // Encodes a frame and sends it now when ready, otherwise queues it. A channel longer than
    // 255 bytes of UTF-8 raises std::invalid_argument. After close, or after a failed ready
    // signal, frames are dropped.
    void send(std::uint8_t type, const QString &channel, const QByteArray &payload);
    void data(const QString &channel, const QByteArray &payload);
    void sub(const QString &channel);
    void unsub(const QString &channel);
    // {"active":true|false} on the empty channel.
    void presence(bool active);
    void ping();

    // Runs the close function; completes when the transport is closed.
    QCoro::Task<void> close();

    // Ends the incoming frames for the reader now: a read waiting now gets the end inside this
    // call, every later read gets it at once, and what the transport still delivers is
    // dropped. Sending is not affected (close does that).
    void stopReading();

    // The next incoming frame. Messages that decode to nothing are skipped. nullopt once the
    // stream has ended (and forever after). An error event raises RelayError; a channel name
    // that is not UTF-8 raises FrameFormatError; reading may go on after either. One reader.
    QCoro::Task<std::optional<Frame>> next();

    // The same stream as a generator: frames until the end; an error ends it by raising.
    QCoro::AsyncGenerator<Frame> frames();

private:
    struct Outbox;
    Relay(std::shared_ptr<MessageStream> incoming, std::shared_ptr<Outbox> outbox, CloseFunction close,
          std::shared_ptr<ReadySignal> ready);

    std::shared_ptr<MessageStream> m_incoming;
    std::shared_ptr<Outbox> m_outbox;
    CloseFunction m_close;
    std::shared_ptr<ReadySignal> m_ready;
};

} // namespace quenmar::relay
