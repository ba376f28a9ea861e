// The stand-in site's commands on template groups and templates, with the rules the
// control panel holds them to (names, types, one name per group, the default group), and
// a template's own settings as one table over the setting's name.
#include "DevsiteSite.h"

#include "DevsiteValues.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quillet::devsite {

using nlohmann::json;

namespace {

const std::vector<std::string> kTemplateTypes = {"webpage", "static", "css", "feed",
                                                 "rss",     "js",     "xml"};

// A template's setting: its key, as the client's kTemplateSettingCommands names it, and
// how its command's value (the member `key` of `data`) sets it; the refusal's text or none.
struct TemplateSetting {
    const char* setting;
    std::optional<std::string> (*set)(const DevsiteSite& site, DevsiteTemplate& tmpl,
                                      const json& data, const char* key);
};

const std::array<TemplateSetting, 4> kTemplateSettings{{
    {"php",
     [](const DevsiteSite&, DevsiteTemplate& tmpl, const json& data,
        const char* key) -> std::optional<std::string> {
         const std::string value = text(data, key).value_or("");
         if (value == "off") {
             tmpl.allowPHP = false;
         } else if (value == "input" || value == "output") {
             tmpl.allowPHP = true;
             tmpl.phpParseOutput = value == "output";
         } else {
             return "The PHP setting must be off, input or output.";
         }
         return std::nullopt;
     }},
    {"caching",
     [](const DevsiteSite&, DevsiteTemplate& tmpl, const json& data,
        const char* key) -> std::optional<std::string> {
         if (!has(data, key)) {
             return "No caching value was given.";
         }
         const long long value = integerValue(data, key);
         if (value < 0) {
             return "The cache refresh interval cannot be negative.";
         }
         // No interval turns caching off and keeps the interval set before.
         tmpl.shouldCache = value != 0;
         if (value != 0) {
             tmpl.cacheRefresh = value;
         }
         return std::nullopt;
     }},
    {"hits",
     [](const DevsiteSite&, DevsiteTemplate& tmpl, const json& data,
        const char* key) -> std::optional<std::string> {
         if (!has(data, key)) {
             return "No hit count was given.";
         }
         const long long value = integerValue(data, key);
         if (value < 0) {
             return "The hit count cannot be negative.";
         }
         tmpl.hits = value;
         return std::nullopt;
     }},
    {"type",
     [](const DevsiteSite& site, DevsiteTemplate& tmpl, const json& data,
        const char* key) -> std::optional<std::string> {
         const std::string type = text(data, key).value_or("");
         if (!site.knowsType(type)) {
             return "Unknown template type: " + type;
         }
         tmpl.type = type;
         return std::nullopt;
     }},
}};

const TemplateSetting* templateSettingOf(EERequestType command) {
    for (const EETemplateSettingCommand& row : kTemplateSettingCommands) {
        if (row.command != command) {
            continue;
        }
        for (const TemplateSetting& setting : kTemplateSettings) {
            if (std::string_view(setting.setting) == row.setting) {
                return &setting;
            }
        }
    }
    return nullptr;
}

} // namespace

// --- lookups and rules ---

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

DevsiteTemplate* DevsiteSite::findTemplate(const json& data, const char* key) {
    const auto id = idValue(data, key);
    if (!id) {
        return nullptr;
    }
    auto found = templates_.find(*id);
    return found == templates_.end() ? nullptr : &found->second;
}

