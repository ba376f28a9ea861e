// The site manager end to end: its window, the real quillet-fuse-helper against the
// demo site, the notices over the private session bus, the real keyring.
#include "ScenarioFixture.h"
#include "app/core/SiteListModel.h"
#include "app/gui/FWKSourceList.h"
#include "app/gui/MainWindow.h"
#include "app/gui/ProfileViews.h"
#include "app/gui/SiteListController.h"
#include "model/base/SharedUtilities.h"
#include "platform/MountTable.h"
#include "platform/VolumeRecords.h"
#include "platform/XDGFolders.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace quillet::test {

using namespace quillet::manager;
namespace {

class ScenarioTest : public SiteManagerScenario {
  protected:
    // A save of `mine` over `theirs`, which a colleague saved on the site after the
    // volume had loaded the file: the save fails, and the conflict's notification comes.
    // Its id, or 0 when it did not come.
    uint makeConflict(DevsiteProcess& site, const std::string& file, const std::string& theirs,
                      const std::string& mine) {
        site.control({{"edit", {{"template", "site/about"}, {"text", theirs}}}});
        EXPECT_EQ(save(file, mine), EIO);
        const qsizetype before = conflictNotices();
        if (!waitFor([&] { return conflictNotices() > before; })) {
            return 0;
        }
        return static_cast<uint>(notificationServer_->calls.size());
    }
    qsizetype conflictNotices() const {
        return std::count_if(notificationServer_->calls.begin(), notificationServer_->calls.end(),
                             [](const auto& call) {
                                 return call.summary.endsWith(
                                     QStringLiteral("changed on the site"));
                             });
    }
    // Chooses an action of a notification once, as a user clicks it: first waits until
    // the site manager hears the notification's actions (Open Recovered only records).
    void choose(uint id, const QString& action) {
        const std::size_t opened = opener_.opened.size();
        ASSERT_TRUE(waitFor(
            [&] {
                notificationServer_->invokeAction(id, QStringLiteral("open-recovered"));
                QCoreApplication::processEvents();
                return opener_.opened.size() > opened;
            },
            std::chrono::seconds(5)));
        notificationServer_->invokeAction(id, action);
    }
    // The copies this test's saves kept for site/about.html whose names carry `kind`
    // ("conflict", "base", "replaced"), oldest first. The Recovered folder is the test
    // program's: earlier tests' copies of the same volume are there too.
    QStringList keptCopies(const EESiteProfile& profile, const QString& kind) const {
        const QDir folder(QString::fromStdString(recoveredFolders().front()) + QLatin1Char('/') +
                          QFileInfo(profile.mountPath()).fileName() + QStringLiteral("/site"));
        QFileInfoList copies;
        for (const QFileInfo& copy :
             folder.entryInfoList({QStringLiteral("about.%1 *").arg(kind)}, QDir::Files)) {
            if (copy.lastModified() >= started_) {
                copies << copy;
            }
        }
        // Two copies of one second differ by a suffix ("-2") that sorts before the first.
        std::sort(copies.begin(), copies.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.lastModified() < b.lastModified();
        });
        QStringList paths;
        for (const QFileInfo& copy : copies) {
            paths << copy.canonicalFilePath();
        }
        return paths;
    }
    static std::string textOf(const QString& path) {
        return readWholeFile(path.toStdString()).value_or("(unreadable)");
    }
    // Update commands the site has received since its log was last cleared.
    static long savesReceived(const DevsiteProcess& site) {
        const nlohmann::json log = site.commandLog();
        return std::count_if(log.begin(), log.end(), [](const auto& entry) {
            return entry.at("command").template get<std::string>() == "update_template";
        });
    }

    const QDateTime started_ = QDateTime::currentDateTime();
};

