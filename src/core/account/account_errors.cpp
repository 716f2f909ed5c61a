#include "core/account/account_errors.h"

namespace quenmar {

QString PasskeyPlatformError::toString() const
{
    QString kind;
    switch (m_kind) {
    case Kind::DomainNotAssociated:
        kind = QStringLiteral("domain not associated");
        break;
    case Kind::NoCredentials:
        kind = QStringLiteral("no credentials");
        break;
    case Kind::MissingGoogleSignIn:
        kind = QStringLiteral("missing Google sign-in");
        break;
    case Kind::Cancelled:
        kind = QStringLiteral("cancelled");
        break;
    case Kind::Unavailable:
        kind = QStringLiteral("unavailable");
        break;
    }
    return QStringLiteral("PasskeyPlatformError(%1)").arg(kind)
        + (m_detail.isEmpty() ? QString() : QStringLiteral(": ") + m_detail);
}

std::exception_ptr mapPasskeyError(std::exception_ptr error)
{
    if (!error)
        return std::make_exception_ptr(Exception(QStringLiteral("Passkey error")));
    try {
        std::rethrow_exception(error);
    } catch (const PasskeyPlatformError &e) {
        switch (e.kind()) {
        case PasskeyPlatformError::Kind::DomainNotAssociated:
            return std::make_exception_ptr(PasskeyDomainNotAssociated());
        case PasskeyPlatformError::Kind::NoCredentials:
            return std::make_exception_ptr(PasskeyNoCredentials());
        case PasskeyPlatformError::Kind::MissingGoogleSignIn:
            return std::make_exception_ptr(PasskeyMissingGoogleSignIn());
        case PasskeyPlatformError::Kind::Cancelled:
            return std::make_exception_ptr(PasskeyCancelled());
        case PasskeyPlatformError::Kind::Unavailable:
            return std::make_exception_ptr(PasskeysUnavailableOnPlatform());
        }
        return error;
    } catch (const std::exception &) {
        return error;
    } catch (...) {
        return std::make_exception_ptr(Exception(QStringLiteral("Passkey error")));
    }
}

} // namespace quenmar
