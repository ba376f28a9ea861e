#include "model/base/Base64.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quillet;

namespace {

TEST(Base64Test, EncodesWithPaddingForShortTails) {
    EXPECT_EQ(base64EncodedString({}), "");
    EXPECT_EQ(base64EncodedString(bytesFromString("f")), "Zg==");
    EXPECT_EQ(base64EncodedString(bytesFromString("fo")), "Zm8=");
    EXPECT_EQ(base64EncodedString(bytesFromString("foo")), "Zm9v");
    EXPECT_EQ(base64EncodedString(Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
    // No line breaks, however long.
    EXPECT_EQ(base64EncodedString(Bytes(300, 'a')).find('\n'), std::string::npos);
}

struct DecodeCase {
    const char* text;
    const char* expected;
};

class Base64Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, DecodesLeniently) {
    EXPECT_EQ(stringFromBytes(dataFromBase64String(std::string(GetParam().text))),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    ::testing::Values(DecodeCase{"Zm9vYmFy", "foobar"}, DecodeCase{"Zm9vYg==", "foob"},
                      DecodeCase{"Zm9vYg", "foob"}, // unpadded
                      DecodeCase{"Zm9vYmE=", "fooba"}, DecodeCase{"Zm9vYmE", "fooba"},
                      DecodeCase{"Zm9v\r\nYmFy\n", "foobar"}, // line breaks
                      DecodeCase{" Zm 9v\tYm Fy ", "foobar"}, // blanks anywhere
                      DecodeCase{"Zm9vYmFy\n", "foobar"},     // break after last group
                      DecodeCase{"Zm=9v", "foo"},             // "=" is skipped too
                      DecodeCase{"Zm9vY", "foo"},             // lone tail char: nothing
                      DecodeCase{"====", ""}, DecodeCase{"", ""},
                      DecodeCase{"Zm9v\xC3\xA9", ""}, // any non-ASCII: nothing at all
                      DecodeCase{"\xE2\x80\xA8Zm9v", ""}));

TEST(Base64Test, AbsentTextGivesZeroBytes) {
    EXPECT_TRUE(dataFromBase64String(std::nullopt).empty());
}

TEST(Base64Test, RoundTripsEveryByteValueAndLength) {
    Bytes all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<std::uint8_t>(i));
    }
    for (std::size_t length = 0; length <= 7; ++length) {
        const Bytes bytes(all.begin(), all.begin() + length);
        EXPECT_EQ(dataFromBase64String(base64EncodedString(bytes)), bytes) << length;
    }
    EXPECT_EQ(dataFromBase64String(base64EncodedString(all)), all);
}

// The decoding rules written out plainly, one character at a time.
Bytes referenceBase64Decoding(std::string_view text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    std::uint32_t group = 0;
    int count = 0;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return {};
        }
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) {
            continue;
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    } else if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    }
    return out;
}

// Long texts are decoded a block of 32 characters at a time where the processor allows:
// every byte value, at the start, the middle and the end of a block and of the text,
// must read as the rules say.
TEST(Base64Test, EveryByteAnywhereInALongTextReadsAsTheRulesSay) {
    Bytes source(300);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const std::string valid = base64EncodedString(source); // 400 characters, "+" and "/" too
    ASSERT_NE(valid.find('+'), std::string::npos);
    ASSERT_NE(valid.find('/'), std::string::npos);
    EXPECT_EQ(dataFromBase64String(valid), source);
    for (const std::size_t at : {0, 1, 4, 31, 32, 33, 63, 64, 200, 367, 368, 396, 399, 400}) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string text = valid;
            text.insert(at, 1, static_cast<char>(byte));
            ASSERT_EQ(dataFromBase64String(text), referenceBase64Decoding(text))
                << "byte " << byte << " at " << at;
        }
    }
}

// Read where it lies in a JSON text, a Base64 string decodes as its value would: PHP
// writes every "/" as "\/", and any escape may stand for a character of the text.
TEST(Base64Test, AJSONStringDecodesAsItsValue) {
    Bytes source(500);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 53 + 7);
    }
    std::string php; // as json_encode writes it
    for (const char c : base64EncodedString(source)) {
        php += c == '/' ? std::string("\\/") : std::string(1, c);
    }
    const std::string raws[] = {
        php,
        "Zm9v\\/YmFy",
        "Zm9v\\u0059mFy",          // an escaped alphabet character
        "Zm9v\\nYm\\tFy\\r\\b\\f", // escaped white space is skipped
        "Zm9v\\\"Ym\\\\Fy",        // and so are quotes and backslashes
        "Zm9v\\u00e9YmFy",         // a character beyond ASCII spoils the text
        "Zm9v\\ud83d\\ude00",      // a surrogate pair too
        "Zm9v\xC3\xA9",            // as do raw bytes beyond ASCII
        "Zm9\\u0000vYmFy",
        "",
        "\\/\\/\\/\\/",
        std::string(40, 'A') + "\\/" + std::string(40, 'B'),
    };
    for (const std::string& raw : raws) {
        const std::string value = nlohmann::json::parse("\"" + raw + "\"").get<std::string>();
        EXPECT_EQ(dataFromBase64JSONString(raw), dataFromBase64String(value)) << raw;
    }
    EXPECT_EQ(dataFromBase64JSONString(php), source);
}

} // namespace
