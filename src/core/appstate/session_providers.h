#pragma once

// What the rest of the application reaches a machine's engine through, without holding it: the
// machine's session map (with a watchdog that tells a machine without a running daemon from a
// slow one), its vitals, and three actions (answer an agent, dismiss a finished session, upload
// a file into a session). The streams follow terminalSessionProvider: each new engine gets a new
// subscription, a failed attempt shows as the map's error, and a lost link shows nothing (the
// last map stays until the next attempt's outcome).
//
// UI thread only. The actions read the engine when called and keep nothing alive: they are
// called from views that watch the machine already.

#include "core/agent/session_input_queue.h"
#include "core/appstate/machine_connection.h"
#include "core/async/clock.h"
#include "core/session/machine_vitals.h"
#include "core/session/session_model.h"
#include "core/state/container.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quenmar::appstate {

// How long a new engine may take to send its first session map.
inline constexpr std::chrono::milliseconds kNoDaemonTimeout{8000};

// A stream source: subscribes `onValue` and `onEnd` (the source ended), until cancelled.
template<typename T>
using SourceSubscribe =
    std::function<StreamSubscription(std::function<void(const T &)> onValue, std::function<void()> onEnd)>;

// Watches a source's first value: when none came within `timeout`, `onError` gets a
// NoDaemonResponse once; values that come later still pass. A value or the source's end stops
// the watchdog (an end before the first value reports nothing). Cancelling stops the timer and
// cancels the source. The timer runs once per call: a new engine gets a new call.
StreamSubscription attachSessionsTimeout(Clock &clock, const SourceSubscribe<SessionMap> &source,
                                         std::function<void(const SessionMap &)> onValue,
                                         std::function<void(std::exception_ptr)> onError,
                                         std::function<void()> onEnd = {},
                                         std::chrono::milliseconds timeout = kNoDaemonTimeout);

// Follows a machine's connection in a stream: `follow` subscribes to each new engine; the
// previous subscription ends first (at every new value of the connection). A failed attempt
// becomes the stream's error when `passErrors`; loading adds nothing.
template<typename T>
void followEngine(const state::StreamRef<T> &ref, const QString &machineId,
                  std::function<StreamSubscription(const EnginePtr &)> follow, bool passErrors)
{
    auto current = std::make_shared<StreamSubscription>();
    ref.onDispose([current] { current->cancel(); });
    ref.listen(
        terminalSessionProvider(machineId),
        [ref, current, follow = std::move(follow), passErrors](const state::AsyncValue<EnginePtr> &engine) {
            current->cancel();
            if (engine.isData())
                *current = follow(*engine.value());
            else if (engine.hasError() && passErrors)
                ref.addError(engine.error());
        },
        state::Fire::Immediately);
}

void buildSessions(const state::StreamRef<SessionMap> &ref, const QString &machineId);
void buildVitals(const state::StreamRef<MachineVitals> &ref, const QString &machineId);

// A machine's session map: session id to view.
extern const state::StreamFamily<SessionMap, QString> sessionsProvider;

// A machine's vitals readings; connection errors only end the current subscription.
extern const state::StreamFamily<MachineVitals, QString> vitalsProvider;

// Types bytes into a session (TerminalSession::reply); ReplyError and connection failures reach
// the caller unchanged.
using SessionReplier = std::function<QCoro::Task<void>(QString machineId, QString sessionId, QByteArray bytes)>;
// Drops a finished session from the machine's list on this client.
using SessionDismisser = std::function<QCoro::Task<void>(QString machineId, QString sessionId)>;
// Sends a file into a session and answers the daemon's path for it (TerminalSession::uploadFile).
struct UploadOptions
{
    QString ext = QStringLiteral("jpg");
    std::function<void(double)> onProgress; // 0 to 1, optional
};
using SessionUploader =
    std::function<QCoro::Task<QString>(QString machineId, QString sessionId, QByteArray bytes, UploadOptions options)>;

SessionReplier makeSessionReplier(const state::Ref &ref);
SessionDismisser makeSessionDismisser(const state::Ref &ref);
SessionUploader makeSessionUploader(const state::Ref &ref);

extern const state::Provider<SessionReplier> sessionReplierProvider;
extern const state::Provider<SessionDismisser> sessionDismisserProvider;
extern const state::Provider<SessionUploader> sessionUploaderProvider;

// The application's one input queue: every sequence of keystrokes typed into an agent's session
// (chat messages, Stop, answers to questions) goes through it, over the session replier, timed by
// the application's clock. Bound to the account: a sign-out closes it, failing what still waits.
std::shared_ptr<SessionInputQueue> makeSessionInputQueue(state::Ref &ref);
extern const state::Provider<std::shared_ptr<SessionInputQueue>> sessionInputQueueProvider;

} // namespace quenmar::appstate
