#include "core/wire/strict_json.h"

#include <cmath>
#include <limits>

namespace quenmar::wire {

namespace {

constexpr std::size_t kMaxDepth = 128;

[[noreturn]] void fail(const char *what, const char *problem)
{
    throw JsonShapeError(std::string(what) + ": " + problem);
}

} // namespace

Json parse(const QByteArray &utf8)
{
    // The parser stops at a NUL byte as if the text ended there, so whatever follows one would
    // be ignored unseen. JSON text never holds one (not even inside a string), so refuse it.
    if (utf8.contains('\0'))
        throw JsonShapeError("malformed JSON");
    // The parser recurses per nesting level: refuse deep documents before parsing them.
    std::size_t depth = 0, maxDepth = 0;
    bool inString = false, escaped = false;
    for (char c : utf8) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            maxDepth = std::max(maxDepth, ++depth);
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    if (maxDepth > kMaxDepth)
        throw JsonShapeError("document nested too deeply");
    Json doc = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded())
        throw JsonShapeError("malformed JSON");
    return doc;
}

Json parseObject(const QByteArray &utf8)
{
    Json doc = parse(utf8);
    if (!doc.is_object())
        throw JsonShapeError("document: not an object");
    return doc;
}

QByteArray dump(const OrderedJson &doc)
{
    const std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

const Json &requireKey(const Json &obj, const char *key)
{
    if (!obj.is_object())
        fail(key, "container is not an object");
    const auto it = obj.find(key);
    if (it == obj.end())
        fail(key, "missing");
    return *it;
}

QString asString(const Json &v, const char *what)
{
    if (!v.is_string())
        fail(what, "not a string");
    const auto &s = v.get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

int64_t asInt(const Json &v, const char *what)
{
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            fail(what, "integer out of range");
        return v.get<int64_t>();
    }
    fail(what, "not an integer");
}

int64_t asIntFromNumber(const Json &v, const char *what)
{
    if (v.is_number_integer())
        return asInt(v, what);
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            fail(what, "number out of range");
        return int64_t(d);
    }
    fail(what, "not a number");
}

double asNumber(const Json &v, const char *what)
{
    if (!v.is_number())
        fail(what, "not a number");
    return v.get<double>();
}

bool asBool(const Json &v, const char *what)
{
    if (!v.is_boolean())
        fail(what, "not a boolean");
    return v.get<bool>();
}

QString requireString(const Json &obj, const char *key)
{
    return asString(requireKey(obj, key), key);
}
bool requireBool(const Json &obj, const char *key)
{
    return asBool(requireKey(obj, key), key);
}
int64_t requireInt(const Json &obj, const char *key)
{
    return asInt(requireKey(obj, key), key);
}
int64_t requireIntFromNumber(const Json &obj, const char *key)
{
    return asIntFromNumber(requireKey(obj, key), key);
}
double requireNumber(const Json &obj, const char *key)
{
    return asNumber(requireKey(obj, key), key);
}

const Json &requireObject(const Json &obj, const char *key)
{
    const Json &v = requireKey(obj, key);
    if (!v.is_object())
        fail(key, "not an object");
    return v;
}

const Json &requireArray(const Json &obj, const char *key)
{
    const Json &v = requireKey(obj, key);
    if (!v.is_array())
        fail(key, "not an array");
    return v;
}

namespace {
const Json *present(const Json &obj, const char *key)
{
    if (!obj.is_object())
        fail(key, "container is not an object");
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

std::optional<QString> optionalString(const Json &obj, const char *key)
{
    if (const Json *v = present(obj, key))
        return asString(*v, key);
    return std::nullopt;
}

std::optional<bool> optionalBool(const Json &obj, const char *key)
{
    if (const Json *v = present(obj, key))
        return asBool(*v, key);
    return std::nullopt;
}

std::optional<int64_t> optionalInt(const Json &obj, const char *key)
{
    if (const Json *v = present(obj, key))
        return asInt(*v, key);
    return std::nullopt;
}

std::optional<int64_t> optionalIntFromNumber(const Json &obj, const char *key)
{
    if (const Json *v = present(obj, key))
        return asIntFromNumber(*v, key);
    return std::nullopt;
}

std::optional<double> optionalNumber(const Json &obj, const char *key)
{
    if (const Json *v = present(obj, key))
        return asNumber(*v, key);
    return std::nullopt;
}

} // namespace quenmar::wire
