#include "model/module/EEAnswerReading.h"
#include "model/module/EEAnswerText.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

struct ReadingCase {
    const char* name;
    std::string text;
    bool isObject; // what nlohmann/json says: the verdict that stands
};

class AnswerReading : public ::testing::TestWithParam<ReadingCase> {};

// Whatever the quick reader takes, the reference reader takes too, as the same value;
// and the combined reader's verdict is always the reference reader's.
TEST_P(AnswerReading, QuickReaderAgreesWithTheReference) {
    const ReadingCase& c = GetParam();
    std::string referenceError;
    const auto reference = readJSONObjectWithNlohmann(c.text, &referenceError);
    EXPECT_EQ(reference.has_value(), c.isObject) << referenceError;

    if (const auto quick = readJSONObjectWithSimdjson(c.text)) {
        ASSERT_TRUE(reference.has_value()) << "taken by simdjson only";
        EXPECT_EQ(*quick, *reference);
        EXPECT_EQ(quick->dump(), reference->dump()); // same number kinds, same keys
    }

    std::string error;
    const auto combined = readJSONObject(c.text, &error);
    EXPECT_EQ(combined.has_value(), c.isObject);
    if (combined && reference) {
        EXPECT_EQ(combined->dump(), reference->dump());
    }
    if (!combined) {
        EXPECT_EQ(error, referenceError); // the reference reader's words
    }
}

// The answer kept as text (a site's tree) is taken exactly when the combined reader
// takes it, and refused in the same words; its summary holds the same members, each
// array and object left empty. A refused body is left to the caller.
TEST_P(AnswerReading, TextReaderAgreesWithTheCombinedReader) {
    const ReadingCase& c = GetParam();
    std::string error;
    const auto combined = readJSONObject(c.text, &error);
    HTTPBody body(c.text);
    std::string textError;
    const auto text = EEAnswerText::read(body, &textError);
    ASSERT_EQ(text.has_value(), combined.has_value()) << textError;
    if (!text) {
        EXPECT_EQ(textError, error);
        EXPECT_EQ(body.view(), c.text);
        return;
    }
    EXPECT_TRUE(body.empty());
    nlohmann::json expected = nlohmann::json::object();
    for (const auto& [key, value] : combined->items()) {
        expected[key] = value.is_object()  ? nlohmann::json::object()
                        : value.is_array() ? nlohmann::json::array()
                                           : value;
    }
    EXPECT_EQ(text->summary().dump(), expected.dump());
}

std::string nested(int depth) {
    return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AnswerReading,
    ::testing::Values(
        ReadingCase{"answer",
                    R"({"success":true,"XID":"ab12","groups":[{"name":"site","id":3,)"
                    R"("templates":[{"name":"index","data":"PGh0bWw+","type":"webpage"}]}],)"
                    R"("index":3,"ee_version":2})",
                    true},
        ReadingCase{"numbers",
                    R"({"u":18446744073709551615,"i":-9223372036854775808,)"
                    R"("f":1.5e3,"z":0,"nz":-0.0,"small":-7,"big":1e308})",
                    true},
        ReadingCase{"beyond64bits", R"({"n":18446744073709551616})", true},
        ReadingCase{"negativeZero", R"({"n":-0})", true},
        ReadingCase{"escapes", R"({"s":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000"})", true},
        ReadingCase{"nulInKey", R"({"a\u0000b":1})", true},
        ReadingCase{"duplicateKeysKeepTheLast", R"({"k":1,"k":[2]})", true},
        ReadingCase{"trailingWhiteSpace", "{\"a\":1} \r\n\t", true},
        ReadingCase{"utf8Text", "{\"s\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}", true},
        ReadingCase{"loneHighSurrogate", R"({"s":"\ud800"})", false},
        ReadingCase{"loneLowSurrogate", R"({"s":"\udc00x"})", false},
        ReadingCase{"controlCharacter", "{\"s\":\"a\tb\"}", false},
        ReadingCase{"invalidUTF8", "{\"s\":\"\xC3\x28\"}", false},
        ReadingCase{"overlongUTF8", "{\"s\":\"\xC0\xAF\"}", false},
        ReadingCase{"trailingText", R"({"a":1}x)", false},
        ReadingCase{"twoObjects", R"({"a":1}{"b":2})", false},
        ReadingCase{"trailingComma", R"({"a":1,})", false},
        ReadingCase{"truncated", R"({"a":[1,2)", false},
        ReadingCase{"array", R"([{"a":1}])", false}, ReadingCase{"scalar", "true", false},
        ReadingCase{"empty", "", false},
        // nlohmann/json ends the text at a NUL; simdjson does not, and the verdict stands.
        ReadingCase{"nulAfter", std::string("{\"a\":1}\0", 8), true},
        // Answers nest a few levels; anything deeper than the bound is refused by both
        // readers alike, however deep (the 100,000 levels of a hostile answer included).
        ReadingCase{"asDeepAsAllowed", nested(kMaxAnswerDepth - 1), true},
        ReadingCase{"oneLevelTooDeep", nested(kMaxAnswerDepth), false},
        ReadingCase{"hostileDepth", nested(100'000), false}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

TEST(AnswerReadingDetails, KeepsNumberKindsAndRefusesLeadingWhiteSpace) {
    std::string error;
    const auto answer = readJSONObject(R"({"id":7,"off":-1,"k":1,"k":2})", &error);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE((*answer)["id"].is_number_unsigned());
    EXPECT_TRUE((*answer)["off"].is_number_integer());
    EXPECT_EQ((*answer)["k"], 2);

    EXPECT_FALSE(readJSONObject(" {\"a\":1}", &error).has_value());
    EXPECT_EQ(error, "the answer begins with white space");
    HTTPBody spaced(" {\"a\":1}");
    EXPECT_FALSE(EEAnswerText::read(spaced, &error).has_value());
    EXPECT_EQ(error, "the answer begins with white space");
}

// An answer in hand (a fake client's) is written out as text; what is no answer is not.
TEST(AnswerReadingDetails, AnAnswerInHandBecomesText) {
    const nlohmann::json answer = {{"success", true}, {"groups", {{{"name", "site"}}}}};
    const auto text = EEAnswerText::fromAnswer(answer);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(nlohmann::json::parse(text->json()), answer);
    EXPECT_EQ(text->summary(),
              nlohmann::json({{"success", true}, {"groups", nlohmann::json::array()}}));
    EXPECT_FALSE(EEAnswerText::fromAnswer(nlohmann::json::array()).has_value());
}

} // namespace
