#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// The relying-party side of passkeys: checks registrations (attestation formats
// "none" and "packed" self-attestation, ES256 keys) and sign-in assertions.
namespace quenmar::standin::webauthn {

inline constexpr quint8 kFlagUserPresent = 0x01;
inline constexpr quint8 kFlagUserVerified = 0x04;
inline constexpr quint8 kFlagAttestedData = 0x40;
inline constexpr quint8 kFlagExtensions = 0x80;

struct Es256Key
{
    QByteArray x;
    QByteArray y;
};

struct AuthenticatorData
{
    QByteArray rpIdHash;
    quint8 flags = 0;
    quint32 signCount = 0;
    QByteArray credentialId;     // only with attested credential data
    std::optional<Es256Key> key; // only with attested credential data
};

struct ClientData
{
    QString type;
    QByteArray challenge; // decoded bytes
    QString origin;
};

// What every check needs to know of the expected ceremony.
struct Expectation
{
    QByteArray challenge; // the bytes the service issued
    QString rpId;
};

struct Registration
{
    QByteArray credentialId;
    Es256Key key;
    quint32 signCount = 0;
    QString format;
};

struct Assertion
{
    quint32 signCount = 0;
};

// A failed check carries the error word the service answers with.
struct Failure
{
    QString word;
    QString reason; // for tests and diagnostics; never holds secrets
};

std::optional<AuthenticatorData> parseAuthenticatorData(const QByteArray &bytes, QString *reason = nullptr);
std::optional<Es256Key> parseCoseEs256(const QByteArray &cbor, QString *reason = nullptr);
std::optional<ClientData> parseClientData(const QByteArray &json, QString *reason = nullptr);

// The origin must name the relying party's host (any scheme of http/https, any port).
bool originMatches(const QString &origin, const QString &rpId);

std::variant<Registration, Failure> verifyRegistration(const QByteArray &attestationObject,
                                                       const QByteArray &clientDataJson, const Expectation &expected);

std::variant<Assertion, Failure> verifyAssertion(const Es256Key &key, quint32 storedSignCount,
                                                 const QByteArray &authenticatorData, const QByteArray &clientDataJson,
                                                 const QByteArray &signature, const Expectation &expected);

} // namespace quenmar::standin::webauthn
