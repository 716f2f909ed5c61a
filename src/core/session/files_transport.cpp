#include "core/session/files_transport.h"

#include "core/session/session_errors.h"
#include "core/wire/strict_json.h"

namespace quenmar {

const QString FilesTransport::kChannel = QStringLiteral("files");

FilesTransport::FilesTransport(const ChannelTable &channels, SendCommand send, std::chrono::milliseconds keyedWait)
    : m_channels(channels), m_send(std::move(send)), m_keyedWait(keyedWait), m_ended(std::make_shared<bool>(false))
{
}

FilesTransport::~FilesTransport()
{
    end();
}

void FilesTransport::end()
{
    *m_ended = true;
}

QCoro::Task<void> FilesTransport::command(wire::OrderedJson body)
{
    return m_send(kChannel, std::move(body));
}

QCoro::Task<bool> FilesTransport::keyed()
{
    const SessionChannelPtr chan = m_channels.value(kChannel);
    if (!chan || chan->failed)
        co_return false;
    if (chan->crypto.hasKey())
        co_return true;
    const bool ready = co_await chan->keyReady.waitFor(m_keyedWait);
    co_return ready && !chan->failed && chan->crypto.hasKey(); // no key when the engine ended
}

QCoro::Task<void> FilesTransport::putChunks(QString uploadId, UploadSource source, wire::OrderedJson header,
                                            std::function<bool()> cancelled, std::function<void(double)> progress)
{
    const SessionChannelPtr chan = m_channels.value(kChannel);
    if (!chan || chan->failed || !chan->crypto.hasKey() || !chan->crypto.hasPair())
        throw UploadError(QStringLiteral("still connecting — try again in a moment"));
    const std::shared_ptr<bool> ended = m_ended;
    const SendCommand send = m_send;
    const QByteArray key = chan->crypto.key();
    const QByteArray pub = chan->crypto.pub();
    const QString pubB64 = chan->crypto.pubB64();
    const qint64 size = source.size();
    const qint64 count = std::max<qint64>(1, (size + kChunkSize - 1) / kChunkSize);
    for (qint64 i = 0; i < count; ++i) {
        if (*ended)
            co_return;
        if (cancelled && cancelled())
            co_return;
        const qint64 offset = i * kChunkSize;
        const QByteArray chunk = source.read(offset, std::min<qint64>(kChunkSize, size - offset));
        const QByteArray box = sealUploadChunk(key, kChannel, uploadId, uint64_t(i), pub, chunk);
        wire::OrderedJson body = header;
        body["upload"] = wire::toStd(uploadId);
        body["seq"] = int64_t(i);
        body["last"] = i == count - 1;
        body["pub"] = wire::toStd(pubB64);
        body["data"] = box.toBase64().toStdString();
        co_await send(kChannel, std::move(body));
        if (*ended)
            co_return;
        if (progress)
            progress(double(i + 1) / double(count));
    }
}

} // namespace quenmar
