#pragma once

// Pure cryptographic primitives on OpenSSL 3 (EVP): AES-256-GCM sealed boxes, X25519 key
// agreement with the HKDF-derived wrap key, Ed25519 from a 32-byte seed, SHA-256, HMAC,
// HKDF and PBKDF2 with SHA-256, key fingerprints, base64 and hex forms, and the secure random source.
//
// Everything here is synchronous (microseconds of CPU, except PBKDF2, whose cost is its
// iteration count), keeps no state besides the fetched algorithm objects and a per-thread
// pool of nonce bytes, and may be called from any thread.

#include "core/errors/errors.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

struct evp_pkey_st;

namespace quenmar::crypto {

// A primitive was misused (a key or nonce of the wrong length, an out-of-range size) or the
// library refused the operation (for example an all-zero X25519 shared secret).
// Its text form is the message.
class CryptoError final : public MessageError
{
public:
    explicit CryptoError(const char *what) : MessageError(QString::fromUtf8(what)) {}
    QString typeName() const override { return QStringLiteral("CryptoError"); }
    QString toString() const override { return message(); }
};

inline constexpr int kKeySize = 32;                        // AES-256, X25519 and Ed25519 keys, Ed25519 seeds
inline constexpr int kNonceSize = 12;                      // AES-GCM nonce
inline constexpr int kTagSize = 16;                        // AES-GCM tag
inline constexpr int kBoxOverhead = kNonceSize + kTagSize; // smallest sealed box: 28 bytes
inline constexpr int kSignatureSize = 64;                  // Ed25519 signature
inline constexpr int kHkdfMaxLength = 255 * 32;

// `n` bytes from the secure random source.
QByteArray randomBytes(int n);

QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);
// HKDF-SHA256 (extract and expand). `length` must be 1..8160, otherwise CryptoError.
QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info, int length);
// PBKDF2 with HMAC-SHA256. `iterations` and `length` must be at least 1, otherwise CryptoError.
// Costs `iterations` HMACs per 32 bytes of output: never call it on the event-loop thread with
// a real iteration count.
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);
// Overwrites the bytes of `secret` with zeros where they lie. The array must not share its
// data with another QByteArray (a shared one would be detached and only the copy wiped).
void wipe(QByteArray &secret);
// The same for text (a typed password): its characters are zeroed where they lie, so every
// string that shares them (the copies a callee was handed) reads zeros too. Wipe only text
// whose characters are your own (QString(text.constData(), text.size())). A literal, whose
// characters are read-only, is left as it is.
void wipe(QString &secret);
// Frees the calling thread's own OpenSSL state (it is made again when the thread next uses a
// primitive). A worker thread calls it when its work is done: otherwise that state is freed only
// as the thread ends, which can be after the thread pool has reported the thread finished.
void releaseThreadState();

// AES-256-GCM with an explicit 12-byte nonce: returns ciphertext followed by the 16-byte tag.
QByteArray aesGcmEncrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                         const QByteArray &aad);
// The plaintext, or nullopt when anything is wrong (sizes, tag, key, AAD).
std::optional<QByteArray> aesGcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &ciphertextAndTag, const QByteArray &aad);

// Sealed box: a fresh 12-byte nonce, the ciphertext and the 16-byte tag, in one buffer. The
// key must be 32 bytes (CryptoError otherwise). The nonces come from the secure random source,
// drawn a few kilobytes at a time per thread (a forked child never reuses its parent's).
QByteArray seal(const QByteArray &key, const QByteArray &plaintext, const QByteArray &aad);
// Same layout with a caller-chosen nonce; for peers that must reproduce a box exactly.
QByteArray sealWithNonce(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                         const QByteArray &aad);
// Opens a sealed box. Never throws: a box shorter than 28 bytes, a wrong key or AAD, or any
// altered byte gives nullopt.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &box, const QByteArray &aad);

// An X25519 key pair (32 bytes each).
struct EphemeralKeyPair
{
    QByteArray priv;
    QByteArray pub;
};

EphemeralKeyPair generateEphemeral();
QByteArray x25519PublicKey(const QByteArray &priv);
// The raw shared secret. Wrong key lengths and an all-zero result (a low-order peer key)
// raise CryptoError.
QByteArray x25519SharedSecret(const QByteArray &priv, const QByteArray &peerPub);
// HKDF-SHA256 over the shared secret, salt = UTF-8 of the session id, info = kKeyWrapLabel,
// 32 bytes.
QByteArray deriveWrapKey(const QByteArray &priv, const QByteArray &peerPub, const QString &sessionId);

// An Ed25519 private key, derived from its 32-byte seed once (the costly step) and then used
// for any number of signatures. Immutable; copies share the key, and may sign on any thread.
class Ed25519Key final
{
public:
    // CryptoError unless the seed is 32 bytes.
    explicit Ed25519Key(const QByteArray &seed);

    const QByteArray &publicKey() const { return m_pub; }
    QByteArray sign(const QByteArray &message) const;

private:
    std::shared_ptr<evp_pkey_st> m_pkey;
    QByteArray m_pub;
};

// Ed25519 from a 32-byte seed, deriving the key on every call (Ed25519Key keeps it).
QByteArray ed25519PublicKey(const QByteArray &seed);
QByteArray ed25519Sign(const QByteArray &seed, const QByteArray &message);
// False for any malformed key or signature; never throws.
bool ed25519Verify(const QByteArray &pub, const QByteArray &message, const QByteArray &signature);

// Standard base64 (RFC 4648 section 4) with "=" padding, and the same with every "=" removed.
QString b64(const QByteArray &bytes);
QString b64NoPad(const QByteArray &bytes);
// Strict standard base64 (padding optional); nullopt on any other character.
std::optional<QByteArray> fromB64(const QString &text);

// "SHA256:" + b64NoPad(sha256(pub)): 50 characters for any input.
QString fingerprint(const QByteArray &pub);

// Lower-case hex, two digits per byte.
QString toHex(const QByteArray &bytes);
// Exactly an even number of hex digits (either case); nullopt otherwise.
std::optional<QByteArray> fromHex(const QString &text);

} // namespace quenmar::crypto
