#pragma once

// The two inputs a Relay reads from its transport: the stream of incoming messages and the
// one-shot ready signal. The WebSocket feeds them in Relay::connect; tests and other message
// sources feed them by hand and build the Relay with Relay::fromParts.
//
// Both live on one thread (the application's event loop).

#include "core/errors/errors.h"

#include <QByteArray>
#include <QString>

#include <coroutine>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

namespace quenmar::relay {

// An error event of a relay's incoming stream: the socket failed or could not be opened. Its
// text form is the message.
class RelayError final : public MessageError
{
public:
    explicit RelayError(QString message) : MessageError(std::move(message)) {}
    QString typeName() const override { return QStringLiteral("RelayError"); }
    QString toString() const override { return message(); }
};

// Incoming messages in arrival order, interleaved with error events, until the end. One
// producer adds; exactly one reader awaits `next()`. A waiting reader is resumed directly by
// the add that satisfies it.
class MessageStream final
{
public:
    struct Event
    {
        enum class Kind { Message, Error, End };
        Kind kind = Kind::End;
        QByteArray bytes; // Message: the bytes (a text message as its UTF-8)
        QString error;    // Error: what went wrong
    };

    MessageStream() = default;
    MessageStream(const MessageStream &) = delete;
    MessageStream &operator=(const MessageStream &) = delete;
    ~MessageStream();

    void addBinary(const QByteArray &bytes);
    void addText(const QString &text);
    void addError(const QString &message);
    // Marks the end; later adds are ignored. Idempotent.
    void end();
    // The reader's side of the end: events not read yet are dropped, and the stream ends at
    // once (a waiting reader is resumed with the end inside this call). Later adds are ignored.
    void cancel();
    bool hasEnded() const { return m_ended; }
    // Events added but not yet read.
    qsizetype pending() const { return static_cast<qsizetype>(m_events.size()); }

    class NextAwaiter
    {
    public:
        explicit NextAwaiter(MessageStream &stream) : m_stream(stream) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Event await_resume();

    private:
        MessageStream &m_stream;
    };

    // The next event; after the end, End forever. Only one reader may wait at a time
    // (std::logic_error otherwise). Keep the stream alive while waiting.
    NextAwaiter next() { return NextAwaiter(*this); }

private:
    void push(Event event);

    std::deque<Event> m_events;
    bool m_ended = false; // end() was called
    std::coroutine_handle<> m_waiter;
};

// Settles once: completed when the transport is open, or failed. Later settle calls are
// ignored.
class ReadySignal final
{
public:
    enum class State { Pending, Completed, Failed };

    void complete();
    void fail(const QString &error);
    State state() const { return m_state; }
    // The failure's text; empty unless failed.
    QString error() const { return m_error; }
    // Runs `callback(true)` on completion or `callback(false)` on failure; at once when the
    // signal has already settled.
    void onSettled(std::function<void(bool completed)> callback);

private:
    void settle(State state);
    State m_state = State::Pending;
    QString m_error;
    std::vector<std::function<void(bool)>> m_callbacks;
};

} // namespace quenmar::relay
