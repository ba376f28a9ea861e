#pragma once

// Query strings, percent-encoding and the URL without its query.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// --- Query strings: no percent-encoding in either direction ---
std::map<std::string, std::string>
dictionaryByParsingURLQueryString(const std::optional<std::string>& query);
// Pairs in the object's own order; numbers in decimal; "" for an empty object.
std::string queryString(const nlohmann::ordered_json& dictionary);

// --- URL encoding: every byte but A-Z a-z 0-9 - . _ ~ becomes %XX ---
std::string urlEncodedString(std::string_view text);
// The inverse, for callers that receive encoded text ("+" stays "+").
std::string urlDecodedString(std::string_view text);

// --- The URL up to, not including, the "?" of its query; unchanged without one ---
std::string URLByStrippingQueryString(const std::string& url);

} // namespace quillet
