#include "model/site/EESnippet.h"

#include "model/base/VolumeAttributes.h"

namespace quillet {

namespace {
const EEFixedFolderFile::Kind kSnippetKind{kKindSnippet, /*fetchesEveryReadInLiveMode=*/false,
                                           kSnippetCommands};
}

EESnippet::EESnippet() : EEFixedFolderFile(kSnippetKind) {}

std::shared_ptr<EESnippet> EESnippet::snippetWithDictionary(const nlohmann::json& record) {
    auto snippet = std::make_shared<EESnippet>();
    snippet->initWithDictionary(record);
    return snippet;
}

std::shared_ptr<EESnippet> EESnippet::snippetWithAnswerRecord(const EEAnswerRecord& record,
                                                              std::shared_ptr<const Bytes> text) {
    auto snippet = std::make_shared<EESnippet>();
    snippet->initWithAnswerRecord(record, std::move(text));
    return snippet;
}

std::set<std::string>& EESnippet::withheldExtensionFilesArray() {
    static std::set<std::string> names;
    return names;
}

} // namespace quillet
