#include "core/agent/paced_input.h"

#include "core/text/text_rules.h"

#include <coroutine>

namespace quenmar {

namespace {

// Suspends for `delay` on the clock; a cancellation of `cancel` (or its destruction) cuts the
// pause short at the clock's next turn, so nothing resumes inside the token's own signal.
class Pause
{
public:
    Pause(Clock &clock, std::chrono::milliseconds delay, QPointer<SendCancel> cancel)
        : m_clock(clock), m_delay(delay), m_cancel(std::move(cancel))
    {
    }
    ~Pause()
    {
        QObject::disconnect(m_cancelled);
        QObject::disconnect(m_destroyed);
    }
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

    // The awaitable: the pause stays where it is (awaiters may be copied).
    struct Wait
    {
        Pause *pause;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { pause->start(handle); }
        void await_resume() const noexcept {}
    };
    Wait wait() { return Wait{this}; }

private:
    void start(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_timer = m_clock.singleShot(m_delay, [this] { m_handle.resume(); });
        if (m_cancel) {
            const auto cut = [this] {
                m_timer = m_clock.singleShot(std::chrono::milliseconds(0), [this] { m_handle.resume(); });
            };
            m_cancelled = QObject::connect(m_cancel.data(), &SendCancel::cancelRequested, cut);
            m_destroyed = QObject::connect(m_cancel.data(), &QObject::destroyed, cut);
        }
    }

    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    QPointer<SendCancel> m_cancel;
    std::coroutine_handle<> m_handle;
    TimerHandle m_timer;
    QMetaObject::Connection m_cancelled;
    QMetaObject::Connection m_destroyed;
};

} // namespace

void SendCancel::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelRequested();
}

QCoro::Task<bool> sendChunks(Clock &clock, SendBytes send, QList<QByteArray> chunks, QPointer<SendCancel> cancel)
{
    const bool cancellable = !cancel.isNull();
    const auto stopped = [&] { return cancellable && (cancel.isNull() || cancel->isCancelled()); };

    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (stopped())
            co_return false;
        if (i > 0) {
            {
                Pause pause(clock, std::chrono::milliseconds(kChunkPauseMs), cancel);
                // Named: a temporary awaiter inside co_await is not safe with every compiler.
                Pause::Wait wait = pause.wait();
                co_await wait;
            }
            if (stopped())
                co_return false;
        }
        co_await send(chunks.at(i));
    }
    co_return true;
}

QCoro::Task<bool> sendChunks(SendBytes send, QList<QByteArray> chunks, QPointer<SendCancel> cancel)
{
    return sendChunks(Clock::system(), std::move(send), std::move(chunks), std::move(cancel));
}

namespace {

void typeComposed(const QString &text, const std::function<void(const QString &)> &paste,
                  const std::function<void(const QByteArray &)> &send)
{
    const QString t = text::withoutControls(text::unixLines(text));
    if (t.contains(QLatin1Char('\n')))
        paste(t);
    else if (!t.isEmpty())
        send(t.toUtf8());
}

} // namespace

QPointer<QTimer> sendComposedLine(const QString &text, std::function<void()> onSent,
                                  std::function<void(const QString &)> paste,
                                  std::function<void(const QByteArray &)> send, QObject *parent)
{
    typeComposed(text, paste, send);
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, send = std::move(send), onSent = std::move(onSent)] {
        timer->deleteLater();
        send(QByteArray(1, '\r'));
        if (onSent)
            onSent();
    });
    timer->start(kChunkPauseMs);
    return timer;
}

TimerHandle sendComposedLine(Clock &clock, const QString &text, std::function<void()> onSent,
                             std::function<void(const QString &)> paste, std::function<void(const QByteArray &)> send)
{
    typeComposed(text, paste, send);
    return clock.singleShot(std::chrono::milliseconds(kChunkPauseMs),
                            [send = std::move(send), onSent = std::move(onSent)] {
                                send(QByteArray(1, '\r'));
                                if (onSent)
                                    onSent();
                            });
}

} // namespace quenmar
