#include "model/site/EESnippetFolder.h"

#include "model/base/VolumeAttributes.h"

namespace quillet {

namespace {
const EEFixedFolder::Kind kSnippetFolderKind{
    kSnippetFolderName,
    kKindSnippetFolder,
    kKindSnippet,
    kSnippetCommands,
    "expiring cache for EESnippetFolder",
    "The snippet folder doesn't have an EEID \u2014 this should not be called.",
};
} // namespace

EESnippetFolder::EESnippetFolder() : EEFixedFolder(kSnippetFolderKind) {}

std::shared_ptr<EESnippetFolder> EESnippetFolder::initWithSnippets(const nlohmann::json* records) {
    auto folder = std::make_shared<EESnippetFolder>();
    folder->populate(records);
    return folder;
}

std::shared_ptr<EESnippetFolder>
EESnippetFolder::initWithSnippets(std::vector<std::shared_ptr<EESnippet>> snippets) {
    auto folder = std::make_shared<EESnippetFolder>();
    folder->adopt(
        std::vector<std::shared_ptr<EEFixedFolderFile>>(snippets.begin(), snippets.end()));
    return folder;
}

std::vector<std::shared_ptr<EESnippet>> EESnippetFolder::snippets() {
    std::vector<std::shared_ptr<EESnippet>> result;
    for (const auto& item : items()) {
        result.push_back(std::static_pointer_cast<EESnippet>(item));
    }
    return result;
}

std::shared_ptr<EEFixedFolderFile>
EESnippetFolder::fileWithDictionary(const nlohmann::json& record) const {
    return EESnippet::snippetWithDictionary(record);
}

} // namespace quillet
