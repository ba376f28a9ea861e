// The filesystem operations driven by path, without a mount, against the devsite.
#include "HelperTestSupport.h"

#include "model/base/HelperNotifications.h"
#include "model/module/EEWebInterface.h"
#include "model/site/EETemplate.h"
#include "platform/XDGFolders.h"

#include <algorithm>
#include <functional>

using namespace quillet;
using namespace quillet::test;

namespace {

using FilesystemDelegateTest = DelegateFixture;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(FilesystemDelegateTest, ListsTheRootAndEachFolderInTheSitesOrder) {
    auto root = fs_->readdir("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, (std::vector<std::string>{"site", "news", "styles", "scripts", "includes",
                                               "sitemap", "Global Variables ", "Snippets "}));
    auto group = fs_->readdir("/site");
    ASSERT_TRUE(group);
    EXPECT_EQ(*group, (std::vector<std::string>{"index.php", "about.html", "contact.php",
                                                "search.php", "robots"}));
    EXPECT_FALSE(fs_->readdir("/nothing"));
    EXPECT_FALSE(fs_->readdir("/.TemporaryItems"));
    // The tree was loaded once; listing asks the site nothing.
    EXPECT_TRUE(site_->commandLog().empty());
}

TEST_F(FilesystemDelegateTest, AttributesFollowTheShapeOfThePath) {
    struct Case {
        const char* path;
        int result;
        bool directory;
    };
    const Case cases[] = {
        {"/site", 0, true},
        {"/Snippets ", 0, true},
        {"/site/index.php", 0, false},
        {"/site/Index.php", -ENOENT, false},
        {"/site/missing.php", -ENOENT, false},
        {"/site/index.php/deeper", -ENOENT, false},
        {"/site/.DS_Store", -ENOENT, false},
        {"/.DS_Store", -ENOENT, false},
        {"/nothing", -ENOENT, false},
        {"/.TemporaryItems/never-made", -ENOENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FWKItemAttributes attributes;
        EXPECT_EQ(fs_->getattr(c.path, attributes), c.result);
        if (c.result == 0) {
            EXPECT_EQ(attributes.directory, c.directory);
        }
    }
    const auto record = siteTemplate(*site_, "site", "index");
    ASSERT_TRUE(record);
    FWKItemAttributes attributes;
    ASSERT_EQ(fs_->getattr("/site/index.php", attributes), 0);
    EXPECT_EQ(attributes.size, record->value("data", "").size());
    ASSERT_TRUE(attributes.modified);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*attributes.modified),
              record->value("last_modified", 0LL));
}

TEST_F(FilesystemDelegateTest, ReadsRangesOfTheSitesText) {
    const std::string text = *siteText(*site_, "site", "about");
    EXPECT_EQ(readAll("/site/about.html"), text);
    char piece[4];
    EXPECT_EQ(fs_->read("/site/about.html", piece, sizeof piece, text.size()), 0);
    EXPECT_EQ(fs_->read("/site/about.html", piece, sizeof piece, text.size() + 10), 0);

    LogCapture log;
    EXPECT_EQ(fs_->read("/site/missing.php", piece, sizeof piece, 0), 0);
    EXPECT_TRUE(log.contains("*read failed for path: /site/missing.php"));
    EXPECT_EQ(fs_->open("/site/missing.php", O_RDONLY), -ENOENT);
    EXPECT_TRUE(log.contains("could not open file /site/missing.php"));
}

TEST_F(FilesystemDelegateTest, AnInPlaceSaveReachesTheSiteOnceWhenClosed) {
    const std::string path = "/site/about.html";
    const std::string original = *siteText(*site_, "site", "about");
    ASSERT_EQ(fs_->open(path, O_WRONLY | O_TRUNC), 0);
    // The truncation waits for the text: the site never serves an emptied template.
    EXPECT_EQ(updates(), 0u);
    EXPECT_EQ(siteText(*site_, "site", "about"), original);

    EXPECT_EQ(writeAt(path, "abc", 0), 3);
    EXPECT_EQ(writeAt(path, "def", 3), 3);
    FWKItemAttributes attributes;
    ASSERT_EQ(fs_->getattr(path, attributes), 0);
    EXPECT_EQ(attributes.size, 6u); // the size the writes made, which the kernel holds too
    EXPECT_EQ(readAll(path), "abcdef");
    EXPECT_EQ(updates(), 0u);

    EXPECT_EQ(fs_->flush(path, true), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "abcdef");
    EXPECT_EQ(fs_->flush(path, true), 0); // a second descriptor's close: nothing new
    EXPECT_EQ(fs_->release(path, true), 0);
    EXPECT_EQ(updates(), 1u);
    EXPECT_EQ(readAll(path), "abcdef");
    EXPECT_TRUE(recovered().empty());
    EXPECT_TRUE(recorder_->names().empty());
}

TEST_F(FilesystemDelegateTest, WhatIsSentDependsOnWritesAndTruncations) {
    struct Step {
        const char* what;
        std::function<void(FWKExpressionEngineFilesystemDelegate&, const std::string&)> run;
    };
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::size_t updatesAfter;
        std::function<std::string(const std::string&)> expected;
    };
    // One template per case, so the cases do not meet.
    const std::vector<std::pair<std::string, std::string>> templates = {
        {"site", "index"}, {"site", "contact"}, {"site", "search"},
        {"news", "index"}, {"news", "article"}, {"news", "archive"}};
    const std::vector<Case> cases = {
        // bash ">": closes its first descriptor before any write while the second stays
        // open, then the lines, then the close
        {"redirection",
         {"open-trunc", "flush-kept-open", "write:hi\n", "flush", "release"},
         1,
         [](const std::string&) { return std::string("hi\n"); }},
        // ": > file" empties it on purpose; the last close sends it (and would hear of a
        // refusal)
        {"emptied",
         {"open-trunc", "flush-kept-open", "flush", "release"},
         1,
         [](const std::string&) { return std::string(); }},
        // vim: open without O_TRUNC, ftruncate, write, fsync, close
        {"ftruncate",
         {"open", "truncate:0", "write:new", "fsync", "flush", "release"},
         1,
         [](const std::string&) { return std::string("new"); }},
        // truncate(1) by name, with no open file: sent at once
        {"by name",
         {"truncate-by-name:5"},
         1,
         [](const std::string& old) { return old.substr(0, 5); }},
        // an open for reading sends nothing, even when it is closed
        {"reader",
         {"open-read", "flush-read", "release-read"},
         0,
         [](const std::string& old) { return old; }},
        // rsync --inplace: writes from 0, the truncation to the final length last
        {"truncate last",
         {"open", "write:XY", "truncate:2", "flush", "release"},
         1,
         [](const std::string&) { return std::string("XY"); }},
    };
    ASSERT_EQ(cases.size(), templates.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto& [group, name] = templates[i];
        const std::string path = "/" + group + "/" + name + ".php";
        const std::string original = *siteText(*site_, group, name);
        site_->clearCommandLog();
        std::uint64_t offset = 0;
        for (const std::string& step : c.steps) {
            if (step == "open-trunc") {
                EXPECT_EQ(fs_->open(path, O_WRONLY | O_TRUNC), 0);
            } else if (step == "open") {
                EXPECT_EQ(fs_->open(path, O_WRONLY), 0);
            } else if (step == "open-read") {
                EXPECT_EQ(fs_->open(path, O_RDONLY), 0);
            } else if (step == "flush") {
                EXPECT_EQ(fs_->flush(path, true), 0);
            } else if (step == "flush-kept-open") {
                EXPECT_EQ(fs_->flush(path, true, [] { return true; }), 0);
            } else if (step == "flush-read") {
                EXPECT_EQ(fs_->flush(path, false), 0);
            } else if (step == "fsync") {
                EXPECT_EQ(fs_->fsync(path), 0);
            } else if (step == "release") {
                EXPECT_EQ(fs_->release(path, true), 0);
            } else if (step == "release-read") {
                EXPECT_EQ(fs_->release(path, false), 0);
            } else if (step.rfind("write:", 0) == 0) {
                const std::string text = step.substr(6);
                EXPECT_EQ(writeAt(path, text, offset), static_cast<long>(text.size()));
                offset += text.size();
            } else if (step.rfind("truncate:", 0) == 0) {
                EXPECT_EQ(fs_->truncate(path, std::stoull(step.substr(9)), true), 0);
            } else if (step.rfind("truncate-by-name:", 0) == 0) {
                EXPECT_EQ(fs_->truncate(path, std::stoull(step.substr(17)), false), 0);
            }
        }
        EXPECT_EQ(updates(), c.updatesAfter);
        EXPECT_EQ(siteText(*site_, group, name), c.expected(original));
    }
}

