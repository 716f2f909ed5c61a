#pragma once

// Lenient readers of JSON from a peer, for fields the protocol lets a peer leave out or get
// wrong without losing the rest of the message: a value of another type counts as absent, and
// nothing here ever raises. The strict readers (strict_json.h) are for fields whose wrong type
// must lose the whole message.

#include "core/wire/strict_json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar::wire {

// obj[key], or null when obj is not an object or has no such key.
const Json *member(const Json &obj, const char *key);
// A JSON number truncated toward zero; nullopt for anything else and outside int64.
std::optional<int64_t> truncatedInt(const Json &value);
// truncatedInt of obj[key]; nullopt when it is absent.
std::optional<int64_t> truncatedIntOf(const Json &obj, const char *key);
// obj[key] when it is a string.
std::optional<QString> stringOf(const Json &obj, const char *key);
// obj[key] when it is a JSON integer (no fraction or exponent) within int64.
std::optional<int64_t> intOf(const Json &obj, const char *key);

} // namespace quenmar::wire
