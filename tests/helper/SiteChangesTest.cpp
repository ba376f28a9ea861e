// The volume keeps up with the site: what colleagues change there (a text, a new
// template, a rename, a removal) shows on the volume within one look at the site's
// change feed, with the kernel's cached names, attributes and pages dropped; a file open
// here keeps what its writer built on, so its save is a conflict.
#include "MountFixture.h"

#include <filesystem>
#include <signal.h>
#include <sys/stat.h>

using namespace quillet;
using namespace quillet::test;

namespace {

class SiteChangesTest : public MountFixture {
  protected:
    // Mounted with a look at the site every second.
    HelperProcess& mountPolling(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"-pollInterval", "1"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return mount(arguments);
    }
    std::size_t polls() const { return commandsNamed(*site_, "changes_since").size(); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(at(relative)); }
};

TEST_F(SiteChangesTest, AColleaguesChangeShowsWithinOneLook) {
    mountPolling();
    const std::string file = at("site/about.html");
    const std::string before = readFile(file); // the kernel keeps its pages
    struct stat was {};
    ASSERT_EQ(::stat(file.c_str(), &was), 0);

    site_->control({{"edit", {{"template", "site/about"}, {"text", "changed on the site\n"}}}});
    ASSERT_TRUE(waitUntil([&] { return readFile(file) == "changed on the site\n"; }))
        << readFile(file);
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_size, static_cast<off_t>(std::strlen("changed on the site\n")));
    EXPECT_GE(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    // Nobody had it open: no word to the site manager.
    EXPECT_FALSE(sawNotice(FWKNotificationChangedOnSite));
    // Having read the site's text, a save goes through.
    EXPECT_EQ(writeFile(file, "mine, after theirs\n"), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "mine, after theirs\n");
}

// Templates made, renamed and removed elsewhere (through a second volume) appear, move
// and go on this one; so do snippets.
TEST_F(SiteChangesTest, NewRenamedAndRemovedItemsShowAndGo) {
    mountPolling();
    EXPECT_TRUE(exists("site/about.html"));
    ASSERT_FALSE(exists("site/fresh.html"));
    TemporaryFolder otherRoot("quillet-mount-");
    HelperProcess& other = startHelper(kEncodedPassword, {"-mountRoot", otherRoot.path()});
    const std::string elsewhere = otherRoot.path() + "/" + kVolume;
    ASSERT_TRUE(waitUntil([&] { return mountedAt(elsewhere); })) << other.log();

    EXPECT_EQ(writeFile(elsewhere + "/site/fresh.html", "fresh\n", O_WRONLY | O_CREAT | O_TRUNC),
              0);
    ASSERT_EQ(::rename((elsewhere + "/site/about.html").c_str(),
                       (elsewhere + "/site/about-us.html").c_str()),
              0);
    EXPECT_EQ(writeFile(elsewhere + "/Snippets /snp_new.php", "new snippet\n",
                        O_WRONLY | O_CREAT | O_TRUNC),
              0);
    ::kill(other.pid(), SIGTERM); // carries out what waits, then unmounts
    ASSERT_TRUE(other.waitForExit()) << other.log();

    EXPECT_TRUE(waitUntil([&] {
        return exists("site/fresh.html") && exists("site/about-us.html") &&
               !exists("site/about.html") && exists("Snippets /snp_new.php");
    }));
    EXPECT_EQ(readFile(at("site/fresh.html")), "fresh\n");
    EXPECT_EQ(readFile(at("Snippets /snp_new.php")), "new snippet\n");
    const auto names = [&](const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(at(folder))) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    };
    const std::vector<std::string> site = names("site");
    EXPECT_NE(std::find(site.begin(), site.end(), "fresh.html"), site.end());
    EXPECT_EQ(std::find(site.begin(), site.end(), "about.html"), site.end());
}

