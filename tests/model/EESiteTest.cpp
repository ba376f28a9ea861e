#include "model/site/EESite.h"

#include "Recorders.h"
#include "SiteTestFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using nlohmann::json;
using test::SiteTest;
using ::testing::ElementsAre;

TEST(EESiteTest, DontCacheDataIsReadAsAnInteger) {
    const std::pair<const char*, long long> cases[] = {
        {"1", 1}, {"0", 0}, {"2", 2}, {"YES", 0}, {"", 0}, {"1abc", 1}, {"-1", -1},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(EESite::dontCacheDataValue(text), value) << text;
    }
}

TEST(EESiteTest, NoModuleClientGivesNoSite) {
    test::LogCapture log;
    int calls = 0;
    HostDetails seen;
    auto site = EESite::initWithInterfaceAndHostDetails(
        [&](const HostDetails& details) -> std::shared_ptr<EEInterfaceProtocol> {
            ++calls;
            seen = details;
            return nullptr;
        },
        HostDetails{{"adminURL", "http://127.0.0.1:1/admin.php"}}, 0);
    EXPECT_EQ(site, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.at("adminURL"), "http://127.0.0.1:1/admin.php");
    EXPECT_TRUE(log.contains("Count not create EE interface"));
}

using EESiteLoadTest = SiteTest;

TEST_F(EESiteLoadTest, LoadsGroupsThenVariablesThenSnippets) {
    auto site = load();
    ASSERT_NE(site, nullptr);
    EXPECT_TRUE(site->caching());
    EXPECT_THAT(site->rootLevelFolders(),
                ElementsAre("site", "news", "Snippets", "Global Variables ", "Snippets "));
    EXPECT_THAT(site->nonGroupFolders(), ElementsAre("Snippets ", "Global Variables "));
    EXPECT_EQ(site->siteShortName(), "test_site");
    ASSERT_NE(site->siteDefault(), nullptr);
    EXPECT_EQ(site->siteDefault()->name(), "site");
    EXPECT_TRUE(notices_->names().empty());

    auto folders = site->folders();
    EXPECT_STREQ(folders[0]->className(), "EEGroup");
    EXPECT_STREQ(folders[3]->className(), "EEGlobalVariableFolder");
    EXPECT_STREQ(folders[4]->className(), "EESnippetFolder");
    EXPECT_THAT(site->folderAtPath("/site")->fileNames(),
                ElementsAre("index.php", "about.html", "robots"));
    // Caching mode: listing and looking up send nothing more.
    EXPECT_NE(site->fileAtPath("/site/index.php"), nullptr);
    EXPECT_TRUE(commands().empty());
}

TEST_F(EESiteLoadTest, ExpressionEngine1HasNoSnippetsFolder) {
    json seed = test::baseSeed();
    seed["ee_version"] = 1;
    auto site = load(false, seed);
    ASSERT_NE(site, nullptr);
    EXPECT_THAT(site->rootLevelFolders(),
                ElementsAre("site", "news", "Snippets", "Global Variables "));
    EXPECT_THAT(site->nonGroupFolders(), ElementsAre("Global Variables "));
    EXPECT_EQ(site->folderAtPath("/Snippets "), nullptr);
    EXPECT_FALSE(site->isNonGroupFolder("/Snippets "));
    EXPECT_TRUE(site->isNonGroupFolder("/Global Variables "));
}

// Two sites of one process each send through their own session: the second one logging
// out leaves the first one's objects working without a login of their own.
TEST_F(EESiteLoadTest, TwoSitesKeepTheirOwnSessions) {
    auto first = load();
    auto second = load();
    ASSERT_NE(first, second);
    EXPECT_TRUE(second->logout());
    devsite_.clearCommandLog();

    auto index = first->fileAtPath("/site/index.php");
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->setData(bytesFromString("first's text")));
    EXPECT_THAT(commands(), ElementsAre("update_template"));
    EXPECT_EQ(text(second->fileAtPath("/site/index.php")->data()), "<h1>Home</h1>");
}

struct DefaultCase {
    const char* name;
    std::function<void(json&)> change;
    bool posts;
    std::optional<std::string> defaultGroup;
};

