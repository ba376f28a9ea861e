/*
 * Runs one set of tests over both fixed folders of a site, snippets and global variables, and then
 * covers the points where the two differ. A table row gives each kind its names, commands and log
 * line, and helpers in the fixture turn it into paths and command names. Items show with ".php"
 * unless their name is in a process-wide set kept for each kind, which creating, renaming and
 * deleting keep up to date. The tests therefore compare three things: the shown names, that set,
 * and what the server holds.
 */
#include "model/site/EESnippetFolder.h"
#include "SiteTestFixture.h"
#include "model/site/EEGlobalVariableFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using nlohmann::json;
using test::SiteTest;
using ::testing::ElementsAre;

// What differs between the two fixed folders, as the volume and the module see it.
struct FixedKind {
    const char* label;
    const char* folder;    // name on the volume
    const char* stateKey;  // the devsite's list
    const char* command;   // "snippet" or "variable" in the command names
    const char* className; // of the folder
    const char* fileClass; // of its files
    const char* idLogLine;
    // Points to the accessor of the set and not to a copy, so each call reaches the live set and a
    // test can clear it as well as read it.
    std::set<std::string>& (*withheld)();
};

// The trailing space is part of the folder's name. Without it the path would lead to the ordinary
// group "Snippets".
const FixedKind kSnippets{
    "Snippets",
    "Snippets ",
    "snippets",
    "snippet",
    "EESnippetFolder",
    "EESnippet",
    "The snippet folder doesn't have an EEID \u2014 this should not be called.",
    &EESnippet::withheldExtensionFilesArray};
const FixedKind kVariables{
    "Variables",
    "Global Variables ",
    "variables",
    "variable",
    "EEGlobalVariableFolder",
    "EEGlobalVariable",
    "The global variable folder doesn't have an EEID \u2014 this should not be called.",
    &EEGlobalVariable::withheldExtensionFilesArray};

class FixedFolderTest : public SiteTest, public ::testing::WithParamInterface<FixedKind> {
  protected:
    const FixedKind& kind() const { return GetParam(); }
    // Looks the folder up in the current site at each call, so after a second load or a reload it
    // does not give a folder of the old tree.
    std::shared_ptr<EEFolderProtocol> folder() {
        return site_->folderAtPath(std::string("/") + kind().folder);
    }
    std::shared_ptr<EEFileProtocol> file(const std::string& fileName) {
        return site_->fileAtPath(std::string("/") + kind().folder + "/" + fileName);
    }
    // Gives for example "create_snippet". The list commands end in a further "s", which the caller
    // adds.
    std::string command(const char* verb) const { return std::string(verb) + "_" + kind().command; }
    // The names the site holds, in id order.
    std::vector<std::string> siteNames() const {
        std::vector<std::string> names;
        const json state = devsite_.state();
        for (const auto& item : state.at(kind().stateKey)) {
            names.push_back(item.at("name").get<std::string>());
        }
        return names;
    }
    std::string siteData(const std::string& name) const {
        const json state = devsite_.state();
        for (const auto& item : state.at(kind().stateKey)) {
            if (item.at("name") == name) {
                return item.at("data").get<std::string>();
            }
        }
        // A marker that tells an item the site does not have from one whose text is empty.
        return "<none>";
    }
    // Empties the folder on the site so that the tests' names do not collide.
    void loadEmpty(bool live = false) {
        json seed = test::baseSeed();
        seed[kind().stateKey] = json::array();
        load(live, seed);
    }
};

TEST_P(FixedFolderTest, KindNamesAndNoRenameOrMove) {
    load();
    auto f = folder();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name(), kind().folder);
    EXPECT_STREQ(f->className(), kind().className);
    EXPECT_FALSE(f->canSetName());
    EXPECT_FALSE(f->canMoveFiles());
    // With an empty listing this compares "" with the class name and fails, where taking element 0
    // would read past the end of the list.
    EXPECT_STREQ(f->fileNames().empty() ? "" : file(f->fileNames()[0])->className(),
                 kind().fileClass);
}

TEST_P(FixedFolderTest, AskingForTheIdLogsAndGivesNone) {
    load();
    // Cleared so that the line found below must come from the call in this test and not from the
    // load.
    log_.clear();
    EXPECT_EQ(folder()->optionalEEID(), std::nullopt);
    EXPECT_TRUE(log_.contains(kind().idLogLine));
}

