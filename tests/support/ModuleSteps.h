#pragma once

// Runs the module's commands of tests/cases/module-steps.json against a site, as the
// client sends them, and holds each answer to what the client reads: "success", the
// records' keys and kinds, and the values the step names. The devsite and the real
// add-on run the same steps, so the two answer alike.

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace quillet::test {

struct ModuleSite {
    // A reading command with its values as a query ("&key=value..."); the answer, or null.
    std::function<nlohmann::json(const std::string& command, const std::string& query)> read;
    // A changing command with its values; the answer, or null.
    std::function<nlohmann::json(const std::string& command, const nlohmann::json& data)> change;
};

namespace modulesteps {

inline const nlohmann::json* at(const nlohmann::json& answer, const std::string& path) {
    const nlohmann::json* value = &answer;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::string key = path.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!value->is_object() || !value->contains(key)) {
            return nullptr;
        }
        value = &(*value)[key];
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return value;
}

inline bool yesNo(const nlohmann::json& value) {
    return value.is_string() && (value == "y" || value == "n");
}

// The record kinds the client reads, by their keys.
inline void expectRecord(const nlohmann::json& record, const std::string& kind,
                         const std::string& where) {
    ASSERT_TRUE(record.is_object()) << where << ": " << record.dump();
    EXPECT_TRUE(record.value("id", nlohmann::json()).is_number_integer()) << where;
    EXPECT_TRUE(record.value("name", nlohmann::json()).is_string()) << where;
    if (kind == "template") {
        for (const char* key : {"cache_refresh", "last_modified", "hits", "group_id"}) {
            EXPECT_TRUE(record.value(key, nlohmann::json()).is_number_integer())
                << where << " " << key;
        }
        for (const char* key : {"should_cache", "allow_php", "php_parse_output"}) {
            EXPECT_TRUE(yesNo(record.value(key, nlohmann::json()))) << where << " " << key;
        }
        EXPECT_TRUE(record.value("type", nlohmann::json()).is_string()) << where;
    }
    if (kind == "template" || kind == "item") {
        EXPECT_TRUE(record.value("data", nlohmann::json()).is_string()) << where;
    }
}

inline void expectRecords(const nlohmann::json& value, const std::string& kind,
                          const std::string& where) {
    if (kind == "group" || kind == "template" || kind == "item") {
        expectRecord(value, kind, where);
    } else if (kind == "group_list" || kind == "item_list" || kind == "template_list") {
        ASSERT_TRUE(value.is_array()) << where;
        for (const auto& record : value) {
            expectRecord(record, kind.substr(0, kind.size() - 5), where);
        }
    } else if (kind == "site_list") {
        ASSERT_TRUE(value.is_array() && !value.empty()) << where;
        for (const auto& site : value) {
            EXPECT_TRUE(site.value("id", nlohmann::json()).is_number_integer()) << where;
            EXPECT_TRUE(site.value("short_name", nlohmann::json()).is_string()) << where;
            EXPECT_TRUE(site.value("label", nlohmann::json()).is_string()) << where;
        }
    } else if (kind == "text_list") {
        ASSERT_TRUE(value.is_array() && !value.empty()) << where;
        for (const auto& text : value) {
            EXPECT_TRUE(text.is_string()) << where;
        }
    } else if (kind == "template_map") {
        // An object of records by id, or an empty array for an empty group.
        ASSERT_TRUE(value.is_object() || (value.is_array() && value.empty())) << where;
        for (const auto& [id, record] : value.items()) {
            expectRecord(record, "template", where + " " + id);
        }
    } else {
        ADD_FAILURE() << where << ": no record kind " << kind;
    }
}

// Whether a list holds an element whose members include all of `members` (an id list:
// whether it holds the value).
inline bool holds(const nlohmann::json& list, const nlohmann::json& members) {
    if (!list.is_array()) {
        return false;
    }
    for (const auto& element : list) {
        bool all = element == members;
        if (!all && members.is_object() && element.is_object()) {
            all = true;
            for (const auto& [key, value] : members.items()) {
                all = all && element.contains(key) && element[key] == value;
            }
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// "$name" stands for the value an earlier step saved.
inline nlohmann::json resolved(const nlohmann::json& value,
                               const std::map<std::string, nlohmann::json>& saved) {
    if (value.is_string() && value.get<std::string>().rfind('$', 0) == 0) {
        auto found = saved.find(value.get<std::string>().substr(1));
        return found == saved.end() ? nlohmann::json() : found->second;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, item] : value.items()) {
            out[key] = resolved(item, saved);
        }
        return out;
    }
    return value;
}

inline std::string queryOf(const nlohmann::json& values) {
    std::string query;
    for (const auto& [key, value] : values.items()) {
        query += "&" + key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    return query;
}

} // namespace modulesteps

inline void runModuleSteps(const ModuleSite& site) {
    using namespace modulesteps;
    std::ifstream file(std::string(QUILLET_SOURCE_DIR) + "/tests/cases/module-steps.json");
    const nlohmann::json steps = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(steps.is_object() && steps.contains("steps")) << "tests/cases/module-steps.json";
    std::map<std::string, nlohmann::json> saved;
    int number = 0;
    for (const nlohmann::json& step : steps.at("steps")) {
        const std::string command = step.at("command");
        const std::string where = "step " + std::to_string(++number) + " (" + command + ")";
        const nlohmann::json answer =
            step.contains("get") ? site.read(command, queryOf(resolved(step.at("get"), saved)))
                                 : site.change(command, resolved(step.at("post"), saved));
        ASSERT_TRUE(answer.is_object()) << where << ": no JSON answer";
        const bool success = answer.value("success", false) == true;
        ASSERT_EQ(success, step.at("success").get<bool>()) << where << ": " << answer.dump();
        if (!success) {
            EXPECT_TRUE(answer.value("error", nlohmann::json()).is_string()) << where;
            // Every refusal names its kind, but a conflict, which carries the site's record.
            EXPECT_TRUE(answer.value("conflict", false) == true ||
                        answer.value("problem", nlohmann::json()).is_string())
                << where << ": " << answer.dump();
        }
        // A refusal may carry records and values too (a conflict carries the item).
        const nlohmann::json records = step.value("records", nlohmann::json::object());
        const nlohmann::json equal = step.value("equal", nlohmann::json::object());
        const nlohmann::json save = step.value("save", nlohmann::json::object());
        // "contains": a list at the path holds an element with those members;
        // "absent": the answer has none of those paths.
        const nlohmann::json contains = step.value("contains", nlohmann::json::object());
        const nlohmann::json absent = step.value("absent", nlohmann::json::array());
        for (const auto& [path, kind] : records.items()) {
            const nlohmann::json* value = at(answer, path);
            ASSERT_NE(value, nullptr) << where << ": no " << path << " in " << answer.dump();
            expectRecords(*value, kind, where + " " + path);
        }
        for (const auto& [path, expected] : equal.items()) {
            const nlohmann::json* value = at(answer, path);
            ASSERT_NE(value, nullptr) << where << ": no " << path << " in " << answer.dump();
            EXPECT_EQ(*value, resolved(expected, saved)) << where << " " << path;
        }
        for (const auto& [path, members] : contains.items()) {
            const nlohmann::json* value = at(answer, path);
            ASSERT_NE(value, nullptr) << where << ": no " << path << " in " << answer.dump();
            EXPECT_TRUE(holds(*value, resolved(members, saved)))
                << where << " " << path << " holds no " << resolved(members, saved).dump() << ": "
                << value->dump();
        }
        for (const auto& path : absent) {
            EXPECT_EQ(at(answer, path.get<std::string>()), nullptr)
                << where << ": " << path << " in " << answer.dump();
        }
        if (!success) {
            continue;
        }
        for (const auto& [name, path] : save.items()) {
            const nlohmann::json* value = at(answer, path.get<std::string>());
            ASSERT_NE(value, nullptr) << where << ": nothing to save at " << path;
            saved[name] = *value;
        }
    }
}

} // namespace quillet::test
