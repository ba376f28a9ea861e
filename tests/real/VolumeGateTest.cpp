// The helper's login and listing where the add-on is strict: a member with two-factor
// login mounts with the code as the line after the password and not without it, and a
// site that already holds a name no longer taken still mounts, without that item.

#include "HelperProcess.h"
#include "HelperTestSupport.h"
#include "MountFixture.h"
#include "RealSite.h"

#include "model/base/HelperNotifications.h"
#include "model/site/FWKHelperParameters.h"
#include "platform/DBusNoticePoster.h"

#include <QDBusConnection>
#include <filesystem>
#include <set>

using nlohmann::json;

namespace quillet::test {
namespace {

class RealVolumeGateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto site = RealSite::fromEnvironment();
        if (!site) {
            GTEST_SKIP() << "no real site: run through tests/real/run.sh";
        }
        site_ = *site;
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        observer_ = std::make_unique<DBusNoticeObserver>(
            [this](const QString& name, const SiteIdentity& identity) {
                notices_.push_back({name.toStdString(), identity});
            });
        mountPath_ = root_.path() + "/127.0.0.1";
    }
    void TearDown() override {
        for (auto& helper : helpers_) {
            expectNoSanitizerReport(*helper);
        }
        detachIfMounted(mountPath_);
        helpers_.clear();
    }

    // Starts a helper for `user` with `input` on its standard input (its last line feed
    // the helper process adds) and waits until it mounted or ended.
    HelperProcess& start(const std::string& user, const std::string& input) {
        const std::string log = logs_.path() + "/helper" + std::to_string(helpers_.size()) + ".log";
        helpers_.push_back(std::make_unique<HelperProcess>(
            std::vector<std::string>{"--args", "-admin_url", site_.cpURL, "-username",
                                     urlEncodedString(user), "-mountRoot", root_.path()},
            input, log, std::vector<std::string>{"XDG_DATA_HOME=" + data_.path()}));
        HelperProcess& helper = *helpers_.back();
        EXPECT_TRUE(waitUntil(
            [&] {
                return mountedAt(mountPath_) ||
                       helper.waitForExit(std::chrono::milliseconds(0)).has_value();
            },
            std::chrono::seconds(60)))
            << helper.log();
        return helper;
    }
    void unmount(HelperProcess& helper) {
        ASSERT_EQ(std::system(("fusermount3 -u '" + mountPath_ + "'").c_str()), 0);
        EXPECT_TRUE(helper.waitForExit(std::chrono::seconds(30)).has_value()) << helper.log();
    }
    // The user information of the last notice of that name (waited for a while when told
    // to), or none.
    std::optional<SiteIdentity> lastNotice(const std::string& name, bool wait = true) {
        waitUntil(
            [&] {
                return !wait || std::any_of(notices_.begin(), notices_.end(),
                                            [&](const Notice& n) { return n.name == name; });
            },
            std::chrono::seconds(10));
        for (auto notice = notices_.rbegin(); notice != notices_.rend(); ++notice) {
            if (notice->name == name) {
                return notice->identity;
            }
        }
        return std::nullopt;
    }

    RealSite site_;
    TemporaryFolder root_{"quillet-real-mount-"};
    TemporaryFolder data_{"quillet-real-data-"};
    TemporaryFolder logs_{"quillet-real-logs-"};
    std::string mountPath_;
    std::vector<std::unique_ptr<HelperProcess>> helpers_;
    std::unique_ptr<DBusNoticeObserver> observer_;
    std::vector<Notice> notices_;
};

