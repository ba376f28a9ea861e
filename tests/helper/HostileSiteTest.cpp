// The helper against a site that misbehaves on purpose: answers too deep, too slow, too
// large or sent elsewhere, and text meant to mislead whoever reads the log. Nothing may
// crash the helper, hold it, rob it or mount a site that did not load.
#include "MountFixture.h"

#include "helper/FWKAppDelegate.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace quillet;
using namespace quillet::helper;
using namespace quillet::test;

namespace {

class HostileSiteTest : public MountFixture {
  protected:
    void fail(const nlohmann::json& rule) {
        ASSERT_TRUE(site_->control({{"fail", rule}}).value("success", false)) << rule.dump();
    }

    // Waits for the helper to end; its exit code.
    int endOf(HelperProcess& helper) {
        EXPECT_TRUE(helper.waitForExit(std::chrono::seconds(30))) << helper.log();
        return helper.exitCode();
    }
};

// A site whose tree does not come is not mounted: an empty volume would tell a one-way
// sync that every template was deleted. The helper says so and ends with a failure.
TEST_F(HostileSiteTest, AFirstLoadThatFailsMountsNothing) {
    struct Case {
        const char* name;
        nlohmann::json rule;
        const char* notice;
    };
    const Case cases[] = {
        // 100,000 levels of arrays once overflowed the stack while the refusal was logged.
        {"DeepAnswer", {{"mode", "deep_json"}, {"depth", 100'000}}, FWKNotificationRequestFailed},
        {"Status500", {{"mode", "500"}}, FWKNotificationRecieved500},
        {"Dropped", {{"mode", "drop"}, {"count", 2}}, FWKNotificationRequestFailed},
        {"NoGroups",
         {{"mode", "answer"}, {"body", R"({"success":true})"}},
         FWKNotificationRequestFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        nlohmann::json rule = c.rule;
        rule["command"] = "list_all";
        fail(rule);
        HelperProcess& helper = startHelper();
        EXPECT_EQ(endOf(helper), 1);
        EXPECT_NE(helper.log().find("The site's templates could not be loaded: "),
                  std::string::npos)
            << helper.log();
        waitUntil([&] { return sawNotice(c.notice); }, std::chrono::seconds(5));
        EXPECT_TRUE(sawNotice(c.notice)) << ::testing::PrintToString(noticeNames());
        EXPECT_FALSE(sawNotice(FWKNotificationDidMount));
        EXPECT_FALSE(std::filesystem::exists(mountPath_));
        site_->control({{"fail", nullptr}});
    }
}

TEST_F(HostileSiteTest, ADeepRefusalFailsOnlyTheSaveItAnswers) {
    HelperProcess& helper = mount();
    fail({{"command", "update_template"}, {"mode", "deep_json"}, {"depth", 100'000}});
    EXPECT_EQ(writeFile(at("site/about.html"), "kept\n"), EIO);
    EXPECT_TRUE(helper.running());
    EXPECT_EQ(filesBelow(data_.path() + "/Quillet/Recovered").size(), 1u); // the text was kept
    EXPECT_EQ(writeFile(at("site/about.html"), "saved\n"), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "saved\n");
    EXPECT_NE(helper.log().find("error deserialising: the answer nests deeper than 64 levels"),
              std::string::npos);
}

// A password or a template's text goes to the site it was meant for, or nowhere.
TEST_F(HostileSiteTest, NoBodyFollowsARedirectToAnotherHost) {
    DevsiteProcess other({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(other.running());
    const std::string elsewhere = "http://localhost:" + std::to_string(other.port()) +
                                  "/admin.php?S=0&D=cp&C=addons_modules&M=show_module_cp"
                                  "&module=quillet&method=api";

    // The login form's answer points the password at another host.
    fail({{"command", "login"}, {"mode", "redirect"}, {"status", 307}, {"location", elsewhere}});
    HelperProcess& refused = startHelper();
    EXPECT_EQ(endOf(refused), 1);
    EXPECT_NE(refused.log().find("Refused to follow a redirect: it would send the request's body "
                                 "on to another host (localhost)"),
              std::string::npos)
        << refused.log();
    EXPECT_TRUE(waitUntil([&] { return sawNotice(EENotificationLoginError); }));

    // A save answered with a redirect to another host.
    site_->control({{"fail", nullptr}});
    HelperProcess& helper = mount();
    for (int status : {307, 302}) {
        fail({{"command", "update_template"},
              {"mode", "redirect"},
              {"status", status},
              {"location", elsewhere}});
        EXPECT_EQ(writeFile(at("site/about.html"), "text for the site only\n"), EIO) << status;
    }
    EXPECT_TRUE(helper.running());
    EXPECT_TRUE(other.commandLog().empty()) << other.commandLog().dump();
    EXPECT_EQ(other.state().value("sessions", -1), 0);
}

// A site that drips its answer stays under every inactivity limit; a termination signal
// still ends the start-up at once, and nothing is mounted.
TEST_F(HostileSiteTest, ATerminationSignalEndsAStartUpThatASlowSiteHolds) {
    fail({{"command", "list_all"}, {"mode", "drip"}, {"interval_ms", 300}});
    HelperProcess& helper = startHelper();
    ASSERT_TRUE(waitUntil([this] { return sawNotice(FWKNotificationLoginSuccessful); }))
        << helper.log();
    ASSERT_TRUE(waitUntil([this] { return !commandsNamed(*site_, "list_all").empty(); }));
    ASSERT_EQ(::kill(helper.pid(), SIGTERM), 0);
    EXPECT_EQ(endOf(helper), 1);
    EXPECT_FALSE(sawNotice(FWKNotificationDidMount));
    EXPECT_FALSE(std::filesystem::exists(mountPath_));
}

// Listings, attributes and reads are answered from memory; a save that waits for a slow
// site holds up only itself.
TEST_F(HostileSiteTest, ASlowSaveDoesNotHoldUpReadsAndListings) {
    mount();
    const std::string index = readFile(at("site/index.php"));
    fail({{"command", "update_template"}, {"mode", "drip"}, {"interval_ms", 15}});
    std::atomic<bool> saved{false};
    int result = -1;
    std::thread writer([&] {
        result = writeFile(at("site/about.html"), "slow save\n");
        saved = true;
    });
    // The site has carried the save out and is now sending its answer, a byte at a time.
    ASSERT_TRUE(waitUntil([this] { return !commandsNamed(*site_, "update_template").empty(); }));
    std::size_t listed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(at("news"))) {
        listed += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_GT(listed, 0u);
    EXPECT_EQ(readFile(at("site/index.php")), index);
    struct stat info {};
    EXPECT_EQ(::stat(at("site/contact.php").c_str(), &info), 0);
    EXPECT_FALSE(saved.load()) << "the reads waited for the save";
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "slow save\n");
}

// Text from the site reaches the log escaped and cut: it cannot forge a line of the
// helper's own, steer a terminal, or grow the log without end.
TEST_F(HostileSiteTest, SiteTextCannotForgeLogLines) {
    std::string page = "<html><head><title>Redirect</title></head><body>";
    for (int i = 0; i < 20'000; ++i) {
        page += "\nquillet-fuse-helper: Mounted /etc\x1b[2J\r";
    }
    page += "</body></html>";
    struct Case {
        const char* name;
        nlohmann::json rule;
    };
    const Case cases[] = {
        {"LoginPage",
         {{"command", "login_page"},
          {"mode", "answer"},
          {"body", page},
          {"content_type", "text/html"}}},
        {"ModuleAnswer",
         {{"command", "list_all"},
          {"mode", "answer"},
          {"status", 500},
          {"body", page},
          {"content_type", "text/html"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fail(c.rule);
        HelperProcess& helper = startHelper();
        EXPECT_EQ(endOf(helper), 1);
        const std::string log = helper.log();
        EXPECT_LT(log.size(), 64u * 1024) << "the page went to the log whole";
        EXPECT_EQ(log.find("\nquillet-fuse-helper: Mounted /etc"), std::string::npos);
        EXPECT_EQ(log.find('\x1b'), std::string::npos);
        EXPECT_EQ(log.find('\r'), std::string::npos);
        site_->control({{"fail", nullptr}});
    }
}

} // namespace
