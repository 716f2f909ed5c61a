#include "core/errors/errors.h"

namespace quenmar {

QString ApiError::toString() const
{
    return QStringLiteral("ApiError(%1: %2)").arg(m_status).arg(m_error);
}

QString NetworkError::typeName() const
{
    switch (m_kind) {
    case Kind::Socket:
        return QStringLiteral("SocketException");
    case Kind::Client:
        return QStringLiteral("ClientException");
    case Kind::Aborted:
        return QStringLiteral("RequestAbortedException");
    case Kind::Tls:
        return QStringLiteral("HandshakeException");
    case Kind::Timeout:
        return QStringLiteral("TimeoutException");
    }
    return QStringLiteral("NetworkError");
}

QString NetworkError::toString() const
{
    return m_detail.isEmpty() ? typeName() : typeName() + QStringLiteral(": ") + m_detail;
}

} // namespace quenmar
