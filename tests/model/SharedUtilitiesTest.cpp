#include "model/base/SharedUtilities.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

using namespace quillet;
using nlohmann::json;

namespace {

// --- Text re-encoding ---

TEST(SharedUtilitiesReencode, SameEncodingReturnsTheBytesUnchecked) {
    const Bytes invalidUTF8{0xC3, 0x28, 0xFF};
    EXPECT_EQ(reencodeTextFromTo(invalidUTF8, kTextEncodingUTF8, kTextEncodingUTF8), invalidUTF8);
}

struct ReencodeCase {
    TextEncoding from;
    Bytes input;
    TextEncoding to;
    std::optional<Bytes> expected;
};

class SharedUtilitiesReencodeCases : public ::testing::TestWithParam<ReencodeCase> {};

TEST_P(SharedUtilitiesReencodeCases, ConvertsOrRefuses) {
    EXPECT_EQ(reencodeTextFromTo(GetParam().input, GetParam().from, GetParam().to),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    SharedUtilities, SharedUtilitiesReencodeCases,
    ::testing::Values(
        // "é" and "€" in the single-byte encodings editors record.
        ReencodeCase{kTextEncodingMacRoman, {0x8E}, kTextEncodingUTF8, Bytes{0xC3, 0xA9}},
        ReencodeCase{
            kTextEncodingWindowsLatin1, {0x80}, kTextEncodingUTF8, Bytes{0xE2, 0x82, 0xAC}},
        ReencodeCase{kTextEncodingISOLatin1, {0xE9}, kTextEncodingUTF8, Bytes{0xC3, 0xA9}},
        ReencodeCase{kTextEncodingUTF8, {0xC3, 0xA9}, kTextEncodingISOLatin1, Bytes{0xE9}},
        ReencodeCase{kTextEncodingUTF16LE, {'h', 0, 'i', 0}, kTextEncodingUTF8, Bytes{'h', 'i'}},
        ReencodeCase{kTextEncodingUTF16BE, {0, 'h', 0, 'i'}, kTextEncodingUTF8, Bytes{'h', 'i'}},
        // UTF-16 with a little-endian byte-order mark.
        ReencodeCase{kTextEncodingUTF16, {0xFF, 0xFE, 'h', 0}, kTextEncodingUTF8, Bytes{'h'}},
        ReencodeCase{kTextEncodingUTF8, {}, kTextEncodingISOLatin1, Bytes{}},
        // An unknown number reads as UTF-8.
        ReencodeCase{999999, {0xC3, 0xA9}, kTextEncodingISOLatin1, Bytes{0xE9}},
        // Never lossy: unwritable characters and malformed input give nothing.
        ReencodeCase{kTextEncodingUTF8, {0xE2, 0x82, 0xAC}, kTextEncodingISOLatin1, std::nullopt},
        ReencodeCase{kTextEncodingUTF8, {0xC3, 0xA9}, kTextEncodingASCII, std::nullopt},
        ReencodeCase{kTextEncodingUTF8, {0xC3, 0x28}, kTextEncodingUTF16LE, std::nullopt},
        ReencodeCase{kTextEncodingUTF8, {'a', 0xC3}, kTextEncodingUTF16LE, std::nullopt},
        ReencodeCase{kTextEncodingASCII, {0xE9}, kTextEncodingUTF8, std::nullopt}));

TEST(SharedUtilitiesReencode, EveryMappedEncodingNamesAnICUConverter) {
    // The single-byte and East Asian numbers all lie below 0x0B00; the Unicode ones
    // are the named constants and UTF-32 (0x0C000100 and its two byte orders).
    std::vector<TextEncoding> encodings = {kTextEncodingUTF8,
                                           kTextEncodingUTF16,
                                           kTextEncodingUTF16BE,
                                           kTextEncodingUTF16LE,
                                           0x0C000100,
                                           0x18000100,
                                           0x1C000100};
    for (TextEncoding encoding = 0; encoding < 0x0B00; ++encoding) {
        encodings.push_back(encoding);
    }
    for (const TextEncoding encoding : encodings) {
        const char* name = icuConverterNameForEncoding(encoding);
        EXPECT_TRUE(decodeCharset(Bytes{}, name).has_value()) << encoding << " " << name;
    }
    EXPECT_STREQ(icuConverterNameForEncoding(0x7FFFFFFF), "UTF-8");
}

TEST(SharedUtilitiesDecodeCharset, DecodesNamedCharsetsAndRefusesUnknownOnes) {
    EXPECT_EQ(decodeCharset(Bytes{0xE9}, "ISO-8859-1"), "\xC3\xA9");
    EXPECT_EQ(decodeCharset(Bytes{0x80}, "windows-1252"), "\xE2\x82\xAC");
    EXPECT_EQ(decodeCharset(Bytes{0xC3, 0xA9}, "utf-8"), "\xC3\xA9");
    EXPECT_EQ(decodeCharset(Bytes{0xC3, 0xA9}, "UTF8"), "\xC3\xA9");
    EXPECT_EQ(decodeCharset(Bytes{}, "UTF-8"), "");
    EXPECT_EQ(decodeCharset(Bytes{'a'}, "no-such-charset"), std::nullopt);
    EXPECT_EQ(decodeCharset(Bytes{'a'}, ""), std::nullopt);
    EXPECT_EQ(decodeCharset(Bytes{'a'}, "UTF-8,swaplfnl"), std::nullopt); // no ICU options
    EXPECT_EQ(decodeCharset(Bytes{'a'}, "../../tmp/x"), std::nullopt);
    // Malformed sequences become U+FFFD rather than failing the whole text.
    EXPECT_EQ(decodeCharset(Bytes{'a', 0xFF, 'b'}, "UTF-8"), "a\xEF\xBF\xBD"
                                                             "b");
}

// Valid UTF-8 is taken as it is; everything else still goes through ICU. Reached by an
// alias ("cp1208"), the same converter gives the reference for both.
TEST(SharedUtilitiesDecodeCharset, ValidUTF8IsTakenAsItIsAndTheRestAsICUReadsIt) {
    const std::vector<Bytes> texts = {
        bytesFromString("plain ASCII <html>{exp:channel:entries}</html>"),
        {0xEF, 0xBB, 0xBF, 'a'},                    // byte order mark
        {0xEF, 0xBF, 0xBE, 0xF4, 0x8F, 0xBF, 0xBF}, // U+FFFE, U+10FFFF
        {'a', 0x00, 'b'},                           // NUL
        {0xED, 0xA0, 0x80},                         // an encoded surrogate
        {0xC0, 0xAF},                               // overlong
        {0xF4, 0x90, 0x80, 0x80},                   // beyond U+10FFFF
        {'a', 0xE2, 0x82},                          // cut short at the end
        {0xE2, 0x82, 'x', 0xAC},                    // cut short inside
    };
    for (const Bytes& text : texts) {
        const auto reference = decodeCharset(text, "cp1208");
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(decodeCharset(text, "UTF-8"), reference) << stringFromBytes(text);
        EXPECT_EQ(decodeCharset(text, "utf8"), reference) << stringFromBytes(text);
    }
}

// --- Query strings ---

TEST(SharedUtilitiesQueryString, ParsesPiecesAsTheyStand) {
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(dictionaryByParsingURLQueryString(std::nullopt), Map{});
    EXPECT_EQ(dictionaryByParsingURLQueryString(std::string("")), Map{});
    EXPECT_EQ(dictionaryByParsingURLQueryString(std::string("S=abc&D=cp")),
              (Map{{"S", "abc"}, {"D", "cp"}}));
    // Second "=" ends the value; later keys win; no percent-decoding.
    EXPECT_EQ(dictionaryByParsingURLQueryString(std::string("a=1=2&a=3&b=%20+")),
              (Map{{"a", "3"}, {"b", "%20+"}}));
    EXPECT_EQ(dictionaryByParsingURLQueryString(std::string("a=1=2")), (Map{{"a", "1"}}));
    // Pieces without "=" carry no value and are skipped; "k=" is an empty value.
    EXPECT_EQ(dictionaryByParsingURLQueryString(std::string("flag&&k=&=v")),
              (Map{{"k", ""}, {"", "v"}}));
}

TEST(SharedUtilitiesQueryString, BuildsInTheDictionarysOwnOrder) {
    nlohmann::ordered_json dictionary;
    dictionary["XID"] = "abc";
    dictionary["template_id"] = 12;
    dictionary["data"] = "a b&c";
    dictionary["neg"] = -3;
    EXPECT_EQ(queryString(dictionary), "XID=abc&template_id=12&data=a b&c&neg=-3");
    EXPECT_EQ(queryString(nlohmann::ordered_json::object()), "");
    EXPECT_EQ(queryString(nlohmann::ordered_json{{"v", 1.5}}), "v=1.5");
}

// --- URL encoding ---

TEST(SharedUtilitiesURLEncoding, EscapesAllButTheUnreservedCharacters) {
    EXPECT_EQ(urlEncodedString("a b&c"), "a%20b%26c");
    EXPECT_EQ(urlEncodedString("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(urlEncodedString("!*'();:@&=+$,/?%#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(urlEncodedString("\xC3\xA9"), "%C3%A9"); // one group per UTF-8 byte
    EXPECT_EQ(urlEncodedString(std::string_view("\0", 1)), "%00");
}

TEST(SharedUtilitiesURLEncoding, DecodingUndoesEncoding) {
    const std::string text = "p@ss w\xC3\xB6rd&=+%";
    EXPECT_EQ(urlDecodedString(urlEncodedString(text)), text);
    EXPECT_EQ(urlDecodedString("a+b%2x%"), "a+b%2x%"); // broken escapes stay as they are
    EXPECT_EQ(urlDecodedString("%41%6a"), "Aj");
}

// --- Query stripping ---

TEST(SharedUtilitiesStripQuery, CutsAtTheQuery) {
    EXPECT_EQ(URLByStrippingQueryString("http://site.test/system/index.php?S=abc&D=cp"),
              "http://site.test/system/index.php");
    EXPECT_EQ(URLByStrippingQueryString("http://site.test/admin.php"),
              "http://site.test/admin.php");
    EXPECT_EQ(URLByStrippingQueryString("http://site.test/admin.php?"),
              "http://site.test/admin.php?");
    EXPECT_EQ(URLByStrippingQueryString("http://site.test/a?x=1#frag"), "http://site.test/a");
    // A "?" in the fragment is no query.
    EXPECT_EQ(URLByStrippingQueryString("http://site.test/a#f?x"), "http://site.test/a#f?x");
    // The query text also appearing earlier in the path changes nothing.
    EXPECT_EQ(URLByStrippingQueryString("http://site.test/S=1/x?S=1"), "http://site.test/S=1/x");
}

// --- System version ---

TEST(SharedUtilitiesSystemVersion, ReadsKernelReleaseTexts) {
    struct Case {
        const char* release;
        bool ok;
        int major, minor, bugFix;
    };
    for (const Case& c : {Case{"6.1.0-18-amd64", true, 6, 1, 0},
                          Case{"5.15.153.1-microsoft-standard-WSL2", true, 5, 15, 153},
                          Case{"4.19", true, 4, 19, 0}, Case{"6", true, 6, 0, 0},
                          Case{"3.10.0.el7", true, 3, 10, 0}, Case{"", false, 0, 0, 0},
                          Case{"linux-6.1", false, 0, 0, 0}}) {
        int major = -1, minor = -1, bugFix = -1;
        EXPECT_EQ(systemVersionFromRelease(c.release, major, minor, bugFix), c.ok) << c.release;
        if (c.ok) {
            EXPECT_EQ(std::tie(major, minor, bugFix), std::tie(c.major, c.minor, c.bugFix))
                << c.release;
        }
    }
}

TEST(SharedUtilitiesSystemVersion, ReportsTheRunningKernelAndSkipsAbsentOutputs) {
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    int expectedMajor = 0, expectedMinor = 0, expectedBugFix = 0;
    ASSERT_TRUE(
        systemVersionFromRelease(names.release, expectedMajor, expectedMinor, expectedBugFix));
    int major = -1, minor = -1, bugFix = -1;
    systemVersionMajorMinorBugFix(&major, &minor, &bugFix);
    EXPECT_EQ(std::tie(major, minor, bugFix),
              std::tie(expectedMajor, expectedMinor, expectedBugFix));
    int onlyMinor = -1;
    systemVersionMajorMinorBugFix(nullptr, &onlyMinor, nullptr);
    EXPECT_EQ(onlyMinor, expectedMinor);
}

// --- Regular expressions ---

TEST(SharedUtilitiesFirstMatch, YieldsGroupsOfTheFirstMatch) {
    EXPECT_EQ(firstMatch("0; url=http://a/b", "url=(.*)", 1), "http://a/b");
    EXPECT_EQ(
        firstMatch(R"(<meta content="0; url=index.php?S=1">)", R"x(content="(\d+); url=(.*)")x", 2),
        "index.php?S=1");
    EXPECT_EQ(firstMatch("a1 b2", "[a-z](\\d)", 1), "1"); // the first match counts
    EXPECT_EQ(firstMatch("a1 b2", "[a-z]\\d"), "a1");
    EXPECT_EQ(firstMatch("x", "y"), std::nullopt);
    EXPECT_EQ(firstMatch("x", "(y)?x", 1), std::nullopt); // group took no part
    EXPECT_EQ(firstMatch("x", "x", 1), std::nullopt);     // no such group
    EXPECT_EQ(firstMatch("x", "(", 0), std::nullopt);     // not a pattern
    // Default options: case-sensitive, "." stops at a line break, non-ASCII intact.
    EXPECT_EQ(firstMatch("ABC", "abc"), std::nullopt);
    EXPECT_EQ(firstMatch("url=a\nb", "url=(.*)", 1), "a");
    EXPECT_EQ(firstMatch("caf\xC3\xA9!", "f(.)!", 1), "\xC3\xA9");
}

} // namespace
