// Site profiles: derived values, equality and copies, the matching rule, the helper
// notices, starting and supervising the helper, the keyring entry, the favicon and the
// site label.
#include "AppTestSupport.h"
#include "DevsiteProcess.h"
#include "app/core/EESiteProfile.h"
#include "app/core/HelperLauncher.h"
#include "app/core/SiteEventRouter.h"
#include "app/core/SiteListModel.h"
#include "model/base/SharedUtilities.h"
#include "platform/Keyring.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <csignal>
#include <fstream>
#include <sys/wait.h>

namespace quillet::test {

using namespace quillet::manager;
namespace {

ProfileServices bare() {
    return ProfileServices{nullptr, nullptr, nullptr, {}, false};
}

// Collects a profile's in-process notices, and the names of the problems it reports.
struct Posted {
    explicit Posted(EESiteProfile& profile) {
        QObject::connect(&profile, &EESiteProfile::posted,
                         [this](const QString& name) { names.append(name); });
        QObject::connect(&profile, &EESiteProfile::problemFound,
                         [this](const ProblemReport& report) {
                             names.append(SiteProblems::name(report.problem));
                             said.append(report.said);
                         });
    }
    QStringList names;
    QStringList said;
};

TEST(SiteProfileTest, CreationValuesAndDerivedValues) {
    EESiteProfile profile(bare());
    EXPECT_EQ(profile.name(), QStringLiteral("Add New Site"));
    ASSERT_EQ(profile.icon().size(), 2u);
    EXPECT_EQ(profile.icon()[0].size(), QSize(48, 48));
    EXPECT_EQ(profile.icon()[1].size(), QSize(16, 16));
    EXPECT_TRUE(profile.isNew());
    EXPECT_TRUE(profile.idle());
    EXPECT_FALSE(profile.hasInformation());
    EXPECT_EQ(profile.hiddenPasswordString(), QString());
    EXPECT_EQ(profile.connectionStatusDescription(), QStringLiteral("Connect"));
    EXPECT_EQ(EESiteProfile::mutableKeys(), (QStringList{"name", "username", "cp_url", "icon"}));

    // Nine bullets whatever the password's length.
    const QString nine =
        QString::fromUtf8("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    profile.setPassword(QStringLiteral("x"));
    EXPECT_EQ(profile.hiddenPasswordString(), nine);
    profile.setPassword(QString(40, QLatin1Char('y')));
    EXPECT_EQ(profile.hiddenPasswordString(), nine);
    EXPECT_TRUE(profile.hasInformation());
}

TEST(SiteProfileTest, HostDetailsAreURLEncoded) {
    EESiteProfile profile(bare());
    EXPECT_EQ(profile.hostDetails(),
              (HostDetails{{"username", ""}, {"password", ""}, {"adminURL", ""}}));
    profile.setCpURL(QUrl(QStringLiteral("https://example.com:8443/system")));
    profile.setUsername(QStringLiteral("Jane Doe"));
    profile.setPassword(QStringLiteral("p&ss=wörd"));
    EXPECT_EQ(profile.hostDetails(),
              (HostDetails{{"username", "Jane%20Doe"},
                           {"password", "p%26ss%3Dw%C3%B6rd"},
                           {"adminURL", "https://example.com:8443/system"}}));
}

TEST(SiteProfileTest, EqualityAndCopies) {
    EESiteProfile a(bare());
    EESiteProfile b(bare());
    // Without a URL a profile equals only itself.
    EXPECT_TRUE(profilesEqual(a, a));
    EXPECT_FALSE(profilesEqual(a, b));
    for (EESiteProfile* p : {&a, &b}) {
        p->setCpURL(QUrl(QStringLiteral("http://example.com/system")));
        p->setUsername(QStringLiteral("admin"));
        p->setName(QStringLiteral("Example"));
    }
    EXPECT_TRUE(profilesEqual(a, b));
    b.setUsername(QStringLiteral("editor"));
    EXPECT_FALSE(profilesEqual(a, b));

    a.setPassword(QStringLiteral("secret"));
    const std::unique_ptr<EESiteProfile> copy = EESiteProfile::copyOf(a);
    EXPECT_FALSE(copy->isNew());
    EXPECT_FALSE(copy->cpURL().has_value());
    EXPECT_EQ(copy->name(), a.name());
    EXPECT_EQ(copy->username(), a.username());
    EXPECT_EQ(copy->password(), a.password());
    EXPECT_FALSE(copy->connected());
}

struct MatchCase {
    const char* profileUser;
    SiteIdentity identity;
    bool matches;
};

class MatchingRuleTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchingRuleTest, ComparesTheEncodedUserName) {
    EESiteProfile profile(bare());
    profile.setCpURL(QUrl(QStringLiteral("http://example.com/system")));
    profile.setUsername(QString::fromUtf8(GetParam().profileUser));
    EXPECT_EQ(profile.notificationIsAboutThisSite(GetParam().identity), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchingRuleTest,
    ::testing::Values(
        MatchCase{"admin", helperIdentity("http://example.com/system", "admin"), true},
        MatchCase{"Jane Doe", helperIdentity("http://example.com/system", "Jane%20Doe"), true},
        MatchCase{"Jane Doe", helperIdentity("http://example.com/system", "Jane Doe"), false},
        MatchCase{"admin", helperIdentity("http://example.com/system", "editor"), false},
        MatchCase{"admin", helperIdentity("http://example.com/other", "admin"), false},
        MatchCase{"admin",
                  {{"cp_url", "http://example.com/system"},
                   {"username", "admin"},
                   {"source", "Quillet App"}},
                  false},
        MatchCase{"admin", {{"source", "Quillet App"}}, false},
        MatchCase{"admin", {{"source", "Quillet Helper"}}, false}));

// What each helper notice does to a profile that is connecting.
struct NoticeCase {
    const char* notice;
    bool connecting;
    bool connected;
    const char* relayed; // "" for none
};

class HelperNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(HelperNoticeTest, ChangesStateOrRelays) {
    EESiteProfile profile(bare());
    profile.setCpURL(QUrl(QStringLiteral("http://example.com/system")));
    profile.setUsername(QStringLiteral("admin"));
    const SiteIdentity about = helperIdentity("http://example.com/system", "admin");
    profile.helperNotice(QStringLiteral("FWKNotificationAttemptingLogin"), about);
    ASSERT_TRUE(profile.connecting());
    Posted posted(profile);
    const NoticeCase& c = GetParam();
    profile.helperNotice(QLatin1String(c.notice), about);
    EXPECT_EQ(profile.connecting(), c.connecting);
    EXPECT_EQ(profile.connected(), c.connected);
    const QString relayed = QString::fromLatin1(c.relayed);
    EXPECT_EQ(posted.names, relayed.isEmpty() ? QStringList() : QStringList{relayed});

