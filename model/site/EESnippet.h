#pragma once

#include "model/site/EEFixedFolderFile.h"

#include <memory>
#include <set>
#include <string>

namespace quillet {

// One snippet of the site, a file of the "Snippets " folder. Its text is fetched only
// while none is held, in both modes.
class EESnippet final : public EEFixedFolderFile {
  public:
    EESnippet();
    static std::shared_ptr<EESnippet> snippetWithDictionary(const nlohmann::json& record);
    // From a record read out of an answer's text, its text decoded there (see
    // EEFixedFolderFile::initWithAnswerRecord).
    static std::shared_ptr<EESnippet> snippetWithAnswerRecord(const EEAnswerRecord& record,
                                                              std::shared_ptr<const Bytes> text);
    // The names shown without ".php", for the life of the process (never saved).
    static std::set<std::string>& withheldExtensionFilesArray();

  protected:
    std::set<std::string>& withheldNames() const override { return withheldExtensionFilesArray(); }
};

} // namespace quillet
