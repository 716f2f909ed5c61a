#pragma once

// A software passkey for the API client's tests: the stand-in tests' authenticator bound to one
// origin, with its registration documents (attestation format "none") and sign-in assertions
// encoded as unpadded base64url, the way the client hands them to the service.

#include "support/standin/test_authenticator.h"

#include <QString>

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

    explicit TestPasskey(QString origin) : m_origin(std::move(origin)) {}

    QString credentialId() const { return b64(m_authenticator.credentialId()); }

    Registration create(const QString &rpId, const QString &challenge)
    {
        const auto made = m_authenticator.create(rpId, challenge.toLatin1(), m_origin);
        return {b64(made.attestationObject), b64(made.clientDataJson)};
    }

    Assertion get(const QString &rpId, const QString &challenge)
    {
        const auto signedIn = m_authenticator.get(rpId, challenge.toLatin1(), m_origin);
        return {credentialId(), b64(signedIn.authenticatorData), b64(signedIn.clientDataJson), b64(signedIn.signature)};
    }

private:
    static QString b64(const QByteArray &bytes) { return QString::fromLatin1(quenmar::standin::test::b64url(bytes)); }

    QString m_origin;
    quenmar::standin::test::TestAuthenticator m_authenticator;
};
