#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

// The daemon's own view of the session protocol's primitives: sealed boxes (AES-256-GCM),
// X25519 agreement with an HKDF-derived wrap key, Ed25519 signatures, fingerprints, base64
// and big-endian counters. All of it is a thin layer over OpenSSL's EVP interface.
namespace quenmar::standin::daemon {

// HKDF info that binds a wrap key to its purpose; every client speaks the same value.
inline constexpr char kKeyWrapLabel[] = "quenmar/v1/key-wrap";
// Prefix of the signed message of every command.
inline constexpr char kCommandLabel[] = "quenmar/v1/cmd";

class CryptoError final : public std::runtime_error
{
public:
    explicit CryptoError(const char *what) : std::runtime_error(what) {}
};

QByteArray randomBytes(int count);

// 12-byte nonce, ciphertext, 16-byte tag.
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &aad);
// Nothing when the box is short, altered, or sealed under another key or AAD.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &box, const QByteArray &aad);

struct X25519Pair
{
    QByteArray priv;
    QByteArray pub;
};
X25519Pair x25519Generate();
// Public key of a 32-byte private key; throws CryptoError on a bad key.
QByteArray x25519PublicOf(const QByteArray &priv);
// HKDF-SHA256 over the X25519 secret, salt = the channel name, info = the key-wrap label.
// Throws CryptoError when the peer key is unusable (wrong size, low order).
QByteArray deriveWrapKey(const QByteArray &priv, const QByteArray &peerPub, const QString &channel);

struct Ed25519Pair
{
    QByteArray seed;
    QByteArray pub;
};
Ed25519Pair ed25519FromSeed(const QByteArray &seed);
QByteArray ed25519Sign(const QByteArray &seed, const QByteArray &message);
bool ed25519Verify(const QByteArray &pub, const QByteArray &message, const QByteArray &sig);

QByteArray sha256(const QByteArray &data);
// "SHA256:" and the unpadded base64 of the key's digest.
QString fingerprint(const QByteArray &pub);

QString b64(const QByteArray &bytes);
// Strict standard base64 (padding required where the length needs it); nothing on bad input.
std::optional<QByteArray> unb64(const QString &text);

QByteArray u64(uint64_t value);
uint64_t readU64(const char *bytes);

} // namespace quenmar::standin::daemon
