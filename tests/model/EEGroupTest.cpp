#include "model/site/EEGroup.h"

#include "SiteTestFixture.h"
#include "model/site/EETemplate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using nlohmann::json;
using test::SiteTest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class EEGroupTest : public SiteTest {
  protected:
    std::shared_ptr<EEFolderProtocol> group(const std::string& name) {
        return site_->folderAtPath("/" + name);
    }
    std::shared_ptr<EEFileProtocol> file(const std::string& path) {
        return site_->fileAtPath(path);
    }
    // The data of the last command the devsite received.
    json lastData() const { return devsite_.commandLog().back().at("data"); }
};

TEST_F(EEGroupTest, GroupsOfferRenameAndMove) {
    load();
    auto site = group("site");
    EXPECT_TRUE(site->canSetName());
    EXPECT_TRUE(site->canMoveFiles());
    EXPECT_EQ(site->icon(), std::nullopt);
    EXPECT_EQ(site->optionalEEID(), std::dynamic_pointer_cast<EEGroup>(site)->eeID());
    auto snippets = group("Snippets ");
    EXPECT_FALSE(snippets->canSetName());
    EXPECT_FALSE(snippets->canMoveFiles());
    EXPECT_FALSE(snippets->setName("x"));
}

TEST_F(EEGroupTest, CreateTakesNameAndTypeFromTheFileName) {
    load();
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // file name, name sent, type sent
        {"notes.txt", "notes.txt", "unset"},     {"home.php", "home", "webpage"},
        {"home.php.php", "home.php", "webpage"}, {"page.html", "page", "static"},
        {"latest.rss", "latest", "feed"},        {"plain", "plain", "unset"},
    };
    for (const auto& [fileName, name, type] : cases) {
        devsite_.clearCommandLog();
        ASSERT_TRUE(group("site")->createFileNamed(fileName)) << fileName;
        const json data = lastData();
        EXPECT_EQ(data.at("name"), name) << fileName;
        EXPECT_EQ(data.at("type"), type) << fileName;
        // Shown as the module's record says, which here gives the same file name back.
        auto created = file(std::string("/site/") + fileName);
        ASSERT_NE(created, nullptr) << fileName;
        EXPECT_EQ(created->eeType(), type);
    }
    EXPECT_EQ(group("site")->fileNames().size(), 9U);
}

TEST_F(EEGroupTest, RefusedCreateChangesNothing) {
    load();
    EXPECT_FALSE(group("site")->createFileNamed("index.php")); // the site has index already
    failNext("create_template");
    EXPECT_FALSE(group("site")->createFileNamed("fresh.php"));
    EXPECT_THAT(group("site")->fileNames(), ElementsAre("index.php", "about.html", "robots"));
    EXPECT_THAT(siteTemplateNames("site"),
                ElementsAre("index:webpage", "about:static", "robots:unset"));
}

struct RenameCase {
    const char* from;
    const char* to;
    const char* nameSent;
    const char* typeSent;
};

class EETemplateRename : public EEGroupTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(EETemplateRename, ExtensionChangesTheType) {
    const RenameCase& c = GetParam();
    load();
    auto tmpl = file(std::string("/site/") + c.from);
    ASSERT_NE(tmpl, nullptr);
    ASSERT_TRUE(tmpl->setName(c.to));
    EXPECT_THAT(commands(), ElementsAre("rename_template"));
    EXPECT_EQ(lastData().at("name"), c.nameSent);
    EXPECT_EQ(lastData().at("type"), c.typeSent);
    EXPECT_EQ(tmpl->nameWithExtension(), c.to);
    EXPECT_EQ(tmpl->eeType(), c.typeSent);
    EXPECT_EQ(file(std::string("/site/") + c.to), tmpl);
    EXPECT_EQ(file(std::string("/site/") + c.from), nullptr);
    EXPECT_EQ(siteTemplateNames("site")[1], std::string(c.nameSent) + ":" + c.typeSent);
}

INSTANTIATE_TEST_SUITE_P(
    Renames, EETemplateRename,
    ::testing::Values(RenameCase{"about.html", "about.css", "about", "css"},
                      RenameCase{"about.html", "about.php", "about", "webpage"},
                      RenameCase{"about.html", "about", "about", "unset"},
                      RenameCase{"about.html", "info.txt", "info.txt", "unset"},
                      RenameCase{"about.html", "about.rss", "about", "feed"}));