TEST_F(FilesystemDelegateTest, WritesLandAtTheirOffsets) {
    struct Case {
        const char* name;
        const char* path;
        bool truncate;
        std::vector<std::pair<std::uint64_t, std::string>> writes;
        std::function<std::string(const std::string&)> expected;
    };
    const auto end = [](const std::string& old) { return static_cast<std::uint64_t>(old.size()); };
    const std::string contact = *siteText(*site_, "site", "contact");
    const std::string search = *siteText(*site_, "site", "search");
    const std::vector<Case> cases = {
        {"in order",
         "/site/index.php",
         true,
         {{0, "abc"}, {3, "def"}},
         [](const std::string&) { return std::string("abcdef"); }},
        {"out of order",
         "/site/about.html",
         true,
         {{3, "def"}, {0, "abc"}},
         [](const std::string&) { return std::string("abcdef"); }},
        {"with a hole",
         "/news/index.php",
         true,
         {{4, "x"}},
         [](const std::string&) { return std::string("\0\0\0\0x", 5); }},
        {"appended",
         "/site/contact.php",
         false,
         {{end(contact), "tail"}},
         [](const std::string& old) { return old + "tail"; }},
        {"one block rewritten",
         "/site/search.php",
         false,
         {{0, "XY"}},
         [](const std::string& old) { return "XY" + old.substr(2); }},
        {"rewritten from the start",
         "/news/article.php",
         true,
         {{0, "first"}, {0, "sec"}},
         [](const std::string&) { return std::string("secst"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.path;
        const std::string group = path.substr(1, path.find('/', 1) - 1);
        std::string name = path.substr(path.rfind('/') + 1);
        name = name.substr(0, name.find('.'));
        const std::string original = *siteText(*site_, group, name);
        ASSERT_EQ(fs_->open(path, c.truncate ? O_WRONLY | O_TRUNC : O_WRONLY), 0);
        for (const auto& [offset, text] : c.writes) {
            EXPECT_EQ(writeAt(path, text, offset), static_cast<long>(text.size()));
        }
        EXPECT_EQ(fs_->flush(path, true), 0);
        EXPECT_EQ(fs_->release(path, true), 0);
        EXPECT_EQ(siteText(*site_, group, name), c.expected(original));
    }
}

TEST_F(FilesystemDelegateTest, TextIsConvertedFromItsRecordedEncoding) {
    const std::string path = "/site/about.html";
    ASSERT_EQ(fs_->open(path, O_WRONLY | O_TRUNC), 0);
    ASSERT_EQ(writeAt(path, "caf\xE9", 0), 4);
    const std::string latin1 = "iso-8859-1;513";
    EXPECT_EQ(fs_->setxattr(path, "com.apple.TextEncoding", latin1.data(), latin1.size()), 0);
    std::string value;
    EXPECT_EQ(fs_->getxattr(path, "com.apple.TextEncoding", value), -ENODATA);
    EXPECT_EQ(fs_->flush(path, true), 0);
    fs_->release(path, true);
    EXPECT_EQ(siteText(*site_, "site", "about"), "caf\xC3\xA9");
}

TEST_F(FilesystemDelegateTest, ATextInvalidInItsEncodingIsKeptAndTheSaveFails) {
    const std::string path = "/site/about.html";
    const std::string original = *siteText(*site_, "site", "about");
    ASSERT_EQ(fs_->open(path, O_WRONLY | O_TRUNC), 0);
    ASSERT_EQ(writeAt(path, "caf\xE9", 0), 4);
    const std::string ascii = "us-ascii;1536";
    ASSERT_EQ(fs_->setxattr(path, "com.apple.TextEncoding", ascii.data(), ascii.size()), 0);
    EXPECT_EQ(fs_->flush(path, true), -EIO);
    fs_->release(path, true);
    EXPECT_EQ(siteText(*site_, "site", "about"), original);
    EXPECT_EQ(updates(), 0u);
    const auto kept = recovered();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, "caf\xE9");
    EXPECT_EQ(recorder_->names(), (std::vector<std::string>{FWKNotificationSaveFailed}));
    // The notice says why, for the notification the user sees.
    const SiteIdentity told = recorder_->notices().back().userInfo;
    EXPECT_EQ(told.at(kNoticeFailureKey), "refused");
    EXPECT_NE(told.at(kNoticeReasonKey).find("not valid in its recorded encoding"),
              std::string::npos)
        << told.at(kNoticeReasonKey);
}

TEST_F(FilesystemDelegateTest, ScratchFilesKeepAndReportWhatWasWritten) {
    ASSERT_EQ(fs_->mkdir("/.TemporaryItems"), 0);
    FWKItemAttributes attributes;
    ASSERT_EQ(fs_->getattr("/.TemporaryItems", attributes), 0);
    EXPECT_TRUE(attributes.directory);

    const std::string swap = "/.TemporaryItems/swap";
    ASSERT_EQ(fs_->create(swap), 0);
    ASSERT_EQ(fs_->getattr(swap, attributes), 0);
    EXPECT_EQ(attributes.size, 0u);
    EXPECT_EQ(writeAt(swap, "hello", 0), 5);
    EXPECT_EQ(writeAt(swap, "!", 10), 1);
    EXPECT_EQ(fs_->release(swap, true), 0); // scratch files stay after their release
    ASSERT_EQ(fs_->getattr(swap, attributes), 0);
    EXPECT_EQ(attributes.size, 11u);
    EXPECT_EQ(readAll(swap), std::string("hello\0\0\0\0\0!", 11));

    const std::string moved = "/.TemporaryItems/moved";
    EXPECT_EQ(fs_->rename(swap, moved), 0);
    EXPECT_EQ(fs_->getattr(swap, attributes), -ENOENT);
    EXPECT_EQ(readAll(moved), std::string("hello\0\0\0\0\0!", 11));

    EXPECT_EQ(fs_->unlink(moved), 0);
    EXPECT_EQ(fs_->getattr(moved, attributes), -ENOENT);
    EXPECT_EQ(fs_->rmdir("/.TemporaryItems"), 0);
    EXPECT_TRUE(site_->commandLog().empty()); // nothing of this reached the site
}

TEST_F(FilesystemDelegateTest, ASaveThroughAScratchFileIsOneUpdateOfTheTemplate) {
    const std::string scratch = "/.TemporaryItems/about.html";
    ASSERT_EQ(fs_->create(scratch), 0);
    ASSERT_EQ(writeAt(scratch, "<p>new</p>", 0), 10);
    ASSERT_EQ(fs_->flush(scratch, true), 0);
    ASSERT_EQ(fs_->release(scratch, true), 0);
    EXPECT_EQ(updates(), 0u);
    EXPECT_EQ(fs_->rename(scratch, "/site/about.html"), 0);
    EXPECT_EQ(updates(), 1u);
    EXPECT_EQ(siteText(*site_, "site", "about"), "<p>new</p>");
    FWKItemAttributes attributes;
    EXPECT_EQ(fs_->getattr(scratch, attributes), -ENOENT);

    // Onto a name the site does not have: the template is made first.
    ASSERT_EQ(fs_->create(scratch), 0);
    ASSERT_EQ(writeAt(scratch, "fresh", 0), 5);
    EXPECT_EQ(fs_->rename(scratch, "/site/fresh.html"), 0);
    const auto fresh = siteTemplate(*site_, "site", "fresh");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->value("type", ""), "static");
    EXPECT_EQ(fresh->value("data", ""), "fresh");
}

TEST_F(FilesystemDelegateTest, ASiblingTemporaryNameIsReplacedAndRemoved) {
    // gio, QSaveFile and sed write a new name beside the file and rename it over it.
    const std::string temporary = "/site/.goutputstream-ABC123";
    const long long indexID = siteTemplate(*site_, "site", "index")->value("id", 0LL);
    ASSERT_EQ(fs_->create(temporary), 0);
    ASSERT_EQ(writeAt(temporary, "saved", 0), 5);
    ASSERT_EQ(fs_->fsync(temporary), 0);
    // gio renames before it closes; the close then comes under the new name.
    ASSERT_EQ(fs_->rename(temporary, "/site/index.php"), 0);
    EXPECT_EQ(fs_->flush("/site/index.php", true), 0);
    EXPECT_EQ(fs_->release("/site/index.php", true), 0);
    const auto index = siteTemplate(*site_, "site", "index");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->value("data", ""), "saved");
    EXPECT_EQ(index->value("id", 0LL), indexID); // the template keeps its identity
    EXPECT_FALSE(siteTemplate(*site_, "site", ".goutputstream-ABC123"));
    EXPECT_FALSE(contains(*fs_->readdir("/site"), ".goutputstream-ABC123"));
}

