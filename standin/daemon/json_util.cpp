#include "daemon/json_util.h"

namespace quenmar::standin::daemon {

namespace {
bool shallowEnough(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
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
        else if (c == '{' || c == '[') {
            if (++depth > limit)
                return false;
        } else if (c == '}' || c == ']')
            --depth;
    }
    return true;
}
} // namespace

std::optional<Json> parseObject(const QByteArray &utf8)
{
    if (!shallowEnough(utf8, 64))
        return std::nullopt;
    Json j = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

QByteArray dumpJson(const OrderedJson &doc)
{
    const std::string s = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::optional<QString> stringAt(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<int64_t> intAt(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<int64_t>();
    if (it->is_number_unsigned()) {
        const auto v = it->get<uint64_t>();
        if (v <= uint64_t(INT64_MAX))
            return int64_t(v);
    }
    return std::nullopt;
}

std::optional<bool> boolAt(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

} // namespace quenmar::standin::daemon
