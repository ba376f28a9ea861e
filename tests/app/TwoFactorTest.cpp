// A member whose login asks for a two-factor code, against the devsite (which has no
// two-factor login of its own): the site manager asks for the code in the alert that names
// the site, starts the helper again with the same arguments and the code as the line after
// the password, says so when the code was not accepted, and leaves the site idle when the
// user would rather not. The code is kept nowhere and logged nowhere.
#include "Recorders.h"
#include "ScenarioFixture.h"
#include "app/core/LoginPage.h"
#include "model/site/FWKHelperParameters.h"

#include <QDir>
#include <fstream>

namespace quillet::test {

using namespace quillet::manager;
namespace {

constexpr const char* kRightCode = "246810";

class TwoFactorTest : public SiteManagerScenario {
  protected:
    void SetUp() override {
        SiteManagerScenario::SetUp();
        helperFolder_ = makeTestFolder("two-factor-helper");
        // The site asks for a code: without one, and with a wrong one, the login fails as
        // the helper tells it; with the right one the real helper mounts the devsite (given
        // the password alone, the devsite asking for nothing more). Each run's arguments and
        // standard input are kept.
        const std::string f = helperFolder_;
        const std::string bin = QUILLET_BIN_DIR;
        launcher_ = std::make_unique<ProgramHelperLauncher>(writeFakeHelper(
            f, "run=$(ls '" + f + "' | grep -c '^run-.*\\.args$')\n" +      //
                   "cp '" + f + "/args' '" + f + "/run-'$run'.args'\n" +    //
                   "cp '" + f + "/stdin' '" + f + "/run-'$run'.stdin'\n" +  //
                   "url=; user=; previous=\n" +                             //
                   "for argument in \"$@\"; do\n" +                         //
                   "  case \"$previous\" in -admin_url) url=$argument;; " + //
                   "-username) user=$argument;; esac\n" +                   //
                   "  previous=$argument\n" +                               //
                   "done\n" +                                               //
                   "code=$(sed -n 2p '" + f + "/stdin')\n" +                //
                   "if [ -z \"$code\" ]; then exec '" + bin +
                   "/post_notices' --exit \"$url\" \"$user\" "
                   "FWKNotificationMFARequired:mfa_code=missing; fi\n" +
                   "if [ \"$code\" != " + kRightCode + " ]; then exec '" + bin +
                   "/post_notices' --exit \"$url\" \"$user\" "
                   "FWKNotificationMFARequired:mfa_code=wrong; fi\n" +
                   "sed -n 1p '" + f + "/stdin' > '" + f + "/password'\n" + //
                   "exec '" + bin + "/quillet-fuse-helper' \"$@\" < '" + f + "/password'"));
    }

    // The arguments and the standard input of each run of the helper, in turn.
    std::vector<std::pair<std::string, std::string>> runs() const {
        std::vector<std::pair<std::string, std::string>> found;
        for (int run = 0;; ++run) {
            const std::string stem = helperFolder_ + "/run-" + std::to_string(run);
            const std::optional<std::string> arguments = readWholeFile(stem + ".args");
            if (!arguments) {
                return found;
            }
            found.emplace_back(*arguments, readWholeFile(stem + ".stdin").value_or(""));
        }
    }
    // What the helper's standard input is for the profile's password and `code`.
    static std::string standardInput(const std::optional<std::string>& code = {}) {
        return FWKHelperParameters::standardInputText(urlEncodedString(kPassword), code);
    }

