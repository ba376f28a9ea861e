// quillet-fuse-helper through a real FUSE mount of the devsite: its lifecycle, its
// notices on the (private) session bus, and what the kernel hands back to programs.
#include "MountFixture.h"

#include "model/base/HelperNotifications.h"
#include "model/module/EEWebInterface.h"
#include "model/site/EETemplate.h"

#include <QDBusConnection>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace quillet;
using namespace quillet::test;

namespace {

using MountTest = MountFixture;

// One volume's whole life in a single pass: attributes, contents, extended attributes and a save
// are checked while it is mounted, then SIGTERM ends the helper. The order matters, because
// whatever goes through the mount has to run before the signal, while the exit code and the
// complete notice list exist only after it.
TEST_F(MountTest, MountsServesAndUnmountsOnSIGTERM) {
    HelperProcess& helper = mount();
    std::string type, source, options;
    ASSERT_TRUE(mountedAt(mountPath_, &type, &source, &options));
    EXPECT_EQ(type, "fuse.quillet");
    EXPECT_EQ(source, std::string("quillet:") + kVolume);
    // With default_permissions the kernel itself checks the owner and mode bits reported below.
    // Without allow_other, FUSE keeps users other than the one who mounted out of the volume.
    EXPECT_NE(options.find("default_permissions"), std::string::npos);
    EXPECT_EQ(options.find("allow_other"), std::string::npos);

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mountPath_)) {
        names.insert(entry.path().filename().string());
    }
    // The trailing spaces belong to the two fixed folders' names, and other tests must spell them
    // the same way in paths. A set is compared because directory_iterator promises no order.
    EXPECT_EQ(names, (std::set<std::string>{"site", "news", "styles", "scripts", "includes",
                                            "sitemap", "Global Variables ", "Snippets "}));

    struct stat info {};
    ASSERT_EQ(::stat(at("site").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so
    // equality with 0700 also says that none of the special bits is set.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    ASSERT_EQ(::stat(at("site/about.html").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), siteText(*site_, "site", "about")->size());
    EXPECT_EQ(readFile(at("site/about.html")), siteText(*site_, "site", "about"));

    char value[64] = {};
    // getxattr returns the value's length and adds no terminating zero: 7 is the length of
    // "EEGroup", and the string below is built from exactly that many bytes.
    ASSERT_EQ(::getxattr(at("site").c_str(), "com.fernwick.class", value, sizeof value), 7);
    EXPECT_EQ(std::string(value, 7), "EEGroup");
    ASSERT_EQ(::getxattr(mountPath_.c_str(), "com.fernwick.quillet", value, sizeof value), 1);

    // The site is asked straight after this call, without a wait, so the text must have arrived
    // there by the time close returns.
    EXPECT_EQ(writeFile(at("site/about.html"), "<p>edited</p>\n"), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "<p>edited</p>\n");

    ::kill(helper.pid(), SIGTERM);
    // The process has to be gone before the checks that follow: the exit code, the detached volume
    // and the removed folder are all results of its shutdown.
    ASSERT_TRUE(helper.waitForExit()) << helper.log();
    EXPECT_EQ(helper.exitCode(), 0) << helper.log();
    EXPECT_FALSE(mountedAt(mountPath_));
    EXPECT_FALSE(std::filesystem::exists(mountPath_)); // the helper made it, and removed it
    // The notice comes over the session bus and may arrive after the process has ended. The wait's
    // own result is ignored, since the comparison below fails anyway if the notice is missing, and
    // then prints the names that did come.
    waitUntil([this] { return sawNotice(FWKNotificationDidUnmount); }, std::chrono::seconds(5));
    // Comparing the whole list checks the order as well, and that no notice came twice or in
    // addition.
    EXPECT_EQ(noticeNames(), (std::vector<std::string>{
                                 FWKNotificationAttemptingLogin, FWKNotificationLoginSuccessful,
                                 FWKNotificationDidMount, FWKNotificationDidUnmount}));
    // The identities are compared as complete maps, so an extra entry, for instance one carrying
    // the password, would fail just as a missing one does.
    for (const Notice& notice : notices_) {
        SiteIdentity expected{
            {"cp_url", site_->cpURL()}, {"username", kUser}, {"source", "Quillet Helper"}};
        // The mount notice also says where the volume is.
        if (notice.name == FWKNotificationDidMount) {
            expected[kNoticeMountPathKey] = mountPath_;
        }
        EXPECT_EQ(notice.identity, expected);
    }
    EXPECT_FALSE(commandsNamed(*site_, "logout").empty());
    // The search takes only the part before the escaped space, so it finds the encoded spelling
    // s3cret%20pass as well as the decoded one.
    EXPECT_EQ(helper.log().find("s3cret"), std::string::npos); // no password in the log
}

// Here the helper gets no signal and must notice by itself that its volume is gone. It still owes
// the same ending as after SIGTERM: exit code 0, the notice, a logout and the removal of the
// folder it made.
TEST_F(MountTest, UnmountingFromOutsideEndsTheHelper) {
    HelperProcess& helper = mount();
    ASSERT_EQ(std::system(("fusermount3 -u '" + mountPath_ + "'").c_str()), 0);
    ASSERT_TRUE(helper.waitForExit()) << helper.log();
    EXPECT_EQ(helper.exitCode(), 0);
    waitUntil([this] { return sawNotice(FWKNotificationDidUnmount); }, std::chrono::seconds(5));
    EXPECT_TRUE(sawNotice(FWKNotificationDidUnmount));
    EXPECT_FALSE(commandsNamed(*site_, "logout").empty());
    EXPECT_FALSE(std::filesystem::exists(mountPath_));
}

// Each row has a single defect and is otherwise complete, so the problem named in the log can only
// come from that defect. The helpers are built directly because startHelper() always passes a
// valid -admin_url and -username.
TEST_F(MountTest, IncompleteParametersAreInvalidSiteDetails) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> password;
        const char* problem; // the log line that names what is wrong
    };
    const std::vector<Case> cases = {
        {"no password",
         {"-admin_url", site_->cpURL(), "-username", kUser},
         std::nullopt,
         "the password (the first line of standard input) is missing"},
        {"no URL", {"-username", kUser}, kEncodedPassword, "-admin_url is missing"},
        {"no user name", {"-admin_url", site_->cpURL()}, kEncodedPassword, "-username is missing"},
        {"not a web address",
         {"-admin_url", "file:///etc/passwd", "-username", kUser},
         kEncodedPassword,
         "-admin_url \"file:///etc/passwd\" is not an http or https address with a host"},
        {"a value missing",
         {"-admin_url", site_->cpURL(), "-username", kUser, "-dontCacheData"},
         kEncodedPassword,
         "-dontCacheData has no value"},
        {"not a number",
         {"-admin_url", site_->cpURL(), "-username", kUser, "-dontCacheData", "yes"},
         kEncodedPassword,
         "-dontCacheData must be 0 or 1"},
        // Whatever feeds standard input cannot make the helper read without end.
        {"an endless password line",
         {"-admin_url", site_->cpURL(), "-username", kUser},
         std::string(300 * 1024, 'p'),
         "the password line on standard input is longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Notices of the previous case must go first, or the wait below would end at once and the
        // comparison with exactly one name would fail.
        notices_.clear();
        std::vector<std::string> arguments = c.arguments;
        // The mount root goes in front because one case needs -dontCacheData to be the last
        // argument. Appended, -mountRoot would follow it and the option would no longer stand
        // without anything after it.
        arguments.insert(arguments.begin(), {"-mountRoot", root_.path()});
        HelperProcess helper(arguments, c.password, logs_.path() + "/invalid.log");
        ASSERT_TRUE(helper.waitForExit());
        EXPECT_EQ(helper.exitCode(), 1);
        const std::string log = helper.log();
        EXPECT_NE(log.find("invalid parameters passed"), std::string::npos) << log;
        // Searching with the program's prefix and the line end makes the message match as a whole;
        // a longer text after the expected one would not pass.
        EXPECT_NE(log.find(std::string("quillet-fuse-helper: ") + c.problem + "\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("usage: quillet-fuse-helper"), std::string::npos);
        waitUntil([this] { return !notices_.empty(); }, std::chrono::seconds(5));
        // This must stop the test on a mismatch, since the next line reads the first element and
        // needs it to exist.
        ASSERT_EQ(noticeNames(), std::vector<std::string>{FWKNotificationInvalidSiteDetails});
        // With incomplete parameters the notice names no site, not even a URL that was given. The
        // fixture's observer therefore keeps it by its name instead of by cp_url.
        EXPECT_EQ(notices_[0].identity, (SiteIdentity{{"source", "Quillet Helper"}}));
    }
    EXPECT_EQ(site_->state().value("sessions", 0), 0); // no login was tried
    EXPECT_FALSE(std::filesystem::exists(mountPath_));

    // Asking for help is no error: the exit code is 0 and the usage text opens the output, whereas
    // the cases above exit with 1 and print it after the problem.
    HelperProcess help({"--help"}, std::nullopt, logs_.path() + "/help.log");
    ASSERT_TRUE(help.waitForExit());
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.log().starts_with("usage: quillet-fuse-helper -admin_url URL")) << help.log();
}

TEST_F(MountTest, AFailedLoginMountsNothing) {
    // mount() cannot be used here, as it expects the notice of a successful mount; startHelper()
    // returns without waiting for any.
    HelperProcess& helper = startHelper("wrong");
    ASSERT_TRUE(helper.waitForExit());
    EXPECT_NE(helper.exitCode(), 0);
    // Two notices are awaited, the attempt and its outcome. Going on after the first would let the
    // check for a login failure run too early.
    waitUntil([this] { return notices_.size() >= 2; }, std::chrono::seconds(5));
    const auto names = noticeNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), FWKNotificationAttemptingLogin);
    EXPECT_FALSE(sawNotice(FWKNotificationLoginSuccessful));
    EXPECT_FALSE(sawNotice(FWKNotificationDidMount));
    EXPECT_TRUE(sawNotice(EENotificationLoginFailed) || sawNotice(EENotificationLoginError))
        << ::testing::PrintToString(names);
    EXPECT_FALSE(std::filesystem::exists(mountPath_));
}

