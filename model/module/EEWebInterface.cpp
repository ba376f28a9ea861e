#include "model/module/EEWebInterface.h"

#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"

#include <memory>

namespace quillet {

namespace {
// An id as a command's value: none leaves its member out.
EECommandValue idValue(ItemID id) {
    return id ? EECommandValue(*id) : std::nullopt;
}

// The record the command answers, when the answer has it as a record.
const nlohmann::json* recordOf(const EEAnswer& answer, int type) {
    const auto found = answer.find(moduleCommand(type)->answers);
    return found != answer.end() && found->is_object() ? &*found : nullptr;
}

Failure missingRecord(int type) {
    return {FailureKind::BadAnswer,
            std::string("the answer has no \"") + moduleCommand(type)->answers + "\" record"};
}

// The record a creating command's answer must send back.
Outcome<nlohmann::json> createdRecord(int type, Outcome<EEAnswer> answer) {
    if (!answer) {
        return answer.failure();
    }
    const nlohmann::json* record = recordOf(*answer, type);
    if (record == nullptr) {
        return missingRecord(type);
    }
    return *record;
}

// A save's record (null when none came); a conflict keeps of the module's answer only the
// item as the site holds it (none when the answer has no such record).
Outcome<nlohmann::json> savedRecord(int type, Outcome<EEAnswer> answer) {
    if (!answer) {
        if (answer.failure().kind != FailureKind::Conflict) {
            return answer.failure();
        }
        Failure conflict = answer.failure();
        const nlohmann::json* record =
            conflict.siteRecord ? recordOf(*conflict.siteRecord, type) : nullptr;
        conflict.siteRecord =
            record != nullptr ? std::make_shared<const nlohmann::json>(*record) : nullptr;
        return conflict;
    }
    const nlohmann::json* record = recordOf(*answer, type);
    return record != nullptr ? *record : nlohmann::json();
}
} // namespace

std::shared_ptr<EEWebInterface>
EEWebInterface::initWithHostDetails(const HostDetails& details,
                                    ModuleExchange::SecondFactorSource secondFactor,
                                    std::shared_ptr<const SiteEvents> events) {
    auto interface = std::make_shared<EEWebInterface>();
    interface->session().setHostDetails(details);
    interface->session().setEvents(std::move(events));
    interface->exchange().setSecondFactorSource(std::move(secondFactor));
    interface->events().tell(FWKNotificationAttemptingLogin);
    if (!interface->login()) {
        EELog("Initial Login Failed");
        return nullptr;
    }
    interface->events().tell(FWKNotificationLoginSuccessful);
    return interface;
}

Done EEWebInterface::succeeded(int type, const EERequestData& data) {
    return Done::fromOutcome(request(type, data));
}

Outcome<Bytes> EEWebInterface::readData(int type, const EERequestData& data) {
    Outcome<EEAnswer> answer = request(type, data);
    if (!answer) {
        return answer.failure();
    }
    const nlohmann::json* record = recordOf(*answer, type);
    if (record == nullptr) {
        return missingRecord(type);
    }
    return dataFromBase64String(textValue(*record, "data"));
}

Outcome<nlohmann::json> EEWebInterface::saveText(int type, ItemID id,
                                                 const std::optional<Bytes>& text,
                                                 const TextExpectation& expected) {
    return savedRecord(
        type,
        request(type,
                commandData(type, {idValue(id), text ? base64EncodedString(*text) : std::string(),
                                   expected ? EECommandValue(*expected) : std::nullopt})));
}

Done EEWebInterface::logout() {
    return succeeded(EELogoutRequest, EERequestData::object());
}

Outcome<long long> EEWebInterface::createGroupWithName(const std::string& name) {
    Outcome<EEAnswer> answer =
        request(EECreateGroupRequest, commandData(EECreateGroupRequest, {name}));
    if (!answer) {
        return answer.failure();
    }
    return integerValue(*answer, moduleCommand(EECreateGroupRequest)->answers);
}

Done EEWebInterface::removeGroup(long long groupID) {
    return succeeded(EEDeleteGroupRequest, commandData(EEDeleteGroupRequest, {groupID}));
}

Done EEWebInterface::setNameForGroup(const std::string& name, long long groupID) {
    return succeeded(EERenameGroupRequest, commandData(EERenameGroupRequest, {groupID, name}));
}

Outcome<nlohmann::json> EEWebInterface::createTemplateWithNameOfTypeInGroup(const std::string& name,
                                                                            const std::string& type,
                                                                            long long groupID) {
    return createdRecord(EECreateTemplateRequest,
                         request(EECreateTemplateRequest,
                                 commandData(EECreateTemplateRequest, {groupID, name, type})));
}

Done EEWebInterface::removeTemplate(ItemID templateID) {
    return succeeded(EEDeleteTemplateRequest,
                     commandData(EEDeleteTemplateRequest, {idValue(templateID)}));
}

Done EEWebInterface::setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                               ItemID templateID) {
    return succeeded(EERenameTemplateRequest,
                     commandData(EERenameTemplateRequest, {idValue(templateID), name, type}));
}

Done EEWebInterface::moveTemplateToGroup(ItemID templateID, long long groupID, ItemID replacing) {
    return succeeded(
        EEMoveTemplateRequest,
        commandData(EEMoveTemplateRequest, {idValue(templateID), groupID, idValue(replacing)}));
}

Outcome<Bytes> EEWebInterface::dataForTemplate(ItemID templateID) {
    return readData(EEReadTemplateDataRequest,
                    commandData(EEReadTemplateDataRequest, {idValue(templateID)}));
}

Outcome<nlohmann::json> EEWebInterface::setDataForTemplate(const std::optional<Bytes>& bytes,
                                                           ItemID templateID,
                                                           const TextExpectation& expected) {
    return saveText(EEUpdateTemplateRequest, templateID, bytes, expected);
}

Done EEWebInterface::setTemplateSetting(std::string_view setting, const EERequestData& value,
                                        ItemID templateID) {
    const std::optional<EERequestType> command = commandForTemplateSetting(setting);
    if (!command) {
        return Failure{FailureKind::Invalid,
                       "a template has no setting \"" + std::string(setting) + "\""};
    }
    return succeeded(*command, commandData(*command, {idValue(templateID), value}));
}

Done EEWebInterface::setSiteDefaultTo(std::optional<long long> groupID) {
    return succeeded(EESetSiteDefaultRequest,
                     commandData(EESetSiteDefaultRequest, {idValue(groupID)}));
}

Outcome<nlohmann::json> EEWebInterface::createPartialNamed(const EEPartialCommands& kind,
                                                           const std::string& name) {
    return createdRecord(kind.create, request(kind.create, commandData(kind.create, {name})));
}

Done EEWebInterface::setNameForPartial(const EEPartialCommands& kind, const std::string& name,
                                       ItemID id) {
    return succeeded(kind.rename, commandData(kind.rename, {idValue(id), name}));
}

Done EEWebInterface::removePartial(const EEPartialCommands& kind, ItemID id) {
    return succeeded(kind.remove, commandData(kind.remove, {idValue(id)}));
}

Outcome<Bytes> EEWebInterface::dataForPartial(const EEPartialCommands& kind, ItemID id) {
    return readData(kind.read, commandData(kind.read, {idValue(id)}));
}

Outcome<nlohmann::json> EEWebInterface::setDataForPartial(const EEPartialCommands& kind,
                                                          const std::optional<Bytes>& bytes,
                                                          ItemID id,
                                                          const TextExpectation& expected) {
    return saveText(kind.update, id, bytes, expected);
}

} // namespace quillet
