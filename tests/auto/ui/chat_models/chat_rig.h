#pragma once

// What the chat tests share: a real input queue over a recording sender on a manual clock,
// session views, logged messages and image sources.

#include "core/agent/session_input_queue.h"
#include "core/async/clock.h"
#include "core/media/image_sources.h"
#include "core/session/session_model.h"

#include "support/fake_image_sources.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace quenmar::chat_rig {

inline const QString kM = QStringLiteral("m");
inline const QString kS = QStringLiteral("s");

// Control bytes spelled out.
inline QString shown(const QByteArray &chunk)
{
    QString s = QString::fromUtf8(chunk);
    s.replace(QStringLiteral("\x1b[200~"), QStringLiteral("<PASTE>"));
    s.replace(QStringLiteral("\x1b[201~"), QStringLiteral("</PASTE>"));
    s.replace(QChar(0x1b), QStringLiteral("<ESC>"));
    s.replace(QChar(0x0d), QStringLiteral("<CR>"));
    return s;
}

// The queue's sender: records "<chunk>@<ms>"; the call numbers in `failCalls` (from 1) fail.
struct Wire
{
    ManualClock clock;
    QStringList log;
    QSet<int> failCalls;
    int calls = 0;
    std::shared_ptr<SessionInputQueue> queue =
        std::make_shared<SessionInputQueue>(clock, [this](QString, QString, QByteArray chunk) -> QCoro::Task<void> {
            const int call = ++calls;
            if (failCalls.contains(call))
                throw std::runtime_error("link lost");
            log << QStringLiteral("%1@%2").arg(shown(chunk)).arg(clock.nowMs() - ManualClock::kDefaultStartMs);
            co_return;
        });

    // A sequence still running when the queue goes ends at its next pause, and the pause ends
    // on a timer of this clock, which fires only when the clock is advanced: without that last
    // step the sequence's task, the queue's state with it, would never be freed.
    ~Wire()
    {
        queue.reset();
        clock.advance(std::chrono::milliseconds(0));
    }
};

inline SessionViewPtr session(SessionStatus status, std::optional<Ask> ask = std::nullopt, bool hooks = true)
{
    return std::make_shared<const SessionView>(
        kS, QStringLiteral("claude"), QStringLiteral("fix the build"), 1, status,
        std::optional<QString>(hooks ? QStringLiteral("claude") : QStringLiteral("none")), std::move(ask));
}

inline ChatMsg logged(int64_t n, ChatRole role, const QString &text, int64_t steps = 0, QStringList did = {})
{
    ChatMsg m;
    m.n = n;
    m.role = role;
    m.text = text;
    m.steps = steps;
    m.did = std::move(did);
    return m;
}

} // namespace quenmar::chat_rig
