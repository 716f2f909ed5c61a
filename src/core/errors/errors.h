#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quenmar {

// Base of the application's own error types. Each has a type name and a text form; the text
// form is what a log line or a test shows, the user sees the sentence humanError makes of it.
// Defined wholly in this header, so a library that only throws these (the state container)
// needs no other part of the core.
class Error : public std::exception
{
public:
    ~Error() override = default;
    virtual QString typeName() const = 0;
    virtual QString toString() const = 0;
    const char *what() const noexcept override
    {
        try {
            m_what = toString().toStdString();
        } catch (...) {
            return "quenmar error";
        }
        return m_what.c_str();
    }

private:
    mutable std::string m_what;
};

// Base of the errors that carry one message. The subclass names the type and says how the
// message makes its text form.
class MessageError : public Error
{
public:
    const QString &message() const { return m_message; }

protected:
    explicit MessageError(QString message) : m_message(std::move(message)) {}

private:
    QString m_message;
};

// A plain failure made from a message: its text form is "Exception: " and the message. This is
// the form in which a flow reports a message that is meant to be shown as it stands.
class Exception final : public MessageError
{
public:
    explicit Exception(QString message) : MessageError(std::move(message)) {}
    QString typeName() const override { return QStringLiteral("Exception"); }
    QString toString() const override { return QStringLiteral("Exception: ") + message(); }
};

// An HTTP failure of the service: a status of 400 or more with the short error word the
// service put in the answer's "error" field (empty when it gave none).
class ApiError final : public Error
{
public:
    ApiError(int status, QString error) : m_status(status), m_error(std::move(error)) {}
    int status() const { return m_status; }
    QString error() const { return m_error; }
    QString typeName() const override { return QStringLiteral("ApiError"); }
    QString toString() const override;

private:
    int m_status;
    QString m_error;
};

// The service could not be reached or did not answer: a socket failure, a failure of the HTTP
// client (including an aborted request), a TLS handshake failure or a time-out.
class NetworkError final : public Error
{
public:
    enum class Kind { Socket, Client, Aborted, Tls, Timeout };
    NetworkError(Kind kind, QString detail = {}) : m_kind(kind), m_detail(std::move(detail)) {}
    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    QString typeName() const override;
    QString toString() const override;

private:
    Kind m_kind;
    QString m_detail;
};

// A machine's engine connected, but no session map came from its daemon within the watchdog's
// time (the daemon is not running there, or this device is not enrolled on it). No fields: every
// instance is the same value.
class NoDaemonResponse final : public Error
{
public:
    QString typeName() const override { return QStringLiteral("NoDaemonResponse"); }
    QString toString() const override { return QStringLiteral("NoDaemonResponse"); }
};

} // namespace quenmar
