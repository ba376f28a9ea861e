#pragma once

#include "Bytes.h"
#include "EEAnswerText.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillet {

class EEGroup;
class EERequestGate;
class EETemplate;
class EESnippet;
class EEGlobalVariable;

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
};
inline constexpr int kLastRequestType = EEBrowserLoginRequest;

// The command name of a request type ("no_command" outside 1..kLastRequestType).
const char* commandNameForRequestType(int type);
// True for the commands sent as GET.
bool isReadRequestType(int type);

// The host details: "adminURL", "username" and "password", the last two already
// percent-encoded by whoever builds the dictionary.
using HostDetails = std::map<std::string, std::string>;

// A module answer, or a command's data, in its own key order.
using EEAnswer = nlohmann::json;
using EERequestData = nlohmann::ordered_json;

// What the site model needs of the module client. Operations that change the site
// yield the module's "success" (false when the call failed); the read operations
// yield empty bytes when the call failed or the answer lacks the text.
class EEInterfaceProtocol {
  public:
    virtual ~EEInterfaceProtocol() = default;

    virtual unsigned EE_VERSION() const = 0;
    virtual bool login() = 0;
    virtual bool logout() = 0;
    virtual std::optional<EEAnswer> request(int type,
                                            const std::optional<EERequestData>& data = {}) = 0;
    // The same command, its answer kept as text for a reader that takes from it only
    // what it needs ("list_all": a whole site in one answer). A client without a way of
    // its own writes the answer of `request` out as text.
    virtual std::optional<EEAnswerText>
    requestAnswerText(int type, const std::optional<EERequestData>& data = {}) {
        std::optional<EEAnswer> answer = request(type, data);
        return answer ? EEAnswerText::fromAnswer(*answer) : std::nullopt;
    }
    // A changing command went out and got no answer (a time-out, a dropped connection)
    // since this was last asked: what it changed on the site is unknown until read
    // again. Answers true once per such command.
    virtual bool takeUncertainChange() { return false; }
    // Brackets every request from now on (none: nothing brackets them).
    virtual void setRequestGate(std::shared_ptr<EERequestGate> /*gate*/) {}

    virtual std::shared_ptr<EEGroup> createGroupWithName(const std::string& name) = 0;
    virtual bool removeGroup(const EEGroup& group) = 0;
    virtual bool setNameForGroup(const std::string& name, const EEGroup& group) = 0;

    virtual std::shared_ptr<EETemplate>
    createTemplateWithNameOfTypeInGroup(const std::string& name, const std::string& type,
                                        const EEGroup& group) = 0;
    virtual bool removeTemplate(const EETemplate& tmpl) = 0;
    virtual bool setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                           const EETemplate& tmpl) = 0;
    virtual bool moveTemplateToGroup(const EETemplate& tmpl, const EEGroup& group) = 0;
    // A failed call is told apart from an empty text by `ok` (empty bytes either way).
    virtual Bytes dataForTemplate(const EETemplate& tmpl, bool* ok = nullptr) = 0;
    // On success the template takes the fields of the answer's "template" record.
    virtual bool setDataForTemplate(const std::optional<Bytes>& bytes, EETemplate& tmpl) = 0;
    virtual bool setCachingToForTemplate(long long value, const EETemplate& tmpl) = 0;
    // A folder without an id (a fixed folder, or none) sends no "group_id".
    virtual bool setSiteDefaultTo(std::optional<long long> groupID) = 0;
    virtual bool setPHPToForTemplate(const std::string& value, const EETemplate& tmpl) = 0;
    virtual bool setFileTypeToForTemplate(const std::string& type, const EETemplate& tmpl) = 0;
    virtual bool setHitsToForTemplate(long long value, const EETemplate& tmpl) = 0;

    virtual std::shared_ptr<EESnippet> createSnippetNamed(const std::string& name) = 0;
    virtual bool setNameForSnippet(const std::string& name, const EESnippet& snippet) = 0;
    virtual bool removeSnippet(const EESnippet& snippet) = 0;
    virtual Bytes dataForSnippet(const EESnippet& snippet, bool* ok = nullptr) = 0;
    virtual bool setDataForSnippet(const std::optional<Bytes>& bytes, EESnippet& snippet) = 0;

    virtual std::shared_ptr<EEGlobalVariable>
    createGlobalVariableNamed(const std::string& name) = 0;
    virtual bool setNameForGlobalVariable(const std::string& name,
                                          const EEGlobalVariable& variable) = 0;
    virtual bool removeGlobalVariable(const EEGlobalVariable& variable) = 0;
    virtual Bytes dataForGlobalVariable(const EEGlobalVariable& variable, bool* ok = nullptr) = 0;
    virtual bool setDataForGlobalVariable(const std::optional<Bytes>& bytes,
                                          EEGlobalVariable& variable) = 0;
};

} // namespace quillet
