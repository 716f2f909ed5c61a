#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar::standin::daemon {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Parses UTF-8 JSON text that must be an object nested at most 64 levels deep; nothing otherwise.
std::optional<Json> parseObject(const QByteArray &utf8);
QByteArray dumpJson(const OrderedJson &doc);

std::optional<QString> stringAt(const Json &obj, const char *key);
std::optional<int64_t> intAt(const Json &obj, const char *key);
std::optional<bool> boolAt(const Json &obj, const char *key);

} // namespace quenmar::standin::daemon
