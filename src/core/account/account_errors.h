#pragma once

// The failures of sign-in and passkeys. Each passkey error and MissingSessionToken has a fixed
// text form "Exception: <sentence>", so humanError shows the sentence as it stands.

#include "core/errors/errors.h"

#include <QString>

namespace quenmar {

// An error whose text form is "Exception: " and a fixed sentence, under its own type name.
class SentenceError : public Error
{
public:
    QString sentence() const { return m_sentence; }
    QString toString() const override { return QStringLiteral("Exception: ") + m_sentence; }

protected:
    explicit SentenceError(QString sentence) : m_sentence(std::move(sentence)) {}

private:
    QString m_sentence;
};

// The platform has no passkey support for this application, or its passkey store failed.
class PasskeysUnavailableOnPlatform final : public SentenceError
{
public:
    PasskeysUnavailableOnPlatform()
        : SentenceError(QStringLiteral(
            "Passkeys are not available in this app on this platform yet \u2014 sign in with a recovery code."))
    {
    }
    QString typeName() const override { return QStringLiteral("PasskeysUnavailableOnPlatform"); }
};

// The user cancelled the passkey prompt.
class PasskeyCancelled final : public SentenceError
{
public:
    PasskeyCancelled() : SentenceError(QStringLiteral("Sign-in cancelled.")) {}
    QString typeName() const override { return QStringLiteral("PasskeyCancelled"); }
};

// This device holds no passkey the service accepts.
class PasskeyNoCredentials final : public SentenceError
{
public:
    PasskeyNoCredentials() : SentenceError(QStringLiteral("No passkey on this device \u2014 use a recovery code.")) {}
    QString typeName() const override { return QStringLiteral("PasskeyNoCredentials"); }
};

// The relying party the service named is not one this application may use passkeys for.
class PasskeyDomainNotAssociated final : public SentenceError
{
public:
    PasskeyDomainNotAssociated() : SentenceError(QStringLiteral("Server not configured for passkeys on this app.")) {}
    QString typeName() const override { return QStringLiteral("PasskeyDomainNotAssociated"); }
};

// The platform needs a signed-in Google account for passkeys.
class PasskeyMissingGoogleSignIn final : public SentenceError
{
public:
    PasskeyMissingGoogleSignIn() : SentenceError(QStringLiteral("Sign in to a Google account to use passkeys.")) {}
    QString typeName() const override { return QStringLiteral("PasskeyMissingGoogleSignIn"); }
};

// A sign-in answer that should have started a session carried no token.
class MissingSessionToken final : public SentenceError
{
public:
    MissingSessionToken()
        : SentenceError(QStringLiteral("The service did not start a session \u2014 try signing in again."))
    {
    }
    QString typeName() const override { return QStringLiteral("MissingSessionToken"); }
};

// A failure reported by the platform's passkey authenticator, before mapPasskeyError turns it
// into one of the errors above.
class PasskeyPlatformError final : public Error
{
public:
    enum class Kind {
        DomainNotAssociated, // the relying party is not associated with this application
        NoCredentials,       // no passkey for the relying party on this device
        MissingGoogleSignIn, // the platform needs a Google account
        Cancelled,           // the user dismissed the prompt
        Unavailable,         // no passkey support, or the platform's store failed
    };
    PasskeyPlatformError(Kind kind, QString detail = {}) : m_kind(kind), m_detail(std::move(detail)) {}
    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    QString typeName() const override { return QStringLiteral("PasskeyPlatformError"); }
    QString toString() const override;

private:
    Kind m_kind;
    QString m_detail;
};

// The error to throw in place of a failure of the platform authenticator: the platform's own
// failures become the passkey errors above; any other exception stays itself; a thrown value
// that is no exception becomes the plain Exception("Passkey error").
std::exception_ptr mapPasskeyError(std::exception_ptr error);

} // namespace quenmar
