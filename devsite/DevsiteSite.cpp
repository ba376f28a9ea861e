#include "DevsiteSite.h"

#include "DevsiteJSON.h"
#include "model/base/SHA256.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEInterfaceProtocol.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <unordered_map>

namespace quillet::devsite {

using nlohmann::json;

namespace {

// Names as the control panel's "alpha_dash" rule (plus ".") lets them through.
bool validName(const std::string& name, std::size_t maxLength) {
    if (name.empty() || name.size() > maxLength) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

// The names ExpressionEngine keeps for its own URLs, refused for groups and templates.
bool reservedName(const std::string& name) {
    return name == "act" || name == "css" || name == "js";
}

constexpr std::size_t kMaxTemplateName = 50;
constexpr std::size_t kMaxGroupName = 50;

const std::vector<std::string> kTemplateTypes = {"webpage", "static", "css", "feed",
                                                 "rss",     "js",     "xml"};

const char* yn(bool on) {
    return on ? "y" : "n";
}

long long now() {
    return static_cast<long long>(std::time(nullptr));
}

// A refusal: its kind (kProblemKey) and its message.
json failure(const char* problem, const std::string& error) {
    return json{{"success", false}, {"error", error}, {kProblemKey, problem}};
}

json succeeded() {
    return json{{"success", true}};
}

bool has(const json& data, const char* key) {
    return data.is_object() && data.contains(key);
}

// An id the client sent: a positive number or numeric text.
std::optional<long long> idValue(const json& data, const char* key) {
    if (!has(data, key)) {
        return std::nullopt;
    }
    long long id = integerValue(data, key);
    if (id <= 0) {
        return std::nullopt;
    }
    return id;
}

std::optional<std::string> text(const json& data, const char* key) {
    if (!has(data, key)) {
        return std::nullopt;
    }
    return textValue(data, key);
}

std::string decodeBase64Text(const json& data, const char* key) {
    return stringFromBytes(dataFromBase64String(text(data, key)));
}

// --- seed reading ---

struct SeedReader {
    std::string& error;

    bool fail(const std::string& reason) {
        error = reason;
        return false;
    }

    // Text of `key`: absent key gives the fallback; a number is taken as its text.
    bool readText(const json& object, const char* key, std::string& out, const char* where) {
        if (!object.contains(key) || object[key].is_null()) {
            return true;
        }
        const json& value = object[key];
        if (value.is_string()) {
            out = value.get<std::string>();
            return true;
        }
        if (value.is_number()) {
            out = value.dump();
            return true;
        }
        return fail(std::string(where) + ": \"" + key + "\" must be text");
    }

    bool readInteger(const json& object, const char* key, long long& out, const char* where) {
        if (!object.contains(key) || object[key].is_null()) {
            return true;
        }
        const json& value = object[key];
        if (!value.is_number() && !value.is_string()) {
            return fail(std::string(where) + ": \"" + key + "\" must be a number");
        }
        out = integerValue(&value);
        return true;
    }

    bool readFlag(const json& object, const char* key, bool& out) {
        if (object.contains(key) && !object[key].is_null()) {
            out = truthValue(object, key);
        }
        return true;
    }

    bool readArray(const json& seed, const char* key, const char* where) {
        if (seed.contains(key) && !seed[key].is_null() && !seed[key].is_array()) {
            return fail(std::string(where) + ": \"" + key + "\" must be an array");
        }
        return true;
    }
};

// Realistic filler for generated templates, by type.
const std::string& fillerFor(const std::string& type) {
    static const std::unordered_map<std::string, std::string> filler = {
        {"webpage", "{embed=\"includes/header\"}\n"
                    "<div class=\"entries\">\n"
                    "{exp:channel:entries channel=\"news\" limit=\"10\" disable=\"member_data\"}\n"
                    "  <article>\n"
                    "    <h2><a href=\"{title_permalink='news/article'}\">{title}</a></h2>\n"
                    "    <p class=\"meta\">{entry_date format=\"%F %d, %Y\"} by {author}</p>\n"
                    "    {summary}\n"
                    "  </article>\n"
                    "{/exp:channel:entries}\n"
                    "</div>\n"
                    "{embed=\"includes/footer\"}\n"},
        {"static", "<section class=\"panel\">\n"
                   "  <h2>About this site</h2>\n"
                   "  <p>We write about gardens, kitchens and the tools that make both.</p>\n"
                   "  <ul><li><a href=\"/about/\">About</a></li><li><a "
                   "href=\"/contact/\">Contact</a></li></ul>\n"
                   "</section>\n"},
        {"css", "body { font: 16px/1.5 Georgia, serif; color: #222; background: #fdfcf8; }\n"
                ".entries article { margin: 0 0 2em; padding-bottom: 1em; border-bottom: 1px "
                "solid #ddd; }\n"
                "a:link, a:visited { color: #2a5d8f; text-decoration: none; }\n"},
        {"js", "document.addEventListener('DOMContentLoaded', function () {\n"
               "  var toggles = document.querySelectorAll('[data-toggle]');\n"
               "  toggles.forEach(function (el) {\n"
               "    el.addEventListener('click', function () { "
               "document.getElementById(el.dataset.toggle).classList.toggle('open'); });\n"
               "  });\n"
               "});\n"},
        {"xml", "<url><loc>{path='news/article'}</loc><changefreq>weekly</changefreq>"
                "<priority>0.5</priority></url>\n"},
        {"feed", "{exp:channel:entries channel=\"news\" limit=\"20\" dynamic_start=\"on\"}\n"
                 "<item>\n  <title>{exp:xml_encode}{title}{/exp:xml_encode}</title>\n"
                 "  <link>{title_permalink='news/article'}</link>\n"
                 "  <pubDate>{gmt_entry_date format=\"%D, %d %M %Y %H:%i:%s %Q\"}</pubDate>\n"
                 "</item>\n{/exp:channel:entries}\n"},
    };
    return filler.at(type);
}

} // namespace

std::string DevsiteSite::defaultModuleVersion(int eeVersion) {
    return eeVersion == 1 ? "1.1" : "1.3";
}

void DevsiteSite::setEEVersion(int version) {
    eeVersion_ = version;
    moduleVersion_ = defaultModuleVersion(version);
}

std::optional<DevsiteSite> DevsiteSite::fromSeed(const json& seed, std::string& error) {
    SeedReader reader{error};
    if (!seed.is_object()) {
        error = "the seed must be a JSON object";
        return std::nullopt;
    }
    DevsiteSite site;
    long long eeVersion = 2;
    if (!reader.readText(seed, "site_name", site.siteName_, "seed") ||
        !reader.readText(seed, "site_label", site.siteLabel_, "seed") ||
        !reader.readInteger(seed, "ee_version", eeVersion, "seed") ||
        !reader.readFlag(seed, "filesync", site.filesync_) ||
        !reader.readArray(seed, "users", "seed") || !reader.readArray(seed, "groups", "seed") ||
        !reader.readArray(seed, "snippets", "seed") ||
        !reader.readArray(seed, "variables", "seed")) {
        return std::nullopt;
    }
    if (eeVersion != 1 && eeVersion != 2) {
        error = "seed: \"ee_version\" must be 1 or 2";
        return std::nullopt;
    }
    site.eeVersion_ = static_cast<int>(eeVersion);
    site.moduleVersion_ = defaultModuleVersion(site.eeVersion_);
    if (!reader.readText(seed, "module_version", site.moduleVersion_, "seed")) {
        return std::nullopt;
    }

    for (const json& record : seed.value("users", json::array())) {
        DevsiteUser user;
        if (!record.is_object()) {
            error = "seed: every user must be an object";
            return std::nullopt;
        }
        if (!reader.readText(record, "username", user.username, "user") ||
            !reader.readText(record, "password", user.password, "user") ||
            !reader.readFlag(record, "is_admin", user.isAdmin)) {
            return std::nullopt;
        }
        if (user.username.empty()) {
            error = "seed: a user has no \"username\"";
            return std::nullopt;
        }
        site.users_.push_back(std::move(user));
    }

    // Seeds may hold what the control panel would refuse (duplicate names, odd
    // characters, unknown types): tests use them to reach the client's edge cases.
    long long startTime = now();
    for (const json& record : seed.value("groups", json::array())) {
        if (!record.is_object()) {
            error = "seed: every group must be an object";
            return std::nullopt;
        }
        DevsiteGroup group;
        group.id = site.nextGroupID_++;
        if (!reader.readText(record, "name", group.name, "group")) {
            return std::nullopt;
        }
        if (group.name.empty()) {
            error = "seed: a group has no \"name\"";
            return std::nullopt;
        }
        if (!reader.readArray(record, "templates", "group")) {
            return std::nullopt;
        }
        for (const json& t : record.value("templates", json::array())) {
            if (!t.is_object()) {
                error = "seed: every template of group \"" + group.name + "\" must be an object";
                return std::nullopt;
            }
            DevsiteTemplate tmpl;
            tmpl.id = site.nextTemplateID_++;
            tmpl.groupID = group.id;
            tmpl.lastModified = startTime;
            if (!reader.readText(t, "name", tmpl.name, "template") ||
                !reader.readText(t, "type", tmpl.type, "template") ||
                !reader.readText(t, "data", tmpl.data, "template") ||
                !reader.readFlag(t, "allow_php", tmpl.allowPHP) ||
                !reader.readFlag(t, "php_parse_output", tmpl.phpParseOutput) ||
                !reader.readFlag(t, "should_cache", tmpl.shouldCache) ||
                !reader.readInteger(t, "cache_refresh", tmpl.cacheRefresh, "template") ||
                !reader.readInteger(t, "hits", tmpl.hits, "template") ||
                !reader.readInteger(t, "last_modified", tmpl.lastModified, "template")) {
                return std::nullopt;
            }
            if (tmpl.name.empty()) {
                error = "seed: a template of group \"" + group.name + "\" has no \"name\"";
                return std::nullopt;
            }
            group.templateIDs.insert(tmpl.id);
            site.templates_.emplace(tmpl.id, std::move(tmpl));
        }
        site.groups_.emplace(group.id, std::move(group));
    }

    if (seed.contains("default_group") && !seed["default_group"].is_null()) {
        std::string name;
        if (!reader.readText(seed, "default_group", name, "seed")) {
            return std::nullopt;
        }
        for (const auto& [id, group] : site.groups_) {
            if (group.name == name) {
                site.defaultGroup_ = id;
                break;
            }
        }
        if (!site.defaultGroup_) {
            error = "seed: \"default_group\" names no group: " + name;
            return std::nullopt;
        }
    }
    // A raw default id, which may name no group at all (a broken site).
    if (seed.contains("default_group_id") && !seed["default_group_id"].is_null()) {
        long long id = 0;
        if (!reader.readInteger(seed, "default_group_id", id, "seed")) {
            return std::nullopt;
        }
        site.defaultGroup_ = id;
    }

    struct ItemList {
        const char* key;
        std::map<long long, DevsiteItem>& items;
        long long& nextID;
    };
    for (ItemList list : {ItemList{"snippets", site.snippets_, site.nextSnippetID_},
                          ItemList{"variables", site.variables_, site.nextVariableID_}}) {
        for (const json& record : seed.value(list.key, json::array())) {
            if (!record.is_object()) {
                error = std::string("seed: every entry of \"") + list.key + "\" must be an object";
                return std::nullopt;
            }
            DevsiteItem item;
            item.id = list.nextID++;
            if (!reader.readText(record, "name", item.name, list.key) ||
                !reader.readText(record, "data", item.data, list.key)) {
                return std::nullopt;
            }
            if (item.name.empty()) {
                error = std::string("seed: an entry of \"") + list.key + "\" has no \"name\"";
                return std::nullopt;
            }
            list.items.emplace(item.id, std::move(item));
        }
    }
    return site;
}

void DevsiteSite::generateGroups(int groups, int templatesPerGroup, int templateBytes) {
    static const char* const types[] = {"webpage", "static", "css", "js", "xml", "feed"};
    groups_.clear();
    templates_.clear();
    defaultGroup_.reset();
    nextGroupID_ = 1;
    nextTemplateID_ = 1;
    long long startTime = now();
    int groupWidth = static_cast<int>(std::to_string(std::max(groups, 1)).size());
    int templateWidth = static_cast<int>(std::to_string(std::max(templatesPerGroup, 1)).size());
    auto padded = [](int number, int width) {
        std::string digits = std::to_string(number);
        return std::string(static_cast<std::size_t>(std::max(0, width - int(digits.size()))), '0') +
               digits;
    };
    for (int g = 1; g <= groups; ++g) {
        DevsiteGroup group;
        group.id = nextGroupID_++;
        group.name = "group_" + padded(g, groupWidth);
        for (int t = 1; t <= templatesPerGroup; ++t) {
            DevsiteTemplate tmpl;
            tmpl.id = nextTemplateID_++;
            tmpl.groupID = group.id;
            tmpl.name = "template_" + padded(t, templateWidth);
            tmpl.type = types[(t - 1) % std::size(types)];
            tmpl.lastModified = startTime;
            tmpl.hits = (g * 31 + t * 7) % 500;
            const std::string& filler = fillerFor(tmpl.type);
            std::string text = "{!-- " + group.name + "/" + tmpl.name + " --}\n";
            while (text.size() < static_cast<std::size_t>(templateBytes)) {
                text += filler;
            }
            text.resize(static_cast<std::size_t>(std::max(templateBytes, 0)));
            tmpl.data = std::move(text);
            group.templateIDs.insert(tmpl.id);
            templates_.emplace(tmpl.id, std::move(tmpl));
        }
        if (!defaultGroup_) {
            defaultGroup_ = group.id;
        }
        groups_.emplace(group.id, std::move(group));
    }
}

const DevsiteUser* DevsiteSite::authenticate(const std::string& username,
                                             const std::string& password) const {
    const DevsiteUser* found = user(username);
    return found && found->password == password ? found : nullptr;
}

const DevsiteUser* DevsiteSite::user(const std::string& username) const {
    for (const DevsiteUser& u : users_) {
        if (u.username == username) {
            return &u;
        }
    }
    return nullptr;
}

// --- records ---

json DevsiteSite::templateRecord(const DevsiteTemplate& tmpl) const {
    if (!tmpl.base64) {
        tmpl.base64 = base64EncodedString(bytesFromString(tmpl.data));
    }
    json record{{"id", tmpl.id},
                {"group_id", tmpl.groupID},
                {"name", tmpl.name},
                {"type", tmpl.type},
                {"cache_refresh", tmpl.cacheRefresh},
                {"last_modified", tmpl.lastModified},
                {"should_cache", yn(tmpl.shouldCache)},
                {"allow_php", yn(tmpl.allowPHP)},
                {"php_parse_output", yn(tmpl.phpParseOutput)},
                {"hits", tmpl.hits},
                {"data", *tmpl.base64}};
    if (!tmpl.lastAuthor.empty()) {
        record["last_author"] = tmpl.lastAuthor;
    }
    return record;
}

json DevsiteSite::writtenTemplateRecord(const DevsiteTemplate& tmpl) const {
    DevsiteTemplate::RecordFields fields{
        tmpl.id,   tmpl.groupID, tmpl.cacheRefresh, tmpl.hits,           tmpl.lastModified,
        tmpl.name, tmpl.type,    tmpl.allowPHP,     tmpl.phpParseOutput, tmpl.shouldCache};
    if (!tmpl.base64 || !tmpl.recordText || tmpl.recordText->first != fields) {
        const std::string text = compactJSON(templateRecord(tmpl));
        tmpl.recordText.emplace(std::move(fields), text);
    }
    const std::string& text = tmpl.recordText->second;
    return json::binary(json::binary_t::container_type(text.begin(), text.end()));
}

json DevsiteSite::groupRecord(const DevsiteGroup& group) const {
    return json{{"id", group.id}, {"name", group.name}};
}

json DevsiteSite::itemRecord(const DevsiteItem& item) {
    return json{{"id", item.id},
                {"name", item.name},
                {"data", base64EncodedString(bytesFromString(item.data))}};
}

DevsiteTemplate* DevsiteSite::findTemplate(const json& data, const char* key) {
    auto id = idValue(data, key);
    if (!id) {
        return nullptr;
    }
    auto found = templates_.find(*id);
    return found == templates_.end() ? nullptr : &found->second;
}

DevsiteGroup* DevsiteSite::findGroup(const json& data, const char* key) {
    auto id = idValue(data, key);
    if (!id) {
        return nullptr;
    }
    auto found = groups_.find(*id);
    return found == groups_.end() ? nullptr : &found->second;
}

bool DevsiteSite::groupHasTemplateNamed(const DevsiteGroup& group, const std::string& name,
                                        long long exceptID) const {
    for (long long id : group.templateIDs) {
        if (id != exceptID && templates_.at(id).name == name) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> DevsiteSite::editText(const json& edit, bool apply) {
    if (!edit.is_object() || !edit.contains("text") || !edit["text"].is_string()) {
        return "\"edit\" must be an object with a \"text\"";
    }
    const std::string text = edit["text"].get<std::string>();
    if (edit.contains("template") && edit["template"].is_string()) {
        const std::string path = edit["template"].get<std::string>();
        const std::size_t slash = path.find('/');
        if (slash != std::string::npos) {
            for (auto& [id, group] : groups_) {
                if (group.name != path.substr(0, slash)) {
                    continue;
                }
                for (const long long templateID : group.templateIDs) {
                    DevsiteTemplate& tmpl = templates_.at(templateID);
                    if (tmpl.name == path.substr(slash + 1)) {
                        if (apply) {
                            tmpl.data = text;
                            touch(tmpl);
                            tmpl.lastAuthor = edit.value("by", std::string());
                        }
                        return std::nullopt;
                    }
                }
            }
        }
        return "no template \"" + path + "\" (group/name)";
    }
    for (const char* kind : {"snippet", "variable"}) {
        if (!edit.contains(kind) || !edit[kind].is_string()) {
            continue;
        }
        auto& items = std::string_view(kind) == "snippet" ? snippets_ : variables_;
        for (auto& [id, item] : items) {
            if (item.name == edit[kind].get<std::string>()) {
                if (apply) {
                    item.data = text;
                }
                return std::nullopt;
            }
        }
        return std::string("no ") + kind + " \"" + edit[kind].get<std::string>() + "\"";
    }
    return "\"edit\" names a \"template\", \"snippet\" or \"variable\"";
}

void DevsiteSite::touch(DevsiteTemplate& tmpl) {
    tmpl.lastModified = now();
    tmpl.base64.reset();
    tmpl.recordText.reset();
    tmpl.version = 0;
    tmpl.lastAuthor.clear();
}

// --- commands ---

std::optional<json> DevsiteSite::runCommand(const std::string& command, const json& data) {
    static const ItemKind snippet{"snippet", "snippets", "snippet_id", "snippet", 75};
    static const ItemKind variable{"variable", "variables", "variable_id", "global variable", 50};
    using Handler = std::function<json(DevsiteSite&, const json&)>;
    static const std::unordered_map<std::string, Handler> handlers = {
        {"list_all", [](DevsiteSite& s, const json&) { return s.listAll(); }},
        {"changes_since", [](DevsiteSite& s, const json& d) { return s.changesSince(d); }},
        {"list_groups", [](DevsiteSite& s, const json&) { return s.listGroups(); }},
        {"list_templates_for_group", &DevsiteSite::listTemplatesForGroup},
        {"read_template_data", &DevsiteSite::readTemplateData},
        {"update_template", &DevsiteSite::updateTemplate},
        {"create_template", &DevsiteSite::createTemplate},
        {"rename_template", &DevsiteSite::renameTemplate},
        {"move_template", &DevsiteSite::moveTemplate},
        {"delete_template", &DevsiteSite::deleteTemplate},
        {"set_php", &DevsiteSite::setPHP},
        {"set_caching", &DevsiteSite::setCaching},
        {"set_hits", &DevsiteSite::setHits},
        {"set_type", &DevsiteSite::setType},
        {"set_site_default", &DevsiteSite::setSiteDefault},
        {"create_group", &DevsiteSite::createGroup},
        {"rename_group", &DevsiteSite::renameGroup},
        {"delete_group", &DevsiteSite::deleteGroup},
        {"list_snippets",
         [](DevsiteSite& s, const json&) { return s.listItems(s.snippets_, snippet); }},
        {"create_snippet",
         [](DevsiteSite& s, const json& d) {
             return s.createItem(s.snippets_, s.nextSnippetID_, snippet, d);
         }},
        {"rename_snippet",
         [](DevsiteSite& s, const json& d) { return s.renameItem(s.snippets_, snippet, d); }},
        {"delete_snippet",
         [](DevsiteSite& s, const json& d) { return s.deleteItem(s.snippets_, snippet, d); }},
        {"update_snippet",
         [](DevsiteSite& s, const json& d) { return s.updateItem(s.snippets_, snippet, d); }},
        {"read_snippet_data",
         [](DevsiteSite& s, const json& d) { return s.readItem(s.snippets_, snippet, d); }},
        {"list_variables",
         [](DevsiteSite& s, const json&) { return s.listItems(s.variables_, variable); }},
        {"create_variable",
         [](DevsiteSite& s, const json& d) {
             return s.createItem(s.variables_, s.nextVariableID_, variable, d);
         }},
        {"rename_variable",
         [](DevsiteSite& s, const json& d) { return s.renameItem(s.variables_, variable, d); }},
        {"delete_variable",
         [](DevsiteSite& s, const json& d) { return s.deleteItem(s.variables_, variable, d); }},
        {"update_variable",
         [](DevsiteSite& s, const json& d) { return s.updateItem(s.variables_, variable, d); }},
        {"read_variable_data",
         [](DevsiteSite& s, const json& d) { return s.readItem(s.variables_, variable, d); }},
    };
    auto handler = handlers.find(command);
    if (handler == handlers.end()) {
        return std::nullopt;
    }
    // ExpressionEngine 1 has no snippets; its module has no snippet commands.
    if (eeVersion_ == 1 && command.find("snippet") != std::string::npos) {
        return failure(kProblemInvalid, "Snippets are not available in ExpressionEngine 1.");
    }
    return handler->second(*this, data);
}

json DevsiteSite::listAll() const {
    json groups = json::array();
    for (const auto& [id, group] : groups_) {
        json record = groupRecord(group);
        json templates = json::array();
        for (long long templateID : group.templateIDs) {
            templates.push_back(writtenTemplateRecord(templates_.at(templateID)));
        }
        record["templates"] = std::move(templates);
        groups.push_back(std::move(record));
    }
    json answer = succeeded();
    answer["groups"] = std::move(groups);
    answer["variables"] = listItems(variables_, {"variable", "variables", "", "", 0})["variables"];
    if (eeVersion_ != 1) {
        answer["snippets"] = listItems(snippets_, {"snippet", "snippets", "", "", 0})["snippets"];
    }
    if (defaultGroup_) {
        answer["index"] = *defaultGroup_;
    }
    answer["site_name"] = siteName_;
    answer[kChangesTokenKey] = handOutToken();
    return answer;
}

json DevsiteSite::listGroups() const {
    json groups = json::array();
    for (const auto& [id, group] : groups_) {
        groups.push_back(groupRecord(group));
    }
    json answer = succeeded();
    answer["groups"] = std::move(groups);
    return answer;
}

json DevsiteSite::listTemplatesForGroup(const json& data) {
    const DevsiteGroup* group = findGroup(data, "group_id");
    if (!group) {
        return failure(kProblemNotFound, "The template group does not exist.");
    }
    // PHP's json_encode writes an empty associative array as [].
    json templates = group->templateIDs.empty() ? json::array() : json::object();
    for (long long id : group->templateIDs) {
        templates[std::to_string(id)] = templateRecord(templates_.at(id));
    }
    json answer = succeeded();
    answer["templates"] = std::move(templates);
    return answer;
}

json DevsiteSite::readTemplateData(const json& data) {
    const DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    json answer = succeeded();
    answer["template"] = templateRecord(*tmpl);
    return answer;
}

std::vector<std::string> DevsiteSite::templateTypes() const {
    std::vector<std::string> types = kTemplateTypes;
    if (unsetType_) {
        types.push_back("unset");
    }
    return types;
}

bool DevsiteSite::knowsType(const std::string& type) const {
    const std::vector<std::string> types = templateTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::optional<json> DevsiteSite::refusedSave(const json& data, const std::string& stored,
                                             const char* recordKey, json record) const {
    if (!conditionalSaves_ || !has(data, kExpectedTextKey)) {
        return std::nullopt;
    }
    const json& expected = data[kExpectedTextKey];
    const bool wellFormed =
        expected.is_array() && !expected.empty() && expected.size() <= kMostExpectedTexts &&
        std::all_of(expected.begin(), expected.end(), [](const json& digest) {
            return digest.is_string() && digest.get_ref<const std::string&>().size() == 64 &&
                   digest.get_ref<const std::string&>().find_first_not_of("0123456789abcdef") ==
                       std::string::npos;
        });
    if (!wellFormed) {
        return failure(kProblemInvalid,
                       std::string("\"") + kExpectedTextKey + "\" must be a list of 1 to " +
                           std::to_string(kMostExpectedTexts) + " SHA-256 digests.");
    }
    const std::string digest = hexDigest(sha256(stored));
    for (const json& one : expected) {
        if (one == digest) {
            return std::nullopt;
        }
    }
    // Not a refusal of a kind: a conflict carries kConflictKey and the site's record.
    json answer = {
        {"success", false},
        {"error", std::string("The ") + recordKey +
                      " was changed on the site since it was loaded; nothing was saved."}};
    answer[kConflictKey] = true;
    answer[recordKey] = std::move(record);
    return answer;
}

json DevsiteSite::updateTemplate(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    if (std::optional<json> refused =
            refusedSave(data, tmpl->data, "template", templateRecord(*tmpl))) {
        return *refused;
    }
    tmpl->data = decodeBase64Text(data, "template_data");
    touch(*tmpl);
    json answer = succeeded();
    answer["template"] = templateRecord(*tmpl);
    return answer;
}

json DevsiteSite::createTemplate(const json& data) {
    DevsiteGroup* group = findGroup(data, "group_id");
    if (!group) {
        return failure(kProblemNotFound, "The template group does not exist.");
    }
    std::string name = text(data, "name").value_or("");
    std::string type = text(data, "type").value_or("webpage");
    if (!validName(name, kMaxTemplateName)) {
        return failure(kProblemInvalid, "The template name contains illegal characters.");
    }
    if (reservedName(name)) {
        return failure(kProblemInvalid, "This name is reserved by ExpressionEngine.");
    }
    if (!knowsType(type)) {
        return failure(kProblemInvalid, "Unknown template type: " + type);
    }
    if (groupHasTemplateNamed(*group, name, 0)) {
        return failure(kProblemInvalid, "A template with that name already exists in this group.");
    }
    DevsiteTemplate tmpl;
    tmpl.id = nextTemplateID_++;
    tmpl.groupID = group->id;
    tmpl.name = name;
    tmpl.type = type;
    tmpl.lastModified = now();
    group->templateIDs.insert(tmpl.id);
    auto [it, inserted] = templates_.emplace(tmpl.id, std::move(tmpl));
    json answer = succeeded();
    answer["template_id"] = it->first;
    answer["template"] = templateRecord(it->second);
    return answer;
}

json DevsiteSite::renameTemplate(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    std::string name = text(data, "name").value_or("");
    std::string type = text(data, "type").value_or(tmpl->type);
    if (!validName(name, kMaxTemplateName)) {
        return failure(kProblemInvalid, "The template name contains illegal characters.");
    }
    if (reservedName(name)) {
        return failure(kProblemInvalid, "This name is reserved by ExpressionEngine.");
    }
    if (!knowsType(type)) {
        return failure(kProblemInvalid, "Unknown template type: " + type);
    }
    if (groupHasTemplateNamed(groups_.at(tmpl->groupID), name, tmpl->id)) {
        return failure(kProblemInvalid, "A template with that name already exists in this group.");
    }
    tmpl->name = name;
    tmpl->type = type;
    touch(*tmpl);
    return succeeded();
}

json DevsiteSite::moveTemplate(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    DevsiteGroup* destination = findGroup(data, "group_id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    if (!destination) {
        return failure(kProblemNotFound, "The template group does not exist.");
    }
    // As the add-on: two templates of one name in a group would share one file, so the
    // move replaces the destination's template of that name only when it names it.
    DevsiteTemplate* replaced =
        has(data, kReplacesKey) ? findTemplate(data, kReplacesKey) : nullptr;
    if (has(data, kReplacesKey) &&
        (!replaced || replaced->id == tmpl->id || replaced->groupID != destination->id ||
         replaced->name != tmpl->name)) {
        return failure(kProblemInvalid,
                       "The template to replace is not the destination's template of that name.");
    }
    if (!replaced && groupHasTemplateNamed(*destination, tmpl->name, tmpl->id)) {
        return failure(kProblemInvalid, "The template group \"" + destination->name +
                                            "\" already has a template of that name.");
    }
    if (replaced) {
        destination->templateIDs.erase(replaced->id);
        templates_.erase(replaced->id);
    }
    groups_.at(tmpl->groupID).templateIDs.erase(tmpl->id);
    destination->templateIDs.insert(tmpl->id);
    tmpl->groupID = destination->id;
    touch(*tmpl);
    return succeeded();
}

json DevsiteSite::deleteTemplate(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    groups_.at(tmpl->groupID).templateIDs.erase(tmpl->id);
    templates_.erase(tmpl->id);
    return succeeded();
}

json DevsiteSite::setPHP(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    std::string value = text(data, "val").value_or("");
    if (value == "off") {
        tmpl->allowPHP = false;
    } else if (value == "input" || value == "output") {
        tmpl->allowPHP = true;
        tmpl->phpParseOutput = value == "output";
    } else {
        return failure(kProblemInvalid, "The PHP setting must be off, input or output.");
    }
    touch(*tmpl);
    return succeeded();
}

json DevsiteSite::setCaching(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    if (!has(data, "val")) {
        return failure(kProblemInvalid, "No caching value was given.");
    }
    long long value = integerValue(data, "val");
    if (value < 0) {
        return failure(kProblemInvalid, "The cache refresh interval cannot be negative.");
    }
    if (value == 0) {
        tmpl->shouldCache = false;
    } else {
        tmpl->shouldCache = true;
        tmpl->cacheRefresh = value;
    }
    touch(*tmpl);
    return succeeded();
}

json DevsiteSite::setHits(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    if (!has(data, "val")) {
        return failure(kProblemInvalid, "No hit count was given.");
    }
    long long value = integerValue(data, "val");
    if (value < 0) {
        return failure(kProblemInvalid, "The hit count cannot be negative.");
    }
    tmpl->hits = value;
    touch(*tmpl);
    return succeeded();
}

json DevsiteSite::setType(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    if (!tmpl) {
        return failure(kProblemNotFound, "The template does not exist.");
    }
    std::string type = text(data, "type").value_or("");
    if (!knowsType(type)) {
        return failure(kProblemInvalid, "Unknown template type: " + type);
    }
    tmpl->type = type;
    touch(*tmpl);
    return succeeded();
}

json DevsiteSite::setSiteDefault(const json& data) {
    if (!has(data, "group_id")) {
        return failure(kProblemInvalid, "No template group was given.");
    }
    const DevsiteGroup* group = findGroup(data, "group_id");
    if (!group) {
        return failure(kProblemNotFound, "The template group does not exist.");
    }
    defaultGroup_ = group->id;
    return succeeded();
}

json DevsiteSite::createGroup(const json& data) {
    std::string name = text(data, "group_name").value_or("");
    if (!validName(name, kMaxGroupName)) {
        return failure(kProblemInvalid, "The template group name contains illegal characters.");
    }
    if (reservedName(name)) {
        return failure(kProblemInvalid, "This name is reserved by ExpressionEngine.");
    }
    for (const auto& [id, group] : groups_) {
        if (group.name == name) {
            return failure(kProblemInvalid, "A template group with that name already exists.");
        }
    }
    DevsiteGroup group;
    group.id = nextGroupID_++;
    group.name = name;
    auto [it, inserted] = groups_.emplace(group.id, std::move(group));
    json answer = succeeded();
    answer["group_id"] = it->first;
    answer["group"] = groupRecord(it->second);
    return answer;
}

json DevsiteSite::renameGroup(const json& data) {
    DevsiteGroup* group = findGroup(data, "group_id");
    if (!group) {
        return failure(kProblemNotFound, "The template group does not exist.");
    }
    std::string name = text(data, "new_name").value_or("");
    if (!validName(name, kMaxGroupName)) {
        return failure(kProblemInvalid, "The template group name contains illegal characters.");
    }
    if (reservedName(name)) {
        return failure(kProblemInvalid, "This name is reserved by ExpressionEngine.");
    }
    for (const auto& [id, other] : groups_) {
        if (id != group->id && other.name == name) {
            return failure(kProblemInvalid, "A template group with that name already exists.");
        }
    }
    group->name = name;
    return succeeded();
}

json DevsiteSite::deleteGroup(const json& data) {
    DevsiteGroup* group = findGroup(data, "group_id");
    if (!group) {
        return failure(kProblemNotFound, "The template group does not exist.");
    }
    if (defaultGroup_ == group->id) {
        return failure(kProblemNotAllowed, "The site's default template group cannot be deleted.");
    }
    for (long long id : group->templateIDs) {
        templates_.erase(id);
    }
    groups_.erase(group->id);
    return succeeded();
}

json DevsiteSite::listItems(const std::map<long long, DevsiteItem>& items,
                            const ItemKind& kind) const {
    json list = json::array();
    for (const auto& [id, item] : items) {
        list.push_back(itemRecord(item));
    }
    json answer = succeeded();
    answer[kind.list] = std::move(list);
    return answer;
}

json DevsiteSite::createItem(std::map<long long, DevsiteItem>& items, long long& nextID,
                             const ItemKind& kind, const json& data) {
    std::string name = text(data, "name").value_or("");
    if (!validName(name, kind.maxName)) {
        return failure(kProblemInvalid,
                       std::string("The ") + kind.label + " name contains illegal characters.");
    }
    for (const auto& [id, item] : items) {
        if (item.name == name) {
            return failure(kProblemInvalid,
                           std::string("A ") + kind.label + " with that name already exists.");
        }
    }
    DevsiteItem item;
    item.id = nextID++;
    item.name = name;
    auto [it, inserted] = items.emplace(item.id, std::move(item));
    json answer = succeeded();
    answer[kind.record] = itemRecord(it->second);
    return answer;
}

json DevsiteSite::renameItem(std::map<long long, DevsiteItem>& items, const ItemKind& kind,
                             const json& data) {
    auto id = idValue(data, kind.idKey);
    auto found = id ? items.find(*id) : items.end();
    if (found == items.end()) {
        return failure(kProblemNotFound, std::string("The ") + kind.label + " does not exist.");
    }
    std::string name = text(data, "name").value_or("");
    if (!validName(name, kind.maxName)) {
        return failure(kProblemInvalid,
                       std::string("The ") + kind.label + " name contains illegal characters.");
    }
    for (const auto& [otherID, item] : items) {
        if (otherID != *id && item.name == name) {
            return failure(kProblemInvalid,
                           std::string("A ") + kind.label + " with that name already exists.");
        }
    }
    found->second.name = name;
    return succeeded();
}

json DevsiteSite::deleteItem(std::map<long long, DevsiteItem>& items, const ItemKind& kind,
                             const json& data) {
    auto id = idValue(data, kind.idKey);
    if (!id || items.erase(*id) == 0) {
        return failure(kProblemNotFound, std::string("The ") + kind.label + " does not exist.");
    }
    return succeeded();
}

json DevsiteSite::updateItem(std::map<long long, DevsiteItem>& items, const ItemKind& kind,
                             const json& data) {
    auto id = idValue(data, kind.idKey);
    auto found = id ? items.find(*id) : items.end();
    if (found == items.end()) {
        return failure(kProblemNotFound, std::string("The ") + kind.label + " does not exist.");
    }
    if (std::optional<json> refused =
            refusedSave(data, found->second.data, kind.record, itemRecord(found->second))) {
        return *refused;
    }
    found->second.data = decodeBase64Text(data, "data");
    json answer = succeeded();
    answer[kind.record] = itemRecord(found->second);
    return answer;
}

json DevsiteSite::readItem(std::map<long long, DevsiteItem>& items, const ItemKind& kind,
                           const json& data) {
    auto id = idValue(data, kind.idKey);
    auto found = id ? items.find(*id) : items.end();
    if (found == items.end()) {
        return failure(kProblemNotFound, std::string("The ") + kind.label + " does not exist.");
    }
    json answer = succeeded();
    answer[kind.record] = itemRecord(found->second);
    return answer;
}

// --- steering view ---

json DevsiteSite::state() const {
    json groups = json::array();
    for (const auto& [id, group] : groups_) {
        json templates = json::array();
        for (long long templateID : group.templateIDs) {
            const DevsiteTemplate& t = templates_.at(templateID);
            templates.push_back(json{{"id", t.id},
                                     {"group_id", t.groupID},
                                     {"name", t.name},
                                     {"type", t.type},
                                     {"data", t.data},
                                     {"allow_php", yn(t.allowPHP)},
                                     {"php_parse_output", yn(t.phpParseOutput)},
                                     {"should_cache", yn(t.shouldCache)},
                                     {"cache_refresh", t.cacheRefresh},
                                     {"hits", t.hits},
                                     {"last_modified", t.lastModified}});
        }
        groups.push_back(json{{"id", id}, {"name", group.name}, {"templates", templates}});
    }
    auto items = [](const std::map<long long, DevsiteItem>& list) {
        json out = json::array();
        for (const auto& [id, item] : list) {
            out.push_back(json{{"id", id}, {"name", item.name}, {"data", item.data}});
        }
        return out;
    };
    json users = json::array();
    for (const DevsiteUser& u : users_) {
        users.push_back(json{{"username", u.username}, {"is_admin", u.isAdmin}});
    }
    json defaultName = nullptr;
    if (defaultGroup_) {
        if (auto found = groups_.find(*defaultGroup_); found != groups_.end()) {
            defaultName = found->second.name;
        }
    }
    return json{{"site_name", siteName_},
                {"site_label", siteLabel_},
                {"ee_version", eeVersion_},
                {"module_version", moduleVersion_},
                {"filesync", filesync_},
                {"default_group_id", defaultGroup_ ? json(*defaultGroup_) : json(nullptr)},
                {"default_group", defaultName},
                {"groups", groups},
                {"snippets", items(snippets_)},
                {"variables", items(variables_)},
                {"users", users},
                {"template_count", templates_.size()}};
}

} // namespace quillet::devsite
