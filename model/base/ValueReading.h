#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// --- Reading values from JSON answers and attribute texts ---
// True for JSON true, a non-zero number, or text whose first character after leading
// blanks, an optional sign and leading zeros is Y, y, T, t or 1-9. Null: false.
bool truthValue(const nlohmann::json* value);
bool truthValue(const nlohmann::json& object, std::string_view key);
// A JSON number, or text read by its leading decimal number; 0 otherwise.
long long integerValue(const nlohmann::json* value);
long long integerValue(const nlohmann::json& object, std::string_view key);
double numberValue(const nlohmann::json* value);
double numberValue(const nlohmann::json& object, std::string_view key);
// Text of a JSON string, or the decimal text of a number; absent otherwise.
std::optional<std::string> textValue(const nlohmann::json& object, std::string_view key);
std::optional<std::string> textValue(const nlohmann::json* value);
// Whether two version values (text, or a number read by its decimal text) name the same
// version: each is read by its leading dot-separated whole numbers, part by part, a
// missing part counting as 0 ("1.1" is "1.1.0" and not "1.10"). A value with no leading
// number names no version and matches none.
bool sameVersion(const nlohmann::json* a, const nlohmann::json* b);

} // namespace quillet
