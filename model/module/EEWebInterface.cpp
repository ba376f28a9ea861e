#include "model/module/EEWebInterface.h"

#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"

#include <memory>

namespace quillet {

namespace {
// The data of a command on one item: its id under `key`, left out when there is none.
EERequestData idData(const char* key, const std::optional<long long>& id) {
    EERequestData data = EERequestData::object();
    if (id) {
        data[key] = *id;
    }
    return data;
}

// The answer's `key` member when it is a record.
const nlohmann::json* recordOf(const EEAnswer& answer, const char* key) {
    const auto found = answer.find(key);
    return found != answer.end() && found->is_object() ? &*found : nullptr;
}

Failure missingRecord(const char* key) {
    return {FailureKind::BadAnswer, std::string("the answer has no \"") + key + "\" record"};
}

// The record a creating command's answer must send back.
Outcome<nlohmann::json> createdRecord(Outcome<EEAnswer> answer, const char* key) {
    if (!answer) {
        return answer.failure();
    }
    const nlohmann::json* record = recordOf(*answer, key);
    if (record == nullptr) {
        return missingRecord(key);
    }
    return *record;
}

// The record a changing command's answer sends back (null when none came).
Outcome<nlohmann::json> returnedRecord(Outcome<EEAnswer> answer, const char* key) {
    if (!answer) {
        return answer.failure();
    }
    const nlohmann::json* record = recordOf(*answer, key);
    return record != nullptr ? *record : nlohmann::json();
}

// A save's data: the text under `textKey`, and what the writer built on when it says.
void addSaveText(EERequestData& data, const char* textKey, const std::optional<Bytes>& bytes,
                 const TextExpectation& expected) {
    data[textKey] = bytes ? base64EncodedString(*bytes) : std::string();
    if (expected) {
        data[kExpectedTextKey] = *expected;
    }
}

// A save's record; a conflict keeps of the module's answer only the item as the site
// holds it (none when the answer has no such record).
Outcome<nlohmann::json> savedRecord(Outcome<EEAnswer> answer, const char* key) {
    if (!answer && answer.failure().kind == FailureKind::Conflict) {
        Failure conflict = answer.failure();
        const nlohmann::json* record =
            conflict.siteRecord ? recordOf(*conflict.siteRecord, key) : nullptr;
        conflict.siteRecord =
            record != nullptr ? std::make_shared<const nlohmann::json>(*record) : nullptr;
        return conflict;
    }
    return returnedRecord(std::move(answer), key);
}
} // namespace

std::shared_ptr<EEWebInterface>
EEWebInterface::initWithHostDetails(const HostDetails& details,
                                    ModuleExchange::SecondFactorSource secondFactor) {
    auto interface = std::make_shared<EEWebInterface>();
    interface->session().setHostDetails(details);
    interface->exchange().setSecondFactorSource(std::move(secondFactor));
    postHelperNotification(FWKNotificationAttemptingLogin);
    if (!interface->login()) {
        EELog("Initial Login Failed");
        return nullptr;
    }
    postHelperNotification(FWKNotificationLoginSuccessful);
    return interface;
}

Done EEWebInterface::succeeded(int type, const EERequestData& data) {
    return Done::fromOutcome(request(type, data));
}

Outcome<Bytes> EEWebInterface::readData(int type, const EERequestData& data,
                                        const char* recordKey) {
    Outcome<EEAnswer> answer = request(type, data);
    if (!answer) {
        return answer.failure();
    }
    const nlohmann::json* record = recordOf(*answer, recordKey);
    if (record == nullptr) {
        return missingRecord(recordKey);
    }
    return dataFromBase64String(textValue(*record, "data"));
}

Done EEWebInterface::logout() {
    return succeeded(EELogoutRequest, EERequestData::object());
}

Outcome<long long> EEWebInterface::createGroupWithName(const std::string& name) {
    Outcome<EEAnswer> answer = request(EECreateGroupRequest, EERequestData{{"group_name", name}});
    if (!answer) {
        return answer.failure();
    }
    return integerValue(*answer, "group_id");
}

Done EEWebInterface::removeGroup(long long groupID) {
    return succeeded(EEDeleteGroupRequest, EERequestData{{"group_id", groupID}});
}

Done EEWebInterface::setNameForGroup(const std::string& name, long long groupID) {
    return succeeded(EERenameGroupRequest,
                     EERequestData{{"group_id", groupID}, {"new_name", name}});
}

Outcome<nlohmann::json> EEWebInterface::createTemplateWithNameOfTypeInGroup(const std::string& name,
                                                                            const std::string& type,
                                                                            long long groupID) {
    return createdRecord(
        request(EECreateTemplateRequest,
                EERequestData{{"group_id", groupID}, {"name", name}, {"type", type}}),
        "template");
}

Done EEWebInterface::removeTemplate(ItemID templateID) {
    return succeeded(EEDeleteTemplateRequest, idData("template_id", templateID));
}

Done EEWebInterface::setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                               ItemID templateID) {
    EERequestData data = idData("template_id", templateID);
    data["name"] = name;
    data["type"] = type;
    return succeeded(EERenameTemplateRequest, data);
}

Done EEWebInterface::moveTemplateToGroup(ItemID templateID, long long groupID, ItemID replacing) {
    EERequestData data = idData("template_id", templateID);
    data["group_id"] = groupID;
    if (replacing) {
        data[kReplacesKey] = *replacing;
    }
    return succeeded(EEMoveTemplateRequest, data);
}

