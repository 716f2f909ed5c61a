#include "core/agent/session_input_queue.h"

#include "core/agent/paced_input.h"
#include "core/async/completer.h"
#include "core/async/spawn.h"

#include <QHash>
#include <QPair>
#include <QSet>

namespace quenmar {

namespace {

using Key = QPair<QString, QString>;

struct Entry
{
    QList<QByteArray> chunks;
    SessionInputQueue::Done done;
};

void finish(const SessionInputQueue::Done &done, std::exception_ptr failure)
{
    if (done)
        done(std::move(failure));
}

} // namespace

struct SessionInputQueue::Shared
{
    Clock *clock = nullptr;
    Sender sender;
    QHash<Key, QList<Entry>> waiting;
    QSet<Key> running; // a drain task runs for the key
    QSet<Key> sending; // a sequence of the key is being sent
    bool closed = false;
    // Destroyed with the queue: a running sequence then stops before its next chunk.
    std::unique_ptr<SendCancel> cancel = std::make_unique<SendCancel>();
};

SessionInputQueue::SessionInputQueue(Clock &clock, Sender sender) : m_shared(std::make_shared<Shared>())
{
    m_shared->clock = &clock;
    m_shared->sender = std::move(sender);
}

SessionInputQueue::~SessionInputQueue()
{
    m_shared->closed = true;
    m_shared->cancel.reset();
    const auto waiting = std::exchange(m_shared->waiting, {});
    for (const QList<Entry> &list : waiting) {
        for (const Entry &e : list)
            finish(e.done, std::make_exception_ptr(SessionInputClosed()));
    }
}

void SessionInputQueue::push(const QString &machineId, const QString &sessionId, QList<QByteArray> chunks, Done done)
{
    const Key key{machineId, sessionId};
    m_shared->waiting[key].append(Entry{std::move(chunks), std::move(done)});
    if (!m_shared->running.contains(key)) {
        m_shared->running.insert(key);
        // The task holds the shared state and ends when the session's queue is empty; it catches
        // every failure of a sequence itself.
        async::spawn(drain(m_shared, machineId, sessionId), async::ignoreError);
    }
}

QCoro::Task<void> SessionInputQueue::send(QString machineId, QString sessionId, QList<QByteArray> chunks)
{
    async::Completer<void> result;
    push(machineId, sessionId, std::move(chunks), [result](std::exception_ptr failure) mutable {
        if (failure)
            result.completeError(failure);
        else
            result.complete();
    });
    auto sent = result.future();
    co_await std::move(sent);
}

int SessionInputQueue::pending(const QString &machineId, const QString &sessionId) const
{
    const Key key{machineId, sessionId};
    return int(m_shared->waiting.value(key).size()) + (m_shared->sending.contains(key) ? 1 : 0);
}

QCoro::Task<> SessionInputQueue::drain(std::shared_ptr<Shared> shared, QString machineId, QString sessionId)
{
    const Key key{machineId, sessionId};
    for (;;) {
        auto it = shared->waiting.find(key);
        if (shared->closed || it == shared->waiting.end() || it->isEmpty()) {
            if (it != shared->waiting.end())
                shared->waiting.erase(it);
            shared->running.remove(key);
            co_return;
        }
        Entry entry = it->takeFirst();
        shared->sending.insert(key);
        std::exception_ptr failure;
        try {
            Sender sender = shared->sender;
            SendBytes send = [sender, machineId, sessionId](QByteArray chunk) {
                return sender(machineId, sessionId, std::move(chunk));
            };
            const bool whole =
                co_await sendChunks(*shared->clock, std::move(send), std::move(entry.chunks), shared->cancel.get());
            if (!whole)
                failure = std::make_exception_ptr(SessionInputClosed());
        } catch (...) {
            failure = std::current_exception();
        }
        shared->sending.remove(key);
        finish(entry.done, failure);
    }
}

} // namespace quenmar
