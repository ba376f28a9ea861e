/*
 * Checks the functions that decide what the info panels show, as plain calls with no window,
 * mounted volume or site. The table tests stream the input into the failure message, so a broken
 * row names itself, while the file type table is a parameterized suite in which a row is a test of
 * its own. Tags tie the file type functions together: a path gives a tag, and the tag gives a type
 * name, an image and the extension that a rename puts on. The date test passes its own locale and
 * time zone, so its exact strings don't depend on the computer's settings.
 */
#include "service/InfoPanelRules.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace quillet {

using namespace quillet::lookwell;
namespace {

TEST(InfoPanelRulesTest, SizeText) {
    // A size moves up a unit once it reaches 1023 of the current one: 1023 bytes is 0.999 KB and
    // prints as 1.0 KB. One byte below 1023 * 1024 is still under 1023 KB and rounds to 1023.0 KB;
    // the next byte turns it into 1.0 MB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {1022, "1022 bytes"},
        // The steps are at 1022 bytes and 1023.0 units, not at 1024.
        {1023, "1.0 KB"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1023 * 1024 - 1, "1023.0 KB"},
        {1023 * 1024, "1.0 MB"},
        {5 * 1024 * 1024 + 512 * 1024, "5.5 MB"},
        {(1 << 30) - 1, "1.0 GB"},
        {3LL << 30, "3.0 GB"}, // beyond 32 bits: no negative sizes
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(stringFromFileSize(size), text) << size;
    }
}

TEST(InfoPanelRulesTest, RefreshTimeTextAndControlValue) {
    // Hours and minutes are the quotient and remainder by 60, so 90 gives 1 and 30. Zero has a
    // word of its own, and the plural stays even for 1.
    const std::pair<long, const char*> texts[] = {
        {0, "Off"},
        {1, "0 Hours 1 Mins"},
        {59, "0 Hours 59 Mins"},
        {60, "1 Hours 0 Mins"},
        {90, "1 Hours 30 Mins"},
        {1440, "24 Hours 0 Mins"},
    };
    for (const auto& [minutes, text] : texts) {
        EXPECT_EQ(refreshTimeText(minutes), text) << minutes;
    }
    // Values are held to 0 through 1440 minutes, one day. A negative number goes to the top end,
    // not to 0, so -1 gives a whole day rather than caching turned off.
    const std::pair<long long, int> values[] = {
        {0, 0}, {90, 90}, {1440, 1440}, {1441, 1440}, {5000, 1440}, {-1, 1440},
    };
    for (const auto& [minutes, value] : values) {
        EXPECT_EQ(cacheControlValue(minutes), value) << minutes;
    }
}

struct FileTypeCase {
    const char* path;
    int tag;
    const char* type;  // of the tag
    const char* image; // shown for the path
};

class FileTypeTags : public ::testing::TestWithParam<FileTypeCase> {};

TEST_P(FileTypeTags, TagTypeAndImageOfAPath) {
    const FileTypeCase& c = GetParam();
    EXPECT_EQ(fileTypeTagForPath(c.path), c.tag);
    // The tag comes from the table and not from the lookup above, so a wrong path lookup doesn't
    // also fail the two checks by tag.
    EXPECT_EQ(typeNameForFileTypeTag(c.tag), c.type);
    // The image is found in two steps, tag to base name and base name to image name: 701 ends as
    // "webpage.png".
    EXPECT_EQ(imageNameForBaseName(iconBaseNameForFileTypeTag(c.tag)), c.image);
}

// The extension is matched exactly, case included, and is sought only in the last path component.
// That is why "INDEX.PHP" and a dot in a folder name both end in 706, and a name that is nothing
// but ".php" counts as having no extension.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileTypeTags,
    ::testing::Values(FileTypeCase{"/v/site/about.html", 700, "static", "static.png"},
                      FileTypeCase{"/v/site/index.php", 701, "webpage", "webpage.png"},
                      FileTypeCase{"/v/scripts/site.js", 702, "js", "js.png"},
                      FileTypeCase{"/v/styles/main.css", 703, "css", "css.png"},
                      FileTypeCase{"/v/news/rss.rss", 704, "feed", "feed.png"},
                      FileTypeCase{"/v/sitemap/index.xml", 705, "xml", "xml.png"},
                      // Every other extension, none, a hidden name and other cases.
                      FileTypeCase{"/v/site/robots", 706, "unset", "unset.png"},
                      FileTypeCase{"/v/site/notes.txt", 706, "unset", "unset.png"},
                      FileTypeCase{"/v/site/.php", 706, "unset", "unset.png"},
                      FileTypeCase{"/v/site/INDEX.PHP", 706, "unset", "unset.png"},
                      FileTypeCase{"/v/site.css/robots", 706, "unset", "unset.png"}));

