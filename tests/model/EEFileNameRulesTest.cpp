#include "model/site/EEFileNameRules.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(EEFileNameRulesTest, ExtensionForEveryType) {
    const std::pair<const char*, const char*> cases[] = {
        {"webpage", ".php"}, {"static", ".html"}, {"css", ".css"},
        {"feed", ".rss"},    {"rss", ".rss"},     {"js", ".js"},
        {"xml", ".xml"},     {"unset", ""},       {"", ""},
        {"WEBPAGE", ""},     {"php", ""},         {"text", ""},
    };
    for (const auto& [type, extension] : cases) {
        EXPECT_EQ(extensionForEEType(type), extension) << type;
        EXPECT_EQ(stringByAppendingExtensionForEEType("index", type),
                  std::string("index") + extension)
            << type;
    }
}

struct NameCase {
    const char* text;
    const char* type;        // EETypeName
    const char* withoutType; // stringByDeletingEEPathExtention
    const char* withoutPHP;  // stringByDeletingPHPExtention
};

class FileNameReading : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameReading, TypeAndNameFromFileName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(EETypeName(c.text), c.type) << c.text;
    EXPECT_EQ(stringByDeletingEEPathExtention(c.text), c.withoutType) << c.text;
    EXPECT_EQ(stringByDeletingPHPExtention(c.text), c.withoutPHP) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameReading,
    ::testing::Values(
        NameCase{"index.php", "webpage", "index", "index"},
        NameCase{"index.php.php", "webpage", "index.php", "index.php"},
        NameCase{"about.html", "static", "about", "about.html"},
        NameCase{"site.css", "css", "site", "site.css"},
        // rss reads back as feed.
        NameCase{"news.rss", "feed", "news", "news.rss"}, NameCase{"app.js", "js", "app", "app.js"},
        NameCase{"data.xml", "xml", "data", "data.xml"},
        // Outside the table the extension stays in the name.
        NameCase{"notes.txt", "unset", "notes.txt", "notes.txt"},
        NameCase{"about.htm", "unset", "about.htm", "about.htm"},
        NameCase{"INDEX.PHP", "unset", "INDEX.PHP", "INDEX.PHP"},
        NameCase{"notes", "unset", "notes", "notes"},
        // A hidden file's name has no extension, even one that looks like
        // ".php".
        NameCase{".php", "unset", ".php", ".php"},
        NameCase{".htaccess", "unset", ".htaccess", ".htaccess"},
        NameCase{"..php", "webpage", ".", "."},
        NameCase{"trailing.", "unset", "trailing.", "trailing."}, NameCase{"", "unset", "", ""},
        // Whole paths: only the last component is touched.
        NameCase{"/news.v2/index.php", "webpage", "/news.v2/index", "/news.v2/index"},
        NameCase{"/news.php/notes", "unset", "/news.php/notes", "/news.php/notes"},
        NameCase{"/Snippets /header.php", "webpage", "/Snippets /header", "/Snippets /header"}));

TEST(EEFileNameRulesTest, WrittenNamesReadBack) {
    // What a template shows reads back as the same name and type, except rss (read as
    // feed) and an unset template whose name ends in a known extension.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"index", "webpage", "index", "webpage"}, {"about", "static", "about", "static"},
        {"news", "rss", "news", "feed"},          {"news", "feed", "news", "feed"},
        {"notes", "unset", "notes", "unset"},     {"site.css", "unset", "site", "css"},
    };
    for (const auto& [name, type, readName, readType] : cases) {
        const std::string fileName = stringByAppendingExtensionForEEType(name, type);
        EXPECT_EQ(stringByDeletingEEPathExtention(fileName), readName) << fileName;
        EXPECT_EQ(EETypeName(fileName), readType) << fileName;
    }
}

TEST(EEFileNameRulesTest, SpecialPaths) {
    const std::tuple<const char*, bool, bool, bool> cases[] = {
        // path, root, temporary items, reserved
        {"/", true, false, false},
        {"//", false, false, false},
        {"", false, false, false},
        {"/.TemporaryItems", false, true, false},
        {"/.TemporaryItems/folders.501/x", false, true, false},
        {"/news/my.TemporaryItemsCopy", false, true, false},
        {"/.temporaryitems", false, false, false},
        {"/.DS_Store", false, false, true},
        {"/news/.DS_Store", false, false, true},
        {"/.DS_Store/x", false, false, true},
        {"/news-Spotlight/index.php", false, false, true},
        // Does not contain "-Spotlight".
        {"/.Spotlight-V100", false, false, false},
        {"/news/index.php", false, false, false},
    };
    for (const auto& [path, root, temporary, reserved] : cases) {
        EXPECT_EQ(isRootPath(path), root) << path;
        EXPECT_EQ(isTemporaryItemsPath(path), temporary) << path;
        EXPECT_EQ(isReservedPath(path), reserved) << path;
    }
}

