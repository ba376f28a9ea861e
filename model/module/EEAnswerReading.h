#pragma once

#include "model/module/EEInterfaceProtocol.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Reads a module answer: a JSON object; absent (with the reader's error) for anything
// else. Like the module's first readers it takes no white space before the object: such
// an answer is logged, trimmed and read again by the caller.
//
// A site's whole tree comes as one answer of many megabytes, so the text is read with
// simdjson; whatever simdjson does not take is read again by nlohmann/json, whose
// verdict and error text stand. Both readers yield the same value for every text that
// both take.
//
// Answers nest a few levels deep (an answer, its groups, their templates); one that nests
// deeper than kMaxAnswerDepth is refused unread, so no reader, writer or destructor
// downstream ever recurses further than that.
std::optional<EEAnswer> readJSONObject(std::string_view text, std::string* error);

inline constexpr std::size_t kMaxAnswerDepth = 64;
// The reader's error for an answer that nests deeper than that.
std::string answerTooDeepError();
// The deepest nesting of arrays and objects in a JSON text (strings skipped), counted
// without recursion; stops counting past `limit`.
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit);

// The two readers on their own, for the tests that hold them to the same values.
// simdjson: absent for anything it does not read as an object, without saying why.
std::optional<EEAnswer> readJSONObjectWithSimdjson(std::string_view text);
// The same, telling whether the text was refused for its depth.
std::optional<EEAnswer> readJSONObjectWithSimdjson(std::string_view text, bool* tooDeep);
std::optional<EEAnswer> readJSONObjectWithNlohmann(std::string_view text, std::string* error);
// Whether readJSONObjectWithNlohmann would take the text (with its error when not),
// found out without building anything.
bool jsonObjectIsReadableByNlohmann(std::string_view text, std::string* error);

} // namespace quillet
