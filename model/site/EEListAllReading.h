#pragma once

// Reading a site's tree out of the text of its "list_all" answer: one pass over the
// text, in the answer's order, building the groups and their templates, the global
// variables and the snippets as it goes. A template's text is decoded from its Base64
// straight into the bytes the template keeps, and the pages of the answer that lie
// behind the reader are handed back, so the answer and the tree are never both held in
// full.

#include "model/module/EEAnswerText.h"

#include <memory>
#include <vector>

namespace quillet {

class EEGlobalVariable;
class EEGroup;
class EESnippet;

struct EEListAllLists {
    std::vector<std::shared_ptr<EEGroup>> groups;
    std::vector<std::shared_ptr<EEGlobalVariable>> variables;
    std::vector<std::shared_ptr<EESnippet>> snippets;
};

// The lists as the answer's "groups", "variables" and "snippets" hold them (a list that
// is missing or no array gives none; records that are no objects are passed over). The
// text was checked when it was read, so a failure here (false) is not expected; it
// leaves the lists incomplete. The text is used up afterwards.
bool readListAllLists(EEAnswerText& answer, EEListAllLists& lists);

} // namespace quillet
