/*
 * Holds compactJSON to nlohmann's own dump over awkward values, then checks where it departs from
 * it: a binary value comes out as the JSON text it carries.
 */
#include "DevsiteJSON.h"

#include <gtest/gtest.h>

using nlohmann::json;
using quillet::devsite::compactJSON;

namespace {

// The quick writer must write exactly what nlohmann/json writes.
TEST(DevsiteJSON, WritesWhatNlohmannWrites) {
    // Covers empty containers, escapes, control characters, multi-byte and invalid UTF-8, and the
    // largest unsigned 64-bit number, which a signed type can't hold.
    const std::vector<json> values = {
        json::object(),
        json::array(),
        json{{"success", true}, {"XID", "a1b2"}, {"ee_version", 2}, {"index", nullptr}},
        json{{"groups", {{{"id", 1}, {"name", "site"}, {"templates", json::array()}}}}},
        json{{"data", "PGh0bWw+Cjx0aXRsZT57c2l0ZV9uYW1lfTwvdGl0bGU+/+=="}},
        json{{"quote\"key", "back\\slash"}, {"ctl", "tab\tline\nnul" + std::string(1, '\0')}},
        json{{"utf8", "caf\xC3\xA9 \xF0\x9F\x98\x80"}, {"del", "\x7F"}},
        json{{"invalid", "a\xFF"
                         "b"}}, // replaced by U+FFFD
        json{{"numbers", {0, -1, 18446744073709551615ULL, 1.5, -0.0, 1e300}}},
        json::parse(R"({"a":[[],{},[{"b":[null,false]}]],"z":"end"})"),
    };
    for (const json& value : values) {
        // Indent -1 keeps dump on one line, false leaves UTF-8 unescaped, and replace stops the
        // invalid byte from throwing.
        EXPECT_EQ(compactJSON(value), value.dump(-1, ' ', false, json::error_handler_t::replace));
    }
}

TEST(DevsiteJSON, SplicesWrittenTextCarriedAsBinary) {
    const std::string written = R"({"id":1,"data":"Zm9v"})";
    // The object's bytes become the array's one element and must appear unquoted and unescaped.
    const json value = {
        {"templates",
         {json::binary(json::binary_t::container_type(written.begin(), written.end()))}}};
    EXPECT_EQ(compactJSON(value), R"({"templates":[{"id":1,"data":"Zm9v"}]})");
}

} // namespace
