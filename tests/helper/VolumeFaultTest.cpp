// Faults of the volume that could lose or misplace work, each against the devsite.
#include "HelperTestSupport.h"

#include "model/base/TemporaryItemsCache.h"
#include "model/module/EEWebInterface.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// A site seeded for one test: the demo site with the changes a test asks for.
class SeededFixture : public DelegateFixture {
  protected:
    // Reseeds the site (the state's shape is the seed's) and loads it again.
    void reseed(const std::function<void(nlohmann::json& seed)>& change) {
        std::ifstream file(std::string(QUILLET_SOURCE_DIR) + "/resources/devsite/demo-site.json");
        nlohmann::json seed = nlohmann::json::parse(file);
        seed["users"] = {{{"username", kUser}, {"password", kPassword}, {"is_admin", true}}};
        change(seed);
        ASSERT_TRUE(site_->seed(seed).value("success", false));
        fs_.reset();
        HostDetails details{
            {"adminURL", site_->cpURL()}, {"username", kUser}, {"password", "s3cret%20pass"}};
        fs_ = FWKExpressionEngineFilesystemDelegate::initWithArgs(details, dontCacheData());
        ASSERT_TRUE(fs_);
        fs_->recoveredTexts().setRoot(recovery_.path());
        fs_->recoveredTexts().setFallbackRoots({fallback_.path()});
        site_->clearCommandLog();
    }

    std::string hits(const std::string& path) {
        std::string value;
        EXPECT_EQ(fs_->getxattr(path, "com.fernwick.hits", value), 0) << path;
        return value;
    }
};

using IndexTest = SeededFixture;

// Templates of one name and different types (a feed, an rss and an xml "dup": the first
// two share the file name dup.rss, and the first of them is the one the volume shows)
// stay apart whatever happens around them: every lookup answers the item the listing
// shows under that name.
TEST_F(IndexTest, SameNamedTemplatesStayApartThroughRemovalsMovesAndRenames) {
    reseed([](nlohmann::json& seed) {
        auto& templates = seed["groups"][0]["templates"];
        templates.push_back(
            {{"name", "dup"}, {"type", "feed"}, {"data", "feed text"}, {"hits", 11}});
        templates.push_back({{"name", "dup"}, {"type", "rss"}, {"data", "rss text"}, {"hits", 22}});
        templates.push_back({{"name", "dup"}, {"type", "xml"}, {"data", "xml text"}, {"hits", 33}});
    });
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(hits("/site/dup.rss"), "11");
        EXPECT_EQ(hits("/site/dup.xml"), "33");
        EXPECT_EQ(readAll("/site/dup.rss"), "feed text");
        EXPECT_EQ(readAll("/site/dup.xml"), "xml text");
    };
    check("loaded");
    // Removing any template before them shifts their places in the group.
    ASSERT_EQ(fs_->unlink("/site/index.php"), 0);
    fs_->carryOutDueRemovals(true);
    check("after a removal");
    ASSERT_EQ(fs_->rename("/site/about.html", "/news/about-us.html"), 0);
    check("after a move out");
    ASSERT_EQ(fs_->rename("/site/contact.php", "/site/contact-us.php"), 0);
    check("after a rename");
    ASSERT_EQ(fs_->create("/site/new.html"), 0);
    ASSERT_EQ(fs_->release("/site/new.html", true), 0);
    ASSERT_EQ(fs_->unlink("/site/search.php"), 0);
    fs_->carryOutDueRemovals(true);
    check("after a create and another removal");

    // A save of one reaches that one only.
    EXPECT_EQ(saveInPlace("/site/dup.xml", "new xml"), 0);
    EXPECT_EQ(readAll("/site/dup.rss"), "feed text");
    EXPECT_EQ(readAll("/site/dup.xml"), "new xml");
}

using TruncationTest = DelegateFixture;