TEST(InfoPanelRulesTest, PHPStageTags) {
    EXPECT_EQ(phpStageTagForValue("off"), 800);
    EXPECT_EQ(phpStageTagForValue("input"), 801);
    EXPECT_EQ(phpStageTagForValue("output"), 802);
    // Only the three exact lower-case words have a tag. A different case or a leading space gives
    // no value, so a caller has to handle the empty optional.
    for (const char* other : {"", "Off", "INPUT", "on", " output"}) {
        EXPECT_EQ(phpStageTagForValue(other), std::nullopt) << other;
    }
    EXPECT_EQ(phpValueForTag(800), "off");
    EXPECT_EQ(phpValueForTag(801), "input");
    EXPECT_EQ(phpValueForTag(802), "output");
    // The way back from a tag has no optional: an unknown PHP tag gives an empty string, and an
    // unknown file type tag gives the same name as 706.
    EXPECT_EQ(phpValueForTag(803), "");
    EXPECT_EQ(typeNameForFileTypeTag(0), "unset");
}

TEST(InfoPanelRulesTest, NameAndGroupOfAPath) {
    // The group is the name of the folder that holds the item. A trailing slash is ignored, the
    // root is its own name, and the group is empty when the parent is the root or the path has no
    // folder.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/mnt/127.0.0.1/site/index.php", "index.php", "site"},
        {"/mnt/127.0.0.1/site", "site", "127.0.0.1"},
        {"/mnt/127.0.0.1/site/", "site", "127.0.0.1"},
        {"/index.php", "index.php", ""},
        {"index.php", "index.php", ""},
        {"/", "/", ""},
    };
    for (const auto& [path, name, group] : cases) {
        EXPECT_EQ(lastPathComponent(path), name) << path;
        EXPECT_EQ(groupNameForPath(path), group) << path;
    }
}

TEST(InfoPanelRulesTest, PathOfATypeChange) {
    // A rename takes off one known extension, then adds the one of the new tag. "index.php.php"
    // therefore keeps its first ".php" when it becomes css, and 706 adds nothing, so "about.html"
    // becomes "about".
    const std::tuple<const char*, int, const char*> cases[] = {
        {"/v/site/about.html", 704, "/v/site/about.rss"},
        {"/v/site/about.html", 701, "/v/site/about.php"},
        {"/v/site/about.html", 700, "/v/site/about.html"},
        {"/v/site/about.html", 706, "/v/site/about"},
        {"/v/site/robots", 705, "/v/site/robots.xml"},
        // An extension outside the table stays in the name; the new one comes after.
        {"/v/site/notes.txt", 702, "/v/site/notes.txt.js"},
        {"/v/site/notes.txt", 706, "/v/site/notes.txt"},
        {"/v/site/index.php.php", 703, "/v/site/index.php.css"},
        {"/v.d/site/robots", 700, "/v.d/site/robots.html"},
    };
    for (const auto& [path, tag, renamed] : cases) {
        EXPECT_EQ(pathForFileTypeChange(path, tag), renamed) << path << " " << tag;
    }
}

TEST(InfoPanelRulesTest, NamesThatWouldLeaveTheSite) {
    // The whole last component has to fit a temporary or backup name: "4913" does, "4913.html"
    // doesn't.
    EXPECT_TRUE(fileNameStaysLocal("/v/site/4913"));
    EXPECT_TRUE(fileNameStaysLocal("/v/site/sedAbC123"));
    EXPECT_TRUE(fileNameStaysLocal("/v/site/index~"));
    EXPECT_FALSE(fileNameStaysLocal("/v/site/index"));
    EXPECT_FALSE(fileNameStaysLocal("/v/site/4913.html"));
    // A Qt save's temporary name counts only beside the file it replaces.
    EXPECT_FALSE(fileNameStaysLocal("/v/site/index.php.AbC123"));
    // The callback answers whether a name exists in the same folder. It is asked for the name
    // without its random suffix, here "index.php", and its yes is what changes the result from the
    // line above.
    EXPECT_TRUE(fileNameStaysLocal("/v/site/index.php.AbC123",
                                   [](std::string_view name) { return name == "index.php"; }));
}

