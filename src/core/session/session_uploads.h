#pragma once

// Uploads of files to a session for the session engine. A file of at most 10 MiB is sealed in
// chunks and sent as "upload" commands, through the session's channel when this client is
// attached and through the peek pair otherwise; the daemon answers with the path it stored the
// file at, and the caller gets that path.
//
// Owned by the engine and used on its thread. Answers come in through the engine's serial
// chain (onUploadEvent) while uploadFile() waits outside it. An upload's completer sits in
// exactly one answer table (its channel's, or the peek table of its session) until its answer,
// its time-out or a failure. It never attaches a channel, never checks a daemon key against
// its pin and never retries: every failure reaches the caller as UploadError.

#include "core/session/session_channel.h"

#include "core/async/completer.h"
#include "core/wire/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace quenmar {

class SessionUploads final : public QObject
{
    Q_OBJECT

public:
    // What uploads need of the engine.
    struct Engine
    {
        std::function<bool()> disposed;
        std::function<bool()> lost;
        // The daemon's key changed on the peek path: nothing more goes through the peek pair.
        std::function<bool()> blocked;
        // The peek pair's public key (made on first use), and its base64 once it exists.
        std::function<QByteArray()> peekPub;
        std::function<std::optional<QString>()> peekPubB64;
        // The session key obtained with the peek pair, or empty.
        std::function<QByteArray(const QString &sessionId)> peekKey;
        // Asks the daemon afresh for a session's key for the peek pair.
        std::function<QCoro::Task<void>(QString sessionId)> requestPeek;
        // Signs and sends one command on a channel.
        std::function<QCoro::Task<void>(QString channel, wire::OrderedJson body)> send;
    };

    struct Timings
    {
        std::chrono::milliseconds peekKey{8000};       // an upload waits this long for a peek key
        std::chrono::milliseconds uploadAnswer{30000}; // and this long for the daemon's answer
    };

    static constexpr qsizetype kChunkSize = kUploadChunkSize;
    static constexpr qsizetype kMaxUpload = 10 * 1024 * 1024;

    SessionUploads(const ChannelTable &channels, Engine engine, Timings timings);

    // "u-" and eight lower-case letters or digits.
    static QString newUploadId();
    // Whether a path the daemon answered for an upload is one it plausibly wrote.
    static bool plausibleUploadPath(const QString &path);

    // Sends `bytes` to a session and answers the path the daemon stored it at. Raises
    // UploadError.
    QCoro::Task<QString> uploadFile(QString sessionId, QByteArray bytes, std::function<void(double)> onProgress,
                                    QString ext);
    // An "uploaded" or "upload-error" message on `channel`.
    void onUploadEvent(const QString &channel, const wire::Json &msg);
    // A session key arrived for the peek pair: the waits for it end with it.
    void peekKeyArrived(const QString &sessionId, const QByteArray &key);

    // Fails the uploads in flight on one channel and empties its table.
    static void rejectPendingUploads(SessionChannel &chan, const QString &text);
    // Fails every upload through the peek pair and every wait for a peek key.
    void failPeekWork(const QString &text);
    // Fails every upload in flight, on every channel and through the peek pair (the link was
    // lost: no answer can come).
    void failAll(const QString &text);

private:
    QCoro::Task<QByteArray> peekKeyFor(QString sessionId);
    void failPeekUploads(const QString &text);

    const ChannelTable &m_channels;
    Engine m_engine;
    Timings m_timings;
    QHash<QString, QList<async::Completer<QByteArray>>> m_peekKeyWaiters;
    QHash<QString, QHash<QString, async::Completer<QString>>> m_peekUploads;
};

} // namespace quenmar
