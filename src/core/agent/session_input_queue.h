#pragma once

// The one way keystrokes of the user reach an agent's session: chat messages, Stop, answers to
// a question (from any view) and whatever else is typed in sequences of chunks.
//
// Each (machine, session) has one FIFO of chunk sequences. A sequence runs whole through
// sendChunks (120 ms between its chunks, timed by the clock) before the next one of the same
// session starts, so two quick messages never mix their keystrokes and a Stop waits for the
// message in front of it. Sessions are independent of each other. A failing chunk ends only its
// own sequence: the rest of it is not sent, its caller hears of the failure, and the next
// sequence of the session starts as usual.
//
// Threading: the UI event loop only; every callback runs there (inside push() itself when the
// session was idle and its first chunk failed at once).
// Lifetime: one instance for the application (sessionInputQueueProvider); it must outlive the
// clock's use only while sequences run. Destroying it ends the running sequence before its next
// chunk (a chunk already handed to the sender completes on its own) and fails every sequence
// still waiting with SessionInputClosed; no callback runs after the destructor returns except
// those of the running sequence, which get SessionInputClosed too.
// It never retries, never reorders, never merges or drops sequences, keeps no history and does
// not look at what the chunks hold (chunks are built by chatChunks/replyChunks).

#include "core/async/clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace quenmar {

// A sequence that was still waiting (or running) when the queue went away.
class SessionInputClosed final : public std::runtime_error
{
public:
    SessionInputClosed() : std::runtime_error("the input queue was closed") {}
};

class SessionInputQueue final
{
public:
    // Hands one chunk to a session; completes when it has been handed over, throws on failure.
    using Sender = std::function<QCoro::Task<void>(QString machineId, QString sessionId, QByteArray chunk)>;
    // Called once per sequence: null when every chunk went out, else the failure.
    using Done = std::function<void(std::exception_ptr failure)>;

    SessionInputQueue(Clock &clock, Sender sender);
    ~SessionInputQueue();
    SessionInputQueue(const SessionInputQueue &) = delete;
    SessionInputQueue &operator=(const SessionInputQueue &) = delete;

    // Queues a sequence behind the session's others. An empty sequence succeeds in its turn.
    void push(const QString &machineId, const QString &sessionId, QList<QByteArray> chunks, Done done = {});
    // The same as a task: completes when the sequence went out whole, throws its failure.
    QCoro::Task<void> send(QString machineId, QString sessionId, QList<QByteArray> chunks);

    // Sequences queued or running for the session.
    int pending(const QString &machineId, const QString &sessionId) const;

private:
    struct Shared;
    // Runs the session's sequences one after another until its list is empty.
    static QCoro::Task<> drain(std::shared_ptr<Shared> shared, QString machineId, QString sessionId);

    std::shared_ptr<Shared> m_shared;
};

} // namespace quenmar
