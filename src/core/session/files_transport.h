#pragma once

// The file exchange's transport over the session engine's "files" channel: requests as signed
// commands, whether the channel has its key, and files sent in sealed chunks. The exchange's
// answers reach it as the channel's output (ChannelOutputs), never through other channels.
//
// Owned by the engine and used on its thread. It reads the engine's channel table but never
// attaches, detaches or changes a channel, never waits for an answer (the file exchange reads
// its results from the output) and never retries. Once ended (the engine disposed or gone) a
// put in progress stops before its next chunk.

#include "core/session/session_channel.h"
#include "core/session/upload_source.h"

#include "core/wire/json_fwd.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace quenmar {

class FilesTransport final
{
public:
    // Signs and sends one command on a channel.
    using SendCommand = std::function<QCoro::Task<void>(QString channel, wire::OrderedJson body)>;

    static const QString kChannel; // "files"
    static constexpr qsizetype kChunkSize = kUploadChunkSize;

    FilesTransport(const ChannelTable &channels, SendCommand send, std::chrono::milliseconds keyedWait);
    ~FilesTransport();
    FilesTransport(const FilesTransport &) = delete;
    FilesTransport &operator=(const FilesTransport &) = delete;

    // Sends one request on "files".
    QCoro::Task<void> command(wire::OrderedJson body);
    // Whether "files" has its key, waiting for it up to `keyedWait`; false without the channel,
    // once it failed, or when the wait ends without a key.
    QCoro::Task<bool> keyed();
    // Sends a file on "files" in sealed chunks, reading each from `source` as it goes; raises
    // UploadError when the channel is not ready, and whatever the source raises when a piece
    // cannot be read. `cancelled` is asked before every chunk; `progress` gets the fraction sent.
    QCoro::Task<void> putChunks(QString uploadId, UploadSource source, wire::OrderedJson header,
                                std::function<bool()> cancelled, std::function<void(double)> progress);
    // No chunk leaves after this.
    void end();

private:
    const ChannelTable &m_channels;
    SendCommand m_send;
    std::chrono::milliseconds m_keyedWait;
    std::shared_ptr<bool> m_ended; // read by puts in progress, which may outlive the transport
};

} // namespace quenmar
