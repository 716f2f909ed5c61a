#include "core/agent/paced_input.h"

#include "core/text/text_rules.h"

#include <coroutine>

namespace quenmar {

namespace {

// Resumes the awaiting coroutine at the timer's next timeout.
struct NextTimeout
{
    QTimer *timer;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(timer, &QTimer::timeout, timer, [handle] { handle.resume(); },
                         Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

void SendCancel::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelRequested();
}

QCoro::Task<bool> sendChunks(SendBytes send, QList<QByteArray> chunks, QPointer<SendCancel> cancel)
{
    const bool cancellable = !cancel.isNull();
    const auto stopped = [&] { return cancellable && (cancel.isNull() || cancel->isCancelled()); };

    QTimer pause;
    pause.setSingleShot(true);
    if (cancellable) {
        // Cut a pause short; the resumed loop then sees the cancellation.
        const auto wake = [&pause] {
            if (pause.isActive())
                pause.start(0);
        };
        QObject::connect(cancel.data(), &SendCancel::cancelRequested, &pause, wake);
        QObject::connect(cancel.data(), &QObject::destroyed, &pause, wake);
    }

    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (stopped())
            co_return false;
        if (i > 0) {
            pause.start(kChunkPauseMs);
            // Named: a temporary awaiter inside co_await is not safe with every compiler.
            NextTimeout timeout{&pause};
            co_await timeout;
            if (stopped())
                co_return false;
        }
        co_await send(chunks.at(i));
    }
    co_return true;
}

QPointer<QTimer> sendComposedLine(const QString &text, std::function<void()> onSent,
                                  std::function<void(const QString &)> paste,
                                  std::function<void(const QByteArray &)> send, QObject *parent)
{
    const QString t = text::withoutControls(text::unixLines(text));
    if (t.contains(QLatin1Char('\n')))
        paste(t);
    else if (!t.isEmpty())
        send(t.toUtf8());

    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, send = std::move(send), onSent = std::move(onSent)] {
                         timer->deleteLater();
                         send(QByteArray(1, '\r'));
                         if (onSent)
                             onSent();
                     });
    timer->start(kChunkPauseMs);
    return timer;
}

} // namespace quenmar