TEST_F(RealVolumeGateTest, AMemberWithTwoFactorLoginMountsWithTheCodeAndNotWithoutIt) {
    if (site_.eeVersion < 7) {
        GTEST_SKIP() << "ExpressionEngine 6 asks for a two-factor code only with a Pro licence";
    }
    const std::string user = "mfa_admin";
    ASSERT_EQ(site_.members.count(user), 1U) << "scripts/real-site.sh makes it";
    SecondFactor secondFactor(site_, user);
    const std::string password = urlEncodedString(site_.passwordOf(user));
    const auto withoutLastLineFeed = [](std::string text) {
        text.pop_back();
        return text;
    };

    // The password alone, and then a wrong code: the login fails, told as such, and
    // nothing is mounted.
    struct Attempt {
        std::optional<std::string> code;
        const char* told;
    };
    for (const Attempt& attempt : {Attempt{std::nullopt, kSecondFactorMissing},
                                   Attempt{secondFactor.wrongCode(), kSecondFactorWrong}}) {
        notices_.clear();
        HelperProcess& helper = start(
            user,
            withoutLastLineFeed(FWKHelperParameters::standardInputText(password, attempt.code)));
        EXPECT_FALSE(mountedAt(mountPath_)) << helper.log();
        EXPECT_TRUE(helper.waitForExit(std::chrono::seconds(30)).has_value());
        EXPECT_EQ(helper.exitCode(), 1) << helper.log();
        const std::optional<SiteIdentity> notice = lastNotice(FWKNotificationMFARequired);
        ASSERT_TRUE(notice) << attempt.told << "\n" << helper.log();
        EXPECT_EQ(notice->count(kNoticeSecondFactorKey) ? notice->at(kNoticeSecondFactorKey) : "",
                  attempt.told);
        EXPECT_FALSE(lastNotice(EENotificationLoginFailed, false)) << "the password was right";
        if (attempt.code) {
            EXPECT_EQ(helper.log().find(*attempt.code), std::string::npos) << helper.log();
        }
        secondFactor.forgetWrongCodes();
    }

    // With the code, the volume is the site's.
    const std::string code = secondFactor.code();
    HelperProcess& helper =
        start(user, withoutLastLineFeed(FWKHelperParameters::standardInputText(password, code)));
    ASSERT_TRUE(mountedAt(mountPath_)) << helper.log();
    EXPECT_EQ(namesIn(mountPath_).count(site_.editorGroups.front()), 1U);
    EXPECT_EQ(helper.log().find(code), std::string::npos) << helper.log();
    unmount(helper);
}

TEST_F(RealVolumeGateTest, ASiteThatHoldsANameNoLongerTakenStillMountsWithoutThatItem) {
    CPSession admin(site_);
    ASSERT_TRUE(admin.logIn(site_.adminUser, site_.adminPassword));
    const json group = admin.change("create_group", {{"group_name", "quillet_old_name"}});
    ASSERT_EQ(group.value("success", false), true) << group.dump();
    const std::string id = std::to_string(group.value("group_id", 0LL));
    ASSERT_EQ(admin
                  .change("create_template",
                          {{"group_id", group.value("group_id", 0LL)}, {"name", "page"}})
                  .value("success", false),
              true);
    // As a site keeps a name from before the add-on refused such names (ExpressionEngine's
    // own rules let a final line break through, and its rename took the group's folder
    // along). Afterwards the group has its name back and goes.
    const std::string folder = site_.siteDir + "/system/user/templates/default_site/";
    struct Renamed {
        const RealSite& site;
        std::string id, folder;
        CPSession& admin;
        ~Renamed() {
            std::error_code ignored;
            std::filesystem::rename(folder + "quillet_old_name\n.group",
                                    folder + "quillet_old_name.group", ignored);
            site.sql("UPDATE exp_template_groups SET group_name = 'quillet_old_name' WHERE "
                     "group_id = " +
                     id);
            EXPECT_EQ(admin.change("delete_group", {{"group_id", std::stoll(id)}})
                          .value("success", false),
                      true);
        }
    } renamed{site_, id, folder, admin};
    ASSERT_EQ(site_.sql("UPDATE exp_template_groups SET group_name = CONCAT(group_name, '\n') "
                        "WHERE group_id = " +
                        id),
              "");
    std::filesystem::rename(folder + "quillet_old_name.group", folder + "quillet_old_name\n.group");
    const json all = admin.read("list_all");
    ASSERT_EQ(all.value("success", false), true) << all.dump().substr(0, 500);

    HelperProcess& helper = start(site_.adminUser, urlEncodedString(site_.adminPassword));
    ASSERT_TRUE(mountedAt(mountPath_)) << helper.log();
    const std::set<std::string> names = namesIn(mountPath_);
    EXPECT_EQ(names.count(site_.editorGroups.front()), 1U);
    for (const std::string& name : names) {
        EXPECT_EQ(name.find("quillet_old_name"), std::string::npos) << name;
    }
    EXPECT_NE(helper.log().find("quillet_old_name\\n\" is not shown on the volume"),
              std::string::npos)
        << helper.log();
    unmount(helper);
}

} // namespace
} // namespace quillet::test
