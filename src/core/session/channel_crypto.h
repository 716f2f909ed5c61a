#pragma once

// The keys and counters of one channel of the session engine (an attachment to a session, or
// to "files"): the channel's X25519 pair, the session key the daemon wraps to it, the counter
// of the next input frame and the floor of the output shown so far. It seals input frames and
// opens output frames and replays with the associated data of channel_aad.h.
//
// A plain value owned by its channel; use on the thread that owns the engine. It never sends
// or emits anything, and never checks a daemon key against its pin (the engine does that
// before it stores a key here).
//
// The free functions below serve the peek pair and uploads with the same layouts.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quenmar {

// Opens a session key the daemon wrapped to the pair whose private half is `priv`: nullopt
// unless it opens, with empty associated data, to a 32-byte key. Never throws.
std::optional<QByteArray> unwrapSessionKey(const QByteArray &priv, const QByteArray &daemonPub, const QByteArray &wrap,
                                           const QString &sessionId);
// The payload of an input frame: the counter, the sender's public key, the sealed bytes.
// Raises CryptoError when the key cannot seal.
QByteArray sealInputFrame(const QByteArray &key, const QString &sessionId, uint64_t counter, const QByteArray &pub,
                          const QByteArray &bytes);
// One sealed upload chunk (the box alone). Raises CryptoError when the key cannot seal.
QByteArray sealUploadChunk(const QByteArray &key, const QString &channel, const QString &uploadId, uint64_t seq,
                           const QByteArray &pub, const QByteArray &chunk);

class ChannelCrypto final
{
public:
    // A fresh pair for an attach. The session key, the input counter and the floor are kept:
    // only a new channel starts afresh.
    void newPair();
    bool hasPair() const { return !m_pub.isEmpty(); }
    const QByteArray &priv() const { return m_priv; }
    const QByteArray &pub() const { return m_pub; }
    // The public key in base64, as the wire names it ("" before the first pair).
    const QString &pubB64() const { return m_pubB64; }
    // Whether `forPub` names this channel's current public key.
    bool isOwnPub(const QString &forPub) const { return hasPair() && forPub == m_pubB64; }

    bool hasKey() const { return !m_key.isEmpty(); }
    const QByteArray &key() const { return m_key; }
    void setKey(QByteArray key) { m_key = std::move(key); }

    // The payload of the next input frame. The counter is taken before sealing, so a box that
    // cannot be sealed (CryptoError) still uses up its number.
    QByteArray sealInput(const QString &sessionId, const QByteArray &bytes);
    // The plaintext of an output frame (counter, box) that opens and lies above the floor,
    // which then moves to its counter. A short, altered, repeated or older frame gives nullopt
    // and leaves the floor; a gap is accepted.
    std::optional<QByteArray> openOutput(const QString &sessionId, const QByteArray &payload);
    // The plaintext of a replay box that opens and, when it names the counter it covers up to,
    // covers something above the floor. The floor is not moved (raiseFloor does that once the
    // replay is shown).
    std::optional<QByteArray> openReplay(const QString &sessionId, const QByteArray &box,
                                         std::optional<uint64_t> upto) const;
    void raiseFloor(uint64_t upto) { m_upto = std::max(m_upto.value_or(0), upto); }

private:
    QByteArray m_priv, m_pub; // empty until the first attach
    QString m_pubB64;
    QByteArray m_key;               // empty until the daemon's key message opened
    uint64_t m_inCounter = 0;       // counter of the next input frame
    std::optional<uint64_t> m_upto; // highest output counter delivered: the floor
};

} // namespace quenmar
