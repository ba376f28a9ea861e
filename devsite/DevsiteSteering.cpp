// How a test steers the devsite: the settings it reports and the control requests that
// change them (fault rules, the login form's style, redirect hops, the site's data).
#include "DevsiteServer.h"

#include "model/base/SharedUtilities.h"

#include <string>

namespace quillet::devsite {

using nlohmann::json;

namespace {

constexpr int kMaxHops = 50;

LoginFormStyle formStyleNamed(const std::string& name, bool& known) {
    known = true;
    if (name == "normal") {
        return LoginFormStyle::Normal;
    }
    if (name == "upper_post") {
        return LoginFormStyle::UpperPost;
    }
    if (name == "none") {
        return LoginFormStyle::None;
    }
    if (name == "no_xid") {
        return LoginFormStyle::NoXID;
    }
    if (name == "csrf_token") {
        return LoginFormStyle::CSRFToken;
    }
    known = false;
    return LoginFormStyle::Normal;
}

const char* formStyleName(LoginFormStyle style) {
    switch (style) {
    case LoginFormStyle::Normal:
        return "normal";
    case LoginFormStyle::UpperPost:
        return "upper_post";
    case LoginFormStyle::None:
        return "none";
    case LoginFormStyle::NoXID:
        return "no_xid";
    case LoginFormStyle::CSRFToken:
        return "csrf_token";
    }
    return "normal";
}

} // namespace

json DevsiteServer::settingsJSON() const {
    json failures = json::array();
    for (const FailRule& rule : failRules_) {
        json described = rule.description.is_object() ? rule.description : json::object();
        described["command"] = rule.command;
        described["count"] = rule.remaining;
        described["mode"] = rule.mode;
        described["delay_ms"] = rule.delayMs;
        failures.push_back(std::move(described));
    }
    return json{{"login_route", steering_.loginRoute},
                {"hops", steering_.hops},
                {"refresh_body", steering_.refreshBody},
                {"login_answer", steering_.loginAnswer},
                {"lapsed", steering_.lapsed},
                {"login_form", formStyleName(steering_.loginForm)},
                {"favicon", steering_.favicon},
                {"icon_link", steering_.iconLink},
                {"browser_login", steering_.browserLogin},
                {"sites",
                 [this] {
                     json sites = json::array();
                     for (const DevsiteOtherSite& site : steering_.otherSites) {
                         sites.push_back({{"short_name", site.shortName}, {"label", site.label}});
                     }
                     return sites;
                 }()},
                {"modules_page", steering_.modulesPage},
                {"is_admin", steering_.isAdmin ? json(*steering_.isAdmin) : json(nullptr)},
                {"ee_version", site_.eeVersion()},
                {"module_version", site_.moduleVersion()},
                {"filesync", site_.filesync()},
                {"conditional_saves", site_.conditionalSaves()},
                {"edits_before", editsBefore_.size()},
                {"fail", failures},
                {"log_dropped", logDropped_}};
}

json DevsiteServer::applyControl(const json& control, int& status) {
    // Everything is checked before anything changes, so a bad request changes nothing.
    Steering steering = steering_;
    std::vector<FailRule> failRules = failRules_;
    std::optional<int> eeVersion;
    std::optional<std::string> moduleVersion;
    std::optional<bool> filesync;
    std::optional<bool> conditionalSaves;
    std::optional<bool> unsetType;
    bool expireSessions = false;
    std::vector<json> edits;
    std::vector<std::pair<std::string, json>> editsBefore = editsBefore_;

    auto refuse = [&](const std::string& error) {
        status = 400;
        return json{{"success", false}, {"error", error}};
    };
    auto choice = [&](const json& value, std::initializer_list<const char*> choices,
                      std::string& out) {
        if (!value.is_string() || !oneOf(value.get<std::string>(), choices)) {
            return false;
        }
        out = value.get<std::string>();
        return true;
    };
    auto readFailRule = [&](const json& fault, std::string& error) -> bool {
        if (!fault.is_object()) {
            error = "\"fail\" must be an object, an array of objects or null";
            return false;
        }
        FailRule rule;
        rule.command = fault.value("command", std::string("*"));
        if (fault.contains("count") &&
            (!fault["count"].is_number_integer() || fault["count"] < 1)) {
            error = "\"fail.count\" must be a whole number of at least 1";
            return false;
        }
        rule.remaining = fault.value("count", 1);
        if (!fault.contains("mode") ||
            !choice(fault["mode"],
                    {"403", "500", "invalid_json", "leading_newline_json", "drop", "delay", "drip",
                     "answer", "deep_json", "endless", "redirect", "lost_answer"},
                    rule.mode)) {
            error = "\"fail.mode\" must be one of 403, 500, invalid_json, "
                    "leading_newline_json, drop, delay, drip, answer, deep_json, endless, "
                    "redirect, lost_answer";
            return false;
        }
        auto wholeNumber = [&](const char* key, int& out, int least) {
            if (!fault.contains(key)) {
                return true;
            }
            if (!fault[key].is_number_integer() || fault[key] < least) {
                error = std::string("\"fail.") + key + "\" must be a whole number of at least " +
                        std::to_string(least);
                return false;
            }
            out = fault[key].get<int>();
            return true;
        };
        if (!wholeNumber("delay_ms", rule.delayMs, 0) ||
            !wholeNumber("interval_ms", rule.intervalMs, 1) ||
            !wholeNumber("status", rule.status, 100) || !wholeNumber("depth", rule.depth, 0)) {
            return false;
        }
        if (fault.contains("body_base64")) {
            rule.body = stringFromBytes(dataFromBase64String(textValue(fault, "body_base64")));
        } else if (fault.contains("body")) {
            if (!fault["body"].is_string()) {
                error = "\"fail.body\" must be text";
                return false;
            }
            rule.body = fault["body"].get<std::string>();
        }
        rule.contentType = fault.value("content_type", std::string());
        rule.location = fault.value("location", std::string());
        if (fault.contains("headers")) {
            if (!fault["headers"].is_object()) {
                error = "\"fail.headers\" must be an object of texts";
                return false;
            }
            for (const auto& [name, value] : fault["headers"].items()) {
                if (!value.is_string()) {
                    error = "\"fail.headers\" must be an object of texts";
                    return false;
                }
                rule.headers.emplace_back(name, value.get<std::string>());
            }
        }
        if (rule.mode == "redirect" && rule.location.empty()) {
            error = "a redirect needs \"location\"";
            return false;
        }
        rule.description = fault;
        if (rule.description.contains("body")) {
            rule.description["body"] = std::to_string(rule.body.size()) + " bytes";
        }
        std::erase_if(failRules,
                      [&](const FailRule& held) { return held.command == rule.command; });
        failRules.push_back(rule);
        return true;
    };

    for (const auto& [key, value] : control.items()) {
        if (key == "expire_sessions") {
            if (!value.is_boolean()) {
                return refuse("\"expire_sessions\" must be true or false");
            }
            expireSessions = value.get<bool>();
        } else if (key == "fail") {
            if (value.is_null() || (value.is_array() && value.empty())) {
                failRules.clear();
                continue;
            }
            std::string error;
            if (value.is_array()) {
                for (const json& fault : value) {
                    if (!readFailRule(fault, error)) {
                        return refuse(error);
                    }
                }
            } else if (!readFailRule(value, error)) {
                return refuse(error);
            }
        } else if (key == "modules_page") {
            if (!value.is_boolean()) {
                return refuse("\"modules_page\" must be true or false");
            }
            steering.modulesPage = value.get<bool>();
        } else if (key == "filesync") {
            if (!value.is_boolean()) {
                return refuse("\"filesync\" must be true or false");
            }
            filesync = value.get<bool>();
        } else if (key == "is_admin") {
            if (!value.is_boolean() && !value.is_null()) {
                return refuse("\"is_admin\" must be true, false or null (the user's own flag)");
            }
            steering.isAdmin =
                value.is_null() ? std::nullopt : std::optional<bool>(value.get<bool>());
        } else if (key == "module_version") {
            if (!value.is_string() && !value.is_number()) {
                return refuse("\"module_version\" must be text");
            }
            moduleVersion = value.is_string() ? value.get<std::string>() : value.dump();
        } else if (key == "ee_version") {
            if (!value.is_number_integer() || (value != 1 && value != 2)) {
                return refuse("\"ee_version\" must be 1 or 2");
            }
            eeVersion = value.get<int>();
        } else if (key == "login_route") {
            if (!choice(value, {"direct", "redirect", "refresh", "redirect_page"},
                        steering.loginRoute)) {
                return refuse("\"login_route\" must be direct, redirect, refresh or redirect_page");
            }
        } else if (key == "hops") {
            if (!value.is_number_integer() || value < 1 || value > kMaxHops) {
                return refuse("\"hops\" must be a whole number from 1 to " +
                              std::to_string(kMaxHops));
            }
            steering.hops = value.get<int>();
        } else if (key == "refresh_body") {
            if (!choice(value, {"blank", "login_page"}, steering.refreshBody)) {
                return refuse("\"refresh_body\" must be blank or login_page");
            }
        } else if (key == "login_answer") {
            if (!choice(value, {"redirect", "refresh"}, steering.loginAnswer)) {
                return refuse("\"login_answer\" must be redirect or refresh");
            }
        } else if (key == "lapsed") {
            if (!choice(value, {"login_page", "redirect_loop"}, steering.lapsed)) {
                return refuse("\"lapsed\" must be login_page or redirect_loop");
            }
        } else if (key == "login_form") {
            bool known = false;
            if (value.is_string()) {
                steering.loginForm = formStyleNamed(value.get<std::string>(), known);
            }
            if (!known) {
                return refuse(
                    "\"login_form\" must be normal, upper_post, none, no_xid or csrf_token");
            }
        } else if (key == "favicon") {
            if (!choice(value, {"small", "large", "none"}, steering.favicon)) {
                return refuse("\"favicon\" must be small, large or none");
            }
        } else if (key == "icon_link") {
            if (!value.is_boolean()) {
                return refuse("\"icon_link\" must be true or false");
            }
            steering.iconLink = value.get<bool>();
        } else if (key == "edit") {
            // One change or a list of them, as colleagues make in the control panel.
            const std::vector<json> asked =
                value.is_array() ? value.get<std::vector<json>>() : std::vector<json>{value};
            for (const json& one : asked) {
                if (const std::optional<std::string> problem = site_.editText(one, false)) {
                    return refuse(*problem);
                }
                edits.push_back(one);
            }
        } else if (key == "edit_before") {
            if (value.is_null() || (value.is_array() && value.empty())) {
                editsBefore.clear();
                continue;
            }
            const std::vector<json> asked =
                value.is_array() ? value.get<std::vector<json>>() : std::vector<json>{value};
            for (const json& one : asked) {
                if (!one.is_object() || !one.contains("command") || !one["command"].is_string()) {
                    return refuse("\"edit_before\" names the \"command\" it comes before");
                }
                json edit = one;
                edit.erase("command");
                if (const std::optional<std::string> problem = site_.editText(edit, false)) {
                    return refuse(*problem);
                }
                editsBefore.emplace_back(one["command"].get<std::string>(), std::move(edit));
            }
        } else if (key == "unset_type") {
            if (!value.is_boolean()) {
                return refuse("\"unset_type\" must be true or false");
            }
            unsetType = value.get<bool>();
        } else if (key == "conditional_saves") {
            if (!value.is_boolean()) {
                return refuse("\"conditional_saves\" must be true or false");
            }
            conditionalSaves = value.get<bool>();
        } else if (key == "browser_login") {
            if (!value.is_boolean()) {
                return refuse("\"browser_login\" must be true or false");
            }
            steering.browserLogin = value.get<bool>();
        } else if (key == "sites") {
            steering.otherSites.clear();
            if (value.is_null()) {
                continue;
            }
            if (!value.is_array()) {
                return refuse("\"sites\" must be a list of {\"short_name\", \"label\"}");
            }
            for (const json& site : value) {
                if (!site.is_object() || !site.contains("short_name") ||
                    !site["short_name"].is_string() ||
                    site["short_name"].get<std::string>().empty() ||
                    site["short_name"] == site_.siteName() ||
                    (site.contains("label") && !site["label"].is_string())) {
                    return refuse("\"sites\" must be a list of {\"short_name\", \"label\"}, "
                                  "each named apart from the seed's site");
                }
                steering.otherSites.push_back(
                    {site["short_name"].get<std::string>(),
                     site.value("label", site["short_name"].get<std::string>())});
            }
        } else {
            return refuse("unknown setting \"" + key + "\"");
        }
    }

    steering_ = steering;
    failRules_ = std::move(failRules);
    editsBefore_ = std::move(editsBefore);
    if (conditionalSaves) {
        site_.setConditionalSaves(*conditionalSaves);
    }
    if (unsetType) {
        site_.setUnsetType(*unsetType);
    }
    if (eeVersion) {
        site_.setEEVersion(*eeVersion);
    }
    if (moduleVersion) {
        site_.setModuleVersion(*moduleVersion);
    }
    if (filesync) {
        site_.setFilesync(*filesync);
    }
    if (expireSessions) {
        sessions_.clear();
    }
    for (const json& one : edits) {
        site_.editText(one, true);
    }
    return json{{"success", true}, {"settings", settingsJSON()}};
}

} // namespace quillet::devsite
