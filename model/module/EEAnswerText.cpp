/*
 * Checks a module answer from end to end and keeps it as text beside a summary of its members.
 * EEAnswerText::read has summarize walk the body with simdjson's forward-only cursor: scalar
 * members go into the summary, arrays and objects are checked but stand empty there, and the
 * document is rewound for the reader that builds from it. A text simdjson refuses for a reason
 * other than depth goes to nlohmann/json, and what that takes is written out anew and passes
 * through summarize again. The parsed document points into the body's bytes, so one object owns
 * both.
 */
#include "model/module/EEAnswerText.h"

#include "model/module/EEAnswerReading.h"
#include "model/module/EEAnswerTextParsing.h"

#include <cctype>
#include <cstring>

namespace quillet {

namespace answertext {

using simdjson::error_code;
using simdjson::SUCCESS;
namespace ondemand = simdjson::ondemand;

std::string_view rawStringContent(const char* raw, const char* end) {
    const char* from = raw;
    while (from < end) {
        const auto* quote =
            static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
        if (quote == nullptr) {
            break;
        }
        // A quote behind an odd number of backslashes is part of the text.
        std::size_t backslashes = 0;
        // In a\"b" the first quote has one backslash before it and is skipped, the second has none
        // and ends the string. In a\\" the two backslashes are an escaped pair, so the quote
        // closes. The test against raw keeps the count inside this string.
        while (quote - backslashes > raw &&
               quote[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return {raw, static_cast<std::size_t>(quote - raw)};
        }
        from = quote + 1;
    }
    return {raw, static_cast<std::size_t>(end - raw)};
}

error_code fieldKey(ondemand::field& field, const char* end, std::string_view& key) {
    const std::string_view raw = rawStringContent(field.key().raw(), end);
    // Without a backslash the key is a view into the answer's text and lasts as long as that text
    // does; simdjson's string buffer is not touched.
    if (raw.find('\\') == std::string_view::npos) {
        key = raw;
        return SUCCESS;
    }
    return field.unescaped_key().get(key);
}

namespace {

error_code numberAnswer(ondemand::value& value, EEAnswer& out) {
    ondemand::number number;
    if (const error_code error = value.get_number().get(number)) {
        return error;
    }
    switch (number.get_number_type()) {
    case ondemand::number_type::signed_integer: {
        const std::int64_t integer = number.get_int64();
        // 7 is stored unsigned and -7 signed, the same types nlohmann/json gives them when it
        // parses the text itself.
        out = integer >= 0 ? EEAnswer(static_cast<std::uint64_t>(integer)) : EEAnswer(integer);
        return SUCCESS;
    }
    case ondemand::number_type::unsigned_integer:
        out = number.get_uint64();
        return SUCCESS;
    case ondemand::number_type::floating_point_number:
        out = number.get_double();
        return SUCCESS;
    }
    // A kind of number the cases do not name ends as an error; while a text is being read, that
    // leaves the verdict to nlohmann/json.
    return simdjson::NUMBER_ERROR;
}

} // namespace

// Recurses through the value and consumes it, so a value can be converted once per pass over the
// document. After an error `out` may hold part of the value and is not to be used.
error_code answerFromValue(ondemand::value& value, std::size_t depth, EEAnswer& out) {
    ondemand::json_type type;
    if (const error_code error = value.type().get(type)) {
        return error;
    }
    switch (type) {
    case ondemand::json_type::object: {
        // A container at depth d is itself level d + 1: one at depth 63 is the 64th level and is
        // taken, one at depth 64 is refused. checkValue counts the same way.
        if (depth >= kMaxAnswerDepth) {
            return simdjson::DEPTH_ERROR;
        }
        out = EEAnswer::object();
        return forEachField(value, [&](ondemand::field& field) {
            std::string_view key;
            if (const error_code error = field.unescaped_key().get(key)) {
                return error;
            }
            EEAnswer& slot = out[std::string(key)]; // a repeated key keeps its last value
            return answerFromValue(field.value(), depth + 1, slot);
        });
    }
    case ondemand::json_type::array: {
        if (depth >= kMaxAnswerDepth) {
            return simdjson::DEPTH_ERROR;
        }
        out = EEAnswer::array();
        return forEachElement(value, [&](ondemand::value& element) {
            EEAnswer converted;
            if (const error_code error = answerFromValue(element, depth + 1, converted)) {
                return error;
            }
            out.push_back(std::move(converted));
            return SUCCESS;
        });
    }
    case ondemand::json_type::string: {
        std::string_view text;
        if (const error_code error = value.get_string().get(text)) {
            return error;
        }
        // Copied, because the view lies in the parser's string buffer, which rewinding the
        // document reuses.
        out = std::string(text);
        return SUCCESS;
    }
    case ondemand::json_type::number:
        return numberAnswer(value, out);
    case ondemand::json_type::boolean: {
        bool truth = false;
        if (const error_code error = value.get_bool().get(truth)) {
            return error;
        }
        out = truth;
        return SUCCESS;
    }
    case ondemand::json_type::null: {
        bool isNull = false;
        if (const error_code error = value.is_null().get(isNull)) {
            return error;
        }
        // type() goes by the first character, so a word such as nope gets as far as this case; an
        // error or a false from is_null() refuses it.
        if (!isNull) {
            return simdjson::N_ATOM_ERROR;
        }
        out = nullptr;
        return SUCCESS;
    }
    }
    return simdjson::TAPE_ERROR;
}

} // namespace answertext

namespace {

using simdjson::error_code;
using simdjson::SUCCESS;
namespace ondemand = simdjson::ondemand;
using answertext::rawStringContent;

// A string's escapes are checked by unescaping it aside (simdjson's own rules, as its
// other readers apply them); one without escapes was checked with the whole text.
error_code checkString(EEAnswerText::Parsed& parsed, ondemand::raw_json_string string) {
    const std::string_view content = rawStringContent(string.raw(), parsed.end);
    if (content.find('\\') == std::string_view::npos) {
        return SUCCESS;
    }
    parsed.scratch.resize(content.size() + simdjson::SIMDJSON_PADDING);
    // unescape moves the pointer it is given past what it wrote, hence a local copy of the
    // buffer's start.
    std::uint8_t* destination = parsed.scratch.data();
    return parsed.parser.unescape(string, destination).error();
}

// Walks a value to its end without keeping any of it, so that the text is known to be
// well formed before anything is built from it. `depth` as for answerFromValue.
error_code checkValue(EEAnswerText::Parsed& parsed, ondemand::value& value, std::size_t depth) {
    ondemand::json_type type;
    if (const error_code error = value.type().get(type)) {
        return error;
    }
    switch (type) {
    case ondemand::json_type::object: {
        if (depth >= kMaxAnswerDepth) {
            return simdjson::DEPTH_ERROR;
        }
        return answertext::forEachField(value, [&](ondemand::field& field) {
            // The key is checked before the value because the cursor only moves forward.
            if (const error_code error = checkString(parsed, field.key())) {
                return error;
            }
            return checkValue(parsed, field.value(), depth + 1);
        });
    }
    case ondemand::json_type::array: {
        if (depth >= kMaxAnswerDepth) {
            return simdjson::DEPTH_ERROR;
        }
        return answertext::forEachElement(value, [&](ondemand::value& element) {
            return checkValue(parsed, element, depth + 1);
        });
    }
    case ondemand::json_type::string: {
        ondemand::raw_json_string string;
        if (const error_code error = value.get_raw_json_string().get(string)) {
            return error;
        }
        return checkString(parsed, string);
    }
    case ondemand::json_type::number:
    case ondemand::json_type::boolean:
    case ondemand::json_type::null: {
        // Converting a scalar is its check: a malformed number or literal comes back as an error,
        // and the result is dropped.
        EEAnswer scalar;
        return answertext::answerFromValue(value, depth, scalar);
    }
    }
    return simdjson::TAPE_ERROR;
}

// Checks the whole text and collects its members, each array and object left empty.
error_code summarize(EEAnswerText::Parsed& parsed, const HTTPBody& body, EEAnswer& summary) {
    if (const error_code error =
            parsed.parser.iterate(body.data(), body.size(), body.size() + HTTPBody::kPadding)
                .get(parsed.document)) {
        return error;
    }
    // checkString searches for closing quotes up to this point, so it is set before the first
    // checkValue.
    parsed.end = body.view().data() + body.size();
    ondemand::object root;
    if (const error_code error = parsed.document.get_object().get(root)) {
        return error;
    }
    summary = EEAnswer::object();
    const error_code membersError = answertext::forEachField(root, [&](ondemand::field& field) {
        std::string_view key;
        if (const error_code error = field.unescaped_key().get(key)) {
            return error;
        }
        EEAnswer& slot = summary[std::string(key)];
        ondemand::value& value = field.value();
        ondemand::json_type type;
        if (const error_code error = value.type().get(type)) {
            return error;
        }
        if (type == ondemand::json_type::object || type == ondemand::json_type::array) {
            // Iteration would step over an unvisited value without checking its contents, so it is
            // walked to its end here. The depth is 1 because the root object encloses it.
            // {"a":[1,2],"b":3} is summarized as {"a":[],"b":3}.
            if (const error_code error = checkValue(parsed, value, 1)) {
                return error;
            }
            slot = type == ondemand::json_type::object ? EEAnswer::object() : EEAnswer::array();
            return SUCCESS;
        }
        return answertext::answerFromValue(value, 1, slot);
    });
    if (membersError) {
        return membersError;
    }
    // Nothing but white space may follow the object.
    if (parsed.document.current_location().error() != simdjson::OUT_OF_BOUNDS) {
        // A location that can still be named means that something is left after the object, as in
        // {"a":1} 2.
        return simdjson::TRAILING_CONTENT;
    }
    // The check used up the single pass; without the rewind a reader would start at the end of the
    // text. The summary holds its own copies of keys and strings, so it outlasts this.
    parsed.document.rewind();
    return SUCCESS;
}

} // namespace

EEAnswerText::EEAnswerText(HTTPBody body, EEAnswer summary, std::unique_ptr<Parsed> parsed)
    : body_(std::move(body)), summary_(std::move(summary)), parsed_(std::move(parsed)) {}

// The moves and the destructor are defined here because unique_ptr needs the complete Parsed to
// delete it, and the class's header only declares that type.
EEAnswerText::EEAnswerText(EEAnswerText&& other) noexcept = default;
EEAnswerText& EEAnswerText::operator=(EEAnswerText&& other) noexcept = default;
EEAnswerText::~EEAnswerText() = default;

std::optional<EEAnswerText> EEAnswerText::read(HTTPBody& body, std::string* error) {
    const std::string_view text = body.view();
    if (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        *error = "the answer begins with white space";
        return std::nullopt;
    }
    if (!text.empty()) {
        // On the heap because the document refers to the parser beside it: moving an EEAnswerText
        // moves the pointer and leaves both where they are.
        auto parsed = std::make_unique<Parsed>();
        EEAnswer summary;
        const error_code code = summarize(*parsed, body, summary);
        if (code == SUCCESS) {
            parsed->scratch = {};
            // The document and parsed->end point into the body's bytes, so moving an HTTPBody has
            // to leave those bytes at their address.
            return EEAnswerText(std::move(body), std::move(summary), std::move(parsed));
        }
        // Depth is final, as in readJSONObject: nlohmann/json is not asked, and the body stays
        // with the caller.
        if (code == simdjson::DEPTH_ERROR) {
            *error = answerTooDeepError();
            return std::nullopt;
        }
    }
    // What simdjson does not take nlohmann/json may (a NUL after the object, a number
    // beyond 64 bits), and its verdict stands. It is asked without building anything
    // first: most texts it is asked about are refused (a site's tree with one byte that
    // is not UTF-8), and a refusal costs no memory that way.
    if (!jsonObjectIsReadableByNlohmann(text, error)) {
        return std::nullopt;
    }
    // `text` is a view of the body, so the body can be cleared only after this second read.
    std::optional<EEAnswer> answer = readJSONObjectWithNlohmann(text, error);
    if (!answer) {
        return std::nullopt;
    }
    body.clear(); // read, though into a text of its own
    // Writing the answer out again gives a text simdjson can take: 18446744073709551616, one
    // beyond the unsigned range, was read as a double and is written as 1.8446744073709552e+19.
    return fromAnswer(*answer);
}

std::optional<EEAnswerText> EEAnswerText::fromAnswer(const EEAnswer& answer) {
    // Compact, with non-ASCII characters left as they are; `replace` puts U+FFFD for invalid
    // UTF-8, where the default handler would throw.
    const std::string text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto parsed = std::make_unique<Parsed>();
    HTTPBody body(text);
    EEAnswer summary;
    // summarize applies the depth limit too, so an answer built in memory that nests too deep is
    // refused here.
    if (!answer.is_object() || summarize(*parsed, body, summary) != SUCCESS) {
        return std::nullopt;
    }
    parsed->scratch = {};
    return EEAnswerText(std::move(body), std::move(summary), std::move(parsed));
}

void EEAnswerText::doneBefore(const char* position) {
    const char* start = body_.view().data();
    if (start == nullptr || position <= start) {
        return;
    }
    // A megabyte at a time: each release is a system call and a flush of address
    // translations.
    const auto offset = static_cast<std::size_t>(position - start);
    // With nothing released yet, offset 500000 does nothing and 1200000 releases; the next release
    // then waits for 2248576. An offset behind the last release falls short of the sum and is
    // ignored.
    if (offset >= releasedBefore_ + kReleaseStep) {
        // From here on the text before `offset` must not be read again, whether through json() or
        // the parsed document, so a reader first takes out what it needs.
        body_.releaseBefore(offset);
        releasedBefore_ = offset;
    }
}

} // namespace quillet