class EESiteDefaultOnLoad : public SiteTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(EESiteDefaultOnLoad, NoticeOnlyForGroupsWithoutDefault) {
    json seed = test::baseSeed();
    GetParam().change(seed);
    devsite_.seed(seed);
    auto site = EESite::initWithInterfaceAndHostDetails(webInterfaceFactory(), hostDetails(), 0);
    ASSERT_NE(site, nullptr);
    // Told by the helper once mounted, never while loading.
    const auto names = notices_->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), FWKNotificationNoSiteDefault), 0);
    EXPECT_EQ(site->hasNoDefault(), GetParam().posts);
    EXPECT_EQ(log_.contains("Site has no default set!"), GetParam().posts);
    if (GetParam().defaultGroup) {
        ASSERT_NE(site->siteDefault(), nullptr);
        EXPECT_EQ(site->siteDefault()->name(), *GetParam().defaultGroup);
    } else {
        EXPECT_EQ(site->siteDefault(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, EESiteDefaultOnLoad,
                         ::testing::Values(DefaultCase{"Default", [](json&) {}, false, "site"},
                                           DefaultCase{"NoDefault",
                                                       [](json& s) { s.erase("default_group"); },
                                                       true, std::nullopt},
                                           DefaultCase{"DefaultNamesNoGroup",
                                                       [](json& s) {
                                                           s.erase("default_group");
                                                           s["default_group_id"] = 999;
                                                       },
                                                       false, std::nullopt},
                                           DefaultCase{"NoGroups",
                                                       [](json& s) {
                                                           s.erase("default_group");
                                                           s["groups"] = json::array();
                                                       },
                                                       false, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without its tree there is no site: an empty volume would read as "everything was
// deleted" to whatever syncs from it. The session is closed again and the failure posted.
TEST_F(EESiteLoadTest, AFailedFirstLoadGivesNoSite) {
    struct Case {
        const char* name;
        json fault;
        const char* notice;
    };
    const Case cases[] = {
        {"Status500", {{"mode", "500"}}, FWKNotificationRecieved500},
        {"InvalidJSON", {{"mode", "invalid_json"}}, FWKNotificationRequestFailed},
        {"Dropped", {{"mode", "drop"}, {"count", 2}}, FWKNotificationRequestFailed},
        {"Refused",
         {{"mode", "answer"}, {"body", R"({"success":false})"}},
         FWKNotificationRequestFailed},
        {"NoGroups",
         {{"mode", "answer"}, {"body", R"({"success":true,"variables":[]})"}},
         FWKNotificationRequestFailed},
        {"GroupsNotAList",
         {{"mode", "answer"}, {"body", R"({"success":true,"groups":{}})"}},
         FWKNotificationRequestFailed},
    };
    devsite_.seed(test::baseSeed());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices_->clear();
        devsite_.clearCommandLog();
        json fault = c.fault;
        fault["command"] = "list_all";
        devsite_.control({{"fail", fault}});
        test::LogCapture log;
        EXPECT_EQ(EESite::initWithInterfaceAndHostDetails(webInterfaceFactory(), hostDetails(), 0),
                  nullptr);
        EXPECT_TRUE(log.containsPrefix("The site's templates could not be loaded: "));
        const auto names = notices_->names();
        EXPECT_EQ(std::count(names.begin(), names.end(), c.notice), 1)
            << ::testing::PrintToString(names);
        EXPECT_EQ(std::count(names.begin(), names.end(), FWKNotificationNoSiteDefault), 0);
        const json log_ = devsite_.commandLog();
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_.back().value("command", ""), "logout");
        devsite_.control({{"fail", nullptr}});
    }
}

// One bad name costs that name, not the site: bytes that are not UTF-8 read as U+FFFD;
// a name no directory entry can carry is left out of the listing. Each is logged.
TEST_F(EESiteLoadTest, BadNamesCostOnlyTheirOwnItems) {
    const std::string answer =
        std::string(R"({"success":true,"index":1,"groups":[{"id":1,"name":"site","templates":[)") +
        R"({"id":1,"name":"caf)" + "\xE9" + R"(","type":"webpage","data":"aGk="},)" +
        R"({"id":2,"name":"a\u0000b","type":"static"},)" + R"({"id":3,"name":")" +
        std::string(300, 'x') + R"(","type":"css"},)" +
        R"({"id":4,"name":"ok","type":"webpage"}]}],"variables":[],"snippets":[]})";
    devsite_.control({{"fail",
                       {{"command", "list_all"},
                        {"mode", "answer"},
                        {"body_base64", base64EncodedString(bytesFromString(answer))}}}});
    test::LogCapture log;
    auto site = load();
    ASSERT_NE(site, nullptr);
    EXPECT_TRUE(log.containsPrefix("The answer to 'list_all' is not valid UTF-8"));
    EXPECT_THAT(site->folderAtPath("/site")->fileNames(),
                ElementsAre("caf\xEF\xBF\xBD.php", "ok.php"));
    EXPECT_EQ(text(site->fileAtPath("/site/caf\xEF\xBF\xBD.php")->data()), "hi");
    EXPECT_TRUE(log.contains("site: \"a\\x00b.html\" is not shown on the volume: it holds a NUL "
                             "character"));
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("site: \"xxxxxxxx") &&
                                       line.ends_with("it is longer than 255 bytes");
                            }),
              1);
}

