#pragma once

#include "core/session/agent_watch.h"
#include "core/session/channel_outputs.h"
#include "core/session/files_transport.h"
#include "core/session/machine_vitals.h"
#include "core/session/session_channel.h"
#include "core/session/session_model.h"
#include "core/session/session_uploads.h"
#include "core/session/stream_subscription.h"
#include "core/session/upload_source.h"
#include "core/wire/json_fwd.h"

#include "core/async/completer.h"
#include "core/async/serial_chain.h"

#include "core/crypto/device.h"
#include "core/crypto/primitives.h"
#include "core/crypto/tofu.h"
#include "core/relay/relay.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quenmar {

// The per-machine session engine: one multiplexed, end-to-end encrypted connection to a
// machine's daemon over one relay link. It is the serial router of that link's frames: it
// takes every incoming frame in, in arrival order, and hands it to the part that owns it. The
// engine itself keeps the channels it attaches (one per session, and "files": the key
// exchange and pin check, output in counter order after its replay, held output, sizes,
// input), the session map (folded by the pure reducer reduceEvent), the ports, vitals and
// refusals, presence and the probe. Its collaborators, owned by it:
//
//   ChannelCrypto    one channel's pair, session key, input counter and output floor; the
//                    associated-data layouts of every box are in channel_aad.h
//   AgentWatch       the peek pair and keys, replies, agents' questions, last lines, chat logs
//   SessionUploads   files uploaded to a session
//   FilesTransport   the file exchange's requests, key wait and chunked puts on "files"
//   ChannelOutputs   one channel's output handed to that channel's own listeners
//
// Threading: use on one thread (the application's event loop). Every incoming frame, and every
// internal task that touches channel state (the end of a hold), runs on one serial chain,
// strictly one at a time; calls from views run outside it.
//
// Lifetime: live from construction until dispose() or destruction. A lost link completes
// lost() and leaves the engine in place; its owner disposes it and builds a new one on a new
// relay. Destroying it ends its reader and every key wait at once, so no coroutine of it is
// left suspended.
//
// It never reconnects, never replaces a pinned daemon key (a changed key fails the channel, or
// blocks the peek path, and is reported on `security`), never shows output at or below a
// channel's floor, and never raises from sendInput().
class TerminalSession final : public QObject
{
    Q_OBJECT

public:
    // How long the engine waits; the defaults are the protocol's. Tests shorten them.
    struct Timings
    {
        std::chrono::milliseconds hold{3000};          // live output held while a replay is due
        std::chrono::milliseconds presence{25000};     // presence beat while active
        std::chrono::milliseconds probe{4000};         // a probe without any frame answers false
        std::chrono::milliseconds keyed{8000};         // keyed() waits this long for the key
        std::chrono::milliseconds peekKey{8000};       // replies and uploads wait this long for a session key
        std::chrono::milliseconds uploadAnswer{30000}; // an upload waits this long for the daemon's answer
    };

    // Output held while a replay is due, and output or input queued before a channel's key,
    // never exceed this many bytes.
    static constexpr qsizetype kQueueLimit = 4 * 1024 * 1024;
    // Bytes of a file per sealed chunk.
    static constexpr qsizetype kChunkSize = kUploadChunkSize;
    // The largest file uploadFile() sends.
    static constexpr qsizetype kMaxUpload = SessionUploads::kMaxUpload;
    // Control messages longer than this are decoded only when addressed to this client.
    static constexpr qsizetype kLargeMessage = 4096;

    TerminalSession(std::unique_ptr<relay::Relay> relay, QString machineId, crypto::Device device,
                    crypto::TofuStore pins, Timings timings, QObject *parent = nullptr);
    TerminalSession(std::unique_ptr<relay::Relay> relay, QString machineId, crypto::Device device,
                    crypto::TofuStore pins, QObject *parent = nullptr);
    ~TerminalSession() override;

    const QString &machineId() const { return m_machineId; }

    // "s-" and six lower-case letters or digits, for a session this client starts.
    static QString newSessionId();

    // --- channels ---------------------------------------------------------------------
    // Attaches a session: a fresh key pair, a subscription and the signed "hello".
    QCoro::Task<void> attach(QString sessionId);
    // Drops the channel; a later attach starts afresh (no key, counters from 0, no floor).
    QCoro::Task<void> detach(QString sessionId);
    void resize(const QString &sessionId, int cols, int rows);
    void focus(const QString &sessionId, int cols, int rows);
    // Sealed, counted input. Queued (in order) until the channel's key arrives. Never raises.
    void sendInput(const QString &sessionId, const QByteArray &bytes);