TEST_F(ScenarioTest, AddConnectSeeTheVolumeEjectQuit) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    launchApp();
    app_->window()->show();
    // An empty configuration: one blank site, ready for its details.
    ASSERT_EQ(app_->sites().count(), 1);
    ASSERT_TRUE(app_->isEditing());
    enterSite(site.cpURL(), QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
    EXPECT_FALSE(app_->isEditing());
    EESiteProfile* profile = app_->selectedProfile();
    // The site's own label names it.
    ASSERT_TRUE(waitFor([&] { return profile->name() == QStringLiteral("Fernwick Gardens"); }));

    connectSelected();
    EXPECT_TRUE(profile->connecting());
    EXPECT_EQ(app_->window()->connectButton()->text(), QStringLiteral("Connecting..."));
    ASSERT_TRUE(waitFor([&] { return profile->connected() && !profile->mountPath().isEmpty(); },
                        std::chrono::seconds(30)))
        << "alerts: " << presenter_.shown.size();
    remember(profile);
    EXPECT_TRUE(isMountPoint(profile->mountPath().toStdString()));
    EXPECT_TRUE(profile->mountPath().startsWith(QString::fromStdString(folder_ + "/Volumes/")));
    EXPECT_FALSE(QDir(profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(app_->window()->connectButton()->text(), QStringLiteral("Eject"));
    // The row shows the eject icon.
    FWKSourceList& list = *app_->window()->sourceList();
    list.viewport()->repaint();
    EXPECT_FALSE(list.trackingArea(1).isNull());
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().title.toStdString();

    // Reveal opens the real mount path.
    app_->revealInFinder();
    ASSERT_EQ(opener_.opened.size(), 1u);
    EXPECT_EQ(opener_.opened[0], QUrl::fromLocalFile(profile->mountPath()));

    const QString mountPath = profile->mountPath();
    connectSelected(); // "Eject"
    EXPECT_TRUE(profile->idle());
    ASSERT_TRUE(
        waitFor([&] { return !isMountPoint(mountPath.toStdString()); }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitFor([&] { return profile->connection().helperPid() == -1; }));

    app_->requestQuit();
    ASSERT_TRUE(waitFor([&] { return quits_ == 1; }));
    app_->applicationWillTerminate();
    const std::string saved = readWholeFile(folder_ + "/sites.json").value_or("");
    const QJsonArray sites = QJsonDocument::fromJson(QByteArray::fromStdString(saved)).array();
    ASSERT_EQ(sites.size(), 1);
    EXPECT_EQ(sites[0].toObject().value("cp_url").toString().toStdString(), site.cpURL());
    EXPECT_EQ(sites[0].toObject().value("username").toString(), QString::fromUtf8(kUser));
    EXPECT_EQ(sites[0].toObject().value("name").toString(), QStringLiteral("Fernwick Gardens"));
    EXPECT_EQ(saved.find("ss w"), std::string::npos); // no password in the file

    // The password is in the keyring: a new start finds it.
    if (useRealKeyring_) {
        app_.reset();
        launchApp();
        ASSERT_EQ(app_->sites().count(), 1);
        ASSERT_TRUE(waitFor([&] { return app_->sites().profileAt(0)->password().has_value(); }));
        EXPECT_EQ(app_->sites().profileAt(0)->password(), QString::fromUtf8(kPassword));
    }
}

TEST_F(ScenarioTest, VolumeUnmountedFromOutsideShowsIdleAtOnce) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectNewSite(site);
    ASSERT_TRUE(waitFor([&] { return profile->connected() && !profile->mountPath().isEmpty(); },
                        std::chrono::seconds(30)));
    remember(profile);
    const std::optional<ProgramOutput> unmount = runProgram(
        {"fusermount3", "-u", profile->mountPath().toStdString()}, std::chrono::seconds(10));
    ASSERT_TRUE(unmount && unmount->exitedWith(0));
    ASSERT_TRUE(waitFor([&] { return profile->idle(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitFor([&] { return profile->connection().helperPid() == -1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(presenter_.shownWithTitle(QStringLiteral("Connection Failed")));
}

// A helper killed while it serves its volume: the user is told, the dead volume it
// left ("Transport endpoint is not connected") is unmounted, and Connect works again.
TEST_F(ScenarioTest, AKilledHelperIsToldAndItsDeadVolumeCleared) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    const std::string mountPath = profile->mountPath().toStdString();
    ASSERT_EQ(::kill(profile->connection().helperPid(), SIGKILL), 0);
    ASSERT_TRUE(
        waitFor([&] { return presenter_.shownWithTitle(QStringLiteral("Connection Ended")); }));
    EXPECT_TRUE(profile->idle());
    EXPECT_FALSE(isMountPoint(mountPath));

    connectSelected();
    ASSERT_TRUE(waitFor([&] { return profile->connected() && !profile->mountPath().isEmpty(); },
                        std::chrono::seconds(30)));
    EXPECT_EQ(profile->mountPath().toStdString(), mountPath);
    EXPECT_FALSE(QDir(profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// A site manager that was itself killed leaves its helpers running. The next one shows
// a live volume of a saved site connected and ejects it by unmounting; a dead one is
// unmounted; and a helper lives on when no one reads its standard error any more.
TEST_F(ScenarioTest, ALaterSiteManagerTakesOverTheVolumesOfTheLastOne) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    const std::string user = urlEncodedString(kUser);
    auto startHelper = [&](const std::string& cpURL) {
        Subprocess::Options options;
        options.arguments = {std::string(QUILLET_BIN_DIR) + "/quillet-fuse-helper",
                             "--args",
                             "-admin_url",
                             cpURL,
                             "-username",
                             user,
                             "-openFinderWindowOnConnect",
                             "0",
                             "-mountRoot",
                             folder_ + "/Volumes"};
        options.standardInput = Subprocess::Stream::Pipe;
        options.standardError = Subprocess::Stream::Pipe;
        // Started as a desktop would start it, with SIGPIPE not ignored (this test
        // program ignores it, and an ignored signal stays ignored in a child).
        std::signal(SIGPIPE, SIG_DFL);
        std::unique_ptr<Subprocess> helper = Subprocess::start(options);
        std::signal(SIGPIPE, SIG_IGN);
        EXPECT_TRUE(helper);
        helper->writeToStandardInput(urlEncodedString(kPassword) + "\n");
        helper->closeStandardInput();
        return helper;
    };
    auto liveVolumes = [] {
        std::vector<std::string> found;
        for (const VolumeRecord& record : readVolumeRecords()) {
            if (isRunningHelper(record.helper) && isQuilletVolume(record.mountPath)) {
                found.push_back(record.mountPath);
            }
        }
        return found;
    };
    // The earlier run's helpers: one killed (its volume left dead), one alive whose
    // reader of standard error has gone.
    std::unique_ptr<Subprocess> killed = startHelper(site.cpURL());
    ASSERT_TRUE(waitFor([&] { return liveVolumes().size() == 1; }, std::chrono::seconds(30)));
    const std::string volume = liveVolumes().front();
    mounts_.push_back(volume);
    killed->kill();
    killed->wait();
    ASSERT_TRUE(isDeadMount(volume));
    std::unique_ptr<Subprocess> orphan = startHelper(site.cpURL());
    ASSERT_TRUE(waitFor([&] { return liveVolumes().size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(liveVolumes().front(), volume); // it unmounted the dead volume first
    orphan->closeStandardError();

    const QJsonArray saved = {QJsonObject{{"cp_url", QString::fromStdString(site.cpURL())},
                                          {"username", QString::fromUtf8(kUser)}}};
    std::ofstream(folder_ + "/sites.json") << QJsonDocument(saved).toJson().toStdString();
    launchApp();
    EESiteProfile* profile = app_->sites().profileAt(0);
    ASSERT_TRUE(profile->connected());
    EXPECT_EQ(profile->mountPath().toStdString(), volume);
    EXPECT_EQ(profile->connection().helperPid(), orphan->pid());
    // Its helper is heard again, and writing to its closed standard error harms nothing.
    EXPECT_FALSE(QDir(profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(profile->connection().noticeSource(orphan->pid()),
              SiteConnection::NoticeSource::Helper);

    app_->setSelectedProfile(profile);
    connectSelected(); // "Eject"
    EXPECT_TRUE(profile->idle());
    EXPECT_FALSE(isMountPoint(volume));
    const std::optional<int> status = orphan->waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(liveVolumes().empty());
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().title.toStdString();

    // A helper whose standard error nobody reads any more still logs its way out.
    std::unique_ptr<Subprocess> unread = startHelper(site.cpURL());
    ASSERT_TRUE(waitFor([&] { return liveVolumes().size() == 1; }, std::chrono::seconds(30)));
    unread->closeStandardError();
    unread->terminate(); // logs "Unmounting …" to the closed pipe
    const std::optional<int> ended = unread->waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    EXPECT_FALSE(isMountPoint(volume));
}

// A save over a change a colleague made on the site since: the save fails, and the
// desktop notification names the site and the file, opens the Recovered folder, shows
// both texts side by side in the diff viewer when there is one (and no merge tool), and
// offers Keep Mine.
TEST_F(ScenarioTest, AChangeMadeOnTheSiteIsKeptAndBothTextsCanBeCompared) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    diffViewer_ = "/usr/bin/meld";
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    const std::string file = profile->mountPath().toStdString() + "/site/about.html";

    for (const bool withViewer : {true, false}) {
        SCOPED_TRACE(withViewer ? "with a diff viewer" : "without one");
        if (!withViewer) {
            diffViewer_.reset();
        }
        const std::string theirs = withViewer ? "theirs\n" : "theirs again\n";
        readWholeFile(file);
        site.control({{"edit", {{"template", "site/about"}, {"text", theirs}}}});
        EXPECT_EQ(save(file, "mine\n"), EIO);
        const qsizetype expected = withViewer ? 1 : 2;
        ASSERT_TRUE(waitFor([&] { return server.calls.size() == expected; }));
        const FakeNotificationServer::Call& call = server.calls.back();
        EXPECT_TRUE(call.summary.contains(profile->displayName())) << call.summary.toStdString();
        EXPECT_TRUE(call.summary.contains(QStringLiteral("/site/about.html")));
        EXPECT_EQ(call.body, QStringLiteral("about.html in site was changed on the site since you "
                                            "opened it; your version is in Recovered."));
        QStringList actions = {"open-recovered", "Open Recovered"};
        if (withViewer) {
            actions << "show-differences"
                    << "Show Differences";
        }
        actions << "keep-mine"
                << "Keep Mine";
        EXPECT_EQ(call.actions, actions);
        EXPECT_EQ(readWholeFile(file).value_or(""), theirs);
    }

    const uint first = 1;
    ASSERT_TRUE(waitFor(
        [&] {
            server.invokeAction(first, QStringLiteral("show-differences"));
            QCoreApplication::processEvents();
            return !startedPrograms_.empty();
        },
        std::chrono::seconds(5)));
    const std::vector<std::string> viewer = startedPrograms_.front();
    ASSERT_EQ(viewer.size(), 3u);
    EXPECT_EQ(viewer[0], "/usr/bin/meld");
    EXPECT_EQ(viewer[1], file);
    EXPECT_NE(viewer[2].find("conflict"), std::string::npos) << viewer[2];
    EXPECT_EQ(readWholeFile(viewer[2]).value_or(""), "mine\n");
    ASSERT_TRUE(waitFor(
        [&] {
            server.invokeAction(first, QStringLiteral("open-recovered"));
            QCoreApplication::processEvents();
            return !opener_.opened.empty();
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(opener_.opened.back().toLocalFile().toStdString(),
              viewer[2].substr(0, viewer[2].rfind('/')));
}

// Merge… opens the base, the user's and the site's text in the merge tool, each where its
// command line wants it, with the volume file as the output: saving the merge is an
// ordinary save. It replaces Show Differences, and needs the base copy.
struct MergeToolCase {
    const char* tool;
    // The command line, with BASE, MINE and FILE for the copies and the volume file.
    std::vector<std::string> command;
};

TEST_F(ScenarioTest, MergeOpensTheThreeTextsWithTheVolumeFileAsItsOutput) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    diffViewer_ = "/usr/bin/meld";
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    const std::string file = profile->mountPath().toStdString() + "/site/about.html";
    const std::vector<MergeToolCase> cases = {
        {"/usr/bin/meld",
         {"/usr/bin/meld", "--label", "Your version", "--label", "Before either change", "--label",
          "On the site", "--auto-merge", "--output", "FILE", "MINE", "BASE", "FILE"}},
        {"/usr/local/bin/kdiff3",
         {"/usr/local/bin/kdiff3", "--L1", "Before either change", "--L2", "Your version", "--L3",
          "On the site", "--cs", "CreateBakFiles=0", "BASE", "MINE", "FILE", "-o", "FILE"}},
    };
    for (const MergeToolCase& c : cases) {
        SCOPED_TRACE(c.tool);
        mergeTool_ = c.tool;
        const std::string before = std::string("before ") + c.tool + "\n";
        const std::string theirs = std::string("theirs ") + c.tool + "\n";
        const std::string mine = std::string("mine ") + c.tool + "\n";
        // What the volume last loaded or saved is what both sides started from.
        readWholeFile(file);
        ASSERT_EQ(save(file, before), 0);
        const uint id = makeConflict(site, file, theirs, mine);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(server.calls.back().actions,
                  QStringList({"open-recovered", "Open Recovered", "merge", "Merge…", "keep-mine",
                               "Keep Mine"}));

        const std::size_t started = startedPrograms_.size();
        choose(id, QStringLiteral("merge"));
        ASSERT_TRUE(waitFor([&] { return startedPrograms_.size() > started; }));
        const QStringList conflicts = keptCopies(*profile, QStringLiteral("conflict"));
        const QStringList bases = keptCopies(*profile, QStringLiteral("base"));
        ASSERT_FALSE(conflicts.isEmpty());
        ASSERT_FALSE(bases.isEmpty());
        std::vector<std::string> expected = c.command;
        for (std::string& part : expected) {
            part = part == "FILE"   ? file
                   : part == "MINE" ? conflicts.back().toStdString()
                   : part == "BASE" ? bases.back().toStdString()
                                    : part;
        }
        EXPECT_EQ(startedPrograms_.back(), expected);
        EXPECT_EQ(textOf(bases.back()), before);
        EXPECT_EQ(textOf(conflicts.back()), mine);
        EXPECT_EQ(readWholeFile(file).value_or(""), theirs);
    }

    // A conflict notice without a base copy: nothing to merge from, so the differences.
    const SiteIdentity noBase = {
        {"cp_url", profile->cpURLText().toStdString()},
        {"username", urlEncodedString(kUser)},
        {"source", kNotificationSender},
        {kNoticePathKey, "/site/about.html"},
        {kNoticeRecoveredKey,
         keptCopies(*profile, QStringLiteral("conflict")).back().toStdString()}};
    const qsizetype shown = server.calls.size();
    profile->helperNotice(QString::fromLatin1(FWKNotificationSaveConflict), noBase);
    ASSERT_TRUE(waitFor([&] { return server.calls.size() > shown; }));
    EXPECT_EQ(server.calls.back().actions,
              QStringList({"open-recovered", "Open Recovered", "show-differences",
                           "Show Differences", "keep-mine", "Keep Mine"}));
}

// Keep Mine asks first, naming the file and the site. Cancelled, nothing is sent; kept,
// the user's copy goes over the colleague's text, which is kept in Recovered, and a
// notification says the site holds the user's version. The volume file was not read
// after the conflict: Keep Mine's own read is what lets its save through.
TEST_F(ScenarioTest, KeepMineAsksThenPutsTheKeptCopyOnTheSite) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    const std::string file = profile->mountPath().toStdString() + "/site/about.html";
    readWholeFile(file);
    const uint id = makeConflict(site, file, "theirs\n", "mine\n");
    ASSERT_NE(id, 0u);
    site.clearCommandLog();

    presenter_.answers = {QStringLiteral("Cancel")};
    choose(id, QStringLiteral("keep-mine"));
    ASSERT_TRUE(waitFor([&] { return presenter_.shown.size() == 1; }));
    const Alert& question = presenter_.shown.front();
    EXPECT_TRUE(question.title.contains(QStringLiteral("about.html")))
        << question.title.toStdString();
    EXPECT_TRUE(question.title.contains(profile->displayName())) << question.title.toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("site/about.html")))
        << question.text.toStdString();
    EXPECT_EQ(question.buttons.front().role, Alert::Role::Accept);
    QCoreApplication::processEvents(); // the answer
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(templateText(site, "site", "about"), "theirs\n");
    EXPECT_TRUE(keptCopies(*profile, QStringLiteral("replaced")).isEmpty());

    presenter_.answers = {QStringLiteral("Keep Mine")};
    const qsizetype shown = server.calls.size();
    server.invokeAction(id, QStringLiteral("keep-mine"));
    ASSERT_TRUE(waitFor([&] { return server.calls.size() > shown; }, std::chrono::seconds(60)));
    EXPECT_EQ(presenter_.shown.size(), 2u);
    const FakeNotificationServer::Call& told = server.calls.back();
    EXPECT_EQ(told.summary.toStdString(),
              profile->displayName().toStdString() +
                  ": your version of “/site/about.html” is on the site");
    EXPECT_EQ(templateText(site, "site", "about"), "mine\n");
    EXPECT_EQ(savesReceived(site), 1); // the cancelled one sent nothing
    EXPECT_EQ(readWholeFile(file).value_or(""), "mine\n");
    const QStringList replaced = keptCopies(*profile, QStringLiteral("replaced"));
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(textOf(replaced.front()), "theirs\n");
    EXPECT_TRUE(told.body.contains(QFileInfo(replaced.front()).fileName()))
        << told.body.toStdString();
    EXPECT_EQ(conflictNotices(), 1);
}

// A colleague saved once more before Keep Mine went out: its save is a conflict again,
// the site keeps the colleague's newest text, and the user's is kept once more.
TEST_F(ScenarioTest, KeepMineAfterAColleagueSavedAgainIsAConflictAndKeepsBothTexts) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    const std::string file = profile->mountPath().toStdString() + "/site/about.html";
    readWholeFile(file);
    const uint id = makeConflict(site, file, "theirs\n", "mine\n");
    ASSERT_NE(id, 0u);
    site.control({{"edit", {{"template", "site/about"}, {"text", "theirs again\n"}}}});

    presenter_.answers = {QStringLiteral("Keep Mine")};
    choose(id, QStringLiteral("keep-mine"));
    ASSERT_TRUE(waitFor([&] { return conflictNotices() == 2; }, std::chrono::seconds(60)));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(templateText(site, "site", "about"), "theirs again\n");
    const QStringList conflicts = keptCopies(*profile, QStringLiteral("conflict"));
    ASSERT_EQ(conflicts.size(), 2);
    EXPECT_EQ(textOf(conflicts[0]), "mine\n");
    EXPECT_EQ(textOf(conflicts[1]), "mine\n");
    EXPECT_EQ(readWholeFile(file).value_or(""), "theirs again\n");
    const QStringList replaced = keptCopies(*profile, QStringLiteral("replaced"));
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(textOf(replaced.front()), "theirs\n"); // what the volume showed then
    for (const FakeNotificationServer::Call& call : server.calls) {
        EXPECT_FALSE(call.summary.endsWith(QStringLiteral("is on the site")))
            << call.summary.toStdString();
    }
}

// The site goes away while connected and comes back on the same address: the site
// manager shows it out of reach meanwhile, says when it is back, and the next save
// reaches the new site with no one's help (logging in again). A helper that was
// stopped for half a minute (a suspended laptop) saves again when it goes on.
TEST_F(ScenarioTest, ASiteThatGoesAwayAndComesBackIsShownSoAndSavesAgain) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    const std::vector<std::string> login = {"--username", kUser, "--password", kPassword};
    auto site = std::make_unique<DevsiteProcess>(login);
    ASSERT_TRUE(site->running());
    EESiteProfile* profile = connectAndMount(*site);
    ASSERT_NE(profile, nullptr);
    profile->connectionHealth().setProbeInterval(std::chrono::milliseconds(200));
    const std::string file = profile->mountPath().toStdString() + "/site/about.html";
    ASSERT_TRUE(readWholeFile(file));

    const int port = site->port();
    site->stop();
    EXPECT_EQ(save(file, "while away\n"), EIO);
    ASSERT_TRUE(waitFor([&] { return !profile->connectionHealth().reachable(); }));
    EXPECT_TRUE(profile->connected());
    // The failed save is told in a notification of its own (posted after the helper's
    // notice of the failed request), not in an alert as well.
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(server.calls.begin(), server.calls.end(), [](const auto& call) {
            return call.summary.endsWith(QStringLiteral("was not saved"));
        });
    }));
    // It says what happened: the site was out of reach, not that it refused the save.
    for (const auto& call : server.calls) {
        if (call.summary.endsWith(QStringLiteral("was not saved"))) {
            EXPECT_TRUE(call.body.startsWith(QStringLiteral("The site could not be reached")))
                << call.body.toStdString();
        }
    }
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().title.toStdString();
    const QModelIndex row = app_->sites().index(0, 0, app_->sites().index(0, 0));
    EXPECT_TRUE(app_->sites()
                    .data(row, Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("cannot be reached")));

    std::vector<std::string> again = {"--port", std::to_string(port)};
    again.insert(again.end(), login.begin(), login.end());
    site = std::make_unique<DevsiteProcess>(again);
    ASSERT_TRUE(site->running());
    ASSERT_TRUE(
        waitFor([&] { return profile->connectionHealth().reachable(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(server.calls.begin(), server.calls.end(), [](const auto& call) {
            return call.summary.endsWith(QStringLiteral(": connected again"));
        });
    }));
    EXPECT_EQ(save(file, "back again\n"), 0);
    EXPECT_EQ(templateText(*site, "site", "about"), "back again\n");

    const pid_t helper = profile->connection().helperPid();
    ASSERT_EQ(::kill(helper, SIGSTOP), 0);
    QTest::qWait(30'000);
    ASSERT_EQ(::kill(helper, SIGCONT), 0);
    EXPECT_EQ(save(file, "after a pause\n"), 0);
    EXPECT_EQ(templateText(*site, "site", "about"), "after a pause\n");
    EXPECT_TRUE(profile->connected());
}

// No file manager installed: Show in File Manager says where the volume is.
TEST_F(ScenarioTest, WithoutAFileManagerTheUserIsToldWhereTheVolumeIs) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    opener_.nothingToOpenWith = true;
    app_->revealInFinder();
    const Alert* alert = presenter_.withTitle(QStringLiteral("No File Manager Opened"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text.contains(profile->mountPath())) << alert->text.toStdString();
}

TEST_F(ScenarioTest, ASlowConnectionCanBeCancelled) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    site.control({{"fail", {{"command", "list_all"}, {"mode", "delay"}, {"delay_ms", 15000}}}});
    EESiteProfile* profile = connectNewSite(site);
    ASSERT_TRUE(profile->connecting());
    const pid_t helper = profile->connection().helperPid();
    ASSERT_GT(helper, 0);
    // The row's first menu item calls it off.
    QMenu menu;
    app_->siteListController().fillMenuForRow(1, &menu);
    ASSERT_EQ(menu.actions().front()->text(), QStringLiteral("Cancel Connecting"));
    menu.actions().front()->trigger();
    EXPECT_TRUE(profile->idle());
    ASSERT_TRUE(waitFor([helper] { return ::kill(helper, 0) != 0; }, std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter_.shown.empty());
}

// The notifications whose summary ends so.
qsizetype notificationsEndingWith(const FakeNotificationServer& server, const QString& end) {
    return std::count_if(server.calls.begin(), server.calls.end(),
                         [&](const auto& call) { return call.summary.endsWith(end); });
}

// What the shell's mkdir says when it cannot make `path`.
std::string shellMkdir(const std::string& path) {
    const std::optional<ProgramOutput> out =
        runProgram({"sh", "-c", "mkdir \"$1\" 2>&1", "sh", path}, std::chrono::seconds(30));
    return out ? out->output : std::string("(mkdir did not run)");
}

// A folder the site does not take: the shell is told it is an invalid argument, and the
// user reads the site's own sentence once, in a notification naming the folder, with no
// alert and no advice to eject.
TEST_F(ScenarioTest, ARefusedFolderIsToldOnceInTheSitesWords) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    const std::string folder = profile->mountPath().toStdString() + "/my group";
    errno = 0;
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), -1);
    EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
    const QString summary = QStringLiteral(": folder “/my group” was not created");
    ASSERT_TRUE(waitFor([&] { return notificationsEndingWith(server, summary) == 1; }));
    const FakeNotificationServer::Call& call = server.calls.back();
    EXPECT_TRUE(call.summary.startsWith(profile->displayName())) << call.summary.toStdString();
    EXPECT_TRUE(call.body.startsWith(
        QStringLiteral("The template group name contains illegal characters.")))
        << call.body.toStdString();
    EXPECT_FALSE(call.body.contains(QStringLiteral("eject"), Qt::CaseInsensitive));
    EXPECT_FALSE(call.body.contains(QStringLiteral("module did not succeed")));
    // The shell says so too, in its own words for EINVAL.
    EXPECT_NE(shellMkdir(profile->mountPath().toStdString() + "/my other group")
                  .find(std::strerror(EINVAL)),
              std::string::npos);
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 2; }));
    QTest::qWait(2500); // longer than refusals are gathered for: nothing more comes
    EXPECT_EQ(notificationsEndingWith(server, summary), 1);
    EXPECT_EQ(server.calls.size(), 2);
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().title.toStdString();
}

// Three folders refused for one reason within a few seconds: one notification tells of
// all three.
TEST_F(ScenarioTest, RefusalsOfOneKindTogetherAreOneNotification) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    for (const char* name : {"first group", "second group", "third group"}) {
        const std::string folder = profile->mountPath().toStdString() + "/" + name;
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), -1) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    ASSERT_TRUE(waitFor([&] { return !server.calls.isEmpty(); }));
    QTest::qWait(2500); // longer than refusals are gathered for: nothing more comes
    ASSERT_EQ(server.calls.size(), 1);
    const FakeNotificationServer::Call& call = server.calls.front();
    EXPECT_EQ(call.summary,
              profile->displayName() + QStringLiteral(": 3 folders were not created"));
    EXPECT_TRUE(call.body.startsWith(
        QStringLiteral("The template group name contains illegal characters.")))
        << call.body.toStdString();
    EXPECT_TRUE(call.body.endsWith(QStringLiteral("first group, second group, third group")))
        << call.body.toStdString();
    EXPECT_TRUE(presenter_.shown.empty());
}

// A colleague changes a file that is open here for writing: the site manager says so once,
// naming the file and who changed it, however often the helper looks meanwhile.
TEST_F(ScenarioTest, AFileOpenHereThatChangedOnTheSiteIsToldOnce) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    defaults_->setValue(QLatin1String(UserDefaults::kPollInterval), 1);
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    const std::string file = profile->mountPath().toStdString() + "/site/about.html";
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    site.control({{"edit", {{"template", "site/about"}, {"text", "Ann's text\n"}, {"by", "Ann"}}}});
    const QString told =
        QStringLiteral("Ann changed site/about.html on the site; reload it in your editor.");
    auto toldCount = [&] {
        return std::count_if(server.calls.begin(), server.calls.end(),
                             [&](const auto& call) { return call.body == told; });
    };
    ASSERT_TRUE(waitFor([&] { return toldCount() == 1; }, std::chrono::seconds(30)))
        << (server.calls.isEmpty() ? std::string("no notification")
                                   : server.calls.back().body.toStdString());
    EXPECT_EQ(server.calls.back().summary,
              profile->displayName() +
                  QStringLiteral(": “/site/about.html” was edited on the site"));
    QTest::qWait(3000); // three more looks at the site
    EXPECT_EQ(toldCount(), 1);
    ::close(fd);
    EXPECT_TRUE(presenter_.shown.empty());
}

