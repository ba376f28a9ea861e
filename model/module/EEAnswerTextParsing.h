#pragma once

// The simdjson side of an EEAnswerText, for the code that reads a model out of its text.
// Only the model's own readers include it: simdjson's header is large.

#include "model/module/EEAnswerText.h"
#include "model/module/EEInterfaceProtocol.h"

#include <cstdint>
#include <simdjson.h>
#include <string_view>
#include <vector>

namespace quillet {

struct EEAnswerText::Parsed {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    const char* end = nullptr; // the end of the text
    // Room for unescaping one string while the text is checked.
    std::vector<std::uint8_t> scratch;
};

namespace answertext {

// The content of a JSON string between its quotes, escapes unresolved. `raw` stands just
// after the opening quote of a string the text is known to close before `end`.
std::string_view rawStringContent(const char* raw, const char* end);

// A field's key: its own bytes when it holds no escape, otherwise its unescaped text
// (which lives until the next key is unescaped).
simdjson::error_code fieldKey(simdjson::ondemand::field& field, const char* end,
                              std::string_view& key);

// A value as nlohmann/json would hold it (non-negative integers unsigned, as it reads
// them). `depth` is the nesting of the value's container; nothing nests deeper than
// kMaxAnswerDepth (the text was checked for that when it was read).
simdjson::error_code answerFromValue(simdjson::ondemand::value& value, std::size_t depth,
                                     EEAnswer& out);

// Each field of an object, in order, handed to `visit(field)`; the first error (of the
// text or of `visit`) ends the walk.
template <typename Visit>
simdjson::error_code forEachField(simdjson::ondemand::object& object, const Visit& visit) {
    for (auto member : object) {
        simdjson::ondemand::field field;
        if (const simdjson::error_code error = std::move(member).get(field)) {
            return error;
        }
        if (const simdjson::error_code error = visit(field)) {
            return error;
        }
    }
    return simdjson::SUCCESS;
}

// The same for a value that is an object.
template <typename Visit>
simdjson::error_code forEachField(simdjson::ondemand::value& value, const Visit& visit) {
    simdjson::ondemand::object object;
    if (const simdjson::error_code error = value.get_object().get(object)) {
        return error;
    }
    return forEachField(object, visit);
}

// Each element of a value that is an array, in order, handed to `visit(element)`.
template <typename Visit>
simdjson::error_code forEachElement(simdjson::ondemand::value& value, const Visit& visit) {
    simdjson::ondemand::array array;
    if (const simdjson::error_code error = value.get_array().get(array)) {
        return error;
    }
    for (auto item : array) {
        simdjson::ondemand::value element;
        if (const simdjson::error_code error = std::move(item).get(element)) {
            return error;
        }
        if (const simdjson::error_code error = visit(element)) {
            return error;
        }
    }
    return simdjson::SUCCESS;
}

} // namespace answertext
} // namespace quillet
