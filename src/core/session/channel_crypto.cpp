#include "core/session/channel_crypto.h"

#include "core/session/channel_aad.h"

#include "core/crypto/primitives.h"

namespace quenmar {

std::optional<QByteArray> unwrapSessionKey(const QByteArray &priv, const QByteArray &daemonPub, const QByteArray &wrap,
                                           const QString &sessionId)
{
    std::optional<QByteArray> key;
    try {
        key = crypto::open(crypto::deriveWrapKey(priv, daemonPub, sessionId), wrap, QByteArray());
    } catch (const std::exception &) {
        return std::nullopt; // a key agreement the library refuses (an all-zero secret)
    }
    if (!key || key->size() != crypto::kKeySize)
        return std::nullopt;
    return key;
}

QByteArray sealInputFrame(const QByteArray &key, const QString &sessionId, uint64_t counter, const QByteArray &pub,
                          const QByteArray &bytes)
{
    const QByteArray box = crypto::seal(key, bytes, aad::input(sessionId, counter, pub));
    return aad::counterBytes(counter) + pub + box;
}

QByteArray sealUploadChunk(const QByteArray &key, const QString &channel, const QString &uploadId, uint64_t seq,
                           const QByteArray &pub, const QByteArray &chunk)
{
    return crypto::seal(key, chunk, aad::upload(channel, uploadId, seq, pub));
}

void ChannelCrypto::newPair()
{
    const crypto::EphemeralKeyPair pair = crypto::generateEphemeral();
    m_priv = pair.priv;
    m_pub = pair.pub;
    m_pubB64 = crypto::b64(m_pub);
}

QByteArray ChannelCrypto::sealInput(const QString &sessionId, const QByteArray &bytes)
{
    const uint64_t counter = m_inCounter++;
    return sealInputFrame(m_key, sessionId, counter, m_pub, bytes);
}

std::optional<QByteArray> ChannelCrypto::openOutput(const QString &sessionId, const QByteArray &payload)
{
    if (payload.size() < 8)
        return std::nullopt;
    const uint64_t counter = aad::readCounter(payload);
    std::optional<QByteArray> plain = crypto::open(m_key, payload.sliced(8), aad::output(sessionId, counter));
    if (!plain)
        return std::nullopt;
    // Shown only above the floor: a repeated or older counter is dropped, a gap accepted.
    if (m_upto && *m_upto >= counter)
        return std::nullopt;
    m_upto = counter;
    return plain;
}

std::optional<QByteArray> ChannelCrypto::openReplay(const QString &sessionId, const QByteArray &box,
                                                    std::optional<uint64_t> upto) const
{
    std::optional<QByteArray> plain = crypto::open(m_key, box, aad::replay(sessionId));
    if (!plain)
        return std::nullopt;
    // A replay that covers nothing above what was already shown (late, repeated, or for a
    // re-attach on a kept channel) would show it again: dropped.
    if (upto && m_upto && *upto <= *m_upto)
        return std::nullopt;
    return plain;
}

} // namespace quenmar
