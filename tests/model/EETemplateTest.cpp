/*
 * Checks the model object for one template: how it is filled from a JSON record, how a second
 * record overwrites it, and how its file name follows from its name and type. The tests build an
 * object, mostly through templateWithDictionary, and read it back through its accessors, so they
 * need no site and share no state. Two of them test the file name without building a new string
 * for the caller: hasFileName and compareFileName must agree with the text that nameWithExtension
 * returns.
 */
#include "model/site/EETemplate.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using nlohmann::json;

// A fresh object differs from one read from an empty record: here the type is "unset", PHP runs on
// output and no data is held, while a record without those keys gives no type, PHP on input and an
// empty buffer.
TEST(EETemplateTest, InitialValuesBeforeARecord) {
    EETemplate tmpl;
    EXPECT_EQ(tmpl.eeType(), "unset");
    EXPECT_FALSE(tmpl.shouldCache());
    EXPECT_FALSE(tmpl.allowPHP());
    EXPECT_TRUE(tmpl.phpOnOutput());
    EXPECT_EQ(tmpl.cacheRefresh(), std::nullopt);
    EXPECT_EQ(tmpl.hits(), std::nullopt);
    EXPECT_EQ(tmpl.eeID(), std::nullopt);
    EXPECT_EQ(tmpl.heldData(), nullptr);
    EXPECT_EQ(tmpl.size(), 0U);
    EXPECT_STREQ(tmpl.className(), "EETemplate");
}

TEST(EETemplateTest, ReadsAFullRecord) {
    auto tmpl = EETemplate::templateWithDictionary(json::parse(R"({
        "id": "12", "name": "index", "type": "webpage", "cache_refresh": 60,
        "last_modified": "1700000000.5", "should_cache": "y", "allow_php": " +0007",
        "php_parse_output": "n", "hits": 1843, "data": "PGgxPkhvbWU8L2gxPg=="})"));
    // The id arrives as the string "12" and still reads as a number, while hits and cache_refresh
    // arrive as JSON numbers.
    EXPECT_EQ(tmpl->eeID(), 12);
    EXPECT_EQ(tmpl->name(), "index");
    EXPECT_EQ(tmpl->nameWithExtension(), "index.php");
    EXPECT_EQ(tmpl->description(), "EETemplate Named: index");
    EXPECT_EQ(tmpl->cacheRefresh(), 60);
    EXPECT_EQ(tmpl->hits(), 1843);
    EXPECT_TRUE(tmpl->shouldCache());
    // The text " +0007" counts as true, so a leading blank, a sign and zeros must not stop the
    // reading.
    EXPECT_TRUE(tmpl->allowPHP());
    EXPECT_FALSE(tmpl->phpOnOutput());
    EXPECT_EQ(tmpl->phpWord(), "input");
    // The half second must survive: 1700000000.5 seconds become 1700000000500 milliseconds.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(
                  tmpl->lastModified().time_since_epoch())
                  .count(),
              1700000000500LL);
    ASSERT_NE(tmpl->heldData(), nullptr);
    EXPECT_EQ(stringFromBytes(*tmpl->heldData()), "<h1>Home</h1>");
    // The size counts decoded bytes: 20 Base64 characters ending in two "=" give 15 - 2 = 13.
    EXPECT_EQ(tmpl->size(), 13U);
}

TEST(EETemplateTest, MissingKeysLeaveFieldsEmptyAndHoldEmptyText) {
    // JSON null reads as a missing key.
    for (const char* text : {R"({"id": 3})", R"({"id": 3, "type": null, "data": null,
                                "hits": null, "php_parse_output": null})"}) {
        auto tmpl = EETemplate::templateWithDictionary(json::parse(text));
        EXPECT_EQ(tmpl->eeID(), 3) << text;
        EXPECT_EQ(tmpl->name(), "") << text;
        EXPECT_EQ(tmpl->eeType(), std::nullopt) << text;
        EXPECT_EQ(tmpl->nameWithExtension(), "") << text;
        EXPECT_EQ(tmpl->hits(), std::nullopt) << text;
        EXPECT_EQ(tmpl->cacheRefresh(), std::nullopt) << text;
        EXPECT_FALSE(tmpl->phpOnOutput()) << text;
        EXPECT_EQ(tmpl->lastModified().time_since_epoch().count(), 0) << text;
        // Held, not absent: in caching mode such a template is never fetched.
        ASSERT_NE(tmpl->heldData(), nullptr) << text;
        EXPECT_EQ(tmpl->size(), 0U) << text;
    }
}

