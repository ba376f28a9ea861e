#include "model/site/EEGlobalVariable.h"

#include "model/base/VolumeAttributes.h"

namespace quillet {

namespace {
const EEFixedFolderFile::Kind kGlobalVariableKind{kKindGlobalVariable,
                                                  /*fetchesEveryReadInLiveMode=*/true,
                                                  kVariableCommands};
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

} // namespace quillet
