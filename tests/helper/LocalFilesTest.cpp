// Files that never reach the site stay on this computer for real: on disk, across
// unmounts and a helper that was killed, and out of the way of the site's own items.
#include "MountFixture.h"

#include "platform/Subprocess.h"

#include <filesystem>
#include <signal.h>

using namespace quillet;
using namespace quillet::test;

namespace {

class LocalFilesTest : public MountFixture {
  protected:
    // Runs a command in a folder; its exit status (-1 when it could not run), its output
    // in `output`.
    int run(const std::vector<std::string>& arguments, const std::string& folder,
            std::string* output = nullptr) {
        Subprocess::Options options;
        options.arguments = arguments;
        options.workingDirectory = folder;
        options.standardOutput = output ? Subprocess::Stream::Pipe : Subprocess::Stream::Null;
        options.standardError = Subprocess::Stream::Null;
        std::unique_ptr<Subprocess> process = Subprocess::start(options);
        if (!process) {
            return -1;
        }
        if (output) {
            *output = process->readStandardOutput(std::chrono::seconds(60));
        }
        const int status = process->wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void unmount(HelperProcess& helper) {
        ::kill(helper.pid(), SIGTERM);
        ASSERT_TRUE(helper.waitForExit()) << helper.log();
        ASSERT_TRUE(waitUntil([&] { return !mountedAt(mountPath_); }));
        notices_.clear(); // the next mount says it mounted anew
    }
    std::string localStore() const { return data_.path() + "/Quillet/Local/" + kVolume; }
};

TEST_F(LocalFilesTest, AGitRepositoryInAGroupOutlivesTheMount) {
    if (!findExecutable("git")) {
        GTEST_SKIP() << "git is not installed";
    }
    const std::vector<std::string> git = {"git",
                                          "-c",
                                          "user.name=Tester",
                                          "-c",
                                          "user.email=tester@example.com",
                                          "-c",
                                          "init.defaultBranch=main"};
    auto gitIn = [&](std::vector<std::string> more, std::string* output = nullptr) {
        std::vector<std::string> arguments = git;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run(arguments, at("site"), output);
    };
    HelperProcess& first = mount();
    ASSERT_EQ(gitIn({"init", "-q"}), 0);
    ASSERT_EQ(gitIn({"add", "about.html", "index.php"}), 0);
    ASSERT_EQ(gitIn({"commit", "-q", "-m", "The site as it was"}), 0);
    EXPECT_TRUE(namespaceCommands(*site_).empty()); // nothing of .git reached the site
    unmount(first);
    EXPECT_TRUE(std::filesystem::is_directory(localStore() + "/site/.git"));

    mount();
    std::string log;
    ASSERT_EQ(gitIn({"log", "--format=%s"}, &log), 0);
    EXPECT_EQ(log, "The site as it was\n");
    std::string status;
    ASSERT_EQ(gitIn({"status", "--porcelain", "--untracked-files=no"}, &status), 0);
    EXPECT_EQ(status, "");
    EXPECT_TRUE(namespaceCommands(*site_).empty());
}

// vim's swap file exists to recover an edit after a crash: it outlives the helper's.
TEST_F(LocalFilesTest, ASwapFileSurvivesAHelperThatWasKilled) {
    HelperProcess& first = mount();
    std::string swap(12288, '\0');
    for (std::size_t i = 0; i < swap.size(); ++i) {
        swap[i] = static_cast<char>(i * 7);
    }
    ASSERT_EQ(writeFile(at("site/.about.html.swp"), swap, O_WRONLY | O_CREAT | O_TRUNC), 0);
    ::kill(first.pid(), SIGKILL);
    first.waitForExit();
    detachIfMounted(mountPath_);
    notices_.clear();

    mount();
    EXPECT_TRUE(readFile(at("site/.about.html.swp")) == swap) << "the swap file changed";
}

// A file kept here under a name that an item of the site takes later (another member made
// it): the site's item wins, and the file goes to Recovered, with a word to the site
// manager.
TEST_F(LocalFilesTest, ASiteItemOfALocalFilesNameTakesItsPlace) {
    HelperProcess& first = mount();
    ASSERT_EQ(writeFile(at("site/4913"), "vim's probe\n", O_WRONLY | O_CREAT | O_TRUNC), 0);
    unmount(first);
    nlohmann::json seed = site_->state();
    for (auto& group : seed["groups"]) {
        if (group["name"] == "site") {
            group["templates"].push_back(
                {{"name", "4913"}, {"type", "unset"}, {"data", "on the site\n"}});
        }
    }
    for (const char* key : {"sessions", "settings", "default_group_id"}) {
        seed.erase(key);
    }
    seed["users"] =
        nlohmann::json::array({{{"username", kUser}, {"password", kPassword}, {"is_admin", true}}});
    ASSERT_TRUE(site_->seed(seed).value("success", false));

    mount();
    EXPECT_EQ(readFile(at("site/4913")), "on the site\n");
    ASSERT_TRUE(waitUntil([&] { return sawNotice(FWKNotificationLocalFileSetAside); }));
    for (const Notice& notice : notices_) {
        if (notice.name == FWKNotificationLocalFileSetAside) {
            EXPECT_EQ(notice.identity.at(kNoticePathKey), "/site/4913");
            EXPECT_EQ(readFile(notice.identity.at(kNoticeRecoveredKey)), "vim's probe\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(localStore() + "/site/4913"));
}

// On a site without a template type for it (ExpressionEngine has no "unset"), a file like
// notes.txt stays on this computer, where it is kept as any local file, and the site
// manager hears of it once; a temporary foo.new renamed over a template is one update of
// it; a template is not renamed to such a name. Where the site takes the name, it goes
// there as ever.
TEST_F(LocalFilesTest, ANameWithoutATemplateTypeOnTheSiteStaysHere) {
    site_->control({{"unset_type", false}});
    HelperProcess& first = mount();
    site_->clearCommandLog();
    ASSERT_EQ(writeFile(at("site/notes.txt"), "my notes\n", O_WRONLY | O_CREAT | O_TRUNC), 0);
    ASSERT_EQ(writeFile(at("site/notes.txt"), "my notes, again\n"), 0);
    EXPECT_TRUE(commandsNamed(*site_, "create_template").empty());
    ASSERT_TRUE(waitUntil([&] { return sawNotice(FWKNotificationStaysLocal); }));
    const std::vector<std::string> names = noticeNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), FWKNotificationStaysLocal), 1);

    ASSERT_EQ(writeFile(at("site/about.new"), "about, anew\n", O_WRONLY | O_CREAT | O_TRUNC), 0);
    ASSERT_EQ(::rename(at("site/about.new").c_str(), at("site/about.html").c_str()), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "about, anew\n");
    EXPECT_EQ(commandsNamed(*site_, "update_template").size(), 1u);
    EXPECT_TRUE(namespaceCommands(*site_).empty());

    EXPECT_NE(::rename(at("site/about.html").c_str(), at("site/about.txt").c_str()), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(siteTemplate(*site_, "site", "about"));
    unmount(first);

    mount();
    EXPECT_EQ(readFile(at("site/notes.txt")), "my notes, again\n");

    site_->control({{"unset_type", true}});
    unmount(*helpers_.back());
    mount();
    site_->clearCommandLog();
    ASSERT_EQ(writeFile(at("site/readme.txt"), "to the site\n", O_WRONLY | O_CREAT | O_TRUNC), 0);
    EXPECT_EQ(commandsNamed(*site_, "create_template").size(), 1u);
    EXPECT_EQ(siteText(*site_, "site", "readme.txt"), "to the site\n");
}

} // namespace
