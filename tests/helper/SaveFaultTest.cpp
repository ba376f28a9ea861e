// Saves against a site that fails: every save either reaches the site, or fails where
// the writer sees it (fsync, close, rename) with its text in the recovery folder.
#include "HelperTestSupport.h"

#include "helper/RecoveredTexts.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEWebInterface.h"
#include "platform/XDGFolders.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

using namespace quillet;
using namespace quillet::helper;
using namespace quillet::test;

namespace {

enum class Outcome { Saved, Failed, Either };

struct Fault {
    const char* name;
    nlohmann::json control;
    Outcome outcome;
    const char* failure;         // the kind the save's notice names when it fails
    std::size_t maxAttempts = 1; // update requests one send may make on the wire
};

enum class Route { Close, Fsync, ScratchRename };

const char* routeName(Route route) {
    switch (route) {
    case Route::Close:
        return "Close";
    case Route::Fsync:
        return "Fsync";
    case Route::ScratchRename:
        return "ScratchRename";
    }
    return "";
}

void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.name;
}
void PrintTo(Route route, std::ostream* os) {
    *os << routeName(route);
}

nlohmann::json failUpdate(const char* mode, int delayMs = 0, int count = 1) {
    nlohmann::json rule = {{"command", "update_template"}, {"mode", mode}, {"count", count}};
    if (delayMs > 0) {
        rule["delay_ms"] = delayMs;
    }
    return {{"fail", rule}};
}

const Fault kFaults[] = {
    {"Http500", failUpdate("500"), Outcome::Failed, "server error"},
    {"Http403", failUpdate("403"), Outcome::Failed, "forbidden"},
    // libcurl opens a fresh connection once when a kept-alive one dies before any of
    // the answer came; whether it did depends on timing. Either way nothing is lost.
    {"DroppedOnce", failUpdate("drop"), Outcome::Either, "timed out", 2},
    {"DroppedConnection", failUpdate("drop", 0, 5), Outcome::Failed, "timed out", 2},
    {"InvalidJSON", failUpdate("invalid_json"), Outcome::Failed, "bad answer"},
    {"SlowAnswer", failUpdate("delay", 1500), Outcome::Saved, nullptr},
    {"LapsedSession", {{"expire_sessions", true}}, Outcome::Saved, nullptr},
    {"LapsedSessionByRedirects",
     {{"expire_sessions", true}, {"lapsed", "redirect_loop"}},
     Outcome::Saved,
     nullptr},
};

class SaveFaultTest : public DelegateFixture,
                      public ::testing::WithParamInterface<std::tuple<Fault, Route>> {
  protected:
    // Saves `text` over /site/about.html by the route; the writer's result.
    int save(Route route, const std::string& text) {
        const std::string path = "/site/about.html";
        if (route == Route::ScratchRename) {
            const std::string scratch = "/.TemporaryItems/about.html";
            EXPECT_EQ(fs_->create(scratch), 0);
            EXPECT_EQ(writeAt(scratch, text, 0), static_cast<long>(text.size()));
            EXPECT_EQ(fs_->flush(scratch, true), 0);
            EXPECT_EQ(fs_->release(scratch, true), 0);
            return fs_->rename(scratch, path);
        }
        EXPECT_EQ(fs_->open(path, O_WRONLY | O_TRUNC), 0);
        EXPECT_EQ(writeAt(path, text, 0), static_cast<long>(text.size()));
        int result = 0;
        if (route == Route::Fsync) {
            result = fs_->fsync(path);
        }
        const int flushed = fs_->flush(path, true);
        if (route == Route::Close) {
            result = flushed;
        } else {
            EXPECT_EQ(flushed, 0); // after a failed fsync the close has nothing new to send
        }
        EXPECT_EQ(fs_->release(path, true), 0);
        return result;
    }
};

