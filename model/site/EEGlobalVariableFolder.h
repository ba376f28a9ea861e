#pragma once

#include "model/site/EEFixedFolder.h"
#include "model/site/EEGlobalVariable.h"

#include <memory>
#include <vector>

namespace quillet {

inline constexpr const char* kGlobalVariableFolderName = "Global Variables ";

// The fixed folder "Global Variables " (with its trailing space), on every site.
class EEGlobalVariableFolder final : public EEFixedFolder {
  public:
    EEGlobalVariableFolder();
    // A folder holding one variable per record, in array order (none without records).
    static std::shared_ptr<EEGlobalVariableFolder>
    initWithGlobalVariables(const nlohmann::json* records);
    // A folder holding these variables, in their order.
    static std::shared_ptr<EEGlobalVariableFolder>
    initWithGlobalVariables(std::vector<std::shared_ptr<EEGlobalVariable>> variables);

    std::vector<std::shared_ptr<EEGlobalVariable>> variables();

  protected:
    std::shared_ptr<EEFixedFolderFile>
    fileWithDictionary(const nlohmann::json& record) const override;
};

} // namespace quillet
