#pragma once

// Reading the fields of a module record (template, snippet, variable), held either as a
// JSON object or as the members taken out of an answer's text (EEAnswerRecord). A key
// whose value is JSON null counts as missing.

#include "model/base/SharedUtilities.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

// The members of a record that the model reads, taken one by one out of an answer's
// text (whose other members are never copied). As in a JSON object, a key given twice
// counts by its last value.
class EEAnswerRecord {
  public:
    void clear() { members_.clear(); }
    void set(std::string_view key, nlohmann::json value) {
        members_.emplace_back(key, std::move(value));
    }
    void erase(std::string_view key) {
        std::erase_if(members_, [key](const auto& member) { return member.first == key; });
    }
    // The last value given for the key, or null.
    const nlohmann::json* find(std::string_view key) const {
        for (auto member = members_.rbegin(); member != members_.rend(); ++member) {
            if (member->first == key) {
                return &member->second;
            }
        }
        return nullptr;
    }

  private:
    // Keys are the model's own names (static texts), not the answer's.
    std::vector<std::pair<std::string_view, nlohmann::json>> members_;
};

namespace record {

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

inline const nlohmann::json* member(const EEAnswerRecord& record, const char* key) {
    const nlohmann::json* value = record.find(key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

template <typename Record>
std::optional<long long> optionalInteger(const Record& record, const char* key) {
    const nlohmann::json* value = member(record, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return integerValue(value);
}

template <typename Record>
std::optional<std::string> optionalText(const Record& record, const char* key) {
    const nlohmann::json* value = member(record, key);
    return value == nullptr ? std::nullopt : textValue(value);
}

template <typename Record> bool truth(const Record& record, const char* key) {
    const nlohmann::json* value = member(record, key);
    return value != nullptr && truthValue(value);
}

} // namespace record
} // namespace quillet
