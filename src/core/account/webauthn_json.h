#pragma once

#include "core/api/records.h"
#include "core/wire/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quenmar {

// The WebAuthn documents handed to the platform passkey authenticator, and the readers of its
// answers. Binary values are the encoded texts the service sent (or the platform returned);
// they pass through unchanged and are never decoded or checked here.
class WebAuthnJson final
{
public:
    struct Registration
    {
        QString attestationObject;
        QString clientDataJSON;
        bool operator==(const Registration &) const = default;
    };

    // The registration document: "challenge", "rp", "user", "pubKeyCredParams" (ES256 only),
    // "excludeCredentials", "authenticatorSelection", "attestation" ("none") and "timeout", in
    // this order, as compact UTF-8 JSON.
    static QByteArray registrationOptions(const RegisterOptions &options);
    // The sign-in document: "challenge", "rpId", "allowCredentials", "userVerification" and
    // "timeout", in this order.
    static QByteArray assertionOptions(const QString &rpId, const QString &challenge, const QStringList &credentialIds);

    // The object holding the authenticator's response fields: the answer's "response" when
    // that is an object, else the answer itself.
    static const wire::Json &inner(const wire::Json &answer);
    // "attestationObject" and "clientDataJSON" of inner(answer), both required texts.
    static Registration parseRegistration(const wire::Json &answer);
    // The credential id is the answer's "rawId", or its "id" when "rawId" is absent or null;
    // "authenticatorData", "clientDataJSON" and "signature" come from inner(answer). All are
    // required texts; a missing one raises wire::JsonShapeError.
    static AssertionResult parseAssertion(const wire::Json &answer);
};

} // namespace quenmar
