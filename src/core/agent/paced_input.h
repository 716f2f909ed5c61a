#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/async/clock.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace quenmar {

// The pause between two keystroke chunks typed into a session.
inline constexpr int kChunkPauseMs = 120;

// Writes one chunk of terminal input; a failure is an exception.
using SendBytes = std::function<QCoro::Task<void>(QByteArray)>;

// Stops a running chunk sequence before its next chunk. Destroying the token stops it too, so
// a view can own one and have its sequences end with it.
class SendCancel final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelRequested();

private:
    bool m_cancelled = false;
};

// Sends the chunks in order, pausing 120 ms (timed by `clock`) before every chunk but the first
// and waiting for each send. A failing send ends the sequence and its exception reaches the
// caller; the chunks after it are not sent. Answers true when every chunk went out, false when
// `cancel` was cancelled or destroyed first (a pause in progress then ends at the clock's next
// turn). `clock` must outlive the sequence.
QCoro::Task<bool> sendChunks(Clock &clock, SendBytes send, QList<QByteArray> chunks, QPointer<SendCancel> cancel = {});
// The same on the system clock.
QCoro::Task<bool> sendChunks(SendBytes send, QList<QByteArray> chunks, QPointer<SendCancel> cancel = {});

// Types a composed line: text with several lines goes to `paste` (the terminal emulator's paste,
// which brackets it when the program asked for that), a single line to `send`; control
// characters other than TAB and LF are dropped first. 120 ms later a timer sends CR and then
// calls `onSent`. The timer is a child of `parent` and deletes itself once it has fired; stop or
// delete it to cancel the CR and the callback.
QPointer<QTimer> sendComposedLine(const QString &text, std::function<void()> onSent,
                                  std::function<void(const QString &)> paste,
                                  std::function<void(const QByteArray &)> send, QObject *parent);

// The same on an injected clock: the returned handle owns the CR timer; destroying or
// cancelling it cancels the CR and the callback.
TimerHandle sendComposedLine(Clock &clock, const QString &text, std::function<void()> onSent,
                             std::function<void(const QString &)> paste, std::function<void(const QByteArray &)> send);

} // namespace quenmar
