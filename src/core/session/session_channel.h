#pragma once

// One channel of the session engine: this client's attachment to a session, or to the file
// exchange ("files"). Its crypto (pair, key, counters), the queues for whatever comes before
// the key, the hold while a replay is due, the key wait and the uploads in flight on it.
//
// Plain data shared (by pointer) between the engine, which owns the table of channels, and
// its collaborators; use on the engine's thread. A channel taken out of the table stays valid
// for whoever still holds it, but nothing is delivered for it any more.

#include "core/session/channel_crypto.h"
#include "core/session/session_model.h"

#include "core/async/completer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace quenmar {

// Bytes of a file per sealed upload chunk, on a session's channel and on "files" alike.
inline constexpr qsizetype kUploadChunkSize = 196608;

struct SessionChannel
{
    struct HeldItem
    {
        QByteArray payload;          // output frame payload, or
        std::optional<PtySize> size; // a size change
    };

    struct PendingReplay
    {
        QByteArray box;
        std::optional<uint64_t> upto;
    };

    ChannelCrypto crypto; // the pair (set by each attach), the session key, counter and floor
    bool failed = false;  // the daemon key did not match the pin; the channel is dead

    QList<QByteArray> pendingOutput; // output before the key, oldest first
    qsizetype pendingOutputBytes = 0;
    bool holding = false; // live output held until the replay
    std::unique_ptr<QTimer> holdTimer;
    QList<HeldItem> held;
    qsizetype heldBytes = 0;
    QList<QByteArray> pendingInput; // input before the key, oldest first
    qsizetype pendingInputBytes = 0;
    QList<PendingReplay> pendingReplays;
    std::optional<int> pendingCols, pendingRows;

    async::Completer<> keyReady;                       // completes when the key is first set
    QHash<QString, async::Completer<QString>> uploads; // uploads in flight on this channel
};

using SessionChannelPtr = std::shared_ptr<SessionChannel>;
using ChannelTable = QHash<QString, SessionChannelPtr>;

} // namespace quenmar