    // --- commands ---------------------------------------------------------------------
    QCoro::Task<void> list();
    QCoro::Task<void> start(QString sessionId, QString cmd, QString cwd);
    QCoro::Task<void> stop(QString sessionId);
    QCoro::Task<void> rename(QString sessionId, QString name);
    // Local only: forgets a done or crashed session.
    void dismiss(const QString &sessionId);
    QCoro::Task<void> expose(int64_t port);
    QCoro::Task<void> unexpose(int64_t port);

    // --- file-exchange transport (FilesTransport) --------------------------------------
    QCoro::Task<void> command(wire::OrderedJson body);
    // Whether the "files" channel has its key, waiting for it up to the keyed timing.
    QCoro::Task<bool> keyed();
    // Sends a file on "files" in sealed chunks, reading each from `source` as it goes; raises
    // UploadError when the channel is not ready, and whatever the source raises when a piece
    // cannot be read. `cancelled` is asked before every chunk; `progress` gets the fraction sent.
    QCoro::Task<void> putChunks(QString uploadId, UploadSource source, wire::OrderedJson header,
                                std::function<bool()> cancelled, std::function<void(double)> progress);

    // --- answers, chat logs and uploads, attached or not -----------------------------
    // Types bytes into a session: as ordinary input when this client is attached to it (once
    // its key is there), otherwise sealed under the key obtained with the peek pair, with a
    // counter of its own. Raises ReplyError.
    QCoro::Task<void> reply(QString sessionId, QByteArray bytes);
    // The session's chat state: first the current one, then one after every change, until
    // cancelled or until the session is disposed (onEnd). The first listener of a session makes
    // the engine ask the daemon for its log (once per engine).
    StreamSubscription watchChat(QObject *context, const QString &sessionId,
                                 std::function<void(const ChatState &)> onEvent, std::function<void()> onEnd = {});
    // Sends a file of at most 10 MiB to a session (through its channel when attached,
    // otherwise through the peek pair) and answers the path the daemon stored it at.
    // `onProgress` gets the fraction of chunks sent. Raises UploadError.
    QCoro::Task<QString> uploadFile(QString sessionId, QByteArray bytes, std::function<void(double)> onProgress = {},
                                    QString ext = QStringLiteral("jpg"));
    // "u-" and eight lower-case letters or digits.
    static QString newUploadId();
    // Whether a path the daemon answered for an upload is one it plausibly wrote: at most 4096
    // characters without control characters, absolute, with at least one directory and an
    // upload file name ("up-" or "img-", digits, "-", six hex digits, "." and an extension).
    // The folders may hold any other character, so a shell gets the path quoted (shellWord).
    static bool plausibleUploadPath(const QString &path);

    // --- liveness ---------------------------------------------------------------------
    void setPresence(bool active);
    // True when any frame arrives within the probe timing, false otherwise or once lost.
    QCoro::Task<bool> probe();
    // Completes when the relay link is lost (its frames failed or ended).
    QCoro::Task<void> lost() const;
    bool isLost() const { return m_lost.isCompleted(); }
    // Ends the session: pending work fails, streams end, the relay closes.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // --- state read by providers ------------------------------------------------------
    const SessionMap &views() const { return m_views; }
    bool viewsKnown() const { return m_viewsKnown; }
    const QList<PortInfo> &portList() const { return m_portList; }
    const MachineVitals &currentVitals() const { return m_currentVitals; }
    bool chatSupported() const { return m_chatSupported; }

    // --- streams with a first value ---------------------------------------------------
    // Each call is a new listener: it first receives the current value under the stream's
    // rule, then every later one, until cancelled or until the session is disposed (onEnd).
    // `context` ends the deliveries when it is destroyed.
    StreamSubscription watchSessions(QObject *context, std::function<void(const SessionMap &)> onEvent,
                                     std::function<void()> onEnd = {});
    StreamSubscription watchPorts(QObject *context, std::function<void(const QList<PortInfo> &)> onEvent,
                                  std::function<void()> onEnd = {});
    // The first call in the session's life also asks the daemon for the usage limits.
    StreamSubscription watchVitals(QObject *context, std::function<void(const MachineVitals &)> onEvent,
                                   std::function<void()> onEnd = {});