TEST(InfoPanelRulesTest, PanelForAnItem) {
    using K = InfoPanelKind;
    // Whether the item is a directory is decided first, and the kind is then read within that
    // half. A kind that belongs to the other half falls back to Template for a file and Group for
    // a folder.
    const std::tuple<bool, std::optional<std::string>, K> cases[] = {
        {false, "EETemplate", K::Template},
        {false, "EESnippet", K::Variable},
        {false, "EEGlobalVariable", K::Variable},
        {false, std::nullopt, K::Template}, // a file off the volume
        {false, "Unknown", K::Template},
        {false, "EESnippetFolder", K::Template}, // a folder's kind on a file: by its type
        {true, "EEGroup", K::Group},
        {true, "EESnippetFolder", K::Variable},
        {true, "EEGlobalVariableFolder", K::Variable},
        {true, std::nullopt, K::Group},
        {true, "Unknown", K::Group},
        {true, "EESnippet", K::Group},
    };
    for (const auto& [isDirectory, kind, panel] : cases) {
        EXPECT_EQ(infoPanelKindFor(isDirectory, kind), panel)
            << isDirectory << " " << kind.value_or("(none)");
    }
    // The names are C strings, so STREQ compares characters where EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(windowNameForPanel(K::Template), "LookwellPanel");
    EXPECT_STREQ(windowNameForPanel(K::Group), "LookwellGroupPanel");
    EXPECT_STREQ(windowNameForPanel(K::Variable), "VariableInfoPanel");
}

TEST(InfoPanelRulesTest, WhatTheVariablePanelShows) {
    struct Case {
        std::optional<std::string> kind;
        const char* path;
        std::optional<VariableDisplay> display;
    };
    // A file's name loses its last extension and gains braces, so "a.b.c" becomes "{a.b}". A
    // folder's name gets no braces and loses the space at its end. Other kinds, or none, have no
    // display.
    const Case cases[] = {
        {"EESnippet", "/v/Snippets /header.html",
         VariableDisplay{"{header}", "snippet.png", "Snippet Preferences", "Snippet"}},
        {"EESnippet", "/v/Snippets /snp_sidebar",
         VariableDisplay{"{snp_sidebar}", "snippet.png", "Snippet Preferences", "Snippet"}},
        {"EEGlobalVariable", "/v/Global Variables /gv_tagline.php",
         VariableDisplay{"{gv_tagline}", "global_variable.png", "Variable Preferences",
                         "Global variable"}},
        {"EEGlobalVariable", "/v/Global Variables /a.b.c",
         VariableDisplay{"{a.b}", "global_variable.png", "Variable Preferences",
                         "Global variable"}},
        {"EESnippetFolder", "/v/Snippets ",
         VariableDisplay{"Snippets", "snippet.png", "Snippet Folder", "The site's snippets"}},
        {"EEGlobalVariableFolder", "/v/Global Variables ",
         VariableDisplay{"Global Variables", "global_variable.png", "Global Variables",
                         "The site's global variables"}},
        {"EETemplate", "/v/site/index.php", std::nullopt},
        {std::nullopt, "/tmp/x", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<VariableDisplay> display = variableDisplayFor(c.kind, c.path);
        // This has to be fatal: the comparisons below dereference both optionals after testing
        // just one of them.
        ASSERT_EQ(display.has_value(), c.display.has_value()) << c.path;
        if (display) {
            EXPECT_EQ(display->name, c.display->name) << c.path;
            EXPECT_EQ(display->imageName, c.display->imageName) << c.path;
            EXPECT_EQ(display->windowTitle, c.display->windowTitle) << c.path;
            EXPECT_EQ(display->description, c.display->description) << c.path;
        }
    }
}

TEST(InfoPanelRulesTest, ModifiedDateInTheUsersLocale) {
    // 2024-12-15 12:13:14 UTC
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1734264794));
    // createTimeZone hands over ownership of the object, so the smart pointer has to delete it.
    const std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    const icu::Locale english("en_US");
    const icu::Locale german("de_DE");
    // ICU puts a narrow no-break space before "PM".
    EXPECT_EQ(modifiedDateText(when, &english, utc.get()), "Dec 15, 2024, 12:13\u202fPM");
    EXPECT_EQ(modifiedDateText(when, &german, utc.get()), "15.12.2024, 12:13");
    // Without arguments the text depends on the computer's locale and zone, so no exact string can
    // be expected.
    EXPECT_FALSE(modifiedDateText(when).empty());
}

} // namespace
} // namespace quillet