DevsiteGroup* DevsiteSite::findGroup(const json& data, const char* key) {
    const auto id = idValue(data, key);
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

std::optional<std::string> DevsiteSite::refusedTemplateName(const DevsiteGroup& group,
                                                            const std::string& name,
                                                            const std::string& type,
                                                            long long exceptID) const {
    if (!validName(name, kMaxTemplateName)) {
        return "The template name contains illegal characters.";
    }
    if (reservedName(name)) {
        return "This name is reserved by ExpressionEngine.";
    }
    if (!knowsType(type)) {
        return "Unknown template type: " + type;
    }
    if (groupHasTemplateNamed(group, name, exceptID)) {
        return "A template with that name already exists in this group.";
    }
    return std::nullopt;
}

std::optional<std::string> DevsiteSite::refusedGroupName(const std::string& name,
                                                         long long exceptID) const {
    if (!validName(name, kMaxGroupName)) {
        return "The template group name contains illegal characters.";
    }
    if (reservedName(name)) {
        return "This name is reserved by ExpressionEngine.";
    }
    for (const auto& [id, group] : groups_) {
        if (id != exceptID && group.name == name) {
            return "A template group with that name already exists.";
        }
    }
    return std::nullopt;
}

// --- templates ---

json DevsiteSite::listTemplatesForGroup(const json& data) {
    const DevsiteGroup* group = findGroup(data, "group_id");
    if (!group) {
        return refused(kProblemNotFound, "The template group does not exist.");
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
        return refused(kProblemNotFound, "The template does not exist.");
    }
    json answer = succeeded();
    answer["template"] = templateRecord(*tmpl);
    return answer;
}

json DevsiteSite::updateTemplate(const json& data) {
    DevsiteTemplate* tmpl = findTemplate(data, "id");
    if (!tmpl) {
        return refused(kProblemNotFound, "The template does not exist.");
    }
    if (std::optional<json> conflict =
            refusedSave(data, tmpl->data, "template", templateRecord(*tmpl))) {
        return *conflict;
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
        return refused(kProblemNotFound, "The template group does not exist.");
    }
    const std::string name = text(data, "name").value_or("");
    const std::string type = text(data, "type").value_or("webpage");
    if (std::optional<std::string> why = refusedTemplateName(*group, name, type, 0)) {
        return refused(kProblemInvalid, *why);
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
        return refused(kProblemNotFound, "The template does not exist.");
    }
    const std::string name = text(data, "name").value_or("");
    const std::string type = text(data, "type").value_or(tmpl->type);
    if (std::optional<std::string> why =
            refusedTemplateName(groups_.at(tmpl->groupID), name, type, tmpl->id)) {
        return refused(kProblemInvalid, *why);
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
        return refused(kProblemNotFound, "The template does not exist.");
    }
    if (!destination) {
        return refused(kProblemNotFound, "The template group does not exist.");
    }
    // As the add-on: two templates of one name in a group would share one file, so the
    // move replaces the destination's template of that name only when it names it.
    DevsiteTemplate* replaced =
        has(data, kReplacesKey) ? findTemplate(data, kReplacesKey) : nullptr;
    if (has(data, kReplacesKey) &&
        (!replaced || replaced->id == tmpl->id || replaced->groupID != destination->id ||
         replaced->name != tmpl->name)) {
        return refused(kProblemInvalid,
                       "The template to replace is not the destination's template of that name.");
    }
    if (!replaced && groupHasTemplateNamed(*destination, tmpl->name, tmpl->id)) {
        return refused(kProblemInvalid, "The template group \"" + destination->name +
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
        return refused(kProblemNotFound, "The template does not exist.");
    }
    groups_.at(tmpl->groupID).templateIDs.erase(tmpl->id);
    templates_.erase(tmpl->id);
    return succeeded();
}

json DevsiteSite::setTemplateSetting(EERequestType command, const json& data) {
    const TemplateSetting* setting = templateSettingOf(command);
    if (setting == nullptr) {
        return refused(kProblemInvalid, std::string("This site has no setting for ") +
                                            commandNameForRequestType(command) + ".");
    }
    DevsiteTemplate* tmpl = findTemplate(data, "template_id");
    if (!tmpl) {
        return refused(kProblemNotFound, "The template does not exist.");
    }
    // The command's value is its member after the template's id ("val", or "type").
    const char* key = moduleCommand(command)->fields[1];
    if (std::optional<std::string> why = setting->set(*this, *tmpl, data, key)) {
        return refused(kProblemInvalid, *why);
    }
    touch(*tmpl);
    return succeeded();
}

// --- groups ---

json DevsiteSite::listGroups() const {
    json answer = succeeded();
    answer["groups"] = groupRecords();
    return answer;
}

json DevsiteSite::setSiteDefault(const json& data) {
    if (!has(data, "group_id")) {
        return refused(kProblemInvalid, "No template group was given.");
    }
    const DevsiteGroup* group = findGroup(data, "group_id");
    if (!group) {
        return refused(kProblemNotFound, "The template group does not exist.");
    }
    defaultGroup_ = group->id;
    return succeeded();
}

json DevsiteSite::createGroup(const json& data) {
    const std::string name = text(data, "group_name").value_or("");
    if (std::optional<std::string> why = refusedGroupName(name, 0)) {
        return refused(kProblemInvalid, *why);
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
        return refused(kProblemNotFound, "The template group does not exist.");
    }
    const std::string name = text(data, "new_name").value_or("");
    if (std::optional<std::string> why = refusedGroupName(name, group->id)) {
        return refused(kProblemInvalid, *why);
    }
    group->name = name;
    return succeeded();
}

json DevsiteSite::deleteGroup(const json& data) {
    DevsiteGroup* group = findGroup(data, "group_id");
    if (!group) {
        return refused(kProblemNotFound, "The template group does not exist.");
    }
    if (defaultGroup_ == group->id) {
        return refused(kProblemNotAllowed, "The site's default template group cannot be deleted.");
    }
    for (long long id : group->templateIDs) {
        templates_.erase(id);
    }
    groups_.erase(group->id);
    return succeeded();
}

} // namespace quillet::devsite