TEST_F(EESiteLoadTest, LookupsTakeTheFirstMatchAndTwoLevelsOnly) {
    auto site = load();
    EXPECT_EQ(site->folderAtPath("/Snippets")->className(), std::string("EEGroup"));
    EXPECT_EQ(site->folderAtPath("/Snippets ")->className(), std::string("EESnippetFolder"));
    EXPECT_EQ(site->folderAtPath("/SITE"), nullptr);
    EXPECT_EQ(site->folderAtPath("site"), nullptr);
    EXPECT_EQ(site->fileAtPath("/site/index.php/x"), nullptr);
    EXPECT_EQ(site->fileAtPath("/site/"), nullptr);
    EXPECT_EQ(site->fileAtPath("/nowhere/index.php"), nullptr);
    EXPECT_EQ(site->fileAtPath("/site/index"), nullptr);
    EXPECT_EQ(site->folderAtPath("/"), nullptr);

    // A second item of a file name cannot be reached: it is not listed either, and the
    // log says so once.
    test::LogCapture log;
    EXPECT_THAT(site->folderAtPath("/news")->fileNames(),
                ElementsAre("news.rss", "site.css", "index.php", "about.html"));
    EXPECT_THAT(site->folderAtPath("/news")->fileNames(),
                ElementsAre("news.rss", "site.css", "index.php", "about.html"));
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("news: \"news.rss\" is not shown on the volume: another item of "
                             "that name comes first, and only it is shown"));
    auto news = site->fileAtPath("/news/news.rss");
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->eeType(), "feed");
    auto css = site->fileAtPath("/news/site.css");
    ASSERT_NE(css, nullptr);
    EXPECT_EQ(css->name(), "site");
    EXPECT_EQ(css->eeType(), "css");
}

// Folders are found through an index of their names, which follows every rename: one
// made on the volume, and one found on the site by a reload of the groups.
TEST_F(EESiteLoadTest, FolderLookupsFollowRenames) {
    auto site = load();
    auto news = site->folderAtPath("/news");
    ASSERT_NE(news, nullptr);
    ASSERT_TRUE(news->setName("press"));
    EXPECT_EQ(site->folderAtPath("/news"), nullptr);
    EXPECT_EQ(site->folderAtPath("/press"), news);

    // Another client renames a group on the site; the reload takes the new name.
    auto other = EEWebInterface::initWithHostDetails(hostDetails());
    ASSERT_NE(other, nullptr);
    auto siteGroupFolder = std::dynamic_pointer_cast<EEGroup>(site->folderAtPath("/site"));
    ASSERT_NE(siteGroupFolder, nullptr);
    ASSERT_TRUE(other->setNameForGroup("home", siteGroupFolder->eeID()));
    ASSERT_TRUE(site->reloadGroups());
    EXPECT_EQ(site->folderAtPath("/site"), nullptr);
    EXPECT_EQ(site->folderAtPath("/home"), siteGroupFolder);
    EXPECT_EQ(site->folderAtPath("/press"), news);
}