TEST_F(EEGroupTest, RefusedTemplateRenameKeepsTheOldName) {
    load();
    auto tmpl = file("/site/about.html");
    // The site refuses a second index in the group.
    EXPECT_FALSE(tmpl->setName("index.php"));
    failNext("rename_template");
    EXPECT_FALSE(tmpl->setName("info.php"));
    EXPECT_EQ(tmpl->nameWithExtension(), "about.html");
    EXPECT_EQ(tmpl->eeType(), "static");
    EXPECT_EQ(file("/site/about.html"), tmpl);
    EXPECT_EQ(siteTemplateNames("site")[1], "about:static");
}

TEST_F(EEGroupTest, GroupRenameIsSentOnlyWhenTheNameDiffers) {
    load();
    auto news = group("news");
    EXPECT_TRUE(news->setName("news"));
    EXPECT_TRUE(commands().empty());

    failNext("rename_group");
    EXPECT_FALSE(news->setName("press"));
    EXPECT_EQ(news->name(), "news");
    EXPECT_FALSE(news->setName("site")); // taken
    EXPECT_EQ(news->name(), "news");

    ASSERT_TRUE(news->setName("press"));
    EXPECT_EQ(group("press"), news);
    EXPECT_EQ(group("news"), nullptr);
    EXPECT_TRUE(siteGroup("press").is_object());
}

TEST_F(EEGroupTest, MoveDeletesTheTemplateItDisplaces) {
    load();
    auto moved = file("/news/about.html");
    auto displaced = file("/site/about.html");
    ASSERT_TRUE(group("news")->moveFileToFolder(moved, group("site")));
    // One step on the site: the move names the template it replaces.
    EXPECT_THAT(commands(), ElementsAre("move_template"));
    EXPECT_EQ(devsite_.commandLog().back().at("data").at("replaces"), *displaced->eeID());
    EXPECT_THAT(group("site")->fileNames(), ElementsAre("index.php", "robots", "about.html"));
    EXPECT_EQ(file("/site/about.html"), moved);
    EXPECT_EQ(text(moved->data()), "About the news");
    EXPECT_EQ(file("/news/about.html"), nullptr);
    EXPECT_THAT(siteTemplateNames("site"),
                ElementsAre("index:webpage", "robots:unset", "about:static"));
}

TEST_F(EEGroupTest, RefusedMoveDeletesNothing) {
    load();
    failNext("move_template");
    EXPECT_FALSE(group("news")->moveFileToFolder(file("/news/about.html"), group("site")));
    EXPECT_THAT(commands(), ElementsAre("move_template"));
    EXPECT_EQ(text(file("/site/about.html")->data()), "About us");
    EXPECT_EQ(text(file("/news/about.html")->data()), "About the news");
    EXPECT_EQ(siteTemplateNames("site").size(), 3U);
    // Only templates into groups.
    EXPECT_FALSE(group("news")->moveFileToFolder(file("/news/index.php"), group("Snippets ")));
    EXPECT_FALSE(group("news")->moveFileToFolder(file("/Snippets /header.php"), group("site")));
}

TEST_F(EEGroupTest, MoveWithoutACollisionDeletesNothing) {
    load();
    ASSERT_TRUE(group("news")->moveFileToFolder(file("/news/site.css"), group("Snippets")));
    EXPECT_THAT(commands(), ElementsAre("move_template"));
    EXPECT_THAT(group("Snippets")->fileNames(), ElementsAre("site.css"));
    // The unset site.css, hidden behind the css site until now, is reachable again.
    EXPECT_EQ(file("/news/site.css")->eeType(), "unset");
}

TEST_F(EEGroupTest, RemoveFileDeletesOnTheSite) {
    load();
    failNext("delete_template");
    EXPECT_FALSE(group("site")->removeFile(file("/site/robots")));
    EXPECT_NE(file("/site/robots"), nullptr);
    ASSERT_TRUE(group("site")->removeFile(file("/site/robots")));
    EXPECT_EQ(file("/site/robots"), nullptr);
    EXPECT_THAT(siteTemplateNames("site"), ElementsAre("index:webpage", "about:static"));
    // Not a template of this kind of folder.
    EXPECT_FALSE(group("site")->removeFile(file("/Snippets /header.php")));
}

