#include "model/site/EEGlobalVariable.h"

#include "model/base/VolumeAttributes.h"

namespace quillet {

namespace {
const EEFixedFolderFile::Kind kGlobalVariableKind{kKindGlobalVariable,
                                                  /*fetchesEveryReadInLiveMode=*/true};
}

EEGlobalVariable::EEGlobalVariable() : EEFixedFolderFile(kGlobalVariableKind) {}

std::shared_ptr<EEGlobalVariable>
EEGlobalVariable::globalVariableWithDictionary(const nlohmann::json& record) {
    auto variable = std::make_shared<EEGlobalVariable>();
    variable->initWithDictionary(record);
    return variable;
}

std::shared_ptr<EEGlobalVariable>
EEGlobalVariable::globalVariableWithAnswerRecord(const EEAnswerRecord& record,
                                                 std::shared_ptr<const Bytes> text) {
    auto variable = std::make_shared<EEGlobalVariable>();
    variable->initWithAnswerRecord(record, std::move(text));
    return variable;
}

std::set<std::string>& EEGlobalVariable::withheldExtensionFilesArray() {
    static std::set<std::string> names;
    return names;
}

Outcome<Bytes> EEGlobalVariable::readText(EEInterfaceProtocol& client) {
    return client.dataForGlobalVariable(eeID());
}

Outcome<nlohmann::json> EEGlobalVariable::sendText(EEInterfaceProtocol& client, const Bytes& bytes,
                                                   const TextExpectation& expected) {
    return client.setDataForGlobalVariable(bytes, eeID(), expected);
}

Done EEGlobalVariable::sendName(EEInterfaceProtocol& client, const std::string& name) {
    return client.setNameForGlobalVariable(name, eeID());
}

} // namespace quillet