TEST_F(FilesystemDelegateTest, RenamesWithinAGroup) {
    EXPECT_EQ(fs_->rename("/site/about.html", "/site/about.css"), 0);
    const auto about = siteTemplate(*site_, "site", "about");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->value("type", ""), "css");
    EXPECT_TRUE(contains(*fs_->readdir("/site"), "about.css"));

    // Onto an existing name: the destination keeps its identity and takes the text.
    const std::string text = *siteText(*site_, "site", "about");
    const long long contactID = siteTemplate(*site_, "site", "contact")->value("id", 0LL);
    EXPECT_EQ(fs_->rename("/site/about.css", "/site/contact.php"), 0);
    const auto contact = siteTemplate(*site_, "site", "contact");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->value("id", 0LL), contactID);
    EXPECT_EQ(contact->value("data", ""), text);
    EXPECT_FALSE(siteTemplate(*site_, "site", "about"));

    // A path onto itself changes nothing and asks nothing.
    site_->clearCommandLog();
    EXPECT_EQ(fs_->rename("/site/contact.php", "/site/contact.php"), 0);
    EXPECT_TRUE(site_->commandLog().empty());
}

TEST_F(FilesystemDelegateTest, MovesBetweenGroupsApplyTheNewName) {
    EXPECT_EQ(fs_->rename("/site/about.html", "/news/about.html"), 0);
    EXPECT_TRUE(siteTemplate(*site_, "news", "about"));
    EXPECT_FALSE(siteTemplate(*site_, "site", "about"));

    const std::string contact = *siteText(*site_, "site", "contact");
    EXPECT_EQ(fs_->rename("/site/contact.php", "/news/story.html"), 0);
    const auto story = siteTemplate(*site_, "news", "story");
    ASSERT_TRUE(story);
    EXPECT_EQ(story->value("type", ""), "static");
    EXPECT_EQ(story->value("data", ""), contact);
    EXPECT_FALSE(siteTemplate(*site_, "site", "contact"));
    EXPECT_FALSE(siteTemplate(*site_, "news", "contact"));
    EXPECT_TRUE(contains(*fs_->readdir("/news"), "story.html"));
}

TEST_F(FilesystemDelegateTest, AMoveUnderANewNameLeavesTheDestinationsNamesakeAlone) {
    const std::string siteIndex = *siteText(*site_, "site", "index");
    const std::string newsIndex = *siteText(*site_, "news", "index");
    EXPECT_EQ(fs_->rename("/site/index.php", "/news/home.php"), 0);
    EXPECT_EQ(siteText(*site_, "news", "index"), newsIndex);
    EXPECT_EQ(siteText(*site_, "news", "home"), siteIndex);
    EXPECT_FALSE(siteTemplate(*site_, "site", "index"));
}