// Lookups remember where each name was; after a removal moves the others up, every
// name still finds its own template and the removed one finds nothing.
TEST_F(EEGroupTest, LookupsFollowRemovals) {
    load();
    const auto index = file("/site/index.php");
    const auto about = file("/site/about.html");
    const auto robots = file("/site/robots");
    ASSERT_TRUE(index && about && robots);
    ASSERT_TRUE(group("site")->removeFile(index));
    EXPECT_EQ(file("/site/index.php"), nullptr);
    EXPECT_EQ(file("/site/about.html"), about);
    EXPECT_EQ(file("/site/robots"), robots);
}

TEST_F(EEGroupTest, CachingModeReadsHeldTextAndSavesFirst) {
    load();
    auto index = file("/site/index.php");
    EXPECT_EQ(text(index->data()), "<h1>Home</h1>");
    EXPECT_EQ(index->size(), 13U);
    EXPECT_TRUE(commands().empty());

    ASSERT_TRUE(index->setData(bytesFromString("<h1>New</h1>")));
    EXPECT_THAT(takeCommands(), ElementsAre("update_template"));
    EXPECT_EQ(text(index->data()), "<h1>New</h1>");
    EXPECT_EQ(siteGroup("site").at("templates")[0].at("data"), "<h1>New</h1>");

    failNext("update_template");
    EXPECT_FALSE(index->setData(bytesFromString("lost")));
    EXPECT_EQ(text(index->data()), "<h1>New</h1>");

    // Handing back the held buffer itself sends nothing.
    auto tmpl = std::dynamic_pointer_cast<EETemplate>(index);
    takeCommands();
    EXPECT_TRUE(tmpl->setData(*tmpl->heldData()));
    EXPECT_TRUE(commands().empty());
}

TEST_F(EEGroupTest, AFailedFetchHoldsNothingAndIsReported) {
    load();
    // A template the site does not know (no id) holds no text; each read asks again.
    auto unknown = std::make_shared<EETemplate>();
    unknown->joinSite(site_->link());
    EXPECT_FALSE(unknown->data());
    EXPECT_FALSE(unknown->data());
    EXPECT_THAT(commands(), ElementsAre("read_template_data", "read_template_data"));
    EXPECT_EQ(unknown->heldData(), nullptr);
    EXPECT_EQ(unknown->size(), 0U);
}

TEST_F(EEGroupTest, LiveModeFetchesOnEveryReadAndKeepsTextOnFailure) {
    load(true);
    auto index = file("/site/index.php");
    takeCommands();
    EXPECT_EQ(text(index->data()), "<h1>Home</h1>");
    EXPECT_EQ(text(index->data()), "<h1>Home</h1>");
    EXPECT_THAT(takeCommands(), ElementsAre("read_template_data", "read_template_data"));

    failNext("read_template_data");
    EXPECT_EQ(text(index->data()), "<server error>");
    EXPECT_EQ(index->size(), 13U);
    EXPECT_EQ(text(index->data()), "<h1>Home</h1>");
}