// Each editor's and tool's scratch names, and the names that only look like them.
TEST(EEFileNameRulesTest, ScratchNames) {
    const auto hasSibling = [](std::string_view name) { return name == "index.php"; };
    const std::pair<const char*, bool> cases[] = {
        {".index.php.swp", true}, // vim swap, nano lock
        {".index.php.swx", true}, // vim swap probe
        {"4913", true},           // vim's write probe, then 5036, 5159, ...
        {"5036", true},
        {"5037", false},
        {"404", false},
        {"04913", false},
        {"index.php~", true}, // vim and emacs backups
        {"~", false},
        {"#index.php#", true}, // emacs auto-save
        {"#", false},
        {"##", false},
        {".#index.php", true}, // emacs lock
        {"sedAb12Cd", true},   // sed -i
        {"sedAb12C", false},
        {"sedAb.2Cd", false},
        {"XX8ilByN", true}, // perl -i
        {"XX8ilBy", false},
        {"tmpk2_x9abc", true}, // python tempfile
        {"tmp_sidebar.php", false},
        {".index.php.Xy12Zq", true},     // rsync
        {".goutputstream-ABC123", true}, // gio
        {"index.php.Ab3dEf", true},      // QSaveFile, Qt Creator: named after the file
        {"about.php.Ab3dEf", false},     // ... but there is no about.php
        {"index.php.Ab3dE", false},
        {"index.php___jb_tmp___", true}, // JetBrains
        {"index.php___jb_old___", true},
        {".directory", true}, // file managers
        {".hidden", true},
        {".Trash-1000", true},
        {".", false},
        {"..", false},
        {"index.php", false},
        {"about.html", false},
        {"robots", false},
    };
    for (const auto& [name, scratch] : cases) {
        EXPECT_EQ(isScratchName(name, hasSibling), scratch) << name;
        EXPECT_EQ(scratchRuleForName(name, hasSibling).empty(), !scratch) << name;
    }
    // Without a way to ask about siblings, the sibling rule does not apply.
    EXPECT_FALSE(isScratchName("index.php.Ab3dEf"));
}

// The names the site would refuse are refused on the volume before asking; the rest
// go to the site, which judges them by its own rules.
TEST(EEFileNameRulesTest, NamesTheSiteRefusesAreToldBeforeAsking) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/news", false},
        {"/news\n", true},       // a group whose name ends in a line break
        {"/ne\tws", true},       // a tab
        {"/news\x7f", true},     // DEL
        {"/ news", true},        // a blank at the start ...
        {"/news ", true},        // ... or the end
        {"/news\xc2\xa0", true}, // a no-break space
        {"/new s", false},       // inside: the site's own rules judge it
        {"/act", true},          // ExpressionEngine's own URLs
        {"/css", true},
        {"/js", true},
        {"/acts", false},
        {"/news/index.php", false},
        {"/news/index\n.php", true},
        {"/news/index.php\n", true}, // the name read from it is "index.php\n" (unset)
        {"/news/ index.php", true},
        {"/news/css.css", true}, // the template "css"
        {"/news/js.js", true},
        {"/news/css.html", true}, // "css" whatever its type
        {"/news/site.css", false},
        {"/Snippets /header.php", false},
        {"/Snippets /header\n.php", true},
        {"/Snippets / header.php", true},
        {"/Snippets /css.php", false}, // the site judges the names it keeps for snippets
        {"/Global Variables /js.php", false},
        {"/Global Variables /gv\r.php", true},
    };
    for (const auto& [path, refused] : cases) {
        EXPECT_EQ(!refusedNameReason(path).empty(), refused) << path;
    }
}

// A name of the site's that no file should carry is left out of the volume, as a name no
// file can carry is.
TEST(EEFileNameRulesTest, NamesWithControlCharactersAreNotShown) {
    EXPECT_FALSE(unshowableNameReason("contact\n").empty());
    EXPECT_FALSE(unshowableNameReason("index\t.php").empty());
    EXPECT_FALSE(unshowableNameReason("del\x7f").empty());
    EXPECT_TRUE(unshowableNameReason("contact").empty());
    EXPECT_TRUE(unshowableNameReason(" contact").empty()); // a file can carry it
    EEShownNames names;
    EXPECT_EQ(names.shown("/", {"contact\n", "contact", "about"}),
              (std::vector<std::string>{"contact", "about"}));
}

} // namespace
} // namespace quillet