TEST_F(EESiteLoadTest, NonGroupFolderNeedsAPath) {
    auto site = load();
    const std::pair<const char*, bool> cases[] = {
        {"/Global Variables ", true}, {"/Global Variables /a.php", true},
        {"Global Variables ", false}, {"/Snippets ", true},
        {"/Snippets", false},         {"/", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(site->isNonGroupFolder(path), expected) << path;
    }
}

TEST_F(EESiteLoadTest, AddFolderRefusesFixedFolderNamesWithoutARequest) {
    auto site = load();
    EXPECT_FALSE(site->addFolder("Snippets "));
    EXPECT_FALSE(site->addFolder("Global Variables "));
    EXPECT_TRUE(commands().empty());

    // The same word without the trailing space is a group name like any other: sent,
    // and here refused by the site, which has a group of that name.
    EXPECT_FALSE(site->addFolder("Snippets"));
    EXPECT_THAT(takeCommands(), ElementsAre("create_group"));
    EXPECT_EQ(site->rootLevelFolders().size(), 5U);

    ASSERT_TRUE(site->addFolder("extra"));
    EXPECT_THAT(commands(), ElementsAre("create_group"));
    // New groups come last, after the fixed folders.
    EXPECT_EQ(site->rootLevelFolders().back(), "extra");
    EXPECT_TRUE(siteGroup("extra").is_object());
    EXPECT_TRUE(site->folderAtPath("/extra")->fileNames().empty());
}

TEST_F(EESiteLoadTest, RemoveFolderDeletesGroupsOnly) {
    auto site = load();
    EXPECT_FALSE(site->removeFolder(site->folderAtPath("/Snippets ")));
    EXPECT_FALSE(site->removeFolder(site->folderAtPath("/Global Variables ")));
    EXPECT_FALSE(site->removeFolder(nullptr));
    EXPECT_TRUE(commands().empty());

    failNext("delete_group");
    EXPECT_FALSE(site->removeFolder(site->folderAtPath("/news")));
    EXPECT_NE(site->folderAtPath("/news"), nullptr);

    EXPECT_TRUE(site->removeFolder(site->folderAtPath("/news")));
    EXPECT_EQ(site->folderAtPath("/news"), nullptr);
    EXPECT_TRUE(siteGroup("news").is_null());
}

TEST_F(EESiteLoadTest, SiteDefaultIsSetByPathAndComparedById) {
    auto site = load();
    // Already the default: nothing is sent.
    EXPECT_TRUE(site->setSiteDefaultToGroupAtPath("/site/index.php"));
    EXPECT_TRUE(commands().empty());

    failNext("set_site_default");
    EXPECT_FALSE(site->setSiteDefaultToGroupAtPath("/news"));
    EXPECT_EQ(site->siteDefault()->name(), "site");

    // A template's path names its group.
    EXPECT_TRUE(site->setSiteDefaultToGroupAtPath("/news/index.php"));
    EXPECT_EQ(site->siteDefault()->name(), "news");
    EXPECT_EQ(devsite_.state().at("default_group"), "news");
    EXPECT_TRUE(site->isSiteDefault(*site->folderAtPath("/news")));
    EXPECT_FALSE(site->isSiteDefault(*site->folderAtPath("/site")));
}

TEST_F(EESiteLoadTest, SiteDefaultToAFixedFolderSendsNoGroup) {
    auto site = load();
    log_.clear();
    EXPECT_FALSE(site->setSiteDefaultToGroupAtPath("/Snippets "));
    EXPECT_TRUE(
        log_.contains("The snippet folder doesn't have an EEID \u2014 this should not be called."));
    const json log = devsite_.commandLog();
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0].at("command"), "set_site_default");
    EXPECT_FALSE(log[0].at("data").contains("group_id"));
    EXPECT_EQ(site->siteDefault()->name(), "site");
}

TEST_F(EESiteLoadTest, LogoutSendsLogout) {
    auto site = load();
    EXPECT_TRUE(site->logout());
    EXPECT_THAT(commands(), ElementsAre("logout"));
}

// --- live mode ---

using EESiteLiveTest = SiteTest;

TEST_F(EESiteLiveTest, DontCacheDataOneSelectsLiveMode) {
    devsite_.seed(test::baseSeed());
    const std::pair<const char*, bool> cases[] = {
        {"1", false}, {"0", true}, {"2", true}, {"YES", true}, {"", true}};
    for (const auto& [value, caching] : cases) {
        auto site = EESite::initWithInterfaceAndHostDetails(webInterfaceFactory(), hostDetails(),
                                                            EESite::dontCacheDataValue(value));
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(site->caching(), caching) << value;
    }
}

