#include "core/account/software_passkey.h"

#include "core/account/account_errors.h"
#include "core/crypto/primitives.h"
#include "core/wire/strict_json.h"

#include <QCborMap>
#include <QCborValue>
#include <QHostAddress>
#include <QUrl>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <libpsl.h>

#include <memory>
#include <optional>

namespace quenmar {

using wire::Json;
using wire::OrderedJson;
using wire::toStd;

namespace {

constexpr int kCredentialIdSize = 16;
constexpr char kFlagsCreate = 0x45; // user present, user verified, attested credential data
constexpr char kFlagsAssert = 0x05; // user present, user verified

const QString kAlreadyHeld = QStringLiteral("This computer already has a passkey for this account.");

// ---- relying-party rule ----

const psl_ctx_t *publicSuffixes()
{
    // The system's list when it is installed (Debian's publicsuffix package), else the one
    // built into libpsl. Without either only the API host itself is accepted.
    static const psl_ctx_t *ctx = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return ctx;
}

// The lower-case ASCII form of a host name, or empty when it is not a valid name.
QString asciiHost(const QString &name)
{
    if (name.isEmpty())
        return {};
    return QString::fromLatin1(QUrl::toAce(name.toLower())).toLower();
}

// ---- encodings ----

QString b64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A credential id as the service wrote it (base64url or standard, padded or not), written the
// way this authenticator names its passkeys; nullopt when it is not base64 at all.
std::optional<QString> canonicalId(const QString &text)
{
    QByteArray ascii = text.toLatin1();
    ascii.replace('+', '-').replace('/', '_');
    while (ascii.endsWith('='))
        ascii.chop(1);
    const auto decoded =
        QByteArray::fromBase64Encoding(ascii, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return b64url(decoded.decoded);
}

QByteArray bigEndian32(quint32 n)
{
    QByteArray out(4, '\0');
    out[0] = char(n >> 24);
    out[1] = char(n >> 16);
    out[2] = char(n >> 8);
    out[3] = char(n);
    return out;
}

QByteArray clientData(const char *type, const QString &challenge, const QString &rpId)
{
    OrderedJson doc;
    doc["type"] = type;
    doc["challenge"] = toStd(challenge);
    doc["origin"] = "https://" + toStd(rpId);
    doc["crossOrigin"] = false;
    return wire::dump(doc);
}

// ---- keys ----

struct KeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

[[noreturn]] void cryptoFailure(const char *what)
{
    throw Exception(QStringLiteral("Passkey key operation failed: ") + QString::fromLatin1(what));
}

Key generateKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        cryptoFailure("key generation");
    return key;
}

QByteArray publicPoint(EVP_PKEY *key)
{
    unsigned char buf[65];
    size_t len = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, buf, sizeof buf, &len) != 1
        || len != sizeof buf || buf[0] != 0x04)
        cryptoFailure("public key");
    return QByteArray(reinterpret_cast<const char *>(buf), qsizetype(len));
}

// The COSE form of the public key: kty EC2, alg ES256, crv P-256, x, y (keys in this order).
QByteArray coseKey(EVP_PKEY *key)
{
    const QByteArray point = publicPoint(key);
    QCborMap cose;
    cose.insert(1, 2);
    cose.insert(3, -7);
    cose.insert(-1, 1);
    cose.insert(-2, point.mid(1, 32));
    cose.insert(-3, point.mid(33, 32));
    return cose.toCborValue().toCbor();
}

QByteArray pkcs8(EVP_PKEY *key)
{
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> ctx(
        OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "DER", "PrivateKeyInfo", nullptr), OSSL_ENCODER_CTX_free);
    unsigned char *data = nullptr;
    size_t len = 0;
    if (!ctx || OSSL_ENCODER_to_data(ctx.get(), &data, &len) != 1)
        cryptoFailure("key encoding");
    QByteArray out(reinterpret_cast<const char *>(data), qsizetype(len));
    OPENSSL_clear_free(data, len);
    return out;
}

std::optional<Key> fromPkcs8(const QByteArray &der)
{
    EVP_PKEY *raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> ctx(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "DER", "PrivateKeyInfo", "EC", EVP_PKEY_KEYPAIR, nullptr, nullptr),
        OSSL_DECODER_CTX_free);
    const auto *data = reinterpret_cast<const unsigned char *>(der.constData());
    size_t len = size_t(der.size());
    if (!ctx || OSSL_DECODER_from_data(ctx.get(), &data, &len) != 1 || !raw)
        return std::nullopt;
    Key key(raw);
    if (EVP_PKEY_get_bits(key.get()) != 256)
        return std::nullopt;
    return key;
}

