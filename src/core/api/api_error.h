#pragma once

#include <QNetworkReply>
#include <QString>

#include <stdexcept>

namespace quenmar {

// A request that reached the service and was answered with an HTTP status of 400 or more.
// `error` is the service's short error word, or "error" when the answer carries none.
// Its text form is "ApiError(<status>: <error>)".
class ApiError final : public std::runtime_error
{
public:
    ApiError(int status, const QString &error);

    int status() const { return m_status; }
    QString error() const { return m_error; }
    QString toString() const;

private:
    int m_status;
    QString m_error;
};

// A request that never got an answer: a socket or TLS failure, an aborted request, or the
// per-request time-out. The message never carries a request or response body.
class ApiNetworkError : public std::runtime_error
{
public:
    ApiNetworkError(QNetworkReply::NetworkError code, const QString &message);

    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

// The whole request did not finish within the client's time-out.
class ApiTimeoutError final : public ApiNetworkError
{
public:
    ApiTimeoutError();
};

} // namespace quenmar