TEST_F(FilesystemDelegateTest, MovesBetweenKindsOfFolderAreNotSupported) {
    LogCapture log;
    EXPECT_EQ(fs_->rename("/site/about.html", "/Snippets /about.html"), -ENOTSUP);
    EXPECT_TRUE(log.contains("failed to move: /site/about.html to /Snippets /about.html"));
    const std::string snippet = fs_->readdir("/Snippets ")->front();
    EXPECT_EQ(fs_->rename("/Snippets /" + snippet, "/site/" + snippet), -ENOTSUP);
    EXPECT_EQ(fs_->rename("/styles", "/news/styles"), -ENOTSUP);
    EXPECT_TRUE(log.contains("failed to move: /styles to /news/styles"));
    EXPECT_TRUE(siteTemplate(*site_, "site", "about"));
}

TEST_F(FilesystemDelegateTest, OnlyGroupsCanBeRenamed) {
    EXPECT_EQ(fs_->rename("/styles", "/theme"), 0);
    EXPECT_TRUE(siteHasGroup(*site_, "theme"));
    EXPECT_FALSE(siteHasGroup(*site_, "styles"));
    EXPECT_TRUE(contains(*fs_->readdir("/theme"), "main.css"));
    EXPECT_EQ(fs_->rename("/Snippets ", "/Bits"), -FWKExpressionEngineFilesystemDelegate::kRefused);
    EXPECT_EQ(fs_->rename("/Global Variables ", "/Vars"),
              -FWKExpressionEngineFilesystemDelegate::kRefused);
}

TEST_F(FilesystemDelegateTest, RefusedRenamesAndMovesFail) {
    site_->control({{"fail", {{"command", "rename_template"}, {"mode", "500"}}}});
    EXPECT_EQ(fs_->rename("/site/about.html", "/site/about.css"), -EIO);
    site_->control({{"fail", {{"command", "move_template"}, {"mode", "403"}}}});
    EXPECT_EQ(fs_->rename("/site/about.html", "/news/about.html"), -EIO);
    site_->control({{"fail", {{"command", "rename_group"}, {"mode", "500"}}}});
    EXPECT_EQ(fs_->rename("/styles", "/look"), -EIO);
    EXPECT_TRUE(siteHasGroup(*site_, "styles"));
    // The move succeeds and the new name is refused: reported, and the kernel is told
    // that both old names are gone.
    site_->control({{"fail", {{"command", "rename_template"}, {"mode", "500"}}}});
    invalidated_.clear();
    EXPECT_EQ(fs_->rename("/site/about.html", "/news/story.html"), -EIO);
    EXPECT_TRUE(siteTemplate(*site_, "news", "about"));
    const std::pair<std::string, FWKKernelCache> oldName{"/site/about.html", FWKKernelCache::Entry};
    EXPECT_NE(std::find(invalidated_.begin(), invalidated_.end(), oldName), invalidated_.end());
}

TEST_F(FilesystemDelegateTest, CreatesTemplatesSnippetsAndVariables) {
    EXPECT_EQ(fs_->create("/site/new.html"), 0);
    const auto created = siteTemplate(*site_, "site", "new");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->value("type", ""), "static");
    EXPECT_EQ(fs_->create("/site/new.html"), -EEXIST);
    EXPECT_EQ(fs_->create("/Snippets /snp_new.php"), 0);
    bool snippetMade = false;
    for (const auto& snippet : site_->state().value("snippets", nlohmann::json::array())) {
        snippetMade = snippetMade || snippet.value("name", "") == "snp_new";
    }
    EXPECT_TRUE(snippetMade);

    LogCapture log;
    EXPECT_EQ(fs_->create("/rootfile.php"), -FWKExpressionEngineFilesystemDelegate::kRefused);
    EXPECT_TRUE(log.contains("not creating file because it's group doesn't exist: /rootfile.php"));
    EXPECT_EQ(fs_->create("/site/.DS_Store"), -FWKExpressionEngineFilesystemDelegate::kRefused);
    site_->control({{"fail", {{"command", "create_template"}, {"mode", "500"}}}});
    EXPECT_EQ(fs_->create("/site/refused.html"), -EIO);
}

TEST_F(FilesystemDelegateTest, FoldersAreMadeAtTheRootOnly) {
    EXPECT_EQ(fs_->mkdir("/blog"), 0);
    EXPECT_TRUE(siteHasGroup(*site_, "blog"));
    EXPECT_TRUE(contains(*fs_->readdir("/"), "blog"));
    EXPECT_EQ(fs_->mkdir("/site/sub"), -FWKExpressionEngineFilesystemDelegate::kRefused);
    EXPECT_EQ(fs_->mkdir("/Snippets "), -EEXIST);
}

// A name the site would refuse (a control character, a blank at an end, a name
// ExpressionEngine keeps for its URLs) fails with EINVAL before anything is asked of
// the site; the same operations with a name it takes go through.
TEST_F(FilesystemDelegateTest, NamesTheSiteRefusesFailWithEINVALUnasked) {
    struct Case {
        const char* operation;
        std::function<int()> run;
    };
    const std::vector<Case> refused = {
        {"mkdir", [&] { return fs_->mkdir("/contact\n"); }},
        {"mkdir", [&] { return fs_->mkdir("/ blog"); }},
        {"mkdir", [&] { return fs_->mkdir("/css"); }},
        {"create", [&] { return fs_->create("/site/page\t.html"); }},
        {"create", [&] { return fs_->create("/site/js.js"); }},
        {"create", [&] { return fs_->create("/Snippets /snp\n.php"); }},
        {"create", [&] { return fs_->create("/Global Variables /gv .php"); }},
        {"rename", [&] { return fs_->rename("/site/about.html", "/site/about\r.html"); }},
        {"rename", [&] { return fs_->rename("/site/about.html", "/news/act.html"); }},
        {"rename", [&] { return fs_->rename("/styles", "/styles\n"); }},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(c.run(), -EINVAL) << c.operation;
    }
    EXPECT_TRUE(namespaceCommands(*site_).empty());
    EXPECT_TRUE(siteTemplate(*site_, "site", "about"));
    EXPECT_TRUE(siteHasGroup(*site_, "styles"));
    // The controls.
    EXPECT_EQ(fs_->mkdir("/blog"), 0);
    EXPECT_EQ(fs_->create("/site/page.html"), 0);
    EXPECT_EQ(fs_->rename("/site/about.html", "/site/about2.html"), 0);
    EXPECT_EQ(namespaceCommands(*site_),
              (std::vector<std::string>{"create_group", "create_template", "rename_template"}));
}

