#pragma once

#include "core/errors/errors.h"
#include "core/wire/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quenmar::wire {

// A JSON document that does not have the shape the reader requires. The message names the
// key, never the value (values can carry tokens or passwords). Its text form is the message.
class JsonShapeError final : public MessageError
{
public:
    explicit JsonShapeError(const std::string &what) : MessageError(QString::fromStdString(what)) {}
    QString typeName() const override { return QStringLiteral("JsonShapeError"); }
    QString toString() const override { return message(); }
};

// Parses UTF-8 JSON text; malformed text or an over-deep document raises JsonShapeError.
Json parse(const QByteArray &utf8);
// Parses and requires an object at the top.
Json parseObject(const QByteArray &utf8);
// Compact UTF-8 text of a document, keys in insertion order.
QByteArray dump(const OrderedJson &doc);

// Strict readers of one key of an object. `require*` raise JsonShapeError when the key is
// missing or of another type; `optional*` return nullopt when the key is missing or null and
// raise when it is present with another type.
const Json &requireKey(const Json &obj, const char *key);
QString requireString(const Json &obj, const char *key);
bool requireBool(const Json &obj, const char *key);
// A JSON integer written without fraction or exponent, within int64.
int64_t requireInt(const Json &obj, const char *key);
// Any JSON number, truncated toward zero; outside int64 raises.
int64_t requireIntFromNumber(const Json &obj, const char *key);
double requireNumber(const Json &obj, const char *key);
const Json &requireObject(const Json &obj, const char *key);
const Json &requireArray(const Json &obj, const char *key);

std::optional<QString> optionalString(const Json &obj, const char *key);
std::optional<bool> optionalBool(const Json &obj, const char *key);
std::optional<int64_t> optionalInt(const Json &obj, const char *key);
std::optional<int64_t> optionalIntFromNumber(const Json &obj, const char *key);
std::optional<double> optionalNumber(const Json &obj, const char *key);

// Value-level forms of the same rules, for array elements.
QString asString(const Json &v, const char *what);
int64_t asInt(const Json &v, const char *what);
int64_t asIntFromNumber(const Json &v, const char *what);
double asNumber(const Json &v, const char *what);
bool asBool(const Json &v, const char *what);

inline std::string toStd(const QString &s)
{
    return s.toStdString();
}

} // namespace quenmar::wire