TEST_P(FixedFolderTest, IconIsTheSamePNGForBothFolders) {
    load();
    std::optional<Bytes> icon = folder()->icon();
    ASSERT_TRUE(icon.has_value());
    ASSERT_GT(icon->size(), 8U);
    // These are the first four bytes of the PNG signature. The size check above guarantees that
    // the range exists.
    EXPECT_EQ(Bytes(icon->begin(), icon->begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(site_->folderAtPath("/Snippets ")->icon(),
              site_->folderAtPath("/Global Variables ")->icon());
}

struct CreateCase {
    const char* fileName;
    const char* siteName;
    const char* shownAs;
};

TEST_P(FixedFolderTest, CreateShowsTheNameAsTheUserGaveIt) {
    // One final ".php" is cut off before the name is sent, and only one: "side.php.php" is stored
    // as "side.php". A name without it is stored as typed and entered in the withheld set, which
    // keeps "nav.html" from showing as "nav.html.php".
    const CreateCase cases[] = {
        {"footer", "footer", "footer"},
        {"head.php", "head", "head.php"},
        {"nav.html", "nav.html", "nav.html"},
        {"side.php.php", "side.php", "side.php.php"},
    };
    loadEmpty();
    for (const CreateCase& c : cases) {
        ASSERT_TRUE(folder()->createFileNamed(c.fileName)) << c.fileName;
        EXPECT_EQ(devsite_.commandLog().back().at("data").at("name"), c.siteName);
        auto created = file(c.shownAs);
        ASSERT_NE(created, nullptr) << c.fileName;
        EXPECT_EQ(created->name(), c.siteName);
    }
    EXPECT_THAT(folder()->fileNames(),
                ElementsAre("footer", "head.php", "nav.html", "side.php.php"));
    EXPECT_THAT(siteNames(), ElementsAre("footer", "head", "nav.html", "side.php"));

    // Mounted again: the bare showing is not remembered.
    kind().withheld().clear();
    json seed = test::baseSeed();
    seed[kind().stateKey] = devsite_.state().at(kind().stateKey);
    // The same items are loaded again with an empty set, so each shows ".php": "footer" turns into
    // "footer.php" and "nav.html" into "nav.html.php". The two that were created with the ending
    // look as they did before.
    ASSERT_NE(load(false, seed), nullptr);
    EXPECT_THAT(folder()->fileNames(),
                ElementsAre("footer.php", "head.php", "nav.html.php", "side.php.php"));
}

TEST_P(FixedFolderTest, RefusedCreateAddsNothing) {
    load();
    const std::size_t before = folder()->fileNames().size();
    failNext(command("create"));
    EXPECT_FALSE(folder()->createFileNamed("fresh"));
    EXPECT_EQ(folder()->fileNames().size(), before);
    // The name may enter the set only after the site has accepted the item. A leftover entry would
    // change how a later item of that name is shown.
    EXPECT_TRUE(kind().withheld().empty());
}

TEST_P(FixedFolderTest, RenameFollowsTheNewFileName) {
    loadEmpty();
    ASSERT_TRUE(folder()->createFileNamed("footer.php"));
    auto item = file("footer.php");
    takeCommands();

    // The new name comes without ".php", so the item has to be entered in the withheld set under
    // "nav" to show just as it was typed.
    ASSERT_TRUE(item->setName("nav"));
    EXPECT_THAT(commands(), ElementsAre(command("rename")));
    EXPECT_EQ(devsite_.commandLog().back().at("data").at("name"), "nav");
    EXPECT_EQ(item->nameWithExtension(), "nav");
    EXPECT_EQ(file("nav"), item);

    // Both spellings stand for the site name "nav", so this rename changes only how the item is
    // shown and takes its entry out of the set.
    ASSERT_TRUE(item->setName("nav.php"));
    EXPECT_EQ(item->nameWithExtension(), "nav.php");
    EXPECT_EQ(devsite_.commandLog().back().at("data").at("name"), "nav");
    EXPECT_TRUE(kind().withheld().empty());
    EXPECT_THAT(siteNames(), ElementsAre("nav"));
}

TEST_P(FixedFolderTest, RefusedRenameKeepsNameAndShowing) {
    loadEmpty();
    ASSERT_TRUE(folder()->createFileNamed("footer"));
    ASSERT_TRUE(folder()->createFileNamed("header.php"));
    auto item = file("footer");
    failNext(command("rename"));
    // The injected fault makes this rename fail; the next one fails because "header" is already in
    // use.
    EXPECT_FALSE(item->setName("nav.php"));
    EXPECT_FALSE(item->setName("header.php")); // taken
    EXPECT_EQ(item->nameWithExtension(), "footer");
    // The entry must be neither dropped nor joined by another. Had it been removed before the site
    // answered, the file would now show as "footer.php".
    EXPECT_EQ(kind().withheld(), std::set<std::string>{"footer"});
    EXPECT_THAT(siteNames(), ElementsAre("footer", "header"));
}

TEST_P(FixedFolderTest, RemoveDeletesOnTheSite) {
    loadEmpty();
    ASSERT_TRUE(folder()->createFileNamed("footer"));
    // The site is asked before the folder lets go of the item, so after a failed delete the file
    // can still be found and the call can be repeated.
    failNext(command("delete"));
    EXPECT_FALSE(folder()->removeFile(file("footer")));
    EXPECT_NE(file("footer"), nullptr);
    ASSERT_TRUE(folder()->removeFile(file("footer")));
    EXPECT_EQ(file("footer"), nullptr);
    EXPECT_TRUE(siteNames().empty());
    // A later item of that name shows ".php" again.
    EXPECT_TRUE(kind().withheld().empty());
    // Files of other kinds are not this folder's.
    EXPECT_FALSE(folder()->removeFile(site_->fileAtPath("/site/index.php")));
}

TEST_P(FixedFolderTest, SaveIsSentFirst) {
    loadEmpty();
    ASSERT_TRUE(folder()->createFileNamed("footer.php"));
    auto item = file("footer.php");
    ASSERT_TRUE(item->setData(bytesFromString("<footer/>")));
    EXPECT_EQ(siteData("footer"), "<footer/>");
    EXPECT_EQ(text(item->data()), "<footer/>");
    // The size follows the text just saved: "<footer/>" has nine bytes.
    EXPECT_EQ(item->size(), 9U);

    // The new text is held only after the site has taken it. Holding it earlier would let the
    // volume show text that was never saved.
    failNext(command("update"));
    EXPECT_FALSE(item->setData(bytesFromString("lost")));
    EXPECT_EQ(text(item->data()), "<footer/>");
    EXPECT_EQ(siteData("footer"), "<footer/>");
}

TEST_P(FixedFolderTest, CachingModeReadsHeldText) {
    load();
    auto first = file(folder()->fileNames()[0]);
    EXPECT_FALSE(text(first->data()).empty());
    // The text came along with the load, so reading it sends no request.
    EXPECT_TRUE(commands().empty());
}

TEST_P(FixedFolderTest, LiveFolderReloadsOncePerTickAndKeepsItsListOnFailure) {
    loadEmpty(true);
    auto f = folder();
    EXPECT_TRUE(f->fileNames().empty());
    // Looking up the folder reloads the site's group list, and listing it then reloads the folder
    // itself, hence two commands in this order.
    EXPECT_THAT(takeCommands(), ElementsAre("list_groups", command("list") + "s"));

    ASSERT_TRUE(f->createFileNamed("footer.php"));
    EXPECT_THAT(f->fileNames(), ElementsAre("footer.php"));
    // The creation marks only this folder as stale, so its own list is fetched again but not the
    // list of groups.
    EXPECT_THAT(takeCommands(), ElementsAre(command("create"), command("list") + "s"));
    f->fileNames();
    EXPECT_TRUE(commands().empty());

    tick();
    failNext(command("list") + "s");
    EXPECT_THAT(f->fileNames(), ElementsAre("footer.php"));
    // A folder logs its expiry with its class name, while the site's own list expires without a
    // line.
    EXPECT_TRUE(log_.contains(std::string("expiring cache for ") + kind().className));
    f->fileNames();
    // Two listings sent one request: the failed reload counts as the attempt for this tick, and
    // the old list stays in use.
    EXPECT_THAT(takeCommands(), ElementsAre(command("list") + "s"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FixedFolderTest, ::testing::Values(kSnippets, kVariables),
                         [](const auto& info) { return std::string(info.param.label); });

// --- where the two kinds differ ---

using EESnippetFolderTest = SiteTest;

TEST_F(EESnippetFolderTest, LiveSnippetsReadHeldTextButVariablesFetchEveryTime) {
    load(true);
    auto site = site_;
    auto header = site->fileAtPath("/Snippets /header.php");
    auto tagline = site->fileAtPath("/Global Variables /tagline.php");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(tagline, nullptr);
    // Removes what the lookups themselves sent, so that the checks below judge the reads alone.
    takeCommands();
    EXPECT_EQ(text(header->data()), "<header>");
    EXPECT_EQ(text(header->data()), "<header>");
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(text(tagline->data()), "Hello");
    EXPECT_EQ(text(tagline->data()), "Hello");
    EXPECT_THAT(takeCommands(), ElementsAre("read_variable_data", "read_variable_data"));

    // A failed fetch is reported and holds nothing new; the next read asks again.
    failNext("read_variable_data");
    EXPECT_FALSE(tagline->data());
    EXPECT_EQ(text(tagline->data()), "Hello");
}

TEST_F(EESnippetFolderTest, AFailedFetchHoldsNothingInCachingMode) {
    load();
    // Items the site does not know hold no text: every read asks, and fails.
    auto snippet = std::make_shared<EESnippet>();
    auto variable = std::make_shared<EEGlobalVariable>();
    // The items are made by hand and lie in no folder, so they need the site's link before they
    // can send a request.
    snippet->joinSite(site_->link());
    variable->joinSite(site_->link());
    EXPECT_FALSE(snippet->data());
    EXPECT_FALSE(snippet->data());
    EXPECT_FALSE(variable->data());
    EXPECT_THAT(commands(),
                ElementsAre("read_snippet_data", "read_snippet_data", "read_variable_data"));
    // A failed read must not leave an empty text behind, since that would pass for held text and
    // end the asking. With nothing held the size is 0.
    EXPECT_EQ(snippet->heldData(), nullptr);
    EXPECT_EQ(snippet->size(), 0U);
}

TEST_F(EESnippetFolderTest, SnippetsAndVariablesKeepSeparateWithheldNames) {
    json seed = test::baseSeed();
    seed["snippets"] = json::array();
    seed["variables"] = json::array();
    load(false, seed);
    auto site = site_;
    // Both items are called "shared" on the site, and only the snippet has its ending withheld.
    // With one set for both kinds the variable would lose its ".php" as well.
    ASSERT_TRUE(site->folderAtPath("/Snippets ")->createFileNamed("shared"));
    ASSERT_TRUE(site->folderAtPath("/Global Variables ")->createFileNamed("shared.php"));
    EXPECT_THAT(site->folderAtPath("/Snippets ")->fileNames(), ElementsAre("shared"));
    EXPECT_THAT(site->folderAtPath("/Global Variables ")->fileNames(), ElementsAre("shared.php"));
    EXPECT_EQ(EESnippet::withheldExtensionFilesArray(), std::set<std::string>{"shared"});
    EXPECT_TRUE(EEGlobalVariable::withheldExtensionFilesArray().empty());
}

TEST_F(EESnippetFolderTest, SameShownNameFindsTheFirstItem) {
    load();
    // The item list and the lookup by parsed path are used on the concrete class, so the folder is
    // cast from the common interface.
    auto variables = std::dynamic_pointer_cast<EEGlobalVariableFolder>(
        site_->folderAtPath("/Global Variables "));
    ASSERT_TRUE(variables);
    // "a" shows as a.php; the variable a.php, withheld, shows as a.php too.
    variables->variables()[1]->setWithholdExtension(true);
    EXPECT_THAT(variables->fileNames(), ElementsAre("a.php", "tagline.php")); // listed once
    // The lookup compares shown names, which both items share, and the first in the folder's order
    // wins. The item found is therefore the one named "a".
    auto found = variables->fileAtEEPath(EEPath("Global Variables ", "a.php"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name(), "a");
    EXPECT_EQ(found->description(), "EEGlobalVariable Named: a.php");
    // The description is built from the shown name, so it reads the same for both items and does
    // not tell them apart.
    EXPECT_EQ(variables->variables()[1]->description(), "EEGlobalVariable Named: a.php");
}

} // namespace
} // namespace quillet