    // --- one channel's output ---------------------------------------------------------
    // The output events of `channel` only (the same events `output` broadcasts), from now on,
    // until cancelled, until `context` is destroyed or until the session is disposed.
    StreamSubscription watchOutput(QObject *context, const QString &channel,
                                   std::function<void(const OutputEvent &)> onEvent);

Q_SIGNALS:
    // Broadcasts: a listener receives what is emitted after it connects.
    void output(const quenmar::OutputEvent &event);
    void sessionsChanged(const quenmar::SessionMap &views);
    void security(const quenmar::crypto::MitmError &error);
    void refusal(const QString &text);
    void portsChanged(const QList<quenmar::PortInfo> &ports);
    void vitalsChanged(const quenmar::MachineVitals &vitals);
    // A session's chat state may have changed ("" for all sessions).
    void chatChanged(const QString &sessionId);
    // The relay link was lost.
    void linkLost();
    // dispose() ended every stream.
    void closed();

private:
    using Chan = SessionChannel;
    using HeldItem = SessionChannel::HeldItem;
    using PendingReplay = SessionChannel::PendingReplay;
    using ChanPtr = std::shared_ptr<Chan>;

    // Frame intake and dispatch.
    QCoro::Task<void> readFrames();
    void heard(const relay::Frame &frame);
    void markLost();
    QCoro::Task<void> onFrame(relay::Frame frame);
    void onData(const relay::Frame &frame);
    bool isOwnForPub(const QString &forPub) const;

    // Key exchange, output, replay, sizes, input.
    ChanPtr channelFor(const QString &sessionId);
    QCoro::Task<void> onKeys(wire::Json msg);
    void openOutput(const QString &sessionId, const ChanPtr &chan, const QByteArray &payload);
    void onReplay(const wire::Json &msg);
    void decryptReplay(const QString &sessionId, const ChanPtr &chan, const PendingReplay &replay);
    void hold(const QString &sessionId, const ChanPtr &chan, HeldItem item);
    void release(const QString &sessionId, const ChanPtr &chan);
    void postRelease(const QString &sessionId, const ChanPtr &chan);
    std::optional<PtySize> sizeOf(const ChanPtr &chan, const wire::Json &msg) const;
    void onSize(const QString &sessionId, const wire::Json &msg);
    void applySize(const QString &sessionId, const PtySize &size);
    // Every output event leaves here: on the broadcast, then to the channel's own listeners.
    void deliverOutput(const OutputEvent &event);
    void sealInput(const QString &sessionId, const ChanPtr &chan, const QByteArray &bytes);
    void failChannel(const ChanPtr &chan);
    void endKeyWaits();

    // Commands: the body as compact JSON, signed, sent as a command frame on `channel`.
    QCoro::Task<void> cmd(QString channel, wire::OrderedJson body);
    void cmdDetached(const QString &channel, wire::OrderedJson body);

    // Control messages.
    QCoro::Task<void> onSessionEvent(const QString &channel, const wire::Json &msg);
    void onStoppedExit(const QString &channel);
    void onPorts(const wire::Json &msg);
    void onVitals(const wire::Json &msg);
    void onRefusal(const QString &channel, const wire::Json &msg);
    void emitViews();

    std::unique_ptr<relay::Relay> m_relay;
    QString m_machineId;
    crypto::Device m_device;
    crypto::TofuStore m_pins;
    Timings m_timings;

    ChannelTable m_channels;
    ChannelOutputs m_outputs;
    std::unique_ptr<FilesTransport> m_files;
    std::unique_ptr<AgentWatch> m_watch; // peek keys, replies, questions, last lines, chat logs
    std::unique_ptr<SessionUploads> m_uploads;
    SessionMap m_views;
    bool m_viewsKnown = false;
    QList<PortInfo> m_portList;
    MachineVitals m_currentVitals;
    bool m_limitsAsked = false;
    bool m_chatSupported = false;
    bool m_disposed = false;
    async::Completer<> m_lost;
    QList<async::Completer<bool>> m_probes;
    async::SerialChain m_chain;
    QTimer m_presenceTimer;
    bool m_reading = false;
    QSet<QString> m_stopping;
};

} // namespace quenmar