// A second helper told to mount where a volume is mounted already fails to mount, and
// leaves the first alone. Told nothing, it names its volume apart (see below).
TEST_F(MountTest, ASecondHelperForAMountedVolumeFailsToMount) {
    mount();
    notices_.clear();
    HelperProcess& second = startHelper(kEncodedPassword, {"-volumeName", kVolume});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_NE(second.log().find("libfuse Error: "), std::string::npos) << second.log();
    waitUntil([this] { return sawNotice(FWKNotificationMountFailed); }, std::chrono::seconds(5));
    EXPECT_TRUE(sawNotice(FWKNotificationMountFailed));
    EXPECT_FALSE(sawNotice(FWKNotificationDidMount));
    EXPECT_TRUE(mountedAt(mountPath_)); // the first volume is untouched
}

// A site without a default template group is told so once it is mounted, and never by
// a helper whose mount failed.
TEST_F(MountTest, NoDefaultGroupIsToldOnlyOnceMounted) {
    nlohmann::json seed = site_->state();
    seed.erase("default_group");
    seed.erase("default_group_id");
    seed.erase("sessions");
    seed.erase("settings");
    seed["users"] =
        nlohmann::json::array({{{"username", kUser}, {"password", kPassword}, {"is_admin", true}}});
    ASSERT_TRUE(site_->seed(seed).value("success", false));
    mount();
    ASSERT_TRUE(waitUntil([this] { return sawNotice(FWKNotificationNoSiteDefault); }));
    const std::vector<std::string> names = noticeNames();
    EXPECT_LT(std::find(names.begin(), names.end(), FWKNotificationDidMount) - names.begin(),
              std::find(names.begin(), names.end(), FWKNotificationNoSiteDefault) - names.begin());

    notices_.clear();
    // The volume is taken: its mount fails.
    HelperProcess& second = startHelper(kEncodedPassword, {"-volumeName", kVolume});
    ASSERT_TRUE(second.waitForExit());
    ASSERT_TRUE(waitUntil([this] { return sawNotice(FWKNotificationMountFailed); }));
    EXPECT_FALSE(sawNotice(FWKNotificationNoSiteDefault));
}

