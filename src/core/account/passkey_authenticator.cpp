#include "core/account/passkey_authenticator.h"

#include "core/account/account_errors.h"
#include "core/wire/strict_json.h"

namespace quenmar {

QCoro::Task<WebAuthnJson::Registration> PlatformPasskeyAuthenticator::create(RegisterOptions options)
{
    std::exception_ptr failure;
    try {
        const QByteArray answer = co_await m_platform.registerCredential(WebAuthnJson::registrationOptions(options));
        co_return WebAuthnJson::parseRegistration(wire::parseObject(answer));
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(mapPasskeyError(failure));
}

QCoro::Task<AssertionResult> PlatformPasskeyAuthenticator::assertion(QString rpId, QString challenge,
                                                                     QStringList allowCredentials)
{
    std::exception_ptr failure;
    try {
        const QByteArray answer =
            co_await m_platform.authenticate(WebAuthnJson::assertionOptions(rpId, challenge, allowCredentials));
        co_return WebAuthnJson::parseAssertion(wire::parseObject(answer));
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(mapPasskeyError(failure));
}

} // namespace quenmar
