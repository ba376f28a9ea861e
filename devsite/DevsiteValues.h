#pragma once

// What the stand-in site's command files and its server share: the two shapes of an
// answer (as the add-on's Dispatcher writes them), a command's values read as the add-on
// reads them (an id, a text, Base64), and the names the control panel lets through.

#include "model/base/SharedUtilities.h"
#include "model/module/EEInterfaceProtocol.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillet::devsite {

// --- answers ---

// A refusal: its kind (kProblemKey) and its message.
inline nlohmann::json refused(const char* problem, const std::string& error) {
    return nlohmann::json{{"success", false}, {"error", error}, {kProblemKey, problem}};
}

inline nlohmann::json succeeded() {
    return nlohmann::json{{"success", true}};
}

// A setting as the module writes it: "y" or "n".
inline const char* yn(bool on) {
    return on ? "y" : "n";
}

inline long long now() {
    return static_cast<long long>(std::time(nullptr));
}

// --- a command's values ---

inline bool has(const nlohmann::json& data, const char* key) {
    return data.is_object() && data.contains(key);
}

// An id the client sent: a positive number or numeric text.
inline std::optional<long long> idValue(const nlohmann::json& data, const char* key) {
    if (!has(data, key)) {
        return std::nullopt;
    }
    const long long id = integerValue(data, key);
    if (id <= 0) {
        return std::nullopt;
    }
    return id;
}

inline std::optional<std::string> text(const nlohmann::json& data, const char* key) {
    if (!has(data, key)) {
        return std::nullopt;
    }
    return textValue(data, key);
}

inline std::string decodeBase64Text(const nlohmann::json& data, const char* key) {
    return stringFromBytes(dataFromBase64String(text(data, key)));
}

// --- names ---

inline constexpr std::size_t kMaxTemplateName = 50;
inline constexpr std::size_t kMaxGroupName = 50;

// Names as the control panel's "alpha_dash" rule (plus ".") lets them through.
inline bool validName(const std::string& name, std::size_t maxLength) {
    if (name.empty() || name.size() > maxLength) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

// The names ExpressionEngine keeps for its own URLs, refused for groups and templates.
inline bool reservedName(const std::string& name) {
    return name == "act" || name == "css" || name == "js";
}

} // namespace quillet::devsite
