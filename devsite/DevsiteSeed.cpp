// The stand-in site's content from a seed (resources/devsite/demo-site.json has its
// shape), read whole or not at all, and a generated site of a given size for benchmarks.
#include "DevsiteSite.h"

#include "DevsiteValues.h"

#include <unordered_map>

namespace quillet::devsite {

using nlohmann::json;

namespace {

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

    for (auto [key, items] :
         {std::pair{"snippets", &site.snippets_}, std::pair{"variables", &site.variables_}}) {
        for (const json& record : seed.value(key, json::array())) {
            if (!record.is_object()) {
                error = std::string("seed: every entry of \"") + key + "\" must be an object";
                return std::nullopt;
            }
            DevsiteItem item;
            item.id = items->nextID++;
            if (!reader.readText(record, "name", item.name, key) ||
                !reader.readText(record, "data", item.data, key)) {
                return std::nullopt;
            }
            if (item.name.empty()) {
                error = std::string("seed: an entry of \"") + key + "\" has no \"name\"";
                return std::nullopt;
            }
            items->byID.emplace(item.id, std::move(item));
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

} // namespace quillet::devsite
