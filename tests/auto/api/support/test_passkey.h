#pragma once

// A software passkey for tests: an ES256 key pair that makes WebAuthn registration documents
// (attestation format "none") and sign-in assertions, encoded as unpadded base64url.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

class TestPasskey final
{
public:
    struct Registration
    {
        QString attestationObject;
        QString clientDataJSON;
    };
    struct Assertion
    {
        QString credentialId;
        QString authenticatorData;
        QString clientDataJSON;
        QString signature;
    };

    explicit TestPasskey(QString origin) : m_origin(std::move(origin))
    {
        m_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
        if (!m_key)
            throw std::runtime_error("EC key generation failed");
        m_credentialId = QCryptographicHash::hash(QByteArray::number(qint64(this)) + publicPoint(),
                                                  QCryptographicHash::Sha256);
    }

    QString credentialId() const { return b64(m_credentialId); }

    Registration create(const QString &rpId, const QString &challenge)
    {
        QByteArray cose;
        cborMap(cose, 5);
        cborInt(cose, 1), cborInt(cose, 2);   // kty: EC2
        cborInt(cose, 3), cborInt(cose, -7);  // alg: ES256
        cborInt(cose, -1), cborInt(cose, 1);  // crv: P-256
        const QByteArray point = publicPoint();
        cborInt(cose, -2), cborBytes(cose, point.mid(1, 32));
        cborInt(cose, -3), cborBytes(cose, point.mid(33, 32));

        QByteArray authData = rpIdHash(rpId);
        authData.append(char(0x45)); // user present, user verified, attested credential data
        authData.append(counter(m_signCount));
        authData.append(QByteArray(16, '\0')); // AAGUID
        authData.append(char(m_credentialId.size() >> 8)).append(char(m_credentialId.size() & 0xff));
        authData.append(m_credentialId).append(cose);

        QByteArray attestation;
        cborMap(attestation, 3);
        cborText(attestation, "fmt"), cborText(attestation, "none");
        cborText(attestation, "attStmt"), cborMap(attestation, 0);
        cborText(attestation, "authData"), cborBytes(attestation, authData);
        return {b64(attestation), b64(clientData("webauthn.create", challenge))};
    }

    Assertion get(const QString &rpId, const QString &challenge)
    {
        QByteArray authData = rpIdHash(rpId);
        authData.append(char(0x05)); // user present, user verified
        authData.append(counter(++m_signCount));
        const QByteArray data = clientData("webauthn.get", challenge);
        const QByteArray signedBytes = authData + QCryptographicHash::hash(data, QCryptographicHash::Sha256);
        return {credentialId(), b64(authData), b64(data), b64(sign(signedBytes))};
    }

private:
    struct KeyFree
    {
        void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
    };

    static QString b64(const QByteArray &bytes)
    {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    static QByteArray rpIdHash(const QString &rpId)
    {
        return QCryptographicHash::hash(rpId.toUtf8(), QCryptographicHash::Sha256);
    }

    static QByteArray counter(quint32 n)
    {
        QByteArray out(4, '\0');
        out[0] = char(n >> 24), out[1] = char(n >> 16), out[2] = char(n >> 8), out[3] = char(n);
        return out;
    }

    QByteArray clientData(const char *type, const QString &challenge) const
    {
        // Challenge and origin are plain ASCII here (base64url and a loopback URL).
        return QByteArray(R"({"type":")") + type + R"(","challenge":")" + challenge.toUtf8() + R"(","origin":")"
               + m_origin.toUtf8() + R"(","crossOrigin":false})";
    }

    QByteArray publicPoint() const
    {
        unsigned char buf[65];
        size_t len = 0;
        if (EVP_PKEY_get_octet_string_param(m_key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, buf, sizeof buf, &len) != 1
            || len != 65)
            throw std::runtime_error("cannot read the public point");
        return QByteArray(reinterpret_cast<const char *>(buf), qsizetype(len));
    }

    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        size_t len = 0;
        const auto *msg = reinterpret_cast<const unsigned char *>(message.constData());
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1
            || EVP_DigestSign(ctx.get(), nullptr, &len, msg, size_t(message.size())) != 1)
            throw std::runtime_error("signing failed");
        QByteArray sig(qsizetype(len), '\0');
        if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len, msg, size_t(message.size()))
            != 1)
            throw std::runtime_error("signing failed");
        sig.resize(qsizetype(len));
        return sig;
    }

    // Minimal CBOR writer: the head of an item, then its payload.
    static void cborHead(QByteArray &out, int major, quint64 value)
    {
        const char m = char(major << 5);
        if (value < 24) {
            out.append(char(m | char(value)));
        } else if (value < 0x100) {
            out.append(char(m | 24)).append(char(value));
        } else {
            out.append(char(m | 25)).append(char(value >> 8)).append(char(value & 0xff));
        }
    }
    static void cborInt(QByteArray &out, qint64 v)
    {
        if (v >= 0)
            cborHead(out, 0, quint64(v));
        else
            cborHead(out, 1, quint64(-1 - v));
    }
    static void cborBytes(QByteArray &out, const QByteArray &b)
    {
        cborHead(out, 2, quint64(b.size()));
        out.append(b);
    }
    static void cborText(QByteArray &out, const char *s)
    {
        const QByteArray b(s);
        cborHead(out, 3, quint64(b.size()));
        out.append(b);
    }
    static void cborMap(QByteArray &out, int pairs) { cborHead(out, 5, quint64(pairs)); }

    QString m_origin;
    std::unique_ptr<EVP_PKEY, KeyFree> m_key;
    QByteArray m_credentialId;
    quint32 m_signCount = 0;
};
