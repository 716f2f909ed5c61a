#include "api/api_error.h"

namespace quenmar {

namespace {
QString textForm(int status, const QString &error)
{
    return QStringLiteral("ApiError(%1: %2)").arg(status).arg(error);
}
} // namespace

ApiError::ApiError(int status, const QString &error)
    : std::runtime_error(textForm(status, error).toStdString()), m_status(status), m_error(error)
{
}

QString ApiError::toString() const
{
    return textForm(m_status, m_error);
}

ApiNetworkError::ApiNetworkError(QNetworkReply::NetworkError code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code)
{
}

ApiTimeoutError::ApiTimeoutError()
    : ApiNetworkError(QNetworkReply::TimeoutError, QStringLiteral("request timed out"))
{
}

} // namespace quenmar