// A file open here that the site removes keeps reading what it held until it is closed,
// while its name is gone from the folder.
TEST_F(SiteChangesTest, AFileOpenHereThatTheSiteRemovesReadsOnUntilClosed) {
    mountPolling();
    const std::string file = at("site/contact.php");
    const std::string text = readFile(file);
    ASSERT_FALSE(text.empty());
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    TemporaryFolder otherRoot("quillet-mount-");
    HelperProcess& other = startHelper(kEncodedPassword, {"-mountRoot", otherRoot.path()});
    const std::string elsewhere = otherRoot.path() + "/" + kVolume;
    ASSERT_TRUE(waitUntil([&] { return mountedAt(elsewhere); })) << other.log();
    ASSERT_EQ(::unlink((elsewhere + "/site/contact.php").c_str()), 0);
    ::kill(other.pid(), SIGTERM); // carries out the removal, then unmounts
    ASSERT_TRUE(other.waitForExit()) << other.log();
    ASSERT_FALSE(siteText(*site_, "site", "contact"));

    EXPECT_TRUE(waitUntil([&] { return !exists("site/contact.php"); }));
    std::string read(text.size() + 16, '\0');
    const ssize_t got = ::pread(fd, read.data(), read.size(), 0);
    const int error = errno;
    ::close(fd);
    ASSERT_GE(got, 0) << std::strerror(error) << helpers_.front()->log();
    read.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(read, text);
}

// A file open here when the site changes it: the volume shows the site's text, the site
// manager hears of it (naming who changed it when the site says), and the writer's save
// of what it had is a conflict, not an overwrite.
TEST_F(SiteChangesTest, AFileOpenHereThatChangesOnTheSiteIsAConflictAtItsSave) {
    mountPolling();
    const std::string file = at("site/about.html");
    readFile(file);
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "mine\n", 5), 5);
    site_->control(
        {{"edit", {{"template", "site/about"}, {"text", "theirs\n"}, {"by", "Ann Editor"}}}});
    ASSERT_TRUE(waitUntil([&] { return sawNotice(FWKNotificationChangedOnSite); }));
    for (const Notice& notice : notices_) {
        if (notice.name == FWKNotificationChangedOnSite) {
            EXPECT_EQ(notice.identity.at(kNoticePathKey), "/site/about.html");
            EXPECT_EQ(notice.identity.at(kNoticeAuthorKey), "Ann Editor");
        }
    }
    EXPECT_NE(::close(fd), 0);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(siteText(*site_, "site", "about"), "theirs\n");
    EXPECT_TRUE(waitUntil([&] { return sawNotice(FWKNotificationSaveConflict); }));
    EXPECT_EQ(readFile(file), "theirs\n");
}

// Looking costs one small request a look, and nothing with looking turned off (or in
// live mode, which reads the site anyway).
TEST_F(SiteChangesTest, LookingIsOneRequestALookAndNothingWhenOff) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-pollInterval", "0"},
          std::vector<std::string>{"-pollInterval", "1", "-dontCacheData", "1"}}) {
        HelperProcess& helper = mount(arguments);
        site_->clearCommandLog();
        // Two and a half intervals of the other mount below pass without a look.
        EXPECT_FALSE(waitUntil([&] { return polls() > 0; }, std::chrono::milliseconds(2500)));
        ::kill(helper.pid(), SIGTERM);
        ASSERT_TRUE(helper.waitForExit()) << helper.log();
        ASSERT_TRUE(waitUntil([&] { return !mountedAt(mountPath_); }));
        notices_.clear();
    }
    mountPolling();
    site_->clearCommandLog();
    ASSERT_TRUE(waitUntil([&] { return polls() >= 3; }, std::chrono::seconds(10)));
    EXPECT_EQ(site_->commandLog().size(), polls()); // nothing but the looks
}

// A look that fails is tried again (later and later while the site does not answer),
// and the volume catches up once it answers.
TEST_F(SiteChangesTest, ALookThatFailsIsTriedAgainAndTheVolumeCatchesUp) {
    mountPolling();
    site_->control({{"fail", {{"command", "changes_since"}, {"mode", "500"}, {"count", 3}}}});
    site_->clearCommandLog();
    // Failing looks at 1, 2 and 4 seconds apart, then one that works.
    ASSERT_TRUE(waitUntil([&] { return polls() >= 4; }, std::chrono::seconds(20)));
    site_->control({{"edit", {{"template", "site/about"}, {"text", "back\n"}}}});
    EXPECT_TRUE(waitUntil([&] { return readFile(at("site/about.html")) == "back\n"; }));
}

} // namespace
