#pragma once

#include "model/site/EEFixedFolder.h"
#include "model/site/EESnippet.h"

#include <memory>
#include <vector>

namespace quillet {

inline constexpr const char* kSnippetFolderName = "Snippets ";

// The fixed folder "Snippets " (with its trailing space), on every site but
// ExpressionEngine 1.
class EESnippetFolder final : public EEFixedFolder {
  public:
    EESnippetFolder();
    // A folder holding one snippet per record, in array order (none without records).
    static std::shared_ptr<EESnippetFolder> initWithSnippets(const nlohmann::json* records);
    // A folder holding these snippets, in their order.
    static std::shared_ptr<EESnippetFolder>
    initWithSnippets(std::vector<std::shared_ptr<EESnippet>> snippets);

    std::vector<std::shared_ptr<EESnippet>> snippets();

  protected:
    std::shared_ptr<EEFixedFolderFile>
    fileWithDictionary(const nlohmann::json& record) const override;
};

} // namespace quillet