    // The same notice about another site changes nothing.
    EESiteProfile other(bare());
    other.setCpURL(QUrl(QStringLiteral("http://example.com/system")));
    other.setUsername(QStringLiteral("editor"));
    Posted otherPosted(other);
    other.helperNotice(QLatin1String(c.notice), about);
    EXPECT_TRUE(other.idle());
    EXPECT_TRUE(otherPosted.names.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelperNoticeTest,
    ::testing::Values(
        NoticeCase{"FWKNotificationLoginSuccessful", false, true, ""},
        NoticeCase{"FWKNotificationDidUnmount", false, false, ""},
        NoticeCase{"EENotificationLoginFailed", false, false, "login failed"},
        NoticeCase{"FWKNotificationNoModuleResponse", true, false, "module missing"},
        // Told once the volume is mounted, not while connecting.
        NoticeCase{"FWKNotificationNoSiteDefault", true, false, ""},
        NoticeCase{"FWKNotificationRecieved403", true, false, "forbidden"},
        NoticeCase{"FWKNotificationRecieved500", true, false, "server error"},
        NoticeCase{"FWKNotificationRequestFailed", true, false, "request failed"},
        NoticeCase{"FWKNotificationLoginAPIVersionMismatch", true, false, "wrong module version"},
        NoticeCase{"EENotificationLoginError", true, false, "no login page"},
        NoticeCase{"FWKNotificationInvalidSiteDetails", true, false, "no login page"},
        NoticeCase{"FWKNotificationFileSyncDetected", true, false, "file sync on"},
        NoticeCase{"FWKNotificationLoginNotAnAdmin", true, false, "not a template editor"},
        NoticeCase{"FWKNotificationMountFailed", true, false, "mount failed"},
        NoticeCase{"FWKNotificationMFARequired", true, false, "two-factor code needed"},
        NoticeCase{"FWKNotificationDidMount", true, false, ""}));

// The site without a default group is told once its volume is mounted: at once when the
// helper says so after the mount, after the mount when an older helper says so before,
// and never when the mount fails or the site is ejected first.
TEST(SiteProfileTest, NoSiteDefaultIsToldOnlyOnceTheVolumeIsMounted) {
    struct Case {
        const char* name;
        QStringList notices;
        bool told;
    };
    const Case cases[] = {
        {"after the mount",
         {"FWKNotificationLoginSuccessful", "FWKNotificationDidMount",
          "FWKNotificationNoSiteDefault"},
         true},
        {"before the mount",
         {"FWKNotificationLoginSuccessful", "FWKNotificationNoSiteDefault",
          "FWKNotificationDidMount"},
         true},
        {"and the mount failed",
         {"FWKNotificationLoginSuccessful", "FWKNotificationNoSiteDefault",
          "FWKNotificationMountFailed", "FWKNotificationDidUnmount", "FWKNotificationDidMount"},
         false},
        {"and the site was ejected",
         {"FWKNotificationLoginSuccessful", "FWKNotificationNoSiteDefault", "eject",
          "FWKNotificationLoginSuccessful", "FWKNotificationDidMount"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EESiteProfile profile(bare());
        profile.setCpURL(QUrl(QStringLiteral("http://example.com/admin.php")));
        profile.setUsername(QStringLiteral("admin"));
        const SiteIdentity about = helperIdentity("http://example.com/admin.php", "admin");
        Posted posted(profile);
        for (const QString& notice : c.notices) {
            if (notice == QLatin1String("eject")) {
                profile.eject();
            } else {
                profile.helperNotice(notice, about);
            }
        }
        EXPECT_EQ(posted.names.count(QStringLiteral("no site default")), c.told ? 1 : 0)
            << posted.names.join(QLatin1Char(',')).toStdString();
    }
}

// A change to a file that failed for a reason the user must act on is told about the file,
// and asked about once for the site; a refusal of the change is told about the file only.
TEST(SiteProfileTest, AFileNoticeOfAProblemToActOnIsAskedAboutOnce) {
    EESiteProfile profile(bare());
    profile.setCpURL(QUrl(QStringLiteral("http://example.com/admin.php")));
    profile.setUsername(QStringLiteral("admin"));
    SiteIdentity about = helperIdentity("http://example.com/admin.php", "admin");
    profile.helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"), about);
    profile.helperNotice(QStringLiteral("FWKNotificationDidMount"), about);
    Posted posted(profile);
    int files = 0;
    QObject::connect(&profile, &EESiteProfile::fileNotice, [&] { ++files; });
    about[kNoticePathKey] = "/news/index.php";
    about[kNoticeFailureKey] = "not allowed";
    profile.helperNotice(QStringLiteral("FWKNotificationSaveFailed"), about);
    about[kNoticeFailureKey] = "module not installed";
    profile.helperNotice(QStringLiteral("FWKNotificationSaveFailed"), about);
    profile.helperNotice(QStringLiteral("FWKNotificationOperationFailed"), about);
    EXPECT_EQ(files, 3);
    EXPECT_EQ(posted.names, QStringList{QStringLiteral("module not installed")});
}

// A login's notice names the kind where it can, and says what the site said: the problem
// is that kind, with those words; without them it is what the notice has always meant.
TEST(SiteProfileTest, ALoginNoticeIsTheKindItNamesWithWhatTheSiteSaid) {
    EESiteProfile profile(bare());
    profile.setCpURL(QUrl(QStringLiteral("http://example.com/admin.php")));
    profile.setUsername(QStringLiteral("admin"));
    SiteIdentity about = helperIdentity("http://example.com/admin.php", "admin");
    Posted posted(profile);
    profile.helperNotice(QStringLiteral("FWKNotificationAttemptingLogin"), about);
    profile.helperNotice(QStringLiteral("FWKNotificationNoModuleResponse"), about);
    about[kNoticeFailureKey] = "module not installed";
    about[kNoticeReasonKey] = "the add-on is not installed";
    profile.helperNotice(QStringLiteral("FWKNotificationAttemptingLogin"), about);
    profile.helperNotice(QStringLiteral("EENotificationLoginFailed"), about);
    EXPECT_EQ(posted.names, (QStringList{"module missing", "module not installed"}));
    EXPECT_EQ(posted.said, (QStringList{"", "the add-on is not installed"}));
    EXPECT_TRUE(profile.idle());
}

TEST(SiteProfileTest, EjectOnAnIdleProfileOnlyPostsSiteDisconnected) {
    EESiteProfile profile(bare());
    Posted posted(profile);
    profile.eject();
    EXPECT_EQ(posted.names, QStringList{QStringLiteral("SiteDisconnected")});
    EXPECT_TRUE(profile.idle());
}

TEST(SiteProfileTest, ConnectWithAMissingDetailStartsNothing) {
    const std::string folder = makeTestFolder("missing-detail");
    ProgramHelperLauncher launcher(writeFakeHelper(folder, "exit 0"));
    EESiteProfile profile(ProfileServices{nullptr, &launcher, nullptr, {}, false});
    profile.setCpURL(QUrl(QStringLiteral("http://127.0.0.1:1/system")));
    profile.setUsername(QStringLiteral("admin"));
    Posted posted(profile);
    profile.connect();
    EXPECT_EQ(posted.names, QStringList{QStringLiteral("no password")});
    EXPECT_TRUE(profile.idle());
    EXPECT_EQ(profile.connection().helperPid(), -1);
    EXPECT_FALSE(std::ifstream(folder + "/args").good());
}

// The helper's command line and standard input, from the preferences at connect time.
TEST(SiteProfileTest, ConnectPassesArgumentsInOrderAndThePasswordOnStandardInput) {
    const std::string folder = makeTestFolder("arguments");
    ProgramHelperLauncher launcher(writeFakeHelper(folder, "exit 0"));
    UserDefaults defaults(QString::fromStdString(folder + "/Quillet.conf"));
    defaults.registerSiteManagerDefaults(QStringLiteral("3.10"));
    defaults.setBool(QLatin1String(UserDefaults::kOpenFinderWindowOnConnect), false);
    defaults.setBool(QLatin1String(UserDefaults::kDontCacheData), true);
    ::unsetenv("QUILLET_MOUNT_ROOT");
    EESiteProfile profile(ProfileServices{nullptr, &launcher, &defaults, {}, false});
    profile.setCpURL(QUrl(QStringLiteral("http://127.0.0.1:1/system")));
    profile.setUsername(QStringLiteral("Jane Doe"));
    profile.setPassword(QString()); // an empty password counts as set
    Posted posted(profile);
    profile.connect();
    EXPECT_TRUE(profile.connecting());
    EXPECT_EQ(posted.names.value(0), QStringLiteral("ConnectStarted"));
    ASSERT_TRUE(waitFor([&] { return profile.connection().helperPid() == -1 && profile.idle(); }));
    const std::string args = readWholeFile(folder + "/args").value_or("");
    // The volume's name is chosen at the first connect (the host's, no volume of that name
    // being mounted), and kept.
    EXPECT_EQ(args, "--args\n-admin_url\nhttp://127.0.0.1:1/system\n-username\nJane%20Doe\n"
                    "-openFinderWindowOnConnect\n0\n-dontCacheData\n1\n-checkBeforeSave\n1\n"
                    "-pollInterval\n10\n-volumeName\n127.0.0.1\n");
    EXPECT_EQ(profile.volumeName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(readWholeFile(folder + "/stdin").value_or("?"), "\n");

    profile.setPassword(QStringLiteral("p&ss wörd"));
    defaults.setBool(QLatin1String(UserDefaults::kOpenFinderWindowOnConnect), true);
    defaults.setBool(QLatin1String(UserDefaults::kDontCacheData), false);
    defaults.setBool(QLatin1String(UserDefaults::kCheckBeforeSave), false);
    defaults.setValue(QLatin1String(UserDefaults::kPollInterval), 0);
    profile.setSite(QStringLiteral("shop"));
    profile.connect();
    ASSERT_TRUE(waitFor([&] { return profile.connection().helperPid() == -1 && profile.idle(); }));
    EXPECT_NE(readWholeFile(folder + "/args")
                  .value_or("")
                  .find("-openFinderWindowOnConnect\n1\n-dontCacheData\n0\n-checkBeforeSave\n0\n"
                        "-pollInterval\n0\n-volumeName\n127.0.0.1\n-site\nshop\n"),
              std::string::npos);
    EXPECT_EQ(readWholeFile(folder + "/stdin").value_or(""), "p%26ss%20w%C3%B6rd\n");
    // The password never appears among the arguments.
    EXPECT_EQ(readWholeFile(folder + "/args").value_or("").find("ss"), std::string::npos);
}

// A helper that ends without a word about its site returns the profile to Idle and
// tells the user what it last wrote.
TEST(SiteProfileTest, HelperEndingSilentlyReturnsToIdleWithItsLastLine) {
    const std::string folder = makeTestFolder("silent-helper");
    ProgramHelperLauncher launcher(writeFakeHelper(
        folder, "echo 'quillet-fuse-helper: starting' >&2\n"
                "echo 'quillet-fuse-helper: invalid parameters passed' >&2\nexit 1"));
    HelperNoticeCenter notices;
    ProfileServices services{nullptr, &launcher, nullptr, {}, false};
    services.afterPendingNotices = [&notices](std::function<void()> then) {
        notices.afterPendingNotices(std::move(then));
    };
    EESiteProfile profile(services);
    profile.setCpURL(QUrl(QStringLiteral("http://127.0.0.1:1/system")));
    profile.setUsername(QStringLiteral("admin"));
    profile.setPassword(QStringLiteral("pw"));
    Posted posted(profile);
    profile.connect();
    ASSERT_TRUE(waitFor([&] { return posted.names.contains(QStringLiteral("helper ended")); }));
    EXPECT_TRUE(profile.idle());
    EXPECT_EQ(profile.connection().lastHelperErrorLine(),
              QStringLiteral("quillet-fuse-helper: invalid parameters passed"));
}

TEST(SiteProfileTest, HelperThatCannotStartIsReportedAtOnce) {
    ProgramHelperLauncher launcher("/nonexistent/quillet-fuse-helper");
    EESiteProfile profile(ProfileServices{nullptr, &launcher, nullptr, {}, false});
    profile.setCpURL(QUrl(QStringLiteral("http://127.0.0.1:1/system")));
    profile.setUsername(QStringLiteral("admin"));
    profile.setPassword(QStringLiteral("pw"));
    Posted posted(profile);
    profile.connect();
    EXPECT_EQ(posted.names,
              (QStringList{QStringLiteral("ConnectStarted"), QStringLiteral("helper ended")}));
    EXPECT_TRUE(profile.idle());
    EXPECT_TRUE(
        profile.connection().lastHelperErrorLine().contains(QStringLiteral("no such program")));
}

// A helper that said something about the site and then ended (file sync on, not an
// administrator) ends the connection without a second alert; also one that ends before
// the bus can tell which process sent its notice (they count by their token).
TEST(SiteProfileTest, HelperEndingAfterANoticeAboutTheSiteOnlyReturnsToIdle) {
    for (const bool exitAtOnce : {false, true}) {
        SCOPED_TRACE(exitAtOnce ? "ends at once" : "ends when told");
        const std::string folder = makeTestFolder("noticed-helper");
        // The stand-in posts the file-sync notice over the bus as the real helper would.
        ProgramHelperLauncher launcher(writeFakeHelper(
            folder, "exec '" + std::string(QUILLET_BIN_DIR) + "/post_notices' " +
                        (exitAtOnce ? "--exit " : "") +
                        "'http://127.0.0.1:1/system' admin FWKNotificationFileSyncDetected"));
        HelperNoticeCenter notices;
        ASSERT_TRUE(notices.isConnected());
        ProfileServices services{nullptr, &launcher, nullptr, {}, false};
        services.afterPendingNotices = [&notices](std::function<void()> then) {
            notices.afterPendingNotices(std::move(then));
        };
        SiteListModel sites;
        EESiteProfile& profile = *sites.append(std::make_unique<EESiteProfile>(services));
        SiteEventRouter router(sites, &notices, false);
        profile.setCpURL(QUrl(QStringLiteral("http://127.0.0.1:1/system")));
        profile.setUsername(QStringLiteral("admin"));
        profile.setPassword(QStringLiteral("pw"));
        Posted posted(profile);
        profile.connect();
        ASSERT_TRUE(waitFor([&] { return posted.names.contains(QStringLiteral("file sync on")); }));
        if (!exitAtOnce) {
            ::kill(profile.connection().helperPid(), SIGTERM);
        }
        ASSERT_TRUE(
            waitFor([&] { return profile.connection().helperPid() == -1 && profile.idle(); }));
        bool settled = false;
        notices.afterPendingNotices([&] { settled = true; });
        ASSERT_TRUE(waitFor([&] { return settled; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(posted.names.contains(QStringLiteral("helper ended")));
        EXPECT_FALSE(posted.names.contains(QStringLiteral("helper stopped")));
    }
}

// Two sites of one multi-site install share the control panel and the member, so every
// notice of either helper is about both: each reaches only the connection whose helper
// posted it, and a third site of the install, not connected, hears none.
TEST(SiteProfileTest, EachHelpersNoticesReachOnlyItsOwnConnection) {
    using State = SiteConnection::State;
    struct Case {
        const char* name;
        const char* gardens; // what the helper of each site posts
        const char* shop;
        State gardensState;
        State shopState;
        QStringList gardensTold; // the problems each site tells of
        QStringList shopTold;
    };
    const Case cases[] = {
        {"one logs in",
         "FWKNotificationLoginSuccessful",
         "FWKNotificationAttemptingLogin",
         State::Connected,
         State::Connecting,
         {},
         {}},
        {"one's login fails",
         "FWKNotificationLoginSuccessful",
         "EENotificationLoginFailed",
         State::Connected,
         State::Idle,
         {},
         {"login failed"}},
        {"one's site fails",
         "FWKNotificationLoginSuccessful FWKNotificationRecieved500",
         "FWKNotificationLoginSuccessful",
         State::Connected,
         State::Connected,
         {"server error"},
         {}},
        {"one unmounts",
         "FWKNotificationLoginSuccessful",
         "FWKNotificationLoginSuccessful FWKNotificationDidUnmount",
         State::Connected,
         State::Idle,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelperNoticeCenter notices;
        ASSERT_TRUE(notices.isConnected());
        SiteListModel sites;
        SiteEventRouter router(sites, &notices, false);
        struct Site {
            std::string folder;
            std::unique_ptr<ProgramHelperLauncher> launcher;
            EESiteProfile* profile = nullptr;
            QStringList told;
        };
        std::vector<Site> install(3);
        const char* names[] = {"gardens", "shop", "blog"};
        const char* posts[] = {c.gardens, c.shop, ""};
        for (std::size_t i = 0; i < install.size(); ++i) {
            Site& site = install[i];
            site.folder = makeTestFolder(std::string("own-connection-") + names[i]);
            site.launcher = std::make_unique<ProgramHelperLauncher>(writeFakeHelper(
                site.folder, "exec '" + std::string(QUILLET_BIN_DIR) +
                                 "/post_notices' 'http://127.0.0.1:1/system' admin " + posts[i] +
                                 " 2> '" + site.folder + "/posted'"));
            ProfileServices services{nullptr, site.launcher.get(), nullptr, {}, false};
            services.afterPendingNotices = [&notices](std::function<void()> then) {
                notices.afterPendingNotices(std::move(then));
            };
            site.profile = sites.append(std::make_unique<EESiteProfile>(services));
            site.profile->setCpURL(QUrl(QStringLiteral("http://127.0.0.1:1/system")));
            site.profile->setUsername(QStringLiteral("admin"));
            site.profile->setPassword(QStringLiteral("pw"));
            site.profile->setSite(QString::fromLatin1(names[i]));
            QObject::connect(site.profile, &EESiteProfile::problemFound,
                             [&site](const ProblemReport& report) {
                                 site.told.append(SiteProblems::name(report.problem));
                             });
        }
        install[0].profile->connect();
        install[1].profile->connect();
        ASSERT_TRUE(waitFor([&] {
            return readWholeFile(install[0].folder + "/posted").value_or("").find("posted") !=
                       std::string::npos &&
                   readWholeFile(install[1].folder + "/posted").value_or("").find("posted") !=
                       std::string::npos;
        }));
        bool settled = false;
        notices.afterPendingNotices([&] { settled = true; });
        ASSERT_TRUE(waitFor([&] { return settled; }));
        QCoreApplication::processEvents();

        EXPECT_EQ(install[0].profile->connection().state(), c.gardensState);
        EXPECT_EQ(install[1].profile->connection().state(), c.shopState);
        EXPECT_EQ(install[0].told, c.gardensTold);
        EXPECT_EQ(install[1].told, c.shopTold);
        EXPECT_TRUE(install[2].profile->idle());
        EXPECT_TRUE(install[2].told.isEmpty());

        for (Site& site : install) {
            site.profile->eject();
        }
        ASSERT_TRUE(waitFor([&] {
            return install[0].profile->connection().helperPid() == -1 &&
                   install[1].profile->connection().helperPid() == -1;
        }));
    }
}

TEST(SiteProfileTest, CancellingAConnectionStopsTheHelper) {
    const std::string folder = makeTestFolder("cancel");
    ProgramHelperLauncher launcher(writeFakeHelper(folder, "exec sleep 300"));
    EESiteProfile profile(ProfileServices{nullptr, &launcher, nullptr, {}, false});
    profile.setCpURL(QUrl(QStringLiteral("http://127.0.0.1:1/system")));
    profile.setUsername(QStringLiteral("admin"));
    profile.setPassword(QStringLiteral("pw"));
    Posted posted(profile);
    profile.connect();
    const pid_t pid = profile.connection().helperPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(profile.connecting());
    profile.eject();
    EXPECT_TRUE(profile.idle());
    EXPECT_EQ(profile.connection().helperPid(), -1);
    // The helper got SIGTERM and is reaped; no alert follows a cancel.
    ASSERT_TRUE(waitFor([pid] { return ::kill(pid, 0) != 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(posted.names.contains(QStringLiteral("helper ended")));
}

// --- favicon ---

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(FaviconTest, LargeSquareIconsAreUsedAsTheyAre) {
    bool composited = true;
    const std::optional<ProfileIcon> icon =
        SiteFavicon::iconFromFaviconData(png(solid(64, 64, Qt::red)), &composited);
    ASSERT_TRUE(icon.has_value());
    EXPECT_FALSE(composited);
    ASSERT_EQ(icon->size(), 1u);
    EXPECT_EQ(icon->front().size(), QSize(64, 64));
}

TEST(FaviconTest, SmallOrOblongIconsAreDrawnOntoTheBackground) {
    for (const QSize size : {QSize(16, 16), QSize(48, 32)}) {
        bool composited = false;
        const std::optional<ProfileIcon> icon = SiteFavicon::iconFromFaviconData(
            png(solid(size.width(), size.height(), Qt::red)), &composited);
        ASSERT_TRUE(icon.has_value());
        EXPECT_TRUE(composited);
        ASSERT_EQ(icon->size(), 2u);
        EXPECT_EQ((*icon)[0].size(), QSize(48, 48));
        EXPECT_EQ((*icon)[1].size(), size);
        // The favicon fills 16 by 16 at (2, 17) from the bottom-left corner.
        EXPECT_EQ((*icon)[0].pixelColor(10, 48 - 17 - 8), QColor(Qt::red));
        EXPECT_NE((*icon)[0].pixelColor(30, 10), QColor(Qt::red));
    }
}

TEST(FaviconTest, DataThatIsNoImageChangesNothing) {
    EXPECT_FALSE(SiteFavicon::iconFromFaviconData(QByteArray()).has_value());
    EXPECT_FALSE(SiteFavicon::iconFromFaviconData(QByteArray("<html>404</html>")).has_value());
}

// The front page's icon links, as real sites write them, to the address asked for.
struct IconLinkCase {
    const char* name;
    const char* page;
    const char* expected;                        // "svg-or-ico": see the SVG case
    const char* pageURL = "http://example.com/"; // where the front page was served
};

class IconLinkTest : public ::testing::TestWithParam<IconLinkCase> {};

TEST_P(IconLinkTest, ChoosesTheIconForTheList) {
    const IconLinkCase& c = GetParam();
    QString expected = QString::fromUtf8(c.expected);
    if (expected == QLatin1String("svg-or-ico")) {
        // An SVG icon counts when Qt has its image plugin.
        expected = QImageReader::supportedMimeTypes().contains("image/svg+xml")
                       ? QStringLiteral("http://example.com/f.svg")
                       : QStringLiteral("http://example.com/f.ico");
    }
    EXPECT_EQ(SiteFavicon::faviconURL(QString::fromUtf8(c.page), QUrl(QString::fromUtf8(c.pageURL)))
                  .toString(),
              expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IconLinkTest,
    ::testing::Values(
        IconLinkCase{"TypeAfterHref", R"(<link rel="icon" href="/f.png" type="image/png">)",
                     "http://example.com/f.png"},
        IconLinkCase{"MinifiedPage",
                     R"(<html><head><link rel="stylesheet" href="/s.css"><link rel="icon" )"
                     R"(href="/f.ico"><link rel="canonical" href="/x"><script src="/a.js">)"
                     R"(</script></head><body><a href="/about">About</a></body></html>)",
                     "http://example.com/f.ico"},
        IconLinkCase{"HrefBeforeRel", R"(<link href="/f.png" rel="icon">)",
                     "http://example.com/f.png"},
        IconLinkCase{"UpperCaseAndUnquoted", R"(<LINK REL="Shortcut Icon" HREF=/S.ico>)",
                     "http://example.com/S.ico"},
        IconLinkCase{"RelativeToThePageNotTheControlPanel",
                     R"(<link rel="shortcut icon" href="fav.png">)", "http://example.com/fav.png"},
        IconLinkCase{"RelativeToWhereARedirectLed", R"(<link rel="icon" href="f.png">)",
                     "https://www.example.com/blog/f.png", "https://www.example.com/blog/"},
        IconLinkCase{"BaseHref",
                     R"(<head><base href="https://static.example.org/assets/">)"
                     R"(<link rel="icon" href="img/f.png"></head>)",
                     "https://static.example.org/assets/img/f.png"},
        IconLinkCase{"OtherHost", R"(<link rel="icon" href="https://cdn.example.net/i.ico">)",
                     "https://cdn.example.net/i.ico"},
        IconLinkCase{"NoIconLink", "<html>no icon</html>", "http://example.com/favicon.ico"},
        IconLinkCase{"NoIconLinkBelowAFolder", "<html></html>", "https://example.com/favicon.ico",
                     "https://example.com/blog/"},
        IconLinkCase{"RelIsATokenList", R"(<link rel="preload iconfont" href="/font.woff">)",
                     "http://example.com/favicon.ico"},
        IconLinkCase{"MaskIconIsNoIcon", R"(<link rel="mask-icon" href="/pin.svg" color="#000">)",
                     "http://example.com/favicon.ico"},
        IconLinkCase{
            "EmptyOrScriptHref",
            R"html(<link rel="icon" href=""><link rel="icon" href="javascript:void(0)">)html",
            "http://example.com/favicon.ico"},
        IconLinkCase{"TheListsSize",
                     R"(<link rel="icon" sizes="192x192" href="/192.png">)"
                     R"(<link rel="icon" sizes="16x16" href="/16.png">)"
                     R"(<link rel="icon" sizes="32x32" href="/32.png">)",
                     "http://example.com/16.png"},
        IconLinkCase{"ClosestAboveTheListsSize",
                     R"(<link rel="icon" sizes="64x64" href="/64.png">)"
                     R"(<link rel="icon" sizes="32x32 48x48" href="/32.png">)",
                     "http://example.com/32.png"},
        IconLinkCase{
            "UnknownSizeBeforeTooSmall",
            R"(<link rel="icon" sizes="8x8" href="/8.png"><link rel="icon" href="/f.ico">)",
            "http://example.com/f.ico"},
        IconLinkCase{
            "TouchIconsLast",
            R"(<link rel="apple-touch-icon" sizes="16x16" href="/touch.png">)"
            R"(<link rel="shortcut icon" href="/short.ico"><link rel="icon" href="/f.ico">)",
            "http://example.com/f.ico"},
        IconLinkCase{"ShortcutBeforeTouch",
                     R"(<link rel="apple-touch-icon" href="/touch.png">)"
                     R"(<link rel="shortcut icon" href="/short.ico">)",
                     "http://example.com/short.ico"},
        IconLinkCase{"OnlyATouchIcon", R"(<link rel="apple-touch-icon" href="/touch.png">)",
                     "http://example.com/touch.png"},
        IconLinkCase{"SVGWhenQtDrawsIt",
                     R"(<link rel="icon" href="/f.ico"><link rel="icon" type="image/svg+xml" )"
                     R"(href="/f.svg">)",
                     "svg-or-ico"}),
    [](const auto& info) { return std::string(info.param.name); });

class SiteFetchTest : public ::testing::Test {
  protected:
    DevsiteProcess site_{{"--username", "admin", "--password", "secret"}};
};

TEST_F(SiteFetchTest, FaviconFromTheSiteIsComposited) {
    ASSERT_TRUE(site_.running());
    EESiteProfile profile(ProfileServices{nullptr, nullptr, nullptr, {}, true});
    Posted posted(profile);
    QSignalSpy iconChanged(&profile, &EESiteProfile::iconChanged);
    profile.setCpURL(QUrl(QString::fromStdString(site_.cpURL())));
    ASSERT_TRUE(
        waitFor([&] { return posted.names.contains(QStringLiteral("SiteIconWasUpdated")); }));
    ASSERT_EQ(profile.icon().size(), 2u);
    EXPECT_EQ(profile.icon()[1].size(), QSize(16, 16));

    // A large square icon is used as it is, without a notice.
    site_.control({{"favicon", "large"}});
    posted.names.clear();
    iconChanged.clear();
    profile.fetchFavicon();
    ASSERT_TRUE(waitFor([&] { return iconChanged.count() > 0; }));
    ASSERT_EQ(profile.icon().size(), 1u);
    EXPECT_EQ(profile.icon()[0].size(), QSize(64, 64));
    EXPECT_TRUE(posted.names.isEmpty());
}

TEST_F(SiteFetchTest, SiteLabelReplacesTheName) {
    ASSERT_TRUE(site_.running());
    EESiteProfile profile(bare());
    profile.setCpURL(QUrl(QString::fromStdString(site_.cpURL())));
    profile.setUsername(QStringLiteral("admin"));
    profile.setPassword(QStringLiteral("secret"));
    profile.setName(QStringLiteral("My own name"));
    Posted posted(profile);
    bool done = false;
    profile.updateSiteLabel([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(profile.name(), QStringLiteral("Fernwick Gardens"));
    EXPECT_EQ(posted.names, QStringList{QStringLiteral("SiteLabelWasUpdated")});
}

struct HostRuleCase {
    const char* url;
    const char* name;
    const char* expected;
};

class SiteLabelHostRuleTest : public ::testing::TestWithParam<HostRuleCase> {};

// No label to be had (nothing answers on port 1 of these loopback names): a new
// profile is named after its host, without a leading "www.".
TEST_P(SiteLabelHostRuleTest, NamesANewProfileAfterItsHost) {
    EESiteProfile profile(bare());
    profile.setCpURL(QUrl(QString::fromLatin1(GetParam().url)));
    profile.setUsername(QStringLiteral("admin"));
    profile.setPassword(QStringLiteral("pw"));
    profile.setName(QString::fromLatin1(GetParam().name));
    bool done = false;
    profile.updateSiteLabel([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(profile.name(), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteLabelHostRuleTest,
                         ::testing::Values(HostRuleCase{"http://www.shop.localhost:1/system",
                                                        "Add New Site", "shop.localhost"},
                                           HostRuleCase{"http://blog.www.localhost:1/system",
                                                        "Add New Site", "blog.www.localhost"},
                                           HostRuleCase{"http://www.shop.localhost:1/system",
                                                        "Typed by me", "Typed by me"}));

// --- keyring (the test program's own gnome-keyring) ---

class KeyringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!keyringRunning()) {
            GTEST_SKIP() << "gnome-keyring did not start";
        }
    }
    std::optional<std::string> stored(const KeyringAttributes& attributes) {
        std::optional<KeyringLookup> result;
        keyring_.findPassword(attributes, [&](const KeyringLookup& lookup) { result = lookup; });
        waitFor([&] { return result.has_value(); });
        if (!result || result->status != KeyringLookup::Status::Found) {
            return std::nullopt;
        }
        return result->password;
    }
    SecretServiceKeyring keyring_;
};

TEST_F(KeyringTest, PasswordGoesToTheKeyringAndComesBackForTheSameSite) {
    const QUrl url(QStringLiteral("https://keyring.example:8443/system"));
    {
        EESiteProfile first(ProfileServices{&keyring_, nullptr, nullptr, {}, false});
        first.setName(QStringLiteral("Keyring Site"));
        first.setCpURL(url);
        first.setUsername(QStringLiteral("alice"));
        first.setPassword(QStringLiteral("s3cret ünïcode"));
        ASSERT_TRUE(waitFor([&] { return first.heldKeyringEntry().has_value(); }));
        const KeyringAttributes expected{"keyring.example", "alice", "/system", 8443, "https"};
        EXPECT_EQ(*first.heldKeyringEntry(), expected);
        ASSERT_TRUE(waitFor([&] { return stored(expected) == "s3cret ünïcode"; }));
    }
    // A profile read later, user name before URL, finds the password.
    EESiteProfile second(ProfileServices{&keyring_, nullptr, nullptr, {}, false});
    second.setUsername(QStringLiteral("alice"));
    second.setCpURL(url);
    ASSERT_TRUE(waitFor([&] { return second.password().has_value(); }));
    EXPECT_EQ(second.password(), QStringLiteral("s3cret ünïcode"));
}

TEST_F(KeyringTest, ChangesMoveTheEntry) {
    EESiteProfile profile(ProfileServices{&keyring_, nullptr, nullptr, {}, false});
    profile.setCpURL(QUrl(QStringLiteral("http://move.example/system")));
    profile.setUsername(QStringLiteral("bob"));
    profile.setPassword(QStringLiteral("one"));
    const KeyringAttributes first{"move.example", "bob", "/system", 0, "http"};
    ASSERT_TRUE(waitFor([&] { return stored(first) == "one"; }));

    profile.setUsername(QStringLiteral("robert"));
    const KeyringAttributes renamed{"move.example", "robert", "/system", 0, "http"};
    ASSERT_TRUE(waitFor([&] { return stored(renamed) == "one" && !stored(first); }));

    profile.setPassword(QStringLiteral("two"));
    ASSERT_TRUE(waitFor([&] { return stored(renamed) == "two"; }));

    profile.setCpURL(QUrl(QStringLiteral("https://moved.example/ee/admin.php")));
    const KeyringAttributes moved{"moved.example", "robert", "/ee/admin.php", 0, "https"};
    ASSERT_TRUE(waitFor([&] { return stored(moved) == "two" && !stored(renamed); }));

    // A cleared user name clears the entry's account; the next one typed takes it.
    profile.setUsername(std::nullopt);
    const KeyringAttributes nameless{"moved.example", "", "/ee/admin.php", 0, "https"};
    ASSERT_TRUE(waitFor([&] { return stored(nameless) == "two" && !stored(moved); }));
    profile.setUsername(QStringLiteral("rob"));
    const KeyringAttributes retyped{"moved.example", "rob", "/ee/admin.php", 0, "https"};
    ASSERT_TRUE(waitFor([&] { return stored(retyped) == "two" && !stored(nameless); }));
    EXPECT_EQ(profile.password(), QStringLiteral("two"));
}

// What is typed wins: a password typed for a site whose entry the keyring already holds
// replaces the stored one (it is what the user means now); a profile given no password
// takes the stored one.
TEST_F(KeyringTest, ATypedPasswordReplacesTheStoredOne) {
    const QUrl url(QStringLiteral("http://typed.example/system"));
    const KeyringAttributes entry{"typed.example", "dana", "/system", 0, "http"};
    {
        EESiteProfile earlier(ProfileServices{&keyring_, nullptr, nullptr, {}, false});
        earlier.setCpURL(url);
        earlier.setUsername(QStringLiteral("dana"));
        earlier.setPassword(QStringLiteral("old"));
        ASSERT_TRUE(waitFor([&] { return stored(entry) == "old"; }));
    }
    // As the edit pane commits its fields: URL, user name, then the password typed.
    EESiteProfile typed(ProfileServices{&keyring_, nullptr, nullptr, {}, false});
    typed.setCpURL(url);
    typed.setUsername(QStringLiteral("dana"));
    typed.setPassword(QStringLiteral("new"));
    ASSERT_TRUE(waitFor([&] { return typed.heldKeyringEntry().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return stored(entry) == "new"; }));
    EXPECT_EQ(typed.password(), QStringLiteral("new"));

    EESiteProfile untyped(ProfileServices{&keyring_, nullptr, nullptr, {}, false});
    untyped.setUsername(QStringLiteral("dana"));
    untyped.setCpURL(url);
    ASSERT_TRUE(waitFor([&] { return untyped.password().has_value(); }));
    EXPECT_EQ(untyped.password(), QStringLiteral("new"));
}

TEST_F(KeyringTest, AnUnreachableKeyringKeepsThePasswordInMemory) {
    UnavailableKeyring unavailable;
    EESiteProfile profile(ProfileServices{&unavailable, nullptr, nullptr, {}, false});
    QSignalSpy reported(&profile, &EESiteProfile::keyringUnavailable);
    profile.setCpURL(QUrl(QStringLiteral("http://nokeyring.example/system")));
    profile.setUsername(QStringLiteral("carol"));
    profile.setPassword(QStringLiteral("kept"));
    ASSERT_TRUE(waitFor([&] { return reported.count() > 0; }));
    EXPECT_EQ(profile.password(), QStringLiteral("kept"));
    EXPECT_FALSE(profile.heldKeyringEntry().has_value());
}

} // namespace
} // namespace quillet::test
