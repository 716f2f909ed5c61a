#pragma once

// The JSON document types by name only, for headers that pass documents around without reading
// them. A file that builds, reads or writes a document includes strict_json.h (or
// <nlohmann/json.hpp>) itself.

#include <nlohmann/json_fwd.hpp>

namespace quenmar::wire {

using Json = nlohmann::json;
// Written JSON keeps the key order the code inserts.
using OrderedJson = nlohmann::ordered_json;

} // namespace quenmar::wire
