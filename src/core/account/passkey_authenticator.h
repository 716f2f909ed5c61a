#pragma once

#include "core/account/webauthn_json.h"
#include "core/api/records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace quenmar {

// What sign-in needs of a passkey authenticator: a new passkey for the service's registration
// options, and a signed assertion for a sign-in challenge. Failures are the passkey errors of
// account_errors.h, or another exception unchanged.
class PasskeyAuthenticator
{
public:
    virtual ~PasskeyAuthenticator() = default;

    virtual QCoro::Task<WebAuthnJson::Registration> create(RegisterOptions options) = 0;
    // (A method cannot be called `assert`: the name is the standard library's macro.)
    virtual QCoro::Task<AssertionResult> assertion(QString rpId, QString challenge, QStringList allowCredentials) = 0;
};

// The platform's passkey authenticator as the application drives it: a WebAuthn document in,
// the platform's answer as JSON text out (a PublicKeyCredential in its JSON form). Its own
// failures are PasskeyPlatformError; anything else it throws passes on unchanged.
class PasskeyPlatform
{
public:
    virtual ~PasskeyPlatform() = default;

    // Runs a registration ceremony for the document WebAuthnJson::registrationOptions made.
    virtual QCoro::Task<QByteArray> registerCredential(QByteArray document) = 0;
    // Runs a sign-in ceremony for the document WebAuthnJson::assertionOptions made.
    virtual QCoro::Task<QByteArray> authenticate(QByteArray document) = 0;
};

// The authenticator over the platform's: builds the document, hands it to the platform, reads
// the answer, and passes every failure of those steps through mapPasskeyError.
class PlatformPasskeyAuthenticator final : public PasskeyAuthenticator
{
public:
    // `platform` must outlive this object.
    explicit PlatformPasskeyAuthenticator(PasskeyPlatform &platform) : m_platform(platform) {}

    QCoro::Task<WebAuthnJson::Registration> create(RegisterOptions options) override;
    QCoro::Task<AssertionResult> assertion(QString rpId, QString challenge, QStringList allowCredentials) override;

private:
    PasskeyPlatform &m_platform;
};

} // namespace quenmar
