#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Small wrappers over OpenSSL for the stand-in service: random tokens, hashes,
// password hashing and the ECDSA P-256 check that passkeys need.
namespace quenmar::standin {

// The default cost of a stored password hash. Tests may ask for fewer rounds.
inline constexpr int kDefaultPasswordIterations = 600000;

// The service's wall clock in milliseconds since the epoch. Tests may move it
// forward (never back) to reach expiry times without waiting.
qint64 serviceNowMs();
void advanceServiceClock(qint64 ms);

QByteArray randomBytes(int count);
// A random token: `bytes` random bytes as unpadded base64url.
QString randomToken(int bytes = 32);
QByteArray sha256(const QByteArray &data);
// Hex of the SHA-256 of a high-entropy secret (tokens, tickets, machine secrets).
QString secretDigest(const QString &secret);

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length = 32);
// "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>"
QString hashPassword(const QString &password, int iterations);
bool verifyPassword(const QString &password, const QString &stored);

bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

QString base64Url(const QByteArray &data);
// Accepts base64url and standard base64, padded or not. Empty optional on bad input.
std::optional<QByteArray> fromBase64Any(const QString &text);

// Verifies a DER-encoded ECDSA signature made with SHA-256 over `message`
// by the P-256 public key with affine coordinates x and y (32 bytes each).
bool verifyEs256(const QByteArray &x, const QByteArray &y, const QByteArray &message, const QByteArray &derSignature);

} // namespace quenmar::standin