// Two volumes of sites on one host (or of two members of one site) each get a name and a
// mount point of their own: the port, then the member, tells the second apart.
TEST_F(MountTest, ASecondVolumeOfOneHostIsNamedApart) {
    mount();
    const std::string port = std::to_string(site_->port());
    const std::string second = root_.path() + "/" + kVolume + " (" + port + ")";
    HelperProcess& other = startHelper();
    ASSERT_TRUE(waitUntil([&] { return mountedAt(second); })) << other.log();
    EXPECT_TRUE(mountedAt(mountPath_));
    EXPECT_EQ(readFile(second + "/site/about.html"), readFile(at("site/about.html")));
    const std::string third = root_.path() + "/" + kVolume + " (" + kUser + ")";
    HelperProcess& another = startHelper();
    ASSERT_TRUE(waitUntil([&] { return mountedAt(third); })) << another.log();
    ::kill(other.pid(), SIGTERM);
    ::kill(another.pid(), SIGTERM);
    EXPECT_TRUE(other.waitForExit());
    EXPECT_TRUE(another.waitForExit());
    detachIfMounted(second);
    detachIfMounted(third);
}

// -site names the site of a multi-site install to work on: the session switches to it
// after the login (and after every login again); a site the member may not use is a
// failed login that says why.
TEST_F(MountTest, ASiteOfTheInstallIsChosenAtLogin) {
    const std::string siteName = site_->state().value("site_name", "");
    HelperProcess& refused = startHelper(kEncodedPassword, {"-site", "not_a_site"});
    ASSERT_TRUE(refused.waitForExit());
    EXPECT_NE(refused.exitCode(), 0);
    ASSERT_TRUE(waitUntil([this] { return sawNotice(EENotificationLoginFailed); }));
    for (const Notice& notice : notices_) {
        if (notice.name == EENotificationLoginFailed) {
            EXPECT_EQ(notice.identity.at(kNoticeFailureKey), "not found");
        }
    }
    EXPECT_FALSE(sawNotice(FWKNotificationDidMount));
    notices_.clear();
    mount({"-site", siteName});
    EXPECT_FALSE(readFile(at("site/about.html")).empty());
}

