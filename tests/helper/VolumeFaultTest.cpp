// Faults of the volume that could lose or misplace work, each against the devsite.
#include "HelperTestSupport.h"

#include "EEWebInterface.h"
#include "HelperNotifications.h"

#include <fstream>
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
        EESite::resetSharedEESiteForTesting();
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

} // namespace