// Each failure a connection can meet reaches the user as its alert, and the profile
// does not stay Connecting.
struct FailureCase {
    const char* name;
    nlohmann::json control; // the demo site's steering
    bool wrongPassword;
    bool mountRootIsAFile;
    bool noDefaultGroup;
    const char* problem; // the problem told in an alert
    const char* notTold; // one that must not be told ("" for none)
    bool staysConnected;
};

class FailureScenarioTest : public ScenarioTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureScenarioTest, ShowsItsAlert) {
    const FailureCase& c = GetParam();
    std::vector<std::string> arguments = {"--username", kUser, "--password", kPassword};
    if (c.noDefaultGroup) {
        std::ifstream demo(std::string(QUILLET_SHARE_DIR) + "/devsite/demo-site.json");
        nlohmann::json seed = nlohmann::json::parse(demo);
        seed.erase("default_group");
        const std::string seedPath = folder_ + "/seed.json";
        std::ofstream(seedPath) << seed.dump();
        arguments.insert(arguments.end(), {"--seed", seedPath});
    }
    DevsiteProcess site(arguments);
    ASSERT_TRUE(site.running());
    if (!c.control.empty()) {
        site.control(c.control);
    }
    if (c.mountRootIsAFile) {
        const std::string file = folder_ + "/not-a-folder";
        std::ofstream(file) << "x";
        ::setenv("QUILLET_MOUNT_ROOT", file.c_str(), 1);
    }
    launchApp();
    // Each problem told, with the alert that told it.
    std::vector<std::pair<QString, QString>> told;
    QObject::connect(app_.get(), &FWKAppDelegate::problemHandled, app_.get(),
                     [&](const ProblemReport& report, ProblemDisplay shownAs) {
                         if (shownAs == ProblemDisplay::Alert) {
                             told.emplace_back(SiteProblems::name(report.problem),
                                               presenter_.shown.empty()
                                                   ? QString()
                                                   : presenter_.shown.back().title);
                         }
                     });
    app_->window()->show();
    enterSite(site.cpURL(), QString::fromUtf8(kUser),
              c.wrongPassword ? QStringLiteral("wrong") : QString::fromUtf8(kPassword));
    EESiteProfile* profile = app_->selectedProfile();
    connectSelected();
    auto toldOf = [&](const char* name) {
        return std::find_if(told.begin(), told.end(),
                            [&](const auto& one) { return one.first == QLatin1String(name); });
    };
    auto shown = [&] {
        std::string text;
        for (const Alert& alert : presenter_.shown) {
            text += "[" + (alert.title + QStringLiteral(": ") + alert.text).toStdString() + "] ";
        }
        return text.empty() ? std::string("none") : text;
    };
    ASSERT_TRUE(waitFor([&] { return toldOf(c.problem) != told.end(); }, std::chrono::seconds(40)))
        << "shown: " << shown();
    const Alert* alert = presenter_.withTitle(toldOf(c.problem)->second);
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->text.isEmpty());
    // A problem found after the login leaves the volume mounted; the others end the
    // connection. Either way the profile ends up Idle, ejected where needed.
    ASSERT_TRUE(waitFor(
        [&] {
            return (profile->connected() && !profile->mountPath().isEmpty()) ||
                   (profile->idle() && profile->connection().helperPid() == -1);
        },
        std::chrono::seconds(30)));
    if (c.staysConnected) {
        EXPECT_TRUE(profile->connected());
    }
    if (profile->connected()) {
        remember(profile);
        profile->eject();
    }
    ASSERT_TRUE(waitFor([&] { return profile->idle() && profile->connection().helperPid() == -1; },
                        std::chrono::seconds(30)));
    bool settled = false;
    notices_->afterPendingNotices([&] { settled = true; });
    ASSERT_TRUE(waitFor([&] { return settled; }));
    QCoreApplication::processEvents();
    // The helper's own notice said what went wrong; no second alert about its end.
    EXPECT_EQ(toldOf("helper ended"), told.end()) << shown();
    EXPECT_EQ(toldOf("helper stopped"), told.end()) << shown();
    if (*c.notTold != '\0') {
        EXPECT_EQ(toldOf(c.notTold), told.end()) << shown();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureScenarioTest,
    ::testing::Values(
        FailureCase{"WrongPassword", {}, true, false, false, "login failed", "", false},
        FailureCase{
            "FileSync", {{"filesync", true}}, false, false, false, "file sync on", "", false},
        FailureCase{"NotAnAdmin",
                    {{"is_admin", false}},
                    false,
                    false,
                    false,
                    "not a template editor",
                    "",
                    false},
        FailureCase{"Forbidden",
                    {{"fail", {{"command", "list_all"}, {"mode", "403"}}}},
                    false,
                    false,
                    false,
                    "forbidden",
                    "",
                    false},
        FailureCase{"ModuleMissing",
                    {{"modules_page", true}},
                    false,
                    false,
                    false,
                    "module missing",
                    "",
                    false},
        FailureCase{"VersionMismatch",
                    {{"module_version", "1.0"}},
                    false,
                    false,
                    false,
                    "wrong module version",
                    "",
                    false},
        FailureCase{"MountFailed", {}, false, true, false, "mount failed", "", false},
        FailureCase{"NoSiteDefault", {}, false, false, true, "no site default", "", true},
        // A site without a default group whose volume could not be mounted: the mount's
        // failure is told, and nothing of the default group.
        FailureCase{"NoSiteDefaultButTheMountFailed",
                    {},
                    false,
                    true,
                    true,
                    "mount failed",
                    "no site default",
                    false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillet::test