// An ECDSA P-256 signature over SHA-256 of `message`, DER-encoded.
QByteArray sign(EVP_PKEY *key, const QByteArray &message)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const auto *msg = reinterpret_cast<const unsigned char *>(message.constData());
    size_t len = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &len, msg, size_t(message.size())) != 1)
        cryptoFailure("signature");
    QByteArray sig(qsizetype(len), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len, msg, size_t(message.size()))
        != 1)
        cryptoFailure("signature");
    sig.resize(qsizetype(len));
    return sig;
}

// ---- documents ----

// The ids of a list of credential descriptors (absent or null: none).
QStringList descriptorIds(const Json &doc, const char *key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return {};
    QStringList ids;
    for (const Json &item : wire::requireArray(doc, key)) {
        if (!item.is_object())
            throw wire::JsonShapeError(std::string(key) + ": an item is not an object");
        ids << wire::requireString(item, "id");
    }
    return ids;
}

bool offersEs256(const Json &doc)
{
    for (const Json &param : wire::requireArray(doc, "pubKeyCredParams")) {
        if (param.is_object() && param.value("type", std::string()) == "public-key" && param.contains("alg")
            && param.at("alg").is_number_integer() && param.at("alg").get<int64_t>() == -7)
            return true;
    }
    return false;
}

void checkRpId(const QString &rpId, const QString &apiHost)
{
    if (!passkeyRpIdAllowed(rpId, apiHost))
        throw PasskeyPlatformError(PasskeyPlatformError::Kind::DomainNotAssociated,
                                   QStringLiteral("relying party not allowed"));
}

// The first of `ids` held here for `rpId`: its id (as this authenticator writes ids) and its
// stored record. A store that fails is an error, never an absent passkey.
struct Held
{
    QString id;
    QString record;
};
QCoro::Task<std::optional<Held>> firstHeld(KeyValueStore &store, QString rpId, QStringList ids)
{
    for (const QString &candidate : ids) {
        const std::optional<QString> id = canonicalId(candidate);
        if (!id)
            continue;
        std::optional<QString> record;
        try {
            record = co_await store.read(SoftwarePasskeyAuthenticator::storeKey(rpId, *id));
        } catch (const StoreError &e) {
            // A locked keyring is the user's to unlock: its own error says so.
            if (e.locked())
                throw;
            throw PasskeyPlatformError(PasskeyPlatformError::Kind::Unavailable, e.message());
        }
        if (record)
            co_return Held{*id, *record};
    }
    co_return std::nullopt;
}

// The start of the authenticator data: the rpId's hash, the flags and a zero signature count.
QByteArray authDataHead(const QString &rpId, char flags)
{
    QByteArray out = crypto::sha256(rpId.toUtf8());
    out.append(flags);
    out.append(bigEndian32(0));
    return out;
}

// A PublicKeyCredential in its JSON form.
QByteArray credentialAnswer(const QString &id, OrderedJson response)
{
    OrderedJson answer;
    answer["id"] = toStd(id);
    answer["rawId"] = toStd(id);
    answer["type"] = "public-key";
    answer["response"] = std::move(response);
    return wire::dump(answer);
}

} // namespace

bool passkeyRpIdAllowed(const QString &rpId, const QString &apiHost)
{
    if (QHostAddress address; address.setAddress(apiHost)) {
        QHostAddress rpAddress;
        return rpAddress.setAddress(rpId) && rpAddress == address;
    }
    const QString host = asciiHost(apiHost);
    if (host.isEmpty() || rpId.isEmpty())
        return false;
    const QString rp = asciiHost(rpId);
    if (rp.isEmpty())
        return false;
    if (rp == host)
        return true;
    if (!host.endsWith(QLatin1Char('.') + rp))
        return false;
    // A proper parent domain of the host: it must still hold the host's registrable domain.
    const psl_ctx_t *psl = publicSuffixes();
    if (!psl)
        return false;
    const QByteArray hostBytes = host.toLatin1();
    const char *registrable = psl_registrable_domain(psl, hostBytes.constData());
    return registrable && rp.size() >= qsizetype(qstrlen(registrable));
}

SoftwarePasskeyAuthenticator::SoftwarePasskeyAuthenticator(KeyValueStore &store, QString apiHost, Clock &clock)
    : m_store(store), m_apiHost(std::move(apiHost)), m_clock(clock)
{
}

QString SoftwarePasskeyAuthenticator::storeKey(const QString &rpId, const QString &credentialId)
{
    return QStringLiteral("passkey:") + rpId + QLatin1Char(':') + credentialId;
}