// A change that only truncates is sent when the writer closes, so a refusal fails the
// close and the text (here: what is left of it) is kept.
TEST_F(TruncationTest, ARefusedTruncationFailsTheClose) {
    const std::string original = *siteText(*site_, "site", "about");
    struct Case {
        const char* name;
        std::function<void()> truncate;
        std::string kept;
    };
    const Case cases[] = {
        {"OpenedWithTruncation",
         [&] { EXPECT_EQ(fs_->open("/site/about.html", O_WRONLY | O_TRUNC), 0); }, ""},
        {"Ftruncate",
         [&] {
             EXPECT_EQ(fs_->open("/site/about.html", O_WRONLY), 0);
             EXPECT_EQ(fs_->truncate("/site/about.html", 5, true), 0);
         },
         original.substr(0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(site_->control({{"fail", {{"command", "update_template"}, {"mode", "500"}}}})
                        .value("success", false));
        c.truncate();
        EXPECT_EQ(fs_->flush("/site/about.html", true), -EIO);
        EXPECT_EQ(fs_->release("/site/about.html", true), 0);
        EXPECT_EQ(siteText(*site_, "site", "about"), original);
        const auto kept = recovered();
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(),
                                [&](const auto& file) { return file.second == c.kept; }));
        EXPECT_EQ(updates(), 1u); // nothing sent again at the release
        site_->clearCommandLog();
    }
}

// Writes and truncations far past any template's size fail at once; nothing grows.
TEST_F(TruncationTest, AHugeTruncationOrAFarWriteIsTooBig) {
    ASSERT_EQ(fs_->open("/site/about.html", O_WRONLY), 0);
    EXPECT_EQ(fs_->truncate("/site/about.html", std::uint64_t{100} << 30, true), -EFBIG);
    EXPECT_EQ(fs_->write("/site/about.html", "x", 1, std::uint64_t{1} << 40), -EFBIG);
    EXPECT_EQ(fs_->truncate("/site/about.html", TemporaryItemsCache::kLargestFile + 1, true),
              -EFBIG);
    EXPECT_EQ(fs_->truncate("/site/about.html", 3, true), 0);
    EXPECT_EQ(fs_->flush("/site/about.html", true), 0);
    EXPECT_EQ(fs_->release("/site/about.html", true), 0);
    EXPECT_EQ(siteText(*site_, "site", "about")->size(), 3u);
    // A file of the temporary-items area is kept on disk, with a disk's bounds only.
    ASSERT_EQ(fs_->create("/.TemporaryItems/big"), 0);
    EXPECT_EQ(fs_->write("/.TemporaryItems/big", "x", 1, TemporaryItemsCache::kLargestFile), 1);
    FWKItemAttributes attributes;
    ASSERT_EQ(fs_->getattr("/.TemporaryItems/big", attributes), 0);
    EXPECT_EQ(attributes.size, TemporaryItemsCache::kLargestFile + 1);
}

using RenameOpenFileTest = DelegateFixture;

// A file renamed while its writer still holds unsent text stays the same template: one
// rename on the site, and the text goes to it at the writer's close.
TEST_F(RenameOpenFileTest, TheTemplateIsRenamedAndTakesTheTextAtTheClose) {
    const nlohmann::json before = *siteTemplate(*site_, "site", "about");
    ASSERT_EQ(fs_->open("/site/about.html", O_WRONLY | O_TRUNC), 0);
    ASSERT_EQ(writeAt("/site/about.html", "renamed while open", 0), 18);
    ASSERT_EQ(fs_->rename("/site/about.html", "/site/about2.html"), 0);
    EXPECT_EQ(fs_->flush("/site/about2.html", true), 0);
    EXPECT_EQ(fs_->release("/site/about2.html", true), 0);
    const auto after = siteTemplate(*site_, "site", "about2");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->value("id", 0LL), before.value("id", -1LL));
    EXPECT_EQ(after->value("hits", 0LL), before.value("hits", -1LL));
    EXPECT_EQ(after->value("data", ""), "renamed while open");
    EXPECT_FALSE(siteTemplate(*site_, "site", "about"));
    EXPECT_THAT(namespaceCommands(*site_), ::testing::ElementsAre("rename_template"));
    EXPECT_EQ(updates(), 1u);
}

} // namespace
