#pragma once

#include "channels/value.h"

#include <optional>

namespace quenmar::channels {

// A method call as it crosses a channel: the method name and one argument value.
struct MethodCall
{
    QString method;
    Value arguments;
};

// The standard message codec: a tagged binary form of Value (little-endian numbers,
// compact sizes, doubles aligned to 8 bytes).
class QUENMAR_CHANNELS_EXPORT StandardCodec final
{
public:
    static QByteArray encode(const Value &value);
    // nullopt for a malformed or truncated message, or trailing bytes.
    static std::optional<Value> decode(const QByteArray &bytes);
};

// The standard method codec on top of it. A reply envelope is a success byte (0) with the
// result, or an error byte (1) with code, message and details. An empty reply means the
// other side has no handler for the channel or does not implement the method.
class QUENMAR_CHANNELS_EXPORT StandardMethodCodec final
{
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes);

    static QByteArray encodeSuccessEnvelope(const Value &result);
    static QByteArray encodeErrorEnvelope(const QString &code, const Value &message, const Value &details);

    struct Reply
    {
        enum class Kind { Success, Error, NotImplemented, Malformed };
        Kind kind = Kind::NotImplemented;
        Value result;       // Success
        QString errorCode;  // Error
        Value errorMessage; // Error
        Value errorDetails; // Error
    };
    static Reply decodeEnvelope(const QByteArray &bytes);
};

} // namespace quenmar::channels