TEST_P(SaveFaultTest, NeverLosesTheText) {
    const auto& [fault, route] = GetParam();
    const std::string original = *siteText(*site_, "site", "about");
    const std::string text = "<p>Saved by the test: " + std::string(fault.name) + "</p>\n";
    ASSERT_TRUE(site_->control(fault.control).value("success", false));

    const int result = save(route, text);

    if (fault.outcome == Outcome::Saved) {
        EXPECT_EQ(result, 0);
    } else if (fault.outcome == Outcome::Failed) {
        EXPECT_EQ(result, -EIO);
    }
    if (result == 0) {
        EXPECT_EQ(siteText(*site_, "site", "about"), text);
        EXPECT_TRUE(recovered().empty());
        return;
    }
    EXPECT_EQ(result, -EIO);
    EXPECT_EQ(siteText(*site_, "site", "about"), original);
    const auto kept = recovered();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, text);
    EXPECT_NE(kept[0].first.find("/127.0.0.1/site/about."), std::string::npos) << kept[0].first;
    EXPECT_EQ(kept[0].first.substr(kept[0].first.size() - 5), ".html");
    // One notice for the failed save, naming what went wrong; none for the site at large.
    const auto names = recorder_->names();
    for (const char* general :
         {FWKNotificationRequestFailed, FWKNotificationRecieved403, FWKNotificationRecieved500}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), general), 0)
            << ::testing::PrintToString(names);
    }
    for (const RecordedNotice& notice : recorder_->notices()) {
        if (notice.name == FWKNotificationSaveFailed) {
            EXPECT_EQ(notice.userInfo.at(kNoticeFailureKey), fault.failure);
            EXPECT_EQ(notice.userInfo.at(kNoticePathKey), "/site/about.html");
            EXPECT_EQ(notice.userInfo.at(kNoticeRecoveredKey), kept[0].first);
        }
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), FWKNotificationSaveFailed), 1)
        << ::testing::PrintToString(names);
    // Nothing is sent again at the release: the writer has been told, and may restore.
    EXPECT_GE(updates(), 1u);
    EXPECT_LE(updates(), fault.maxAttempts);
    if (route == Route::ScratchRename) {
        // The rename did not happen: the scratch file is still there with its text.
        EXPECT_EQ(readAll("/.TemporaryItems/about.html"), text);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Values(Route::Close, Route::Fsync,
                                                              Route::ScratchRename)),
                         [](const ::testing::TestParamInfo<std::tuple<Fault, Route>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    routeName(std::get<1>(info.param));
                         });

using SaveTest = DelegateFixture;

// The module client gives up on an answer that stays away (20 seconds below one byte a
// second, as libcurl measures it: about 25 seconds here).
TEST_F(SaveTest, ASaveThatTimesOutFailsAndIsKept) {
    const std::string original = *siteText(*site_, "site", "about");
    ASSERT_TRUE(site_->control(failUpdate("delay", 30000)).value("success", false));
    EXPECT_EQ(saveInPlace("/site/about.html", "late text"), -EIO);
    const auto kept = recovered();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, "late text");
    bool told = false;
    for (const RecordedNotice& notice : recorder_->notices()) {
        told = told || (notice.name == FWKNotificationSaveFailed &&
                        notice.userInfo.at(kNoticeFailureKey) == "timed out");
    }
    EXPECT_TRUE(told) << ::testing::PrintToString(recorder_->names());
}

// A failed save says so once; the next save of the same file starts afresh.
TEST_F(SaveTest, TheSaveAfterAFailedOneGoesThrough) {
    ASSERT_TRUE(site_->control(failUpdate("500")).value("success", false));
    EXPECT_EQ(saveInPlace("/site/about.html", "first"), -EIO);
    EXPECT_EQ(saveInPlace("/site/about.html", "second"), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "second");
    EXPECT_EQ(recovered().size(), 1u);
}

} // namespace