TEST_F(EEGroupTest, SettingsAreSentFirstAndHeldOnSuccess) {
    load();
    auto tmpl = std::dynamic_pointer_cast<EETemplate>(file("/site/index.php"));
    ASSERT_TRUE(tmpl);
    EXPECT_TRUE(tmpl->shouldCache());
    EXPECT_EQ(tmpl->cacheRefresh(), 60);

    EXPECT_TRUE(tmpl->setCaching(0));
    EXPECT_FALSE(tmpl->shouldCache());
    EXPECT_EQ(tmpl->cacheRefresh(), 60);
    EXPECT_TRUE(tmpl->setCaching(15));
    EXPECT_TRUE(tmpl->shouldCache());
    EXPECT_EQ(tmpl->cacheRefresh(), 15);

    EXPECT_EQ(tmpl->phpWord(), "off");
    EXPECT_TRUE(tmpl->setPHP("output"));
    EXPECT_EQ(tmpl->phpWord(), "output");
    EXPECT_TRUE(tmpl->setPHP("input"));
    EXPECT_EQ(tmpl->phpWord(), "input");
    EXPECT_TRUE(tmpl->setPHP("off"));
    EXPECT_EQ(tmpl->phpWord(), "off");
    EXPECT_FALSE(tmpl->phpOnOutput()); // "off" keeps it as it was

    EXPECT_TRUE(tmpl->setHits(7)); // already held: not sent
    EXPECT_TRUE(tmpl->setHits(0));
    EXPECT_TRUE(tmpl->setEEType("webpage")); // already held: not sent
    EXPECT_TRUE(tmpl->setEEType("static"));
    EXPECT_EQ(tmpl->nameWithExtension(), "index.html");
    EXPECT_THAT(takeCommands(), ElementsAre("set_caching", "set_caching", "set_php", "set_php",
                                            "set_php", "set_hits", "set_type"));
    const json stored = siteGroup("site").at("templates")[0];
    EXPECT_EQ(stored.at("hits"), 0);
    EXPECT_EQ(stored.at("type"), "static");
    EXPECT_EQ(stored.at("cache_refresh"), 15);

    // Refused: nothing changes.
    devsite_.control({{"fail", {{"command", "*"}, {"count", 4}, {"mode", "500"}}}});
    EXPECT_FALSE(tmpl->setCaching(99));
    EXPECT_FALSE(tmpl->setPHP("output"));
    EXPECT_FALSE(tmpl->setHits(5));
    EXPECT_FALSE(tmpl->setEEType("css"));
    EXPECT_EQ(tmpl->cacheRefresh(), 15);
    EXPECT_EQ(tmpl->phpWord(), "off");
    EXPECT_EQ(tmpl->hits(), 0);
    EXPECT_EQ(tmpl->eeType(), "static");
}

// --- live mode ---

TEST_F(EEGroupTest, LiveGroupsReloadOncePerTickAndLogTheExpiry) {
    load(true);
    auto site = group("site");
    takeCommands();
    EXPECT_THAT(site->fileNames(), ElementsAre("index.php", "about.html", "robots"));
    site->fileNames();
    site->fileAtEEPath(EEPath("site", "index.php"));
    EXPECT_THAT(takeCommands(), ElementsAre("list_templates_for_group"));
    EXPECT_FALSE(log_.contains("expiring cache for EEGroup"));

    tick();
    site->fileNames();
    site->fileNames();
    EXPECT_THAT(takeCommands(), ElementsAre("list_templates_for_group"));
    EXPECT_TRUE(log_.contains("expiring cache for EEGroup"));
}

TEST_F(EEGroupTest, LiveGroupKeepsItsListWhenAReloadFails) {
    load(true);
    auto site = group("site");
    site->fileNames();
    tick();
    failNext("list_templates_for_group");
    EXPECT_THAT(site->fileNames(), ElementsAre("index.php", "about.html", "robots"));
    takeCommands();
    site->fileNames();
    EXPECT_TRUE(commands().empty());
}

TEST_F(EEGroupTest, LiveChangesReloadInsteadOfEditing) {
    load(true);
    auto news = group("news");
    auto site = group("site");
    news->fileNames();
    site->fileNames();
    takeCommands();

    // A reload lists the members of the module's object in the JSON reader's order.
    ASSERT_TRUE(site->createFileNamed("fresh.php"));
    EXPECT_THAT(site->fileNames(),
                UnorderedElementsAre("index.php", "about.html", "robots", "fresh.php"));
    EXPECT_THAT(takeCommands(), ElementsAre("create_template", "list_templates_for_group"));

    // After a move both groups reload on their next access.
    ASSERT_TRUE(news->moveFileToFolder(file("/news/index.php"), site));
    EXPECT_THAT(takeCommands(), ElementsAre("move_template"));
    EXPECT_THAT(site->fileNames(),
                UnorderedElementsAre("about.html", "robots", "fresh.php", "index.php"));
    EXPECT_THAT(news->fileNames(), ElementsAre("news.rss", "site.css", "about.html"));
    EXPECT_THAT(takeCommands(),
                ElementsAre("list_templates_for_group", "list_templates_for_group"));
    EXPECT_EQ(text(file("/site/index.php")->data()), "News index");
}

} // namespace
} // namespace quillet
