#pragma once

#include "core/account/passkey_authenticator.h"
#include "core/async/clock.h"
#include "core/storage/key_value_store.h"

#include <QString>

namespace quenmar {

// Whether a passkey for relying party `rpId` may be used by an application that talks to the
// service at `apiHost`: the rpId must be that host itself, or a parent domain of it that is
// at least its registrable domain (the public-suffix list decides, so "com" or "co.uk" never
// qualify). An IP-address host accepts only itself. Case-insensitive; international names are
// compared in their ASCII form.
bool passkeyRpIdAllowed(const QString &rpId, const QString &apiHost);

// The passkey authenticator of this build: ES256 key pairs made with OpenSSL and kept in the
// application's key-value store (the login keyring), one item per passkey under
// "passkey:" + rpId + ":" + credential id, holding {"key": PKCS#8 in base64, "user": the
// service's user id, "created": milliseconds since the epoch}. The credential id is 16 random
// bytes, written as unpadded base64url like every binary value of its answers.
//
// Presence and verification: there is no extra prompt. The user pressed the button that
// started the ceremony (presence), and the key can only be read from the unlocked login
// keyring (verification), so both flags are set.
//
// Before any key is read or made, the document's rpId must pass passkeyRpIdAllowed for the
// API host, else PasskeyPlatformError(DomainNotAssociated). The client data's origin is
// "https://" + rpId. A failing store is PasskeyPlatformError(Unavailable), never an absent
// passkey. Registration writes the key before it answers, so the service never learns of a
// passkey this device does not hold.
//
// All work runs on the calling (UI) thread: key generation and one signature take well under a
// millisecond; the store calls are asynchronous.
class SoftwarePasskeyAuthenticator final : public PasskeyPlatform
{
public:
    // `store` and `clock` must outlive this object.
    SoftwarePasskeyAuthenticator(KeyValueStore &store, QString apiHost, Clock &clock = Clock::system());

    // Answers {"id", "rawId", "type", "response": {"clientDataJSON", "attestationObject"}}.
    // The attestation is format "none", or "packed" self-attestation when the document asks
    // for "direct". A passkey of an excluded id already held here fails with
    // Exception("This computer already has a passkey for this account.").
    QCoro::Task<QByteArray> registerCredential(QByteArray document) override;
    // Answers {"id", "rawId", "type", "response": {"clientDataJSON", "authenticatorData",
    // "signature", "userHandle"}} signed with the first allowed passkey held here (DER
    // signature, flags UP|UV, count 0); none held: PasskeyPlatformError(NoCredentials).
    QCoro::Task<QByteArray> authenticate(QByteArray document) override;

    static QString storeKey(const QString &rpId, const QString &credentialId);

private:
    KeyValueStore &m_store;
    QString m_apiHost;
    Clock &m_clock;
};

} // namespace quenmar