// A site's times are outside input: one the clock cannot count reads as none, and one
// just inside its range is kept.
TEST(EETemplateTest, TimesTheClockCannotCountReadAsNone) {
    // For a clock that counts nanoseconds in 64 signed bits the limit is near 9.22e9 seconds, so
    // 9.3e9 falls just outside and 9e9 below just inside. Converting an out-of-range double to an
    // integer is undefined in C++, so the range has to be tested first, and "nan" compares false
    // with both bounds. The last two entries carry their own quotes and so reach the reader as
    // JSON strings.
    for (const char* seconds : {"1e11", "-1e11", "9.3e9", "1e300", "\"1e19\"", "\"nan\""}) {
        auto tmpl = EETemplate::templateWithDictionary(
            json::parse(std::string(R"({"last_modified": )") + seconds + "}"));
        EXPECT_EQ(tmpl->lastModified().time_since_epoch().count(), 0) << seconds;
    }
    auto far = EETemplate::templateWithDictionary(json::parse(R"({"last_modified": 9e9})"));
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::seconds>(far->lastModified().time_since_epoch())
            .count(),
        9000000000LL);
}

TEST(EETemplateTest, FileNameFollowsTheTypeOnly) {
    // "feed" and "rss" share one extension. "unset" and the unlisted "text" add none, so a name
    // such as "site.css" keeps the ending it already has.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"index", "webpage", "index.php"},
        {"about", "static", "about.html"},
        {"news", "feed", "news.rss"},
        {"news", "rss", "news.rss"},
        {"notes", "unset", "notes"},
        {"site.css", "unset", "site.css"},
        {"odd", "text", "odd"},
    };
    for (const auto& [name, type, fileName] : cases) {
        // The PHP and caching settings play no part.
        auto tmpl = EETemplate::templateWithDictionary(
            {{"name", name}, {"type", type}, {"allow_php", "y"}, {"should_cache", "y"}});
        EXPECT_EQ(tmpl->nameWithExtension(), fileName) << name << " " << type;
        EXPECT_TRUE(tmpl->hasFileName(fileName)) << name << " " << type;
        EXPECT_FALSE(tmpl->hasFileName(name + std::string(".x"))) << name << " " << type;
        // One extra character at the end catches a comparison that stops once the expected text
        // has matched.
        EXPECT_FALSE(tmpl->hasFileName(std::string(fileName) + "x")) << name << " " << type;
    }
}

// A group finds its templates by halving a list sorted by file name, so the order must
// be the file name's order however the name and the extension meet the text compared.
TEST(EETemplateTest, FileNamesSortAsTheirText) {
    // The last two entries both give "a.html", once with the extension added and once with it
    // inside the name, and the empty name gives just ".php".
    const std::pair<const char*, const char*> templates[] = {
        {"index", "webpage"}, {"index", "unset"}, {"ind", "css"},
        {"", "webpage"},      {"a", "static"},    {"a.html", "unset"},
    };
    // These texts end before, at and after the point where name and extension join: for
    // "index.php" that is "index", "index.", "index.ph" and "index.phpx". The entry with bytes
    // above 0x7F needs them compared as unsigned, as std::string does.
    const char* fileNames[] = {
        "",       "index", "index.", "index.php", "index.phpx", "index.ph", "ind.css",
        "indexa", ".php",  "a.html", "a.htm",     "a.html.x",   "b",        "\xC3\xA9t\xC3\xA9",
        "A"};
    for (const auto& [name, type] : templates) {
        auto tmpl = EETemplate::templateWithDictionary({{"name", name}, {"type", type}});
        for (const char* fileName : fileNames) {
            const int expected = tmpl->nameWithExtension().compare(fileName);
            const int order = tmpl->compareFileName(fileName);
            // Just the sign of a comparison has a meaning, so both results are reduced to -1, 0 or
            // 1 first.
            EXPECT_EQ((order > 0) - (order < 0), (expected > 0) - (expected < 0))
                << tmpl->nameWithExtension() << " against " << fileName;
        }
    }
}
TEST(EETemplateTest, UpdateReplacesEveryField) {
    auto tmpl = EETemplate::templateWithDictionary(
        {{"id", 5}, {"name", "a"}, {"type", "css"}, {"hits", 3}, {"data", "YQ=="}});
    tmpl->updateWithDictionary({{"id", 9}, {"name", "b"}, {"allow_php", true}});
    EXPECT_EQ(tmpl->eeID(), 5); // the id is read at creation only
    EXPECT_EQ(tmpl->name(), "b");
    // Keys missing from the second record clear their fields instead of keeping the old values:
    // type "css", 3 hits and the one byte of "YQ==" are gone.
    EXPECT_EQ(tmpl->eeType(), std::nullopt);
    EXPECT_EQ(tmpl->hits(), std::nullopt);
    EXPECT_EQ(tmpl->phpWord(), "input");
    EXPECT_EQ(tmpl->size(), 0U);
}

} // namespace
} // namespace quillet
