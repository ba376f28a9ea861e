#pragma once

#include "model/site/EEFixedFolderFile.h"

#include <memory>
#include <set>
#include <string>

namespace quillet {

// One global variable of the site, a file of the "Global Variables " folder. In live
// mode its text is fetched on every read.
class EEGlobalVariable final : public EEFixedFolderFile {
  public:
    EEGlobalVariable();
    static std::shared_ptr<EEGlobalVariable>
    globalVariableWithDictionary(const nlohmann::json& record);
    // From a record read out of an answer's text, its text decoded there (see
    // EEFixedFolderFile::initWithAnswerRecord).
    static std::shared_ptr<EEGlobalVariable>
    globalVariableWithAnswerRecord(const EEAnswerRecord& record, std::shared_ptr<const Bytes> text);
    // The names shown without ".php", for the life of the process (never saved).
    static std::set<std::string>& withheldExtensionFilesArray();

  protected:
    std::set<std::string>& withheldNames() const override { return withheldExtensionFilesArray(); }
};

} // namespace quillet
