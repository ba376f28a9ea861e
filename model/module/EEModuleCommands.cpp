#include "model/module/EEModuleCommands.h"

#include "model/module/EEInterfaceProtocol.h"

#include <cassert>
#include <cstring>

namespace quillet {

namespace {

constexpr EEMethod Get = EEMethod::Get;
constexpr EEMethod Post = EEMethod::Post;

// A save's last member is what the writer built on (kExpectedTextKey), a move's the
// template it replaces (kReplacesKey): each goes only when the call has it.
constexpr std::array<EEModuleCommand, kLastRequestType> kCommands{{
    {EELogoutRequest, "logout", Post, {}, nullptr},
    {EEStatusRequest, "status", Get, {}, nullptr},
    {EEListAllRequest, "list_all", Get, {}, "groups"},
    {EECreateXIDRequest, "create_xid", Get, {}, "XID"},
    {EEListGroupsRequest, "list_groups", Get, {}, "groups"},
    {EERenameGroupRequest, "rename_group", Post, {"group_id", "new_name"}, nullptr},
    {EEDeleteGroupRequest, "delete_group", Post, {"group_id"}, nullptr},
    {EECreateGroupRequest, "create_group", Post, {"group_name"}, "group_id"},
    {EEListTemplatesForGroupRequest, "list_templates_for_group", Get, {"group_id"}, "templates"},
    {EEReadTemplateDataRequest, "read_template_data", Get, {"template_id"}, "template"},
    {EEUpdateTemplateRequest,
     "update_template",
     Post,
     {"id", "template_data", kExpectedTextKey},
     "template"},
    {EEDeleteTemplateRequest, "delete_template", Post, {"template_id"}, nullptr},
    {EECreateTemplateRequest, "create_template", Post, {"group_id", "name", "type"}, "template"},
    {EEMoveTemplateRequest,
     "move_template",
     Post,
     {"template_id", "group_id", kReplacesKey},
     nullptr},
    {EERenameTemplateRequest, "rename_template", Post, {"template_id", "name", "type"}, nullptr},
    {EESetPHPRequest, "set_php", Post, {"template_id", "val"}, nullptr},
    {EESetCachingRequest, "set_caching", Post, {"template_id", "val"}, nullptr},
    {EESetSiteDefaultRequest, "set_site_default", Post, {"group_id"}, nullptr},
    {EESetTypeRequest, "set_type", Post, {"template_id", "type"}, nullptr},
    {EESetHitsRequest, "set_hits", Post, {"template_id", "val"}, nullptr},
    {EEListSnippetsRequest, "list_snippets", Get, {}, "snippets"},
    {EERenameSnippetRequest, "rename_snippet", Post, {"snippet_id", "name"}, nullptr},
    {EEDeleteSnippetRequest, "delete_snippet", Post, {"snippet_id"}, nullptr},
    {EECreateSnippetRequest, "create_snippet", Post, {"name"}, "snippet"},
    {EEUpdateSnippetRequest,
     "update_snippet",
     Post,
     {"snippet_id", "data", kExpectedTextKey},
     "snippet"},
    {EEReadSnippetDataRequest, "read_snippet_data", Get, {"snippet_id"}, "snippet"},
    {EEListVariablesRequest, "list_variables", Get, {}, "variables"},
    {EERenameVariableRequest, "rename_variable", Post, {"variable_id", "name"}, nullptr},
    {EEDeleteVariableRequest, "delete_variable", Post, {"variable_id"}, nullptr},
    {EECreateVariableRequest, "create_variable", Post, {"name"}, "variable"},
    {EEUpdateVariableRequest,
     "update_variable",
     Post,
     {"variable_id", "data", kExpectedTextKey},
     "variable"},
    {EEReadVariableDataRequest, "read_variable_data", Get, {"variable_id"}, "variable"},
    {EEBrowserLoginRequest, "browser_login", Post, {}, "url"},
    {EEChangesSinceRequest, "changes_since", Get, {kChangesTokenKey}, nullptr},
    {EESwitchSiteRequest, "switch_site", Post, {kSiteKey}, "site_name"},
}};

constexpr bool typesInOrder() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (kCommands[i].type != static_cast<int>(i) + 1) {
            return false;
        }
    }
    return true;
}
static_assert(typesInOrder(), "a command's row stands at its type");

} // namespace

std::size_t EEModuleCommand::fieldCount() const {
    std::size_t count = 0;
    while (count < fields.size() && fields[count] != nullptr) {
        ++count;
    }
    return count;
}

bool EEModuleCommand::takes(std::string_view field) const {
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        if (field == fields[i]) {
            return true;
        }
    }
    return false;
}

const std::array<EEModuleCommand, kLastRequestType>& moduleCommands() {
    return kCommands;
}

const EEModuleCommand* moduleCommand(int type) {
    return type >= 1 && type <= kLastRequestType ? &kCommands[static_cast<std::size_t>(type - 1)]
                                                 : nullptr;
}

const EEModuleCommand* moduleCommandNamed(std::string_view name) {
    for (const EEModuleCommand& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

const char* commandNameForRequestType(int type) {
    const EEModuleCommand* command = moduleCommand(type);
    return command != nullptr ? command->name : "no_command";
}

bool isReadRequestType(int type) {
    const EEModuleCommand* command = moduleCommand(type);
    return command != nullptr && command->method == EEMethod::Get;
}

nlohmann::ordered_json commandData(int type, std::initializer_list<EECommandValue> values) {
    const EEModuleCommand* command = moduleCommand(type);
    assert(command != nullptr && values.size() <= command->fieldCount());
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    std::size_t i = 0;
    for (const EECommandValue& value : values) {
        if (value) {
            data[command->fields[i]] = *value;
        }
        ++i;
    }
    return data;
}

const char* EEPartialCommands::idKey() const {
    return moduleCommand(remove)->fields[0];
}

const char* EEPartialCommands::recordKey() const {
    return moduleCommand(read)->answers;
}

const char* EEPartialCommands::listKey() const {
    return moduleCommand(list)->answers;
}

std::optional<EERequestType> commandForTemplateSetting(std::string_view setting) {
    for (const EETemplateSettingCommand& row : kTemplateSettingCommands) {
        if (setting == row.setting) {
            return row.command;
        }
    }
    return std::nullopt;
}

} // namespace quillet
