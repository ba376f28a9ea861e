// Holds the answer kept as text (a site's whole tree) to the answer read whole: the
// text is taken exactly when readJSONObject takes the same bytes, its summary holds the
// same members, and the tree read out of it is the one its records describe when they
// are read from nlohmann/json. Inputs that begin with 0xFF become the deep and huge
// bodies of FuzzBodies.h.
#include "FuzzBodies.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEAnswerReading.h"
#include "model/module/EEAnswerText.h"
#include "model/site/EEGlobalVariableFolder.h"
#include "model/site/EEGroup.h"
#include "model/site/EEListAllReading.h"
#include "model/site/EERecordReading.h"
#include "model/site/EESnippetFolder.h"
#include "model/site/EETemplate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace quillet;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool sameTemplate(const EETemplate& a, const EETemplate& b) {
    return a.eeID() == b.eeID() && a.name() == b.name() && a.eeType() == b.eeType() &&
           a.hits() == b.hits() && a.cacheRefresh() == b.cacheRefresh() &&
           a.shouldCache() == b.shouldCache() && a.allowPHP() == b.allowPHP() &&
           a.phpOnOutput() == b.phpOnOutput() && a.lastModified() == b.lastModified() &&
           *a.heldData() == *b.heldData();
}

template <typename Item>
bool sameItems(const std::vector<std::shared_ptr<Item>>& a,
               const std::vector<std::shared_ptr<Item>>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->eeID() != b[i]->eeID() || a[i]->name() != b[i]->name() ||
            *a[i]->heldData() != *b[i]->heldData()) {
            return false;
        }
    }
    return true;
}

void compareTrees(EEAnswerText& text, const EEAnswer& answer) {
    EEListAllLists lists;
    require(readListAllLists(text, lists));

    std::vector<std::shared_ptr<EEGroup>> groups;
    if (const auto* records = record::member(answer, "groups"); records && records->is_array()) {
        for (const auto& record : *records) {
            if (record.is_object()) {
                groups.push_back(EEGroup::groupWithNameAndIDAndTemplates(
                    record::optionalText(record, "name").value_or(std::string()),
                    integerValue(record, "id"), record::member(record, "templates")));
            }
        }
    }
    require(groups.size() == lists.groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        require(groups[i]->eeID() == lists.groups[i]->eeID() &&
                groups[i]->name() == lists.groups[i]->name());
        const auto expected = groups[i]->files();
        const auto read = lists.groups[i]->files();
        require(expected.size() == read.size());
        for (std::size_t j = 0; j < read.size(); ++j) {
            require(sameTemplate(*expected[j], *read[j]));
        }
    }
    require(sameItems(
        EEGlobalVariableFolder::initWithGlobalVariables(record::member(answer, "variables"))
            ->variables(),
        lists.variables));
    require(
        sameItems(EESnippetFolder::initWithSnippets(record::member(answer, "snippets"))->snippets(),
                  lists.snippets));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = size > 0 && data[0] == 0xFF
                                  ? quillet::fuzz::expandedBody(data + 1, size - 1)
                                  : std::string(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<EEAnswer> whole = readJSONObject(input, &error);
    HTTPBody body(input);
    std::string textError;
    std::optional<EEAnswerText> text = EEAnswerText::read(body, &textError);
    require(text.has_value() == whole.has_value());
    if (!text) {
        require(textError == error);
        return 0;
    }
    for (const auto& [key, value] : whole->items()) {
        const auto member = text->summary().find(key);
        require(member != text->summary().end());
        require(value.is_structured() ? member->type() == value.type() && member->empty()
                                      : *member == value);
    }
    require(text->summary().size() == whole->size());
    compareTrees(*text, *whole);
    return 0;
}
