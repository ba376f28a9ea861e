#pragma once

// Reading the fields of a module record (template, snippet, variable). A key whose
// value is JSON null counts as missing.

#include "SharedUtilities.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillet::record {

inline const nlohmann::json* member(const nlohmann::json& record, const char* key) {
    if (!record.is_object()) {
        return nullptr;
    }
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

inline std::optional<long long> optionalInteger(const nlohmann::json& record, const char* key) {
    const nlohmann::json* value = member(record, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return integerValue(value);
}

inline std::optional<std::string> optionalText(const nlohmann::json& record, const char* key) {
    if (member(record, key) == nullptr) {
        return std::nullopt;
    }
    return textValue(record, key);
}

inline bool truth(const nlohmann::json& record, const char* key) {
    const nlohmann::json* value = member(record, key);
    return value != nullptr && truthValue(value);
}

} // namespace quillet::record