TEST_F(MountTest, ProgramsSaveThroughTheMount) {
    mount();
    // In place with O_TRUNC (nano, cp, python 'w'), then an append (>>).
    EXPECT_EQ(writeFile(at("site/about.html"), "line one\n"), 0);
    // The kernel places appended bytes at the size it knows for the file: the first text is 9
    // bytes, so these go to offset 9. The site must then receive all 18 bytes, not just the added
    // part.
    EXPECT_EQ(writeFile(at("site/about.html"), "line two\n", O_WRONLY | O_APPEND), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "line one\nline two\n");
    EXPECT_EQ(readFile(at("site/about.html")), "line one\nline two\n");

    // A temporary name beside the file, renamed over it (sed -i, python, rsync).
    const long long contactID = siteTemplate(*site_, "site", "contact")->value("id", 0LL);
    EXPECT_EQ(writeFile(at("site/.contact.php.tmp"), "replaced\n", O_WRONLY | O_CREAT | O_EXCL), 0);
    EXPECT_EQ(::rename(at("site/.contact.php.tmp").c_str(), at("site/contact.php").c_str()), 0);
    const auto contact = siteTemplate(*site_, "site", "contact");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->value("data", ""), "replaced\n");
    // An unchanged id shows that the rename put the text into the existing template and did not
    // delete it and create another of the same name.
    EXPECT_EQ(contact->value("id", 0LL), contactID);
    EXPECT_FALSE(std::filesystem::exists(at("site/.contact.php.tmp")));
    EXPECT_EQ(readFile(at("site/contact.php")), "replaced\n");

    // A new file, written and closed.
    EXPECT_EQ(writeFile(at("news/story.html"), "<p>story</p>", O_WRONLY | O_CREAT | O_EXCL, true),
              0);
    EXPECT_EQ(siteText(*site_, "news", "story"), "<p>story</p>");
    struct stat info {};
    ASSERT_EQ(::stat(at("news/story.html").c_str(), &info), 0);
    // "<p>story</p>" is 3 + 5 + 4 = 12 bytes; the size must be right as soon as the file is
    // closed.
    EXPECT_EQ(info.st_size, 12);
}

