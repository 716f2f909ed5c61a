#pragma once

// A software passkey authenticator for tests: an ES256 (P-256) key that makes
// registration and sign-in answers the way a platform authenticator does.

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace quenmar::standin::test {

inline QByteArray b64url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

inline QByteArray sha256Of(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

class TestAuthenticator
{
public:
    TestAuthenticator()
    {
        m_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        if (!m_key)
            throw std::runtime_error("keygen failed");
        m_credentialId = QByteArray(20, '\0');
        RAND_bytes(reinterpret_cast<unsigned char *>(m_credentialId.data()), m_credentialId.size());
    }
    ~TestAuthenticator() { EVP_PKEY_free(m_key); }
    TestAuthenticator(const TestAuthenticator &) = delete;
    TestAuthenticator &operator=(const TestAuthenticator &) = delete;

    QByteArray credentialId() const { return m_credentialId; }
    quint32 counter = 0;

    QByteArray coordinate(const char *name) const
    {
        BIGNUM *bn = nullptr;
        if (EVP_PKEY_get_bn_param(m_key, name, &bn) != 1)
            throw std::runtime_error("no coordinate");
        QByteArray out(32, '\0');
        BN_bn2binpad(bn, reinterpret_cast<unsigned char *>(out.data()), 32);
        BN_free(bn);
        return out;
    }

    QByteArray coseKey() const
    {
        QCborMap map;
        map.insert(1, 2);  // kty EC2
        map.insert(3, -7); // alg ES256
        map.insert(-1, 1); // crv P-256
        map.insert(-2, coordinate(OSSL_PKEY_PARAM_EC_PUB_X));
        map.insert(-3, coordinate(OSSL_PKEY_PARAM_EC_PUB_Y));
        return QCborValue(map).toCbor();
    }

    QByteArray sign(const QByteArray &data) const
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        size_t len = 0;
        QByteArray sig;
        if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key) == 1
            && EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(data.constData()),
                              size_t(data.size()))
                == 1) {
            sig.resize(int(len));
            if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                               reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
                == 1)
                sig.resize(int(len));
            else
                sig.clear();
        }
        EVP_MD_CTX_free(ctx);
        return sig;
    }

    static QByteArray clientData(const char *type, const QByteArray &challengeText, const QString &origin)
    {
        QJsonObject o{{QStringLiteral("type"), QLatin1String(type)},
                      {QStringLiteral("challenge"), QString::fromLatin1(challengeText)},
                      {QStringLiteral("origin"), origin},
                      {QStringLiteral("crossOrigin"), false}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    static QByteArray be32(quint32 v)
    {
        QByteArray out(4, '\0');
        out[0] = char(v >> 24);
        out[1] = char(v >> 16);
        out[2] = char(v >> 8);
        out[3] = char(v);
        return out;
    }

    QByteArray authData(const QString &rpId, quint8 flags, bool attested) const
    {
        QByteArray out = sha256Of(rpId.toUtf8());
        out.append(char(flags));
        out.append(be32(counter));
        if (attested) {
            out.append(QByteArray(16, '\0')); // AAGUID
            out.append(char(m_credentialId.size() >> 8)).append(char(m_credentialId.size() & 0xff));
            out.append(m_credentialId);
            out.append(coseKey());
        }
        return out;
    }

    struct Created
    {
        QByteArray attestationObject;
        QByteArray clientDataJson;
    };

    // format: "none" or "packed" (self-attestation).
    Created create(const QString &rpId, const QByteArray &challengeText, const QString &origin,
                   const QString &format = QStringLiteral("none"), quint8 flags = 0x45) const
    {
        Created out;
        out.clientDataJson = clientData("webauthn.create", challengeText, origin);
        const QByteArray ad = authData(rpId, flags, true);
        QCborMap stmt;
        if (format == QLatin1String("packed")) {
            stmt.insert(QStringLiteral("alg"), -7);
            stmt.insert(QStringLiteral("sig"), sign(ad + sha256Of(out.clientDataJson)));
        }
        QCborMap att;
        att.insert(QStringLiteral("fmt"), format);
        att.insert(QStringLiteral("attStmt"), stmt);
        att.insert(QStringLiteral("authData"), ad);
        out.attestationObject = QCborValue(att).toCbor();
        return out;
    }

    struct Asserted
    {
        QByteArray authenticatorData;
        QByteArray clientDataJson;
        QByteArray signature;
    };

    Asserted get(const QString &rpId, const QByteArray &challengeText, const QString &origin, quint8 flags = 0x05)
    {
        ++counter;
        Asserted out;
        out.clientDataJson = clientData("webauthn.get", challengeText, origin);
        out.authenticatorData = authData(rpId, flags, false);
        out.signature = sign(out.authenticatorData + sha256Of(out.clientDataJson));
        return out;
    }

private:
    EVP_PKEY *m_key = nullptr;
    QByteArray m_credentialId;
};

} // namespace quenmar::standin::test