namespace {

using RecoveryCopyTest = DelegateFixture;

std::vector<std::pair<std::string, std::string>> filesIn(const TemporaryFolder& folder) {
    return filesBelow(folder.path());
}

// The copy of a refused save always goes somewhere, or the user is told that it did not.
TEST(RecoveredTextsTest, ANameAtTheLimitIsCutToFitWithItsStamp) {
    TemporaryFolder root{"quillet-recovered-"};
    RecoveredTexts texts;
    texts.setRoot(root.path());
    texts.setFallbackRoots({});
    // 250 bytes (the last letters two bytes each): no room left for the stamp.
    const std::string name = std::string(237, 'n') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.html";
    ASSERT_EQ(name.size(), 250u);
    for (int copy = 0; copy < 2; ++copy) {
        const std::optional<std::string> kept = texts.keep("/site/" + name, bytesFromString("t"));
        ASSERT_TRUE(kept);
        const std::string keptName = std::filesystem::path(*kept).filename();
        EXPECT_LE(keptName.size(), 255u);
        EXPECT_TRUE(keptName.starts_with("nnnn")) << keptName;
        EXPECT_TRUE(keptName.ends_with(".html")) << keptName;
        EXPECT_FALSE(firstInvalidUTF8(bytesFromString(keptName))) << keptName;
    }
    EXPECT_EQ(filesBelow(root.path()).size(), 2u); // the second copy did not replace the first
}

TEST_F(RecoveryCopyTest, AnUnusableFolderSendsTheCopyToTheFallback) {
    // A file where the folder should be: nothing can be made below it.
    const std::string blocked = recovery_.path() + "/blocked";
    ASSERT_TRUE(writeFileAtomically(blocked, "x"));
    fs_->recoveredTexts().setRoot(blocked + "/Recovered");
    ASSERT_TRUE(site_->control(failUpdate("500")).value("success", false));
    LogCapture log;
    EXPECT_EQ(saveInPlace("/site/about.html", "fallback text"), -EIO);
    const auto kept = filesIn(fallback_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, "fallback text");
    EXPECT_TRUE(log.containsPrefix("The recovery folder " + blocked + "/Recovered could not take"));
    for (const RecordedNotice& notice : recorder_->notices()) {
        EXPECT_NE(notice.name, FWKNotificationRecoveryCopyFailed);
        if (notice.name == FWKNotificationSaveFailed) {
            EXPECT_EQ(notice.userInfo.at(kNoticeRecoveredKey), kept[0].first);
        }
    }
}

TEST_F(RecoveryCopyTest, WhenNoCopyCanBeKeptTheUserIsToldWhichFile) {
    const std::string blocked = recovery_.path() + "/blocked";
    ASSERT_TRUE(writeFileAtomically(blocked, "x"));
    fs_->recoveredTexts().setRoot(blocked + "/Recovered");
    fs_->recoveredTexts().setFallbackRoots({blocked + "/Elsewhere"});
    ASSERT_TRUE(site_->control(failUpdate("500")).value("success", false));
    LogCapture log;
    EXPECT_EQ(saveInPlace("/site/about.html", "lost text"), -EIO);
    EXPECT_TRUE(log.contains("The unsaved text of /site/about.html could not be kept anywhere on "
                             "this computer; it is lost unless the writer still has it"));
    const auto notices = recorder_->notices();
    const auto failed = std::find_if(notices.begin(), notices.end(), [](const RecordedNotice& n) {
        return n.name == FWKNotificationRecoveryCopyFailed;
    });
    ASSERT_NE(failed, notices.end());
    EXPECT_EQ(failed->userInfo.at(kNoticePathKey), "/site/about.html");
}

} // namespace

namespace {

// A change whose answer never came may have been carried out all the same. Afterwards
// the next change takes a fresh XID (the old one is spent) and the folder is read again
// first, so the volume shows what the site holds.
class UnansweredChangeTest : public DelegateFixture {
  protected:
    void SetUp() override {
        DelegateFixture::SetUp();
        auto client = std::dynamic_pointer_cast<EEWebInterface>(fs_->ee()->EEInterface());
        ASSERT_TRUE(client);
        client->session().setLimits(1, std::chrono::milliseconds(1500));
    }

    // Waits (at most 20 s) until the site holds what `done` looks for.
    bool siteCaughtUp(const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }
};

TEST_F(UnansweredChangeTest, ASaveTheSiteCarriedOutLateIsShownAndTheNextSaveGoesThrough) {
    ASSERT_TRUE(site_->control(failUpdate("delay", 4000)).value("success", false));
    EXPECT_EQ(saveInPlace("/site/about.html", "late text"), -EIO);
    ASSERT_TRUE(siteCaughtUp([&] { return siteText(*site_, "site", "about") == "late text"; }));

    // Any change reads the folder again first.
    ASSERT_EQ(fs_->mkdir("/fresh"), 0);
    EXPECT_EQ(readAll("/site/about.html"), "late text");
    EXPECT_EQ(saveInPlace("/site/about.html", "next text"), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "next text");
    EXPECT_EQ(commandsNamed(*site_, "create_xid").size(), 1u);
    const auto reloads = commandsNamed(*site_, "list_templates_for_group");
    EXPECT_EQ(reloads.size(), 1u);
}

TEST_F(UnansweredChangeTest, AnItemTheSiteMadeLateAppearsInsteadOfBlockingItsName) {
    ASSERT_TRUE(
        site_
            ->control(
                {{"fail", {{"command", "create_template"}, {"mode", "delay"}, {"delay_ms", 4000}}}})
            .value("success", false));
    EXPECT_EQ(fs_->create("/site/late.html"), -EIO);
    ASSERT_TRUE(siteCaughtUp([&] { return siteTemplate(*site_, "site", "late").has_value(); }));

    EXPECT_EQ(fs_->create("/site/late.html"), -EEXIST); // read again: it is there
    const auto names = fs_->readdir("/site");
    ASSERT_TRUE(names);
    EXPECT_EQ(std::count(names->begin(), names->end(), "late.html"), 1);
    EXPECT_EQ(saveInPlace("/site/late.html", "made late"), 0);
    EXPECT_EQ(siteText(*site_, "site", "late"), "made late");
    EXPECT_EQ(commandsNamed(*site_, "create_template").size(), 1u);
}

} // namespace
