#pragma once

// Helpers for tests of the state container: event-loop turns, a gate that a fake asynchronous
// builder waits on, and the outcome of a future without waiting on a clock.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace quenmar::testing {

// Ends the current turn: runs what was queued for its end (batched rebuilds, releases), and
// nothing queued after that.
inline void endTurn()
{
    QCoreApplication::sendPostedEvents();
}

// A door that coroutines wait at until the test opens it. Opening resumes them at once, as a
// signal from a socket or a timer would.
class Gate final
{
public:
    bool isOpen() const { return m_open; }
    int waiting() const { return int(m_waiters.size()); }

    void open()
    {
        m_open = true;
        for (std::coroutine_handle<> h : std::exchange(m_waiters, {}))
            h.resume();
    }
    void reset() { m_open = false; }

    auto wait()
    {
        struct Awaiter
        {
            Gate *gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> h) { gate->m_waiters.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Collects a future's outcome as it settles; `settle()` runs the few turns its waiters need.
template<typename T>
struct Outcome
{
    bool done = false;
    std::optional<T> value;
    QString error;
};

template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (const std::exception &e) {
        out->error = QString::fromUtf8(e.what());
    } catch (...) {
        out->error = QStringLiteral("<unknown error>");
    }
    out->done = true;
}

template<typename T>
std::shared_ptr<Outcome<T>> track(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    [[maybe_unused]] auto running = collect<T>(std::move(task), out);
    return out;
}

// Runs a few turns: a settled future's waiters resume from the event loop.
inline void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

// Runs the event loop's pending work `rounds` times: socket and timer events, resumed
// coroutines, and the ends of turns (batched rebuilds, releases). For tests whose fakes
// deliver through the event loop (relay links, the engine's frames).
inline void drainEvents(int rounds = 8)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace quenmar::testing