TEST_F(EESiteLiveTest, FoldersReloadOncePerTickWhenAccessed) {
    auto site = load(true);
    ASSERT_FALSE(site->caching());
    // Stale since the load: the first access reloads the group list.
    EXPECT_THAT(site->rootLevelFolders(),
                ElementsAre("site", "news", "Snippets", "Global Variables ", "Snippets "));
    EXPECT_THAT(takeCommands(), ElementsAre("list_groups"));
    site->folders();
    site->folderAtPath("/site");
    EXPECT_TRUE(commands().empty());

    // A group made elsewhere shows after the next tick, not before.
    devsite_.seed([] {
        json seed = test::baseSeed();
        seed["groups"].push_back({{"name", "extra"}, {"templates", json::array()}});
        return seed;
    }());
    clock_->advance(std::chrono::seconds(29));
    EXPECT_EQ(site->folderAtPath("/extra"), nullptr);
    clock_->advance(std::chrono::seconds(1));
    EXPECT_NE(site->folderAtPath("/extra"), nullptr);
    site->folders();
    EXPECT_THAT(takeCommands(), ElementsAre("list_groups"));
    // The site notices its expiry without a line of its own.
    EXPECT_FALSE(log_.containsPrefix("expiring cache"));
}

TEST_F(EESiteLiveTest, AFailedReloadKeepsThePreviousFolders) {
    auto site = load(true);
    site->folders();
    tick();
    failNext("list_groups");
    EXPECT_THAT(site->rootLevelFolders(),
                ElementsAre("site", "news", "Snippets", "Global Variables ", "Snippets "));
    // No second try within the same tick.
    takeCommands();
    site->folders();
    EXPECT_TRUE(commands().empty());
    tick();
    site->folders();
    EXPECT_THAT(commands(), ElementsAre("list_groups"));
}

// One transient fault must not empty a folder: the site's reload keeps the groups and
// fixed folders it still has, with what they showed, and a group whose own reload then
// fails keeps its templates.
TEST_F(EESiteLiveTest, AReloadNeverShowsAFolderEmptiedByAFault) {
    auto site = load(true);
    const auto shown = site->folderAtPath("/site")->fileNames();
    const auto snippets = site->folderAtPath("/Snippets ")->fileNames();
    ASSERT_FALSE(shown.empty());
    ASSERT_FALSE(snippets.empty());
    tick();
    devsite_.control({{"fail",
                       {{{"command", "list_templates_for_group"}, {"mode", "500"}, {"count", 10}},
                        {{"command", "list_snippets"}, {"mode", "drop"}, {"count", 10}}}}});
    EXPECT_THAT(site->rootLevelFolders(),
                ElementsAre("site", "news", "Snippets", "Global Variables ", "Snippets "));
    EXPECT_EQ(site->folderAtPath("/site")->fileNames(), shown);
    EXPECT_NE(site->fileAtPath("/site/index.php"), nullptr);
    EXPECT_EQ(site->folderAtPath("/Snippets ")->fileNames(), snippets);
    EXPECT_THAT(commands(), ::testing::Contains("list_groups"));
    EXPECT_THAT(commands(), ::testing::Contains("list_templates_for_group"));
}

TEST_F(EESiteLiveTest, ChangesMarkTheListStaleInsteadOfEditingIt) {
    auto site = load(true);
    site->folders();
    takeCommands();
    ASSERT_TRUE(site->addFolder("extra"));
    EXPECT_TRUE(site->cacheIsDirty());
    EXPECT_NE(site->folderAtPath("/extra"), nullptr);
    EXPECT_THAT(takeCommands(), ElementsAre("create_group", "list_groups"));

    ASSERT_TRUE(site->removeFolder(site->folderAtPath("/extra")));
    EXPECT_EQ(site->folderAtPath("/extra"), nullptr);
    EXPECT_THAT(takeCommands(), ElementsAre("delete_group", "list_groups"));
}

TEST_F(EESiteLiveTest, DefaultSurvivesAReloadById) {
    auto site = load(true);
    auto before = site->siteDefault();
    tick();
    auto reloaded = site->folderAtPath("/site"); // the reload keeps the group it still has
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded, before);
    EXPECT_TRUE(site->isSiteDefault(*reloaded));
    EXPECT_FALSE(site->isSiteDefault(*site->folderAtPath("/news")));
    // Setting the group that is already the default sends nothing.
    takeCommands();
    EXPECT_TRUE(site->setSiteDefaultToGroupAtPath("/site"));
    EXPECT_TRUE(commands().empty());
}

TEST_F(EESiteLiveTest, ExpressionEngine1ReloadMakesNoSnippetsFolder) {
    json seed = test::baseSeed();
    seed["ee_version"] = 1;
    auto site = load(true, seed);
    EXPECT_THAT(site->rootLevelFolders(),
                ElementsAre("site", "news", "Snippets", "Global Variables "));
}

} // namespace
} // namespace quillet
