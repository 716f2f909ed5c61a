#include "core/wire/lenient_json.h"

namespace quenmar::wire {

const Json *member(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::optional<int64_t> truncatedInt(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    try {
        return asIntFromNumber(value, "number");
    } catch (const JsonShapeError &) {
        return std::nullopt; // beyond the 64-bit range
    }
}

std::optional<int64_t> truncatedIntOf(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    return v ? truncatedInt(*v) : std::nullopt;
}

std::optional<QString> stringOf(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return asString(*v, key);
}

std::optional<int64_t> intOf(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v || !v->is_number_integer())
        return std::nullopt;
    try {
        return asInt(*v, key);
    } catch (const JsonShapeError &) {
        return std::nullopt; // an unsigned value beyond int64
    }
}

} // namespace quenmar::wire
