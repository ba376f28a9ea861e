/*
 * Turns the JSON text of a module answer into an EEAnswer and refuses what is not an object or
 * nests too deep. readJSONObject turns away leading white space, tries simdjson, and hands what
 * simdjson refuses to nlohmann/json, except a text refused for its depth. The nlohmann/json paths
 * count the nesting with jsonNestingDepth before they parse, while the simdjson path gives its
 * parser the limit. The functions share no state.
 */
#include "model/module/EEAnswerReading.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <simdjson.h>

namespace quillet {

namespace {

// simdjson's document as nlohmann/json builds it from the same text: non-negative
// integers are unsigned, duplicate keys keep their last value. The reader refuses
// anything deeper than kMaxAnswerDepth, so the recursion is bounded too.
EEAnswer answerFrom(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::OBJECT: {
        const simdjson::dom::object fields = element.get_object().value_unsafe();
        EEAnswer object = EEAnswer::object();
        for (const simdjson::dom::key_value_pair field : fields) {
            object[std::string(field.key)] = answerFrom(field.value);
        }
        return object;
    }
    case element_type::ARRAY: {
        const simdjson::dom::array items = element.get_array().value_unsafe();
        EEAnswer array = EEAnswer::array();
        for (const simdjson::dom::element item : items) {
            array.push_back(answerFrom(item));
        }
        return array;
    }
    case element_type::STRING:
        return EEAnswer(std::string(element.get_string().value_unsafe()));
    case element_type::INT64: {
        const std::int64_t value = element.get_int64().value_unsafe();
        // simdjson reports 5 as INT64 and keeps UINT64 for values beyond the signed range, whereas
        // nlohmann/json parses 5 as unsigned. Hence 5 is stored unsigned here and -5 stays signed.
        if (value >= 0) {
            return EEAnswer(static_cast<std::uint64_t>(value));
        }
        return EEAnswer(value);
    }
    case element_type::UINT64:
        return EEAnswer(element.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return EEAnswer(element.get_double().value_unsafe());
    case element_type::BOOL:
        return EEAnswer(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
        break;
    }
    return EEAnswer(nullptr);
}

// Takes every event and keeps nothing: nlohmann/json's verdict on a text without its
// tree.
class VerdictOnly : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        // The first event of the text settles the root: for [{"a":1}] the array sets Other, and
        // the object inside it finds started_ already set.
        if (started_ == Root::None) {
            started_ = Root::Object;
        }
        return true;
    }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override {
        if (started_ == Root::None) {
            started_ = Root::Other;
        }
        return true;
    }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::json::exception& exception) override {
        // Returning false makes sax_parse stop and return false; the other handlers return true,
        // so a false result means that error_ was filled here.
        error_ = exception.what();
        return false;
    }

    bool rootIsObject() const { return started_ == Root::Object; }
    const std::string& error() const { return error_; }

  private:
    enum class Root { None, Object, Other };
    bool value() {
        if (started_ == Root::None) {
            started_ = Root::Other;
        }
        return true;
    }
    Root started_ = Root::None;
    std::string error_;
};

} // namespace

std::string answerTooDeepError() {
    return "the answer nests deeper than " + std::to_string(kMaxAnswerDepth) + " levels";
}

bool jsonObjectIsReadableByNlohmann(std::string_view text, std::string* error) {
    // With the limit handed in, the count stops at 65: 64 nested arrays go on to the parser, 65
    // are refused.
    if (jsonNestingDepth(text, kMaxAnswerDepth) > kMaxAnswerDepth) {
        *error = answerTooDeepError();
        return false;
    }
    VerdictOnly verdict;
    bool taken = false;
    try {
        taken = nlohmann::json::sax_parse(text, &verdict);
    } catch (const nlohmann::json::exception& e) {
        *error = e.what();
        return false;
    }
    if (!taken) {
        *error = verdict.error();
        return false;
    }
    if (!verdict.rootIsObject()) {
        *error = "the answer is JSON but not an object";
        return false;
    }
    return true;
}

std::optional<EEAnswer> readJSONObjectWithSimdjson(std::string_view text) {
    return readJSONObjectWithSimdjson(text, nullptr);
}

std::optional<EEAnswer> readJSONObjectWithSimdjson(std::string_view text, bool* tooDeep) {
    // Set before the early returns, so that the caller reads a definite value even after an empty
    // text or a failed allocation.
    if (tooDeep != nullptr) {
        *tooDeep = false;
    }
    if (text.empty()) {
        return std::nullopt; // (an empty body's pointer may be null, which simdjson copies)
    }
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.allocate(text.size(), kMaxAnswerDepth) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // The text is copied into a padded buffer (simdjson reads past the end in blocks).
    const simdjson::error_code code = parser.parse(text.data(), text.size(), true).get(document);
    if (tooDeep != nullptr) {
        *tooDeep = code == simdjson::DEPTH_ERROR;
    }
    if (code != simdjson::SUCCESS || document.type() != simdjson::dom::element_type::OBJECT) {
        return std::nullopt;
    }
    // The element points into the local parser's memory, so the tree is copied out before the
    // parser goes.
    return answerFrom(document);
}

std::optional<EEAnswer> readJSONObjectWithNlohmann(std::string_view text, std::string* error) {
    if (jsonNestingDepth(text, kMaxAnswerDepth) > kMaxAnswerDepth) {
        *error = answerTooDeepError();
        return std::nullopt;
    }
    try {
        EEAnswer value = EEAnswer::parse(text);
        if (value.is_object()) {
            return value;
        }
        *error = "the answer is JSON but not an object";
    } catch (const nlohmann::json::exception& e) {
        *error = e.what();
    }
    return std::nullopt;
}

std::optional<EEAnswer> readJSONObject(std::string_view text, std::string* error) {
    // Both parsers would skip leading white space, so it is refused before either sees the text.
    // The cast is needed because isspace is undefined for a negative char, which a UTF-8 byte can
    // be.
    if (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        *error = "the answer begins with white space";
        return std::nullopt;
    }
    // The simdjson reader gives no reason for an empty text; nlohmann/json's parse error fills
    // *error.
    if (text.empty()) {
        return readJSONObjectWithNlohmann(text, error);
    }
    bool tooDeep = false;
    if (std::optional<EEAnswer> answer = readJSONObjectWithSimdjson(text, &tooDeep)) {
        return answer;
    }
    if (tooDeep) {
        *error = answerTooDeepError();
        return std::nullopt;
    }
    return readJSONObjectWithNlohmann(text, error);
}

std::size_t jsonNestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    // For {"a":[1,"]"]} depth goes to 1, then 2, ignores the quoted bracket and falls back to 0,
    // so the result is 2. Whether the kinds of bracket match is left to the parsers.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // depth rises by one at a time, so the result is at most limit + 1, which is enough
            // for a caller that compares it with limit.
            if (deepest > limit) {
                break;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The text may be malformed at this point: without the depth > 0 test a stray ] would
            // wrap the unsigned count round.
            --depth;
        }
    }
    return deepest;
}

} // namespace quillet
