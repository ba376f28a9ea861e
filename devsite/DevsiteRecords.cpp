// The stand-in site's records as the module answers them (a template with its text in
// Base64, a group, a snippet or variable), the whole site as "list_all" gives it, and the
// plain-text view of everything that the steering endpoint shows.
#include "DevsiteSite.h"

#include "DevsiteJSON.h"
#include "DevsiteValues.h"

namespace quillet::devsite {

using nlohmann::json;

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

json DevsiteSite::groupRecord(const DevsiteGroup& group) {
    return json{{"id", group.id}, {"name", group.name}};
}

json DevsiteSite::groupRecords() const {
    json groups = json::array();
    for (const auto& [id, group] : groups_) {
        groups.push_back(groupRecord(group));
    }
    return groups;
}

json DevsiteSite::itemRecord(const DevsiteItem& item) {
    return json{{"id", item.id},
                {"name", item.name},
                {"data", base64EncodedString(bytesFromString(item.data))}};
}

json DevsiteSite::itemRecords(const DevsiteItems& items) {
    json records = json::array();
    for (const auto& [id, item] : items.byID) {
        records.push_back(itemRecord(item));
    }
    return records;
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
    answer["variables"] = itemRecords(variables_);
    if (eeVersion_ != 1) {
        answer["snippets"] = itemRecords(snippets_);
    }
    if (defaultGroup_) {
        answer["index"] = *defaultGroup_;
    }
    answer["site_name"] = siteName_;
    answer[kChangesTokenKey] = handOutToken();
    return answer;
}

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
    auto items = [](const DevsiteItems& list) {
        json out = json::array();
        for (const auto& [id, item] : list.byID) {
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
