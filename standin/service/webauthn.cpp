#include "service/webauthn.h"

#include "service/crypto_util.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace quenmar::standin::webauthn {

namespace {

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

quint32 readU32(const QByteArray &b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}

Failure fail(const char *word, const QString &reason)
{
    return Failure{QString::fromLatin1(word), reason};
}

// Checks the client data against the expected ceremony type, challenge and origin.
std::optional<Failure> checkClientData(const QByteArray &clientDataJson, const char *type, const Expectation &expected)
{
    QString reason;
    const auto cd = parseClientData(clientDataJson, &reason);
    if (!cd)
        return fail("verify failed", reason);
    if (cd->type != QLatin1String(type))
        return fail("verify failed", QStringLiteral("wrong client data type"));
    if (expected.challenge.isEmpty() || !constantTimeEquals(cd->challenge, expected.challenge))
        return fail("verify failed", QStringLiteral("challenge mismatch"));
    if (!originMatches(cd->origin, expected.rpId))
        return fail("verify failed", QStringLiteral("origin mismatch"));
    return std::nullopt;
}

std::optional<Failure> checkRpPresenceAndVerification(const AuthenticatorData &ad, const Expectation &expected)
{
    if (!constantTimeEquals(ad.rpIdHash, sha256(expected.rpId.toUtf8())))
        return fail("verify failed", QStringLiteral("rp id hash mismatch"));
    if (!(ad.flags & kFlagUserPresent))
        return fail("verify failed", QStringLiteral("user not present"));
    // The client asks every ceremony for user verification "required"; a relying party that
    // asks for it refuses an answer that does not carry it.
    if (!(ad.flags & kFlagUserVerified))
        return fail("verify failed", QStringLiteral("user verification was required"));
    return std::nullopt;
}

} // namespace

std::optional<AuthenticatorData> parseAuthenticatorData(const QByteArray &bytes, QString *reason)
{
    if (bytes.size() < 37) {
        setReason(reason, QStringLiteral("authenticator data too short"));
        return std::nullopt;
    }
    AuthenticatorData ad;
    ad.rpIdHash = bytes.left(32);
    ad.flags = quint8(bytes[32]);
    ad.signCount = readU32(bytes, 33);
    int at = 37;
    if (ad.flags & kFlagAttestedData) {
        if (bytes.size() < at + 18) {
            setReason(reason, QStringLiteral("attested credential data too short"));
            return std::nullopt;
        }
        at += 16; // AAGUID
        const int idLen = (int(quint8(bytes[at])) << 8) | int(quint8(bytes[at + 1]));
        at += 2;
        if (idLen == 0 || idLen > 1023 || bytes.size() < at + idLen) {
            setReason(reason, QStringLiteral("bad credential id length"));
            return std::nullopt;
        }
        ad.credentialId = bytes.mid(at, idLen);
        at += idLen;
        // The public key is one CBOR item; extensions may follow it.
        const QByteArray rest = bytes.mid(at);
        QCborStreamReader reader(rest);
        const QCborValue keyValue = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError || !keyValue.isMap()) {
            setReason(reason, QStringLiteral("bad credential public key"));
            return std::nullopt;
        }
        const qint64 used = reader.currentOffset();
        ad.key = parseCoseEs256(rest.left(int(used)), reason);
        if (!ad.key)
            return std::nullopt;
        at += int(used);
    }
    if (ad.flags & kFlagExtensions) {
        const QByteArray rest = bytes.mid(at);
        QCborStreamReader reader(rest);
        const QCborValue ext = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError || !ext.isMap()) {
            setReason(reason, QStringLiteral("bad extensions"));
            return std::nullopt;
        }
        at += int(reader.currentOffset());
    }
    if (at != bytes.size()) {
        setReason(reason, QStringLiteral("trailing bytes in authenticator data"));
        return std::nullopt;
    }
    return ad;
}

std::optional<Es256Key> parseCoseEs256(const QByteArray &cbor, QString *reason)
{
    QCborParserError err;
    const QCborValue value = QCborValue::fromCbor(cbor, &err);
    if (err.error != QCborError::NoError || !value.isMap()) {
        setReason(reason, QStringLiteral("key is not a CBOR map"));
        return std::nullopt;
    }
    const QCborMap map = value.toMap();
    // kty 2 (EC2), alg -7 (ES256), crv 1 (P-256), x (-2), y (-3)
    if (map.value(1).toInteger(-1) != 2 || map.value(3).toInteger(0) != -7 || map.value(-1).toInteger(-1) != 1) {
        setReason(reason, QStringLiteral("key is not an ES256 P-256 key"));
        return std::nullopt;
    }
    const QCborValue x = map.value(-2);
    const QCborValue y = map.value(-3);
    if (!x.isByteArray() || !y.isByteArray() || x.toByteArray().size() != 32 || y.toByteArray().size() != 32) {
        setReason(reason, QStringLiteral("bad key coordinates"));
        return std::nullopt;
    }
    return Es256Key{x.toByteArray(), y.toByteArray()};
}