Outcome<Bytes> EEWebInterface::dataForTemplate(ItemID templateID) {
    return readData(EEReadTemplateDataRequest, idData("template_id", templateID), "template");
}

Outcome<nlohmann::json> EEWebInterface::setDataForTemplate(const std::optional<Bytes>& bytes,
                                                           ItemID templateID,
                                                           const TextExpectation& expected) {
    EERequestData data = idData("id", templateID);
    addSaveText(data, "template_data", bytes, expected);
    return savedRecord(request(EEUpdateTemplateRequest, data), "template");
}

namespace {
// "val" goes as the caller gives it: a word for the PHP stage, a JSON number for the
// refresh time and the hits.
EERequestData templateValue(ItemID templateID, const char* key, EERequestData value) {
    EERequestData data = idData("template_id", templateID);
    data[key] = std::move(value);
    return data;
}
} // namespace

Done EEWebInterface::setCachingToForTemplate(long long value, ItemID templateID) {
    return succeeded(EESetCachingRequest, templateValue(templateID, "val", value));
}

Done EEWebInterface::setSiteDefaultTo(std::optional<long long> groupID) {
    return succeeded(EESetSiteDefaultRequest, idData("group_id", groupID));
}

Done EEWebInterface::setPHPToForTemplate(const std::string& value, ItemID templateID) {
    return succeeded(EESetPHPRequest, templateValue(templateID, "val", value));
}

Done EEWebInterface::setFileTypeToForTemplate(const std::string& type, ItemID templateID) {
    return succeeded(EESetTypeRequest, templateValue(templateID, "type", type));
}

Done EEWebInterface::setHitsToForTemplate(long long value, ItemID templateID) {
    return succeeded(EESetHitsRequest, templateValue(templateID, "val", value));
}

// Snippets and global variables are served alike; only the request types and the
// keys differ.
namespace {
struct ItemCommands {
    int create, rename, remove, update, read;
    const char* idKey;
    const char* recordKey;
};
constexpr ItemCommands kSnippetCommands{EECreateSnippetRequest,
                                        EERenameSnippetRequest,
                                        EEDeleteSnippetRequest,
                                        EEUpdateSnippetRequest,
                                        EEReadSnippetDataRequest,
                                        "snippet_id",
                                        "snippet"};
constexpr ItemCommands kVariableCommands{EECreateVariableRequest,
                                         EERenameVariableRequest,
                                         EEDeleteVariableRequest,
                                         EEUpdateVariableRequest,
                                         EEReadVariableDataRequest,
                                         "variable_id",
                                         "variable"};

Outcome<nlohmann::json> createItem(EEWebInterface& client, const ItemCommands& c,
                                   const std::string& name) {
    return createdRecord(client.request(c.create, EERequestData{{"name", name}}), c.recordKey);
}

Done renameItem(EEWebInterface& client, const ItemCommands& c, const std::string& name, ItemID id) {
    EERequestData data{{"name", name}};
    if (id) {
        data[c.idKey] = *id;
    }
    return Done::fromOutcome(client.request(c.rename, data));
}

Outcome<nlohmann::json> saveItem(EEWebInterface& client, const ItemCommands& c,
                                 const std::optional<Bytes>& bytes, ItemID id,
                                 const TextExpectation& expected) {
    EERequestData data = idData(c.idKey, id);
    addSaveText(data, "data", bytes, expected);
    return savedRecord(client.request(c.update, data), c.recordKey);
}
} // namespace

Outcome<nlohmann::json> EEWebInterface::createSnippetNamed(const std::string& name) {
    return createItem(*this, kSnippetCommands, name);
}
Done EEWebInterface::setNameForSnippet(const std::string& name, ItemID snippetID) {
    return renameItem(*this, kSnippetCommands, name, snippetID);
}
Done EEWebInterface::removeSnippet(ItemID snippetID) {
    return succeeded(kSnippetCommands.remove, idData(kSnippetCommands.idKey, snippetID));
}
Outcome<Bytes> EEWebInterface::dataForSnippet(ItemID snippetID) {
    return readData(kSnippetCommands.read, idData(kSnippetCommands.idKey, snippetID),
                    kSnippetCommands.recordKey);
}
Outcome<nlohmann::json> EEWebInterface::setDataForSnippet(const std::optional<Bytes>& bytes,
                                                          ItemID snippetID,
                                                          const TextExpectation& expected) {
    return saveItem(*this, kSnippetCommands, bytes, snippetID, expected);
}

Outcome<nlohmann::json> EEWebInterface::createGlobalVariableNamed(const std::string& name) {
    return createItem(*this, kVariableCommands, name);
}
Done EEWebInterface::setNameForGlobalVariable(const std::string& name, ItemID variableID) {
    return renameItem(*this, kVariableCommands, name, variableID);
}
Done EEWebInterface::removeGlobalVariable(ItemID variableID) {
    return succeeded(kVariableCommands.remove, idData(kVariableCommands.idKey, variableID));
}
Outcome<Bytes> EEWebInterface::dataForGlobalVariable(ItemID variableID) {
    return readData(kVariableCommands.read, idData(kVariableCommands.idKey, variableID),
                    kVariableCommands.recordKey);
}
Outcome<nlohmann::json> EEWebInterface::setDataForGlobalVariable(const std::optional<Bytes>& bytes,
                                                                 ItemID variableID,
                                                                 const TextExpectation& expected) {
    return saveItem(*this, kVariableCommands, bytes, variableID, expected);
}

} // namespace quillet
