#pragma once

#include "core/errors/errors.h"

#include <QString>

#include <stdexcept>

namespace quenmar {

// An upload (to a session or through the file exchange) failed. The text form is
// "UploadError: " followed by the message.
class UploadError final : public std::runtime_error
{
public:
    explicit UploadError(const QString &message)
        : std::runtime_error(("UploadError: " + message).toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }
    QString toString() const { return QStringLiteral("UploadError: ") + m_message; }

private:
    QString m_message;
};

// An answer to a waiting agent could not be delivered. The text form is "ReplyError: "
// followed by the message.
class ReplyError final : public std::runtime_error
{
public:
    explicit ReplyError(const QString &message)
        : std::runtime_error(("ReplyError: " + message).toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }
    QString toString() const { return QStringLiteral("ReplyError: ") + m_message; }

private:
    QString m_message;
};

} // namespace quenmar