TEST_F(FilesystemDelegateTest, OnlyAnEmptyGroupIsRemoved) {
    EXPECT_EQ(fs_->rmdir("/includes"), -ENOTEMPTY);
    EXPECT_TRUE(siteTemplate(*site_, "includes", "header"));
    EXPECT_EQ(fs_->unlink("/includes/header.html"), 0);
    EXPECT_EQ(fs_->unlink("/includes/footer.html"), 0);
    EXPECT_EQ(fs_->rmdir("/includes"), 0);
    EXPECT_FALSE(siteHasGroup(*site_, "includes"));
    EXPECT_EQ(fs_->rmdir("/Snippets "), -FWKExpressionEngineFilesystemDelegate::kRefused);
    LogCapture log;
    EXPECT_EQ(fs_->rmdir("/nothing"), -FWKExpressionEngineFilesystemDelegate::kRefused);
    EXPECT_TRUE(log.contains("not removing folder: /nothing"));
}

// An unlink hides the item at once and removes it on the site once no file has come
// back under its name; a refused removal is reported and the item shows again.
TEST_F(FilesystemDelegateTest, UnlinkRemovesTheItemOnceNothingTakesItBack) {
    EXPECT_EQ(fs_->unlink("/site/about.html"), 0);
    FWKItemAttributes attributes;
    EXPECT_EQ(fs_->getattr("/site/about.html", attributes), -ENOENT);
    EXPECT_EQ(fs_->open("/site/about.html", O_RDONLY), -ENOENT);
    EXPECT_FALSE(contains(*fs_->readdir("/site"), "about.html"));
    EXPECT_EQ(fs_->unlink("/site/about.html"), -ENOENT);
    EXPECT_TRUE(fs_->nextRemovalDue());
    EXPECT_TRUE(namespaceCommands(*site_).empty());

    EXPECT_EQ(fs_->carryOutDueRemovals(true), 0u);
    EXPECT_FALSE(siteTemplate(*site_, "site", "about"));
    EXPECT_EQ(namespaceCommands(*site_), std::vector<std::string>{"delete_template"});
    EXPECT_FALSE(fs_->nextRemovalDue());
    EXPECT_EQ(fs_->unlink("/.TemporaryItems/none"), 0);

    site_->control({{"fail", {{"command", "delete_template"}, {"mode", "500"}}}});
    EXPECT_EQ(fs_->unlink("/site/index.php"), 0);
    LogCapture log;
    invalidated_.clear();
    EXPECT_EQ(fs_->carryOutDueRemovals(true), 1u);
    EXPECT_TRUE(siteTemplate(*site_, "site", "index"));
    EXPECT_EQ(fs_->getattr("/site/index.php", attributes), 0);
    EXPECT_TRUE(log.containsPrefix("could not remove /site/index.php from the site"));
    const std::pair<std::string, FWKKernelCache> shownAgain{"/site/index.php",
                                                            FWKKernelCache::Entry};
    EXPECT_NE(std::find(invalidated_.begin(), invalidated_.end(), shownAgain), invalidated_.end());
    EXPECT_FALSE(recorder_->names().empty());
}

// Tools that unlink a file and make it again (mv from another filesystem, git
// checkout, rm then touch) keep the item: same id and settings, one update.
TEST_F(FilesystemDelegateTest, AFileMadeAgainUnderARemovedNameIsTheSameItem) {
    struct Case {
        const char* name;
        const char* path;
        const char* text; // written after the create; none: closed empty
    };
    const Case cases[] = {
        {"mv from another filesystem", "/site/index.php", "moved in\n"},
        {"git checkout", "/site/contact.php", "checked out\n"},
        {"rm, then touch", "/site/search.php", nullptr},
        {"a snippet", nullptr, "snippet text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.path ? std::string(c.path) : "/Snippets /" + fs_->readdir("/Snippets ")->front();
        const nlohmann::json before = siteShape(*site_);
        site_->clearCommandLog();
        ASSERT_EQ(fs_->unlink(path), 0);
        ASSERT_EQ(fs_->create(path), 0);
        if (c.text) {
            EXPECT_EQ(writeAt(path, c.text, 0), static_cast<long>(std::strlen(c.text)));
            const std::string acl(28, '\2'); // mv sets it; it falls back to chmod
            EXPECT_EQ(fs_->setxattr(path, "system.posix_acl_access", acl.data(), acl.size()),
                      -EOPNOTSUPP);
            EXPECT_EQ(fs_->flush(path, true), 0);
        }
        EXPECT_EQ(fs_->release(path, true), 0);
        EXPECT_EQ(fs_->carryOutDueRemovals(true), 0u);
        EXPECT_EQ(readAll(path), c.text ? c.text : "");
        EXPECT_TRUE(namespaceCommands(*site_).empty());
        // The update, which says what it built on, and nothing else.
        const auto commands = site_->commandLog();
        ASSERT_EQ(commands.size(), 1u) << commands.dump();
        EXPECT_EQ(commands[0].value("command", "").rfind("update_", 0), 0u) << commands.dump();
        EXPECT_TRUE(commands[0].at("data").contains(kExpectedTextKey)) << commands.dump();
        EXPECT_EQ(siteShape(*site_), before);
    }
}

// The scratch, swap, lock, probe and backup files of editors, tools and file managers
// live in the helper: they are listed and read back, and the site hears of none.
TEST_F(FilesystemDelegateTest, ScratchFilesNeverReachTheSite) {
    const std::vector<std::string> names = {".index.php.swp",
                                            ".index.php.swx",
                                            "4913",
                                            "5036",
                                            "index.php~",
                                            "index.phz~",
                                            "#index.php#",
                                            ".#index.php",
                                            "sedAb12Cd",
                                            "XX8ilByN",
                                            "tmpk2_x9abc",
                                            ".index.php.Xy12Zq",
                                            ".goutputstream-ABC123",
                                            "index.php.Ab3dEf",
                                            "index.php___jb_tmp___",
                                            "index.php___jb_old___",
                                            ".directory",
                                            ".hidden"};
    const nlohmann::json before = siteShape(*site_);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = "/site/" + name;
        ASSERT_EQ(fs_->create(path), 0);
        EXPECT_EQ(writeAt(path, "scratch of " + name, 0), static_cast<long>(11 + name.size()));
        EXPECT_EQ(fs_->fsync(path), 0);
        EXPECT_EQ(fs_->flush(path, true), 0);
        EXPECT_EQ(fs_->release(path, true), 0);
        FWKItemAttributes attributes;
        ASSERT_EQ(fs_->getattr(path, attributes), 0);
        EXPECT_EQ(attributes.size, 11 + name.size());
        EXPECT_EQ(readAll(path), "scratch of " + name);
        EXPECT_TRUE(contains(*fs_->readdir("/site"), name));
    }
    // A name that only looks like a temporary file of a missing sibling is a template.
    EXPECT_EQ(fs_->create("/site/missing.html.Ab3dEf"), 0);
    EXPECT_TRUE(siteTemplate(*site_, "site", "missing.html.Ab3dEf"));
    ASSERT_EQ(fs_->unlink("/site/missing.html.Ab3dEf"), 0);
    ASSERT_EQ(fs_->carryOutDueRemovals(true), 0u);
    site_->clearCommandLog();

    for (const std::string& name : names) {
        EXPECT_EQ(fs_->unlink("/site/" + name), 0);
    }
    EXPECT_FALSE(fs_->nextRemovalDue());
    EXPECT_TRUE(site_->commandLog().empty());
    EXPECT_EQ(siteShape(*site_), before);
    EXPECT_EQ(*fs_->readdir("/site"),
              (std::vector<std::string>{"index.php", "about.html", "contact.php", "search.php",
                                        "robots"}));
}

