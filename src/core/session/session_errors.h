#pragma once

#include "core/errors/errors.h"

#include <QString>

namespace quenmar {

// An upload (to a session or through the file exchange) failed. The text form is
// "UploadError: " followed by the message.
class UploadError final : public MessageError
{
public:
    explicit UploadError(QString message) : MessageError(std::move(message)) {}
    QString typeName() const override { return QStringLiteral("UploadError"); }
    QString toString() const override { return QStringLiteral("UploadError: ") + message(); }
};

// An answer to a waiting agent could not be delivered. The text form is "ReplyError: "
// followed by the message.
class ReplyError final : public MessageError
{
public:
    explicit ReplyError(QString message) : MessageError(std::move(message)) {}
    QString typeName() const override { return QStringLiteral("ReplyError"); }
    QString toString() const override { return QStringLiteral("ReplyError: ") + message(); }
};

} // namespace quenmar
