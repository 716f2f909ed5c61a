#pragma once

// The byte layouts a session's sealed boxes are bound to (their associated data), and the
// counter encoding of data frames. Every box the session engine seals or opens takes its
// associated data from here, so the client cannot build one layout two ways. String parts
// are UTF-8; a counter is 8 bytes, big-endian.
//
// Pure functions: no state, any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace quenmar::aad {

// A counter as 8 bytes, big-endian.
QByteArray counterBytes(uint64_t counter);
// The counter in the first 8 bytes of `bytes`, which must hold at least 8.
uint64_t readCounter(const QByteArray &bytes);

// An output frame: the session id, "|o|", the counter.
QByteArray output(const QString &sessionId, uint64_t counter);
// A replay box: the session id, "|o".
QByteArray replay(const QString &sessionId);
// An input frame (and a reply through the peek pair): the session id, "|i|", the counter, the
// sender's 32-byte public key.
QByteArray input(const QString &sessionId, uint64_t counter, const QByteArray &pub);
// An upload chunk: the channel (a session id or "files"), "|u|", the upload id, "|", the
// chunk number, the sealing public key.
QByteArray upload(const QString &channel, const QString &uploadId, uint64_t seq, const QByteArray &pub);
// An agent's question: the session id, "|a".
QByteArray ask(const QString &sessionId);
// A chat update or last chat line: the session id, "|c".
QByteArray chat(const QString &sessionId);

} // namespace quenmar::aad