    std::string helperFolder_;
};

TEST_F(TwoFactorTest, TheSiteManagerAsksForTheCodeAndTheAnswerMounts) {
    LogCapture log;
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    launchApp();
    app_->window()->show();
    enterSite(site.cpURL(), QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
    EESiteProfile* profile = app_->selectedProfile();
    ASSERT_TRUE(waitFor([&] { return profile->name() == QStringLiteral("Fernwick Gardens"); }));

    // First no code was given, then a wrong one, then the right one.
    presenter_.answers = {QStringLiteral("Log In"), QStringLiteral("Log In")};
    presenter_.typed = {QStringLiteral("135790"), QString::fromLatin1(kRightCode)};
    connectSelected();
    ASSERT_TRUE(waitFor([&] { return profile->connected() && !profile->mountPath().isEmpty(); },
                        std::chrono::seconds(40)))
        << presenter_.shown.size() << " alerts; runs: " << runs().size();
    remember(profile);
    EXPECT_FALSE(QDir(profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    struct Asked {
        const char* title;
        const char* says;
    };
    const std::vector<Asked> asked = {
        {"Fernwick Gardens asks for a two-factor code", "Type the code your authenticator app"},
        {"Fernwick Gardens did not accept the two-factor code",
         "did not accept the two-factor code given for Site Admin"},
    };
    ASSERT_EQ(presenter_.shown.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const Alert& alert = presenter_.shown[i];
        SCOPED_TRACE(asked[i].title);
        EXPECT_EQ(alert.title.toStdString(), asked[i].title);
        EXPECT_TRUE(alert.text.contains(QString::fromUtf8(asked[i].says)))
            << alert.text.toStdString();
        ASSERT_TRUE(alert.field.has_value());
        EXPECT_TRUE(alert.field->secret);
        EXPECT_EQ(alert.buttonTitles(), (QStringList{"Log In", "Cancel"}));
    }

    // The same arguments every time; the code only as the second line of the runs after
    // the site asked for it.
    const auto helperRuns = runs();
    ASSERT_EQ(helperRuns.size(), 3u);
    const std::vector<std::string> inputs = {standardInput(), standardInput("135790"),
                                             standardInput(kRightCode)};
    for (std::size_t i = 0; i < helperRuns.size(); ++i) {
        EXPECT_EQ(helperRuns[i].first, helperRuns[0].first) << "run " << i;
        EXPECT_EQ(helperRuns[i].second, inputs[i]) << "run " << i;
    }
    EXPECT_NE(helperRuns[0].first.find("-volumeName"), std::string::npos) << helperRuns[0].first;

    // Nothing of the codes in the site manager's log or its list of sites.
    app_->applicationWillTerminate();
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("135790"), std::string::npos) << line;
        EXPECT_EQ(line.find(kRightCode), std::string::npos) << line;
    }
    const std::string saved = readWholeFile(folder_ + "/sites.json").value_or("");
    EXPECT_EQ(saved.find(kRightCode), std::string::npos);
}

// Cancel, and a field left empty: no helper is started for the answer, and the site is
// idle; the empty field asks again.
TEST_F(TwoFactorTest, CancelLeavesTheSiteIdle) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    presenter_.answers = {QStringLiteral("Log In"), QStringLiteral("Cancel")};
    presenter_.typed = {QStringLiteral("   ")};
    EESiteProfile* profile = connectNewSite(site);
    ASSERT_TRUE(waitFor([&] { return presenter_.shown.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(presenter_.shown[0].title, presenter_.shown[1].title);
    ASSERT_TRUE(
        waitFor([&] { return profile->idle() && profile->connection().helperPid() == -1; }));
    bool settled = false;
    notices_->afterPendingNotices([&] { settled = true; });
    ASSERT_TRUE(waitFor([&] { return settled; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(profile->idle());
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(presenter_.shown.size(), 2u);
    EXPECT_EQ(app_->window()->connectButton()->text(), QStringLiteral("Connect"));
}

// Log In to Control Panel logs in on its own, and a login that asks for the code asks for
// it the same way: the answer is the next login's code, and one the site does not take is
// said so. (The devsite's status is made to owe the code; it has no two-factor form, so
// no code is ever taken.)
TEST_F(TwoFactorTest, LogInToControlPanelAsksForTheCodeTheSameWay) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    launchApp();
    EESiteProfile* profile =
        addProfile(QString::fromStdString(site.cpURL()), QString::fromUtf8(kUser),
                   QString::fromUtf8(kPassword), QStringLiteral("Fernwick Gardens"));
    app_->setSelectedProfile(profile);
    site.control({{"fail",
                   {{"command", "status"},
                    {"count", 50},
                    {"mode", "answer"},
                    {"body", R"({"success": false, "logged_in": false, "problem": "mfa_required",
                                "error": "This login owes its two-factor code."})"}}}});
    presenter_.answers = {QStringLiteral("Log In"), QStringLiteral("Cancel")};
    presenter_.typed = {QString::fromLatin1(kRightCode)};
    std::optional<QString> opened;
    app_->window()->profileView()->loginToCP([&](const QString& made) { opened = made; });
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(opened->isEmpty());
    EXPECT_TRUE(opener_.opened.empty());
    ASSERT_EQ(presenter_.shown.size(), 2u);
    EXPECT_EQ(presenter_.shown[0].title,
              QStringLiteral("Fernwick Gardens asks for a two-factor code"));
    EXPECT_EQ(presenter_.shown[1].title,
              QStringLiteral("Fernwick Gardens did not accept the two-factor code"));
    EXPECT_TRUE(presenter_.shown[1].field.has_value());
    EXPECT_FALSE(
        presenter_.shownWithTitle(QStringLiteral("Could Not Log In to the Control Panel")));
}

} // namespace
} // namespace quillet::test