// File managers make folders of their own (.Trash-1000 at the top, .git anywhere):
// they and everything in them stay here.
TEST_F(FilesystemDelegateTest, ScratchFoldersAndTheirFilesStayHere) {
    ASSERT_EQ(fs_->mkdir("/.Trash-1000"), 0);
    ASSERT_EQ(fs_->mkdir("/.Trash-1000/files"), 0);
    ASSERT_EQ(fs_->create("/.Trash-1000/files/old.php"), 0);
    EXPECT_EQ(writeAt("/.Trash-1000/files/old.php", "old", 0), 3);
    EXPECT_EQ(fs_->release("/.Trash-1000/files/old.php", true), 0);
    ASSERT_EQ(fs_->mkdir("/site/.git"), 0);
    ASSERT_EQ(fs_->create("/site/.git/index.lock"), 0);
    EXPECT_TRUE(contains(*fs_->readdir("/"), ".Trash-1000"));
    EXPECT_EQ(*fs_->readdir("/.Trash-1000/files"), std::vector<std::string>{"old.php"});
    EXPECT_TRUE(contains(*fs_->readdir("/site"), ".git"));

    EXPECT_EQ(fs_->rename("/.Trash-1000", "/.Trash-0"), 0);
    EXPECT_EQ(readAll("/.Trash-0/files/old.php"), "old");
    EXPECT_EQ(fs_->rmdir("/.Trash-0/files"), -ENOTEMPTY);
    EXPECT_EQ(fs_->unlink("/.Trash-0/files/old.php"), 0);
    EXPECT_EQ(fs_->rmdir("/.Trash-0/files"), 0);
    // A scratch folder does not become a group by a rename.
    EXPECT_EQ(fs_->rename("/.Trash-0", "/trash"), -FWKExpressionEngineFilesystemDelegate::kRefused);
    EXPECT_EQ(fs_->rmdir("/.Trash-0"), 0);
    EXPECT_TRUE(site_->commandLog().empty());
    EXPECT_FALSE(siteHasGroup(*site_, ".Trash-1000"));
}

// Editors that move the original aside before writing it anew (vim's default, emacs'
// first save, gio's backup, JetBrains, Qt Creator) update the template in place.
TEST_F(FilesystemDelegateTest, MovingTheOriginalAsideAndWritingItAnewIsOneUpdate) {
    struct Case {
        const char* name;
        std::vector<std::string> steps; // "op:path[:path]"; X is the file, B its backup
        const char* leftOver;           // a scratch file that stays, or none
    };
    const std::vector<Case> cases = {
        {"vim",
         {"create:4913", "release:4913", "unlink:4913", "rename:X:X~", "create:X", "truncate:X",
          "write:X", "fsync:X", "release:X", "unlink:X~"},
         nullptr},
        {"emacs", {"rename:X:X~", "create:X", "write:X", "release:X", "open:X", "release:X"}, "X~"},
        {"gio save -b",
         {"open:X", "create:.goutputstream-Q1w2E3", "release:X", "write:.goutputstream-Q1w2E3",
          "fsync:.goutputstream-Q1w2E3", "link:X:X~", "rename:X:X~",
          "rename:.goutputstream-Q1w2E3:X", "release:X"},
         "X~"},
        {"JetBrains",
         {"create:X___jb_tmp___", "write:X___jb_tmp___", "release:X___jb_tmp___",
          "rename:X:X___jb_old___", "rename:X___jb_tmp___:X", "unlink:X___jb_old___"},
         nullptr},
        {"Qt Creator",
         {"create:X.aB3dEf", "write:X.aB3dEf", "fsync:X.aB3dEf", "release:X.aB3dEf", "rename:X:X~",
          "rename:X.aB3dEf:X", "unlink:X~"},
         nullptr},
    };
    const std::vector<std::string> files = {"index.php", "about.html", "contact.php", "search.php",
                                            "robots"};
    ASSERT_LE(cases.size(), files.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string file = "/site/" + files[i];
        const auto expand = [&](std::string name) {
            return name.rfind("X", 0) == 0 ? file + name.substr(1) : "/site/" + name;
        };
        const std::string text = std::string("<p>saved by ") + c.name + "</p>\n";
        const nlohmann::json before = siteShape(*site_);
        const std::string original = readAll(file);
        site_->clearCommandLog();
        for (const std::string& step : c.steps) {
            const std::size_t colon = step.find(':');
            const std::string op = step.substr(0, colon);
            const std::string rest = step.substr(colon + 1);
            const std::size_t second = rest.find(':');
            const std::string path = expand(rest.substr(0, second));
            SCOPED_TRACE(step);
            if (op == "create") {
                EXPECT_EQ(fs_->create(path), 0);
            } else if (op == "open") {
                EXPECT_EQ(fs_->open(path, O_WRONLY), 0);
            } else if (op == "release") {
                EXPECT_EQ(fs_->flush(path, true), 0);
                EXPECT_EQ(fs_->release(path, true), 0);
            } else if (op == "unlink") {
                EXPECT_EQ(fs_->unlink(path), 0);
            } else if (op == "truncate") {
                EXPECT_EQ(fs_->truncate(path, 0, true), 0);
            } else if (op == "write") {
                EXPECT_EQ(writeAt(path, text, 0), static_cast<long>(text.size()));
            } else if (op == "fsync") {
                EXPECT_EQ(fs_->fsync(path), 0);
            } else if (op == "rename") {
                EXPECT_EQ(fs_->rename(path, expand(rest.substr(second + 1))), 0);
            } else if (op == "link") {
                EXPECT_EQ(fs_->link(path, expand(rest.substr(second + 1))), -EPERM);
            }
        }
        EXPECT_EQ(fs_->carryOutDueRemovals(true), 0u);
        EXPECT_EQ(readAll(file), text);
        EXPECT_EQ(siteText(*site_, "site", files[i].substr(0, files[i].find('.'))), text);
        EXPECT_EQ(updates(), 1u);
        EXPECT_TRUE(namespaceCommands(*site_).empty());
        EXPECT_EQ(siteShape(*site_), before);
        if (c.leftOver) {
            EXPECT_EQ(readAll(expand(c.leftOver)), original); // the backup holds the old text
            EXPECT_EQ(fs_->unlink(expand(c.leftOver)), 0);
        }
    }
}