TEST_F(MountTest, FailedSavesReachTheWriterAndKeepTheText) {
    mount();
    const std::string original = *siteText(*site_, "site", "about");
    // Armed anew before each save that is to be refused; the last save of the test runs without it
    // and is expected to succeed.
    const auto fail = [this] {
        site_->control({{"fail", {{"command", "update_template"}, {"mode", "500"}}}});
    };
    // startHelper() passes data_ as XDG_DATA_HOME, which is why the helper's recovery folder lies
    // below it and not in the home of whoever runs the tests.
    const std::string recovered = data_.path() + "/Quillet/Recovered/" + kVolume + "/site";

    fail();
    EXPECT_EQ(writeFile(at("site/about.html"), "closed\n"), EIO);
    fail();
    EXPECT_EQ(writeFile(at("site/about.html"), "synced\n", O_WRONLY | O_TRUNC, true), EIO);
    EXPECT_EQ(siteText(*site_, "site", "about"), original);

    // Through a scratch file of the temporary-items area, renamed over the template.
    ASSERT_EQ(::mkdir(at(".TemporaryItems").c_str(), 0700), 0);
    EXPECT_EQ(writeFile(at(".TemporaryItems/about.html"), "renamed\n", O_WRONLY | O_CREAT), 0);
    // Armed only after the scratch file is written, so that the refusal meets the update which the
    // rename causes.
    fail();
    EXPECT_EQ(::rename(at(".TemporaryItems/about.html").c_str(), at("site/about.html").c_str()),
              -1);
    // errno has to be read before any further call through the mount, which could overwrite it.
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(readFile(at(".TemporaryItems/about.html")), "renamed\n");
    EXPECT_EQ(siteText(*site_, "site", "about"), original);

    // The kernel held the refused text's size; it is told to forget it, and the file
    // shows the site's text again well before its 10-second attribute time-out.
    EXPECT_TRUE(waitUntil(
        [&] {
            struct stat info {};
            return ::stat(at("site/about.html").c_str(), &info) == 0 &&
                   static_cast<std::size_t>(info.st_size) == original.size();
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(readFile(at("site/about.html")), original);

    // Only the contents are collected, so the test does not depend on the names the copies get.
    // Three refused saves must leave three different texts.
    std::set<std::string> kept;
    for (const auto& [path, text] : filesBelow(recovered)) {
        kept.insert(text);
    }
    EXPECT_EQ(kept, (std::set<std::string>{"closed\n", "synced\n", "renamed\n"}));
    // Once the site answers again, the same file saves.
    EXPECT_EQ(writeFile(at("site/about.html"), "finally\n"), 0);
    EXPECT_EQ(readFile(at("site/about.html")), "finally\n");
}

// A close that only emptied the file hears that the site refused it; a shell's "> file",
// which closes a first descriptor before it writes through the second, still sends one
// update with the whole text.
TEST_F(MountTest, TruncationsReachTheSiteAtTheClose) {
    mount();
    const std::string original = *siteText(*site_, "site", "about");
    site_->control({{"fail", {{"command", "update_template"}, {"mode", "500"}}}});
    // Nothing is written through this descriptor, so the truncation is the only change, and the
    // close is the last call that can report its refusal.
    const int fd = ::open(at("site/about.html").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::close(fd), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(siteText(*site_, "site", "about"), original);

    // The refused update above must not count in the check for a single update below.
    site_->clearCommandLog();
    // The doubled backslashes leave \n for the shell's printf, which turns it into a line break;
    // the quotes protect the path from the shell.
    const std::string command = "printf 'one\\ntwo\\n' > '" + at("site/about.html") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "one\ntwo\n");
    EXPECT_EQ(commandsNamed(*site_, "update_template").size(), 1u);
}

TEST_F(MountTest, RequestsThatMakeNoSenseGetTheirErrorCodes) {
    mount();
    // Reads errno right after the call, before the temporary path strings are destroyed. A result
    // of 0 means that the request went through, which fails the comparison in every row.
    const auto result = [](int returned) { return returned == 0 ? 0 : errno; };
    char value[32];
    struct Case {
        const char* what;
        std::function<int()> call;
        int error;
    };
    const std::vector<Case> cases = {
        {"rmdir of a group with templates", [&] { return result(::rmdir(at("includes").c_str())); },
         ENOTEMPTY},
        {"a template into the snippets",
         [&] {
             return result(
                 ::rename(at("site/about.html").c_str(), at("Snippets /about.html").c_str()));
         },
         EOPNOTSUPP},
        {"a folder inside a group", [&] { return result(::mkdir(at("site/sub").c_str(), 0700)); },
         EACCES},
        {"a file at the root",
         [&] {
             const int fd = ::open(at("loose.php").c_str(), O_WRONLY | O_CREAT, 0600);
             // Should the open succeed after all, the comma expression closes the descriptor and
             // yields 0, which then shows up as a mismatch with EACCES.
             return fd < 0 ? errno : (::close(fd), 0);
         },
         EACCES},
        {"a hard link",
         [&] { return result(::link(at("site/about.html").c_str(), at("site/x.html").c_str())); },
         EPERM},
        {"a symbolic link",
         [&] { return result(::symlink("about.html", at("site/y.html").c_str())); }, EPERM},
        {"an attribute of another tool",
         [&] {
             // result() does not fit here: getxattr returns a length on success, and any length
             // above 0 would be taken for a failure with an old errno.
             return ::getxattr(at("site/about.html").c_str(), "user.other", value, sizeof value) < 0
                        ? errno
                        : 0;
         },
         ENODATA},
        {"the site default on a fixed folder",
         [&] {
             return result(
                 ::setxattr(at("Snippets ").c_str(), "com.fernwick.sitedefault", "1", 1, 0));
         },
         EINVAL},
        {"removing a missing file",
         [&] { return result(::unlink(at("site/missing.php").c_str())); }, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.error);
    }
    // An error code alone is not enough: the refused rmdir and rename must also have left the
    // site's templates where they were.
    EXPECT_TRUE(siteTemplate(*site_, "includes", "header"));
    EXPECT_TRUE(siteTemplate(*site_, "site", "about"));
    // rm -r removes the files first, and then the folder goes.
    EXPECT_EQ(std::system(("rm -r '" + at("includes") + "'").c_str()), 0);
    // Checked without a wait: the group must be gone from the site once rm has returned, although
    // the removal of a single file may be held back for its grace time.
    EXPECT_FALSE(siteHasGroup(*site_, "includes"));
}

// Names and sizes as `ls -l` gets them: the folder's entries, then each one's lstat.
std::map<std::string, long long> listing(const std::string& folder) {
    std::map<std::string, long long> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat info {};
        // An entry whose lstat fails is left out, so a name that is listed but cannot be looked up
        // makes the comparisons with the expected map fail.
        if (::lstat(entry.path().c_str(), &info) == 0) {
            entries[entry.path().filename()] = info.st_size;
        }
    }
    return entries;
}

// A folder listed again (the kernel then gets names only) still shows what our own
// saves, renames and new files changed in it.
TEST_F(MountTest, RepeatedListingsShowEveryChange) {
    mount();
    const auto first = listing(at("site"));
    ASSERT_TRUE(first.contains("about.html"));
    EXPECT_EQ(listing(at("site")), first);

    ASSERT_EQ(writeFile(at("site/about.html"), "a longer text than the one before it\n"), 0);
    auto expected = first;
    // The new text is 37 bytes with its line break. The rest of the copied map stays as it was, so
    // a change to any other entry would fail too.
    expected["about.html"] = 37;
    EXPECT_EQ(listing(at("site")), expected);

    ASSERT_EQ(::rename(at("site/about.html").c_str(), at("site/info.html").c_str()), 0);
    expected.erase("about.html");
    expected["info.html"] = 37;
    EXPECT_EQ(listing(at("site")), expected);

    const auto news = listing(at("news"));
    // Listing the folder twice before the new file is made ensures that the listings below are
    // repeated ones, the case in question.
    EXPECT_EQ(listing(at("news")), news);
    ASSERT_EQ(writeFile(at("news/story.html"), "<p>story</p>", O_WRONLY | O_CREAT | O_EXCL), 0);
    auto withStory = news;
    withStory["story.html"] = 12;
    EXPECT_EQ(listing(at("news")), withStory);
    EXPECT_EQ(listing(at("news")), withStory);
}

TEST_F(MountTest, TheKernelForgetsNamesThatAHalfDoneMoveChanged) {
    mount();
    struct stat info {};
    ASSERT_EQ(::stat(at("site/about.html").c_str(), &info), 0); // now in the kernel's cache
    // The move is accepted and the new name refused: the template sits in news under
    // its old name, and the kernel, told the rename failed, must not keep site/about.html.
    site_->control({{"fail", {{"command", "rename_template"}, {"mode", "500"}}}});
    EXPECT_EQ(::rename(at("site/about.html").c_str(), at("news/story.html").c_str()), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(siteTemplate(*site_, "news", "about"));
    // The kernel may learn that its cached name is stale only after the rename has returned, hence
    // the polling.
    EXPECT_TRUE(waitUntil([&] { return ::stat(at("site/about.html").c_str(), &info) != 0; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(::stat(at("news/about.html").c_str(), &info), 0);
}

// A removed file is gone from the volume at once, and from the site once nobody has
// made it again for the grace time; removals still waiting at the unmount happen then.
TEST_F(MountTest, ARemovedFileLeavesTheSiteAfterItsGraceTimeOrAtTheUnmount) {
    HelperProcess& helper = mount();
    ASSERT_EQ(::unlink(at("site/about.html").c_str()), 0);
    struct stat info {};
    EXPECT_NE(::stat(at("site/about.html").c_str(), &info), 0);
    // The volume hides the file at once, but the site keeps the template through the grace time,
    // so only this check has to wait.
    EXPECT_TRUE(waitUntil([this] { return !siteTemplate(*site_, "site", "about"); },
                          std::chrono::seconds(15)));

    // The signal follows directly, so this removal is still waiting when the unmount begins and
    // has to be sent before the helper exits.
    ASSERT_EQ(::unlink(at("site/contact.php").c_str()), 0);
    ::kill(helper.pid(), SIGTERM);
    ASSERT_TRUE(helper.waitForExit()) << helper.log();
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_FALSE(siteTemplate(*site_, "site", "contact"));
    // One deletion for each of the two files: the one already sent after its grace time must not
    // be repeated at the unmount.
    EXPECT_EQ(commandsNamed(*site_, "delete_template").size(), 2u);
    EXPECT_TRUE(siteTemplate(*site_, "site", "index"));
}

TEST_F(MountTest, LiveModeReadsWhatTheSiteHoldsNow) {
    mount({"-dontCacheData", "1"});
    // Besides checking the text, this first read acquaints the volume with the old size, which the
    // later read must not rely on.
    EXPECT_EQ(readFile(at("site/about.html")), siteText(*site_, "site", "about"));
    // A second client with its own login changes the template directly on the site, so the helper
    // has no part in the save and gets no word of it through the mount.
    auto other = EEWebInterface::initWithHostDetails(
        {{"adminURL", site_->cpURL()}, {"username", kUser}, {"password", kEncodedPassword}});
    ASSERT_TRUE(other);
    const ItemID about = siteTemplate(*site_, "site", "about")->value("id", 0LL);
    const std::string longer(5000, 'x');
    ASSERT_TRUE(other->setDataForTemplate(bytesFromString(longer), about));
    // The listing still knows the old size; the read is not cut short by it.
    EXPECT_EQ(readFile(at("site/about.html")), longer);
}

} // namespace
