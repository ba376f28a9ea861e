#pragma once

#include "EEInterfaceProtocol.h"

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
std::optional<EEAnswer> readJSONObject(std::string_view text, std::string* error);

// The two readers on their own, for the tests that hold them to the same values.
// simdjson: absent for anything it does not read as an object, without saying why.
std::optional<EEAnswer> readJSONObjectWithSimdjson(std::string_view text);
std::optional<EEAnswer> readJSONObjectWithNlohmann(std::string_view text, std::string* error);

} // namespace quillet