QCoro::Task<QByteArray> SoftwarePasskeyAuthenticator::registerCredential(QByteArray document)
{
    const Json doc = wire::parseObject(document);
    const QString challenge = wire::requireString(doc, "challenge");
    const QString rpId = wire::requireString(wire::requireObject(doc, "rp"), "id");
    const QString userId = wire::requireString(wire::requireObject(doc, "user"), "id");
    const QStringList excluded = descriptorIds(doc, "excludeCredentials");
    const bool direct = wire::optionalString(doc, "attestation") == QStringLiteral("direct");
    if (!offersEs256(doc))
        throw PasskeyPlatformError(PasskeyPlatformError::Kind::Unavailable,
                                   QStringLiteral("only ES256 keys are made here"));
    checkRpId(rpId, m_apiHost);

    const std::optional<Held> excludedHere = co_await firstHeld(m_store, rpId, excluded);
    if (excludedHere)
        throw Exception(kAlreadyHeld);

    const Key key = generateKey();
    const QByteArray credentialId = crypto::randomBytes(kCredentialIdSize);
    const QString id = b64url(credentialId);
    const QByteArray cose = coseKey(key.get());

    QByteArray authData = authDataHead(rpId, kFlagsCreate);
    authData.append(QByteArray(16, '\0')); // AAGUID
    authData.append(char(credentialId.size() >> 8)).append(char(credentialId.size() & 0xff));
    authData.append(credentialId).append(cose);
    const QByteArray data = clientData("webauthn.create", challenge, rpId);

    QCborMap statement;
    if (direct) {
        statement.insert(QStringLiteral("alg"), -7);
        statement.insert(QStringLiteral("sig"), sign(key.get(), authData + crypto::sha256(data)));
    }
    QCborMap attestation;
    attestation.insert(QStringLiteral("fmt"), direct ? QStringLiteral("packed") : QStringLiteral("none"));
    attestation.insert(QStringLiteral("attStmt"), statement);
    attestation.insert(QStringLiteral("authData"), authData);

    QByteArray der = pkcs8(key.get());
    OrderedJson record;
    record["key"] = toStd(crypto::b64(der));
    record["user"] = toStd(userId);
    record["created"] = m_clock.nowMs();
    OPENSSL_cleanse(der.data(), size_t(der.size()));
    try {
        co_await m_store.write(storeKey(rpId, id), QString::fromUtf8(wire::dump(record)));
    } catch (const StoreError &e) {
        if (e.locked())
            throw;
        throw PasskeyPlatformError(PasskeyPlatformError::Kind::Unavailable, e.message());
    }

    OrderedJson response;
    response["clientDataJSON"] = toStd(b64url(data));
    response["attestationObject"] = toStd(b64url(attestation.toCborValue().toCbor()));
    co_return credentialAnswer(id, std::move(response));
}

QCoro::Task<QByteArray> SoftwarePasskeyAuthenticator::authenticate(QByteArray document)
{
    const Json doc = wire::parseObject(document);
    const QString challenge = wire::requireString(doc, "challenge");
    const QString rpId = wire::requireString(doc, "rpId");
    const QStringList allowed = descriptorIds(doc, "allowCredentials");
    checkRpId(rpId, m_apiHost);

    const std::optional<Held> held = co_await firstHeld(m_store, rpId, allowed);
    if (!held)
        throw PasskeyPlatformError(PasskeyPlatformError::Kind::NoCredentials);

    std::optional<Key> key;
    QString userId;
    try {
        const Json record = wire::parseObject(held->record.toUtf8());
        userId = wire::requireString(record, "user");
        const std::optional<QByteArray> der = crypto::fromB64(wire::requireString(record, "key"));
        if (der)
            key = fromPkcs8(*der);
    } catch (const wire::JsonShapeError &) {
    }
    if (!key)
        throw Exception(QStringLiteral("The passkey kept on this computer cannot be read."));

    const QByteArray authData = authDataHead(rpId, kFlagsAssert);
    const QByteArray data = clientData("webauthn.get", challenge, rpId);
    const QByteArray signature = sign(key->get(), authData + crypto::sha256(data));

    OrderedJson response;
    response["clientDataJSON"] = toStd(b64url(data));
    response["authenticatorData"] = toStd(b64url(authData));
    response["signature"] = toStd(b64url(signature));
    response["userHandle"] = toStd(userId); // the service's own encoding, as it sent it
    co_return credentialAnswer(held->id, std::move(response));
}

} // namespace quenmar