std::optional<ClientData> parseClientData(const QByteArray &json, QString *reason)
{
    const auto doc = nlohmann::json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        setReason(reason, QStringLiteral("client data is not a JSON object"));
        return std::nullopt;
    }
    const auto type = doc.find("type");
    const auto challenge = doc.find("challenge");
    const auto origin = doc.find("origin");
    if (type == doc.end() || !type->is_string() || challenge == doc.end() || !challenge->is_string()
        || origin == doc.end() || !origin->is_string()) {
        setReason(reason, QStringLiteral("client data lacks type, challenge or origin"));
        return std::nullopt;
    }
    const auto bytes = fromBase64Any(QString::fromStdString(challenge->get<std::string>()));
    if (!bytes) {
        setReason(reason, QStringLiteral("client data challenge is not base64url"));
        return std::nullopt;
    }
    return ClientData{QString::fromStdString(type->get<std::string>()), *bytes,
                      QString::fromStdString(origin->get<std::string>())};
}

bool originMatches(const QString &origin, const QString &rpId)
{
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return false;
    return !rpId.isEmpty() && url.host().compare(rpId, Qt::CaseInsensitive) == 0;
}

std::variant<Registration, Failure> verifyRegistration(const QByteArray &attestationObject,
                                                       const QByteArray &clientDataJson, const Expectation &expected)
{
    if (auto f = checkClientData(clientDataJson, "webauthn.create", expected))
        return *f;

    QCborParserError err;
    const QCborValue att = QCborValue::fromCbor(attestationObject, &err);
    if (err.error != QCborError::NoError || !att.isMap())
        return fail("verify failed", QStringLiteral("attestation object is not a CBOR map"));
    const QCborMap map = att.toMap();
    const QCborValue fmt = map.value(QStringLiteral("fmt"));
    const QCborValue stmt = map.value(QStringLiteral("attStmt"));
    const QCborValue authData = map.value(QStringLiteral("authData"));
    if (!fmt.isString() || !stmt.isMap() || !authData.isByteArray())
        return fail("verify failed", QStringLiteral("attestation object lacks fmt, attStmt or authData"));

    QString reason;
    const auto ad = parseAuthenticatorData(authData.toByteArray(), &reason);
    if (!ad)
        return fail("verify failed", reason);
    if (auto f = checkRpPresenceAndVerification(*ad, expected))
        return *f;
    if (!(ad->flags & kFlagAttestedData) || !ad->key)
        return fail("verify failed", QStringLiteral("no attested credential"));

    const QString format = fmt.toString();
    const QCborMap statement = stmt.toMap();
    if (format == QLatin1String("none")) {
        if (!statement.isEmpty())
            return fail("verify failed", QStringLiteral("\"none\" attestation with a statement"));
    } else if (format == QLatin1String("packed")) {
        if (statement.contains(QStringLiteral("x5c")))
            return fail("verify failed", QStringLiteral("certificate attestation is not supported"));
        const QCborValue alg = statement.value(QStringLiteral("alg"));
        const QCborValue sig = statement.value(QStringLiteral("sig"));
        if (!alg.isInteger() || alg.toInteger() != -7 || !sig.isByteArray())
            return fail("verify failed", QStringLiteral("bad packed statement"));
        const QByteArray signedData = authData.toByteArray() + sha256(clientDataJson);
        if (!verifyEs256(ad->key->x, ad->key->y, signedData, sig.toByteArray()))
            return fail("verify failed", QStringLiteral("self-attestation signature does not verify"));
    } else {
        return fail("verify failed", QStringLiteral("unsupported attestation format"));
    }
    return Registration{ad->credentialId, *ad->key, ad->signCount, format};
}

std::variant<Assertion, Failure> verifyAssertion(const Es256Key &key, quint32 storedSignCount,
                                                 const QByteArray &authenticatorData, const QByteArray &clientDataJson,
                                                 const QByteArray &signature, const Expectation &expected)
{
    if (auto f = checkClientData(clientDataJson, "webauthn.get", expected))
        return *f;
    QString reason;
    const auto ad = parseAuthenticatorData(authenticatorData, &reason);
    if (!ad)
        return fail("verify failed", reason);
    if (auto f = checkRpPresenceAndVerification(*ad, expected))
        return *f;
    const QByteArray signedData = authenticatorData + sha256(clientDataJson);
    if (!verifyEs256(key.x, key.y, signedData, signature))
        return fail("verify failed", QStringLiteral("signature does not verify"));
    // A counter that does not grow hints at a cloned authenticator; zero on both sides
    // means the authenticator keeps no counter.
    if ((ad->signCount != 0 || storedSignCount != 0) && ad->signCount <= storedSignCount)
        return fail("verify failed", QStringLiteral("sign count did not increase"));
    return Assertion{ad->signCount};
}

} // namespace quenmar::standin::webauthn