// vim's way out of a failed write: it removes the new file and renames its backup
// back. The template is as it was, and nothing is removed on the site.
TEST_F(FilesystemDelegateTest, ABackupRenamedBackAfterAFailedWriteLeavesTheTemplateAsItWas) {
    const std::string file = "/site/index.php";
    const std::string original = *siteText(*site_, "site", "index");
    const nlohmann::json before = siteShape(*site_);
    site_->control({{"fail", {{"command", "update_template"}, {"mode", "500"}}}});
    ASSERT_EQ(fs_->rename(file, file + "~"), 0);
    ASSERT_EQ(fs_->create(file), 0);
    ASSERT_EQ(writeAt(file, "lost?", 0), 5);
    EXPECT_EQ(fs_->fsync(file), -EIO);
    EXPECT_EQ(fs_->flush(file, true), 0);
    EXPECT_EQ(fs_->release(file, true), 0);
    EXPECT_EQ(fs_->unlink(file), 0);
    EXPECT_EQ(fs_->rename(file + "~", file), 0);
    EXPECT_EQ(fs_->carryOutDueRemovals(true), 0u);

    EXPECT_EQ(readAll(file), original);
    EXPECT_EQ(siteText(*site_, "site", "index"), original);
    EXPECT_EQ(siteShape(*site_), before);
    EXPECT_EQ(updates(), 1u); // the refused one; the backup's own text is not sent again
    EXPECT_TRUE(namespaceCommands(*site_).empty());
    ASSERT_EQ(recovered().size(), 1u);
    EXPECT_EQ(recovered()[0].second, "lost?");
}

// A template renamed to a name that stays on this computer, and never made again,
// goes from the site; its text is kept in the recovery folder, as the scratch file
// holding it goes with the volume.
TEST_F(FilesystemDelegateTest, ATemplateRenamedToAScratchNameForGoodIsRemovedAndItsTextKept) {
    const std::string text = *siteText(*site_, "site", "about");
    ASSERT_EQ(fs_->rename("/site/about.html", "/site/about.html~"), 0);
    EXPECT_EQ(readAll("/site/about.html~"), text);
    EXPECT_TRUE(siteTemplate(*site_, "site", "about")); // not yet: the name may come back
    EXPECT_EQ(fs_->carryOutDueRemovals(), 0u);          // and its time has not come
    EXPECT_TRUE(siteTemplate(*site_, "site", "about"));
    EXPECT_EQ(fs_->carryOutDueRemovals(true), 0u);
    EXPECT_FALSE(siteTemplate(*site_, "site", "about"));
    const auto kept = recovered();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, text);
    EXPECT_EQ(readAll("/site/about.html~"), text);
}

// The file manager's trash cannot give a template back: it is deleted on the site, its
// text kept, and the site manager told so (only for the trash, not for every scratch
// name).
TEST_F(FilesystemDelegateTest, ATemplatePutInTheTrashIsDeletedOnTheSiteAndSaidSo) {
    const std::string text = *siteText(*site_, "site", "about");
    ASSERT_EQ(fs_->mkdir("/.Trash-1000"), 0);
    ASSERT_EQ(fs_->mkdir("/.Trash-1000/files"), 0);
    ASSERT_EQ(fs_->rename("/site/about.html", "/.Trash-1000/files/about.html"), 0);
    ASSERT_EQ(fs_->rename("/site/contact.php", "/site/contact.php~"), 0);
    EXPECT_EQ(fs_->carryOutDueRemovals(true), 0u);
    EXPECT_FALSE(siteTemplate(*site_, "site", "about"));
    EXPECT_FALSE(siteTemplate(*site_, "site", "contact"));
    std::vector<RecordedNotice> trashed;
    for (const RecordedNotice& notice : recorder_->notices()) {
        if (notice.name == FWKNotificationMovedToTrash) {
            trashed.push_back(notice);
        }
    }
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].userInfo.at(kNoticePathKey), "/site/about.html");
    EXPECT_EQ(readWholeFile(trashed[0].userInfo.at(kNoticeRecoveredKey)).value_or(""), text);
}

TEST_F(FilesystemDelegateTest, LinksDoNotExistHere) {
    LogCapture log;
    EXPECT_EQ(fs_->link("/site/index.php", "/site/copy.php"), -EPERM);
    EXPECT_TRUE(log.contains("linkItemAtPath"));
    EXPECT_EQ(fs_->symlink("index.php", "/site/.#index.php"), -EPERM);
    EXPECT_TRUE(log.contains("createSymbolicLinkAtPath"));
    EXPECT_EQ(fs_->readlink("/site/index.php"), -ENOENT);
    EXPECT_TRUE(log.contains("destinationOfSymbolicLinkAtPath"));
}

// --- extended attributes ---

TEST_F(FilesystemDelegateTest, ListsTheAttributesOfEachKind) {
    const std::string snippet = "/Snippets /" + fs_->readdir("/Snippets ")->front();
    const std::string variable =
        "/Global Variables /" + fs_->readdir("/Global Variables ")->front();
    const std::vector<std::string> templateNames = {"com.fernwick.class", "com.fernwick.php",
                                                    "com.fernwick.caching", "com.fernwick.hits"};
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"/site/index.php", templateNames},
        {snippet, {"com.fernwick.class"}},
        {variable, {"com.fernwick.class"}},
        {"/site", {"com.fernwick.class", "com.fernwick.sitedefault"}},
        {"/Snippets ", {"com.fernwick.class"}},
        {"/Global Variables ", {"com.fernwick.class"}},
        {"/", {"com.fernwick.quillet"}},
        {"/.TemporaryItems/x", {}},
    };
    for (const auto& [path, names] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs_->listxattr(path), names);
    }
}

