#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace quillet {

// Request types: the integer that names a module command.
enum EERequestType : int {
    EELogoutRequest = 1,
    EEStatusRequest = 2,
    EEListAllRequest = 3,
    EECreateXIDRequest = 4,
    EEListGroupsRequest = 5,
    EERenameGroupRequest = 6,
    EEDeleteGroupRequest = 7,
    EECreateGroupRequest = 8,
    EEListTemplatesForGroupRequest = 9,
    EEReadTemplateDataRequest = 10,
    EEUpdateTemplateRequest = 11,
    EEDeleteTemplateRequest = 12,
    EECreateTemplateRequest = 13,
    EEMoveTemplateRequest = 14,
    EERenameTemplateRequest = 15,
    EESetPHPRequest = 16,
    EESetCachingRequest = 17,
    EESetSiteDefaultRequest = 18,
    EESetTypeRequest = 19,
    EESetHitsRequest = 20,
    EEListSnippetsRequest = 21,
    EERenameSnippetRequest = 22,
    EEDeleteSnippetRequest = 23,
    EECreateSnippetRequest = 24,
    EEUpdateSnippetRequest = 25,
    EEReadSnippetDataRequest = 26,
    EEListVariablesRequest = 27,
    EERenameVariableRequest = 28,
    EEDeleteVariableRequest = 29,
    EECreateVariableRequest = 30,
    EEUpdateVariableRequest = 31,
    EEReadVariableDataRequest = 32,
    // Asks the module for a one-time address that logs a browser in to the control panel
    // as this session's member (a form posted to the login page from elsewhere is
    // refused by ExpressionEngine 6 and 7, which tie its token to a cookie of the page).
    EEBrowserLoginRequest = 33,
    // What changed on the site since a token (kChangesTokenKey, EEInterfaceProtocol.h).
    EEChangesSinceRequest = 34,
    // Makes another site of a multi-site install the session's (kSitesKey).
    EESwitchSiteRequest = 35,
};
inline constexpr int kLastRequestType = EESwitchSiteRequest;

// How a command goes: a reading one as a GET with its data in the query, a changing one
// as a POST of its data with the session's XID (which the module checks).
enum class EEMethod : unsigned char { Get, Post };

// One module command, the one place it is declared on this side: what the client sends
// and reads back is built from this row, the conformance steps
// (tests/cases/module-steps.json) and the add-on's own command list are held to it.
struct EEModuleCommand {
    EERequestType type;
    const char* name;
    EEMethod method;
    // The members of its data, in the order a call gives their values. A member the
    // call has no value for goes out without it (an item whose record came without an
    // id: the site refuses the command).
    std::array<const char*, 3> fields;
    // The member of the answer that the client reads: a record ("template"), a list
    // ("groups") or a value ("group_id"); none when it reads several or none.
    const char* answers;

    std::size_t fieldCount() const;
    bool takes(std::string_view field) const;
};

// Every command, in the order of their types.
const std::array<EEModuleCommand, kLastRequestType>& moduleCommands();
// The row of a type; none outside 1..kLastRequestType.
const EEModuleCommand* moduleCommand(int type);
// The row of a command name; none for a name no command has.
const EEModuleCommand* moduleCommandNamed(std::string_view name);

// The command name of a request type ("no_command" outside 1..kLastRequestType).
const char* commandNameForRequestType(int type);
// True for the commands sent as GET.
bool isReadRequestType(int type);

// A value of a command's data; none leaves its member out.
using EECommandValue = std::optional<nlohmann::ordered_json>;
// The data of a command: its members, in the row's order, holding the values given (as
// many as the row has members, or fewer: the rest are left out).
nlohmann::ordered_json commandData(int type, std::initializer_list<EECommandValue> values);

// The commands of snippets and of global variables, which the module serves alike.
struct EEPartialCommands {
    EERequestType list, create, rename, remove, update, read;

    // The member that holds an item's id ("snippet_id"), the answer's record of one
    // ("snippet") and the list of them ("snippets").
    const char* idKey() const;
    const char* recordKey() const;
    const char* listKey() const;
};
inline constexpr EEPartialCommands kSnippetCommands{
    EEListSnippetsRequest,  EECreateSnippetRequest, EERenameSnippetRequest,
    EEDeleteSnippetRequest, EEUpdateSnippetRequest, EEReadSnippetDataRequest};
inline constexpr EEPartialCommands kVariableCommands{
    EEListVariablesRequest,  EECreateVariableRequest, EERenameVariableRequest,
    EEDeleteVariableRequest, EEUpdateVariableRequest, EEReadVariableDataRequest};

// A template's settings that a command of their own changes: the setting's key (the
// last part of its extended attribute's name, "com.fernwick.hits") and that command,
// which takes the template's id and the value.
struct EETemplateSettingCommand {
    const char* setting;
    EERequestType command;
};
inline constexpr std::array<EETemplateSettingCommand, 4> kTemplateSettingCommands{{
    {"php", EESetPHPRequest},
    {"caching", EESetCachingRequest},
    {"hits", EESetHitsRequest},
    {"type", EESetTypeRequest},
}};
// The command of a setting; none for a key no setting has.
std::optional<EERequestType> commandForTemplateSetting(std::string_view setting);

} // namespace quillet
