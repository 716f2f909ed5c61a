#include "core/relay/message_stream.h"

#include <utility>

namespace quenmar::relay {

MessageStream::~MessageStream()
{
    // A reader still waiting would never be resumed; callers keep the stream alive while
    // they read, so this only drops the handle.
    m_waiter = {};
}

void MessageStream::addBinary(const QByteArray &bytes)
{
    push({Event::Kind::Message, bytes, {}});
}

void MessageStream::addText(const QString &text)
{
    push({Event::Kind::Message, text.toUtf8(), {}});
}

void MessageStream::addError(const QString &message)
{
    push({Event::Kind::Error, {}, message});
}

void MessageStream::end()
{
    if (m_ended)
        return;
    push({Event::Kind::End, {}, {}});
    m_ended = true;
}

void MessageStream::cancel()
{
    m_events.clear();
    m_events.push_back({Event::Kind::End, {}, {}});
    m_ended = true;
    if (auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

void MessageStream::push(Event event)
{
    if (m_ended)
        return;
    m_events.push_back(std::move(event));
    // Resuming is the last thing done here: the reader may drop its last reference to
    // whatever owns this stream.
    if (auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

bool MessageStream::NextAwaiter::await_ready() const noexcept
{
    return !m_stream.m_events.empty();
}

void MessageStream::NextAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    if (m_stream.m_waiter)
        throw std::logic_error("a message stream has only one reader");
    m_stream.m_waiter = waiter;
}

MessageStream::Event MessageStream::NextAwaiter::await_resume()
{
    Event event = std::move(m_stream.m_events.front());
    // The End event stays so that every later read sees it too.
    if (event.kind != Event::Kind::End)
        m_stream.m_events.pop_front();
    return event;
}

void ReadySignal::complete()
{
    settle(State::Completed);
}

void ReadySignal::fail(const QString &error)
{
    if (m_state == State::Pending)
        m_error = error;
    settle(State::Failed);
}

void ReadySignal::settle(State state)
{
    if (m_state != State::Pending)
        return;
    m_state = state;
    auto callbacks = std::exchange(m_callbacks, {});
    for (auto &callback : callbacks)
        callback(state == State::Completed);
}

void ReadySignal::onSettled(std::function<void(bool)> callback)
{
    if (m_state == State::Pending)
        m_callbacks.push_back(std::move(callback));
    else
        callback(m_state == State::Completed);
}

} // namespace quenmar::relay
