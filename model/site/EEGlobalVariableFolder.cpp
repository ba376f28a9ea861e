#include "model/site/EEGlobalVariableFolder.h"

#include "model/base/VolumeAttributes.h"

namespace quillet {

namespace {
const EEFixedFolder::Kind kGlobalVariableFolderKind{
    kGlobalVariableFolderName,
    kKindGlobalVariableFolder,
    kKindGlobalVariable,
    kVariableCommands,
    "expiring cache for EEGlobalVariableFolder",
    "The global variable folder doesn't have an EEID \u2014 this should not be called.",
};
} // namespace

EEGlobalVariableFolder::EEGlobalVariableFolder() : EEFixedFolder(kGlobalVariableFolderKind) {}

std::shared_ptr<EEGlobalVariableFolder>
EEGlobalVariableFolder::initWithGlobalVariables(const nlohmann::json* records) {
    auto folder = std::make_shared<EEGlobalVariableFolder>();
    folder->populate(records);
    return folder;
}

std::shared_ptr<EEGlobalVariableFolder> EEGlobalVariableFolder::initWithGlobalVariables(
    std::vector<std::shared_ptr<EEGlobalVariable>> variables) {
    auto folder = std::make_shared<EEGlobalVariableFolder>();
    folder->adopt(
        std::vector<std::shared_ptr<EEFixedFolderFile>>(variables.begin(), variables.end()));
    return folder;
}

std::vector<std::shared_ptr<EEGlobalVariable>> EEGlobalVariableFolder::variables() {
    std::vector<std::shared_ptr<EEGlobalVariable>> result;
    for (const auto& item : items()) {
        result.push_back(std::static_pointer_cast<EEGlobalVariable>(item));
    }
    return result;
}

std::shared_ptr<EEFixedFolderFile>
EEGlobalVariableFolder::fileWithDictionary(const nlohmann::json& record) const {
    return EEGlobalVariable::globalVariableWithDictionary(record);
}

} // namespace quillet