TEST_F(FilesystemDelegateTest, ReadsSettingsFromTheModel) {
    struct Case {
        const char* path;
        const char* name;
        int result;
        const char* value;
    };
    const Case cases[] = {
        {"/site/index.php", "com.fernwick.class", 0, "EETemplate"},
        {"/site/index.php", "com.fernwick.php", 0, "off"},
        {"/site/index.php", "com.fernwick.caching", 0, "60"},
        {"/site/index.php", "com.fernwick.hits", 0, "1843"},
        {"/site/about.html", "com.fernwick.caching", 0, "0"},
        {"/site/index.php", "com.fernwick.sitedefault", 0, "1"}, // a template answers for its group
        {"/site", "com.fernwick.sitedefault", 0, "1"},
        {"/news", "com.fernwick.sitedefault", 0, "0"},
        {"/site", "com.fernwick.class", 0, "EEGroup"},
        {"/Snippets ", "com.fernwick.class", 0, "EESnippetFolder"},
        {"/Global Variables ", "com.fernwick.class", 0, "EEGlobalVariableFolder"},
        {"/", "com.fernwick.class", 0, "Unknown"},
        {"/site/index.php", "com.fernwick.quillet", 0, "1"},
        {"/site", "com.fernwick.php", -ENODATA, ""},
        {"/site/index.php", "com.apple.TextEncoding", -ENODATA, ""},
        {"/site/index.php", "security.capability", -EOPNOTSUPP, ""},
        {"/site/index.php", "security.selinux", -EOPNOTSUPP, ""},
        {"/site/index.php", "system.posix_acl_access", -EOPNOTSUPP, ""},
        {"/site/index.php", "user.other", -ENODATA, ""},
        {"/site/index.php", "nodot", -ENODATA, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.name);
        std::string value;
        EXPECT_EQ(fs_->getxattr(c.path, c.name, value), c.result);
        if (c.result == 0) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(FilesystemDelegateTest, WritesSettingsThroughTheModule) {
    const auto set = [this](const std::string& path, const std::string& name,
                            const std::string& value) {
        return fs_->setxattr(path, name, value.data(), value.size());
    };
    const auto get = [this](const std::string& path, const std::string& name) {
        std::string value;
        fs_->getxattr(path, name, value);
        return value;
    };
    const std::string index = "/site/index.php";
    EXPECT_EQ(set(index, "com.fernwick.php", "input"), 0);
    EXPECT_EQ(get(index, "com.fernwick.php"), "input");
    auto record = *siteTemplate(*site_, "site", "index");
    EXPECT_EQ(record.value("allow_php", ""), "y");
    EXPECT_EQ(record.value("php_parse_output", ""), "n");

    site_->clearCommandLog();
    EXPECT_EQ(set(index, "com.fernwick.php", "INPUT"), 0); // not a stage: nothing sent
    EXPECT_EQ(set(index, "nodot", "1"), 0);
    EXPECT_EQ(set(index, "user.other", "x"), 0);
    EXPECT_EQ(set(index, "system.posix_acl_access", "x"), -EOPNOTSUPP);
    EXPECT_EQ(set("/site", "com.fernwick.sitedefault", "0"), 0);   // never unsets
    EXPECT_EQ(set("/site", "com.fernwick.sitedefault", "yes"), 0); // already the default
    EXPECT_TRUE(site_->commandLog().empty());

    EXPECT_EQ(set(index, "com.fernwick.caching", "90"), 0);
    EXPECT_EQ(get(index, "com.fernwick.caching"), "90");
    EXPECT_EQ(set(index, "com.fernwick.caching", "0"), 0);
    EXPECT_EQ(get(index, "com.fernwick.caching"), "0");
    EXPECT_EQ(siteTemplate(*site_, "site", "index")->value("should_cache", ""), "n");
    EXPECT_EQ(set(index, "com.fernwick.hits", " +7 visits"), 0);
    EXPECT_EQ(siteTemplate(*site_, "site", "index")->value("hits", 0LL), 7);

    EXPECT_EQ(set("/news", "com.fernwick.sitedefault", "1"), 0);
    EXPECT_EQ(get("/news", "com.fernwick.sitedefault"), "1");
    EXPECT_EQ(get("/site", "com.fernwick.sitedefault"), "0");
    EXPECT_EQ(site_->state().value("default_group", nlohmann::json()), "news");

    EXPECT_EQ(fs_->removexattr(index, "com.fernwick.hits"), 0);
    EXPECT_EQ(get(index, "com.fernwick.hits"), "7");
}

TEST_F(FilesystemDelegateTest, TheSiteDefaultMustBeATemplateGroup) {
    const std::string yes = "1";
    EXPECT_EQ(fs_->setxattr("/Snippets ", "com.fernwick.sitedefault", yes.data(), yes.size()),
              -EINVAL);
    EXPECT_EQ(fs_->setxattr("/", "com.fernwick.sitedefault", yes.data(), yes.size()), -EINVAL);
    EXPECT_TRUE(commandsNamed(*site_, "set_site_default").empty());
}

TEST_F(FilesystemDelegateTest, ARefusedSettingFails) {
    const std::string five = "5";
    site_->control({{"fail", {{"command", "*"}, {"mode", "500"}, {"count", 3}}}});
    EXPECT_EQ(fs_->setxattr("/site/index.php", "com.fernwick.caching", five.data(), five.size()),
              -EIO);
    EXPECT_EQ(fs_->setxattr("/site/index.php", "com.fernwick.hits", five.data(), five.size()),
              -EIO);
    EXPECT_EQ(fs_->setxattr("/news", "com.fernwick.sitedefault", five.data(), five.size()), -EIO);
    std::string value;
    fs_->getxattr("/site/index.php", "com.fernwick.caching", value);
    EXPECT_EQ(value, "60");
}

// --- live mode ---

class LiveModeTest : public DelegateFixture {
  protected:
    long long dontCacheData() const override { return 1; }
    void SetUp() override {
        previousClock_ = setModelClock(clock_);
        DelegateFixture::SetUp();
    }
    void TearDown() override {
        DelegateFixture::TearDown();
        setModelClock(previousClock_);
    }
    // A second client, changing the site behind the mounted one's back.
    std::shared_ptr<EEWebInterface> otherClient() {
        return EEWebInterface::initWithHostDetails(
            {{"adminURL", site_->cpURL()}, {"username", kUser}, {"password", "s3cret%20pass"}});
    }
    std::shared_ptr<EEManualClock> clock_ = std::make_shared<EEManualClock>();
    std::shared_ptr<EEClock> previousClock_;
};

TEST_F(LiveModeTest, ReadsFetchTheSitesCurrentText) {
    const std::string path = "/site/about.html";
    EXPECT_EQ(readAll(path), *siteText(*site_, "site", "about"));
    auto other = otherClient();
    ASSERT_TRUE(other);
    const ItemID about = siteTemplate(*site_, "site", "about")->value("id", 0LL);
    ASSERT_TRUE(other->setDataForTemplate(bytesFromString("changed elsewhere"), about));
    EXPECT_EQ(readAll(path), "changed elsewhere");
}

TEST_F(LiveModeTest, AReloadedListingDropsVanishedNamesFromTheKernel) {
    ASSERT_TRUE(contains(*fs_->readdir("/site"), "about.html"));
    auto other = otherClient();
    ASSERT_TRUE(other);
    const ItemID about = siteTemplate(*site_, "site", "about")->value("id", 0LL);
    ASSERT_TRUE(other->removeTemplate(about));
    clock_->advance(std::chrono::seconds(31));
    invalidated_.clear();
    EXPECT_FALSE(contains(*fs_->readdir("/site"), "about.html"));
    const std::pair<std::string, FWKKernelCache> vanished{"/site/about.html",
                                                          FWKKernelCache::Entry};
    EXPECT_NE(std::find(invalidated_.begin(), invalidated_.end(), vanished), invalidated_.end());
}

} // namespace
