#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quillet::devsite {

// The compact text of a value, byte for byte what nlohmann/json's dump() writes (with
// invalid UTF-8 replaced by U+FFFD), but written quickly: a site's whole tree is one
// answer of many megabytes, mostly Base64 text that needs no escaping.
// A binary value stands for JSON text written earlier (a record kept from an earlier
// answer) and goes in as it is.
std::string compactJSON(const nlohmann::json& value);

} // namespace quillet::devsite
