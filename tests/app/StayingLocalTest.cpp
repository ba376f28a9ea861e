// Files that stay on this computer, as the site manager tells of them, on the real helper
// and the devsite: a file the site has no template type for is told once a connection; a
// local file that an item of the site later displaces is told with the way to where it
// went; and removing a site asks before its local files go with it.
#include "ScenarioFixture.h"
#include "app/core/SiteListModel.h"
#include "app/core/SiteVolume.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <fstream>

namespace quillet::test {

using namespace quillet::manager;
namespace {

class StayingLocalTest : public SiteManagerScenario {
  protected:
    // Writes a new file on a volume: 0, or the errno that failed it.
    static int create(const std::string& path, const std::string& text) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const int closed = fd >= 0 ? ::close(fd) : -1;
        return written && closed == 0 ? 0 : errno;
    }
    qsizetype toldStaying() const {
        return std::count_if(notificationServer_->calls.begin(), notificationServer_->calls.end(),
                             [](const auto& call) {
                                 return call.summary.endsWith(
                                     QStringLiteral(": a file stays on this computer"));
                             });
    }
    bool mounted(const EESiteProfile* profile) const {
        return profile->connected() && !profile->mountPath().isEmpty();
    }
    bool ejected(EESiteProfile* profile, const QString& mountPath) {
        profile->eject();
        return waitFor(
            [&] {
                return profile->connection().helperPid() == -1 &&
                       !isMountPoint(mountPath.toStdString());
            },
            std::chrono::seconds(30));
    }
};

// On a site without the "unset" type, notes.txt has no template type: it stays here, and
// the first such file of a connection is told in a notification naming the site; the next
// ones are not, until the site is connected again.
TEST_F(StayingLocalTest, AFileWithoutATemplateTypeIsToldOnceAConnection) {
    useNotifications();
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    site.control({{"unset_type", false}});
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(waitFor([&] { return profile->name() == QStringLiteral("Fernwick Gardens"); }));
    const std::string volume = profile->mountPath().toStdString();
    ASSERT_EQ(create(volume + "/site/notes.txt", "my notes\n"), 0);
    ASSERT_TRUE(waitFor([&] { return toldStaying() == 1; }));
    const FakeNotificationServer::Call& call = notificationServer_->calls.back();
    EXPECT_EQ(call.summary, QStringLiteral("Fernwick Gardens: a file stays on this computer"));
    EXPECT_EQ(call.body, QStringLiteral("site/notes.txt stays on this computer: ExpressionEngine "
                                        "has no template type for it."));
    ASSERT_EQ(create(volume + "/site/todo.txt", "later\n"), 0);
    ASSERT_EQ(create(volume + "/site/README", "read me\n"), 0);
    QTest::qWait(1000);
    EXPECT_EQ(toldStaying(), 1);

    // Kept in the volume's own folder of local files, under the name the volume keeps.
    ASSERT_TRUE(profile->volumeName().has_value());
    EXPECT_EQ(readWholeFile(SiteVolume::localFilesFolder(*profile->volumeName()).toStdString() +
                            "/site/notes.txt"),
              "my notes\n");

    ASSERT_TRUE(ejected(profile, profile->mountPath()));
    connectSelected();
    ASSERT_TRUE(waitFor([&] { return mounted(profile); }, std::chrono::seconds(30)));
    remember(profile);
    EXPECT_EQ(readWholeFile(profile->mountPath().toStdString() + "/site/notes.txt"), "my notes\n");
    ASSERT_EQ(create(profile->mountPath().toStdString() + "/site/more.txt", "more\n"), 0);
    ASSERT_TRUE(waitFor([&] { return toldStaying() == 2; }));
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().title.toStdString();
}

// A file kept here (vim's probe "4913") whose name a template made on the site takes: the
// notification says the site's item took its place and opens the Recovered folder where
// the file went.
TEST_F(StayingLocalTest, ALocalFileTheSiteDisplacedIsToldWithWhereItWent) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    EESiteProfile* profile = connectAndMount(site);
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(waitFor([&] { return profile->name() == QStringLiteral("Fernwick Gardens"); }));
    ASSERT_EQ(create(profile->mountPath().toStdString() + "/site/4913", "vim's probe\n"), 0);
    ASSERT_TRUE(ejected(profile, profile->mountPath()));

    // Meanwhile a colleague made a template of that name.
    nlohmann::json seed = site.state();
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
    ASSERT_TRUE(site.seed(seed).value("success", false));

    connectSelected();
    ASSERT_TRUE(waitFor([&] { return mounted(profile); }, std::chrono::seconds(30)));
    remember(profile);
    const QString summary = QStringLiteral("Fernwick Gardens: “/site/4913” is now the site's");
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(server.calls.begin(), server.calls.end(),
                           [&](const auto& call) { return call.summary == summary; });
    }));
    const auto call = std::find_if(server.calls.begin(), server.calls.end(),
                                   [&](const auto& c) { return c.summary == summary; });
    EXPECT_EQ(call->body, QStringLiteral("Someone made site/4913 on the site. Your file of that "
                                         "name, which stayed on this computer, was moved to "
                                         "Recovered."));
    EXPECT_EQ(call->actions, (QStringList{"open-recovered", "Open Recovered"}));
    EXPECT_EQ(readWholeFile(profile->mountPath().toStdString() + "/site/4913"), "on the site\n");
    const uint id = static_cast<uint>(call - server.calls.begin()) + 1;
    ASSERT_TRUE(waitFor(
        [&] {
            server.invokeAction(id, QStringLiteral("open-recovered"));
            QCoreApplication::processEvents();
            return !opener_.opened.empty();
        },
        std::chrono::seconds(5)));
    const QString folder = opener_.opened.back().toLocalFile();
    EXPECT_EQ(folder, QFileInfo(SiteVolume::recoveredFolder(*profile->volumeName()) +
                                QStringLiteral("/site"))
                          .canonicalFilePath());
    bool kept = false;
    for (const QFileInfo& copy : QDir(folder).entryInfoList(QDir::Files)) {
        kept = kept || readWholeFile(copy.filePath().toStdString()) == "vim's probe\n";
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().title.toStdString();
}

// Removing a site asks whether its local files go too, naming the site and the folder;
// kept, they stay; deleted, that site's folder goes and no other. A site without local
// files is not asked about them.
TEST_F(StayingLocalTest, RemovingASiteAsksBeforeItsLocalFilesGo) {
    DevsiteProcess first({"--username", kUser, "--password", kPassword});
    DevsiteProcess second({"--username", kUser, "--password", kPassword});
    DevsiteProcess third({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(first.running() && second.running() && third.running());
    launchApp();
    app_->window()->show();
    std::vector<EESiteProfile*> profiles;
    for (DevsiteProcess* site : {&first, &second, &third}) {
        profiles.push_back(app_->addSiteWithDetails(QUrl(QString::fromStdString(site->cpURL())),
                                                    QString::fromUtf8(kUser),
                                                    QString::fromUtf8(kPassword)));
    }
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        EESiteProfile* profile = profiles[i];
        profile->connect();
        ASSERT_TRUE(waitFor([&] { return mounted(profile); }, std::chrono::seconds(30)));
        remember(profile);
        if (i < 2) {
            ASSERT_EQ(create(profile->mountPath().toStdString() + "/site/.notes.swp", "kept\n"), 0);
        }
    }
    std::vector<QString> folders;
    for (EESiteProfile* profile : profiles) {
        folders.push_back(SiteVolume::localFilesFolder(*profile->volumeName()));
    }
    ASSERT_TRUE(QFileInfo::exists(folders[0] + QStringLiteral("/site/.notes.swp")));
    ASSERT_TRUE(QFileInfo::exists(folders[1] + QStringLiteral("/site/.notes.swp")));

    struct Removal {
        std::size_t site;
        QStringList answers;
        bool asked;
        bool folderAfter; // its folder of local files is there afterwards
    };
    const std::vector<Removal> removals = {
        {0, {"Remove It", "Keep Them"}, true, true},
        {1, {"Remove It", "Delete Them"}, true, false},
        {2, {"Remove It"}, false, false},
    };
    for (const Removal& removal : removals) {
        SCOPED_TRACE(removal.site);
        EESiteProfile* profile = profiles[removal.site];
        const QString name = app_->factsOf(*profile).site;
        app_->setSelectedProfile(profile);
        presenter_.shown.clear();
        presenter_.answers.assign(removal.answers.begin(), removal.answers.end());
        app_->removeSite();
        ASSERT_TRUE(waitFor([&] { return presenter_.answers.empty(); }));
        QTest::qWait(300);
        ASSERT_EQ(presenter_.shown.size(), removal.asked ? 2u : 1u);
        if (removal.asked) {
            const Alert& question = presenter_.shown[1];
            EXPECT_EQ(question.title,
                      QStringLiteral("Delete the files of “%1” kept on this computer?").arg(name));
            EXPECT_TRUE(question.text.contains(folders[removal.site]))
                << question.text.toStdString();
            EXPECT_EQ(question.buttons.front().role, Alert::Role::Accept);
        }
        ASSERT_TRUE(
            waitFor([&] { return QFileInfo::exists(folders[removal.site]) == removal.folderAfter; },
                    std::chrono::seconds(30)));
    }
    // What one removal deleted was that site's own.
    EXPECT_TRUE(QFileInfo::exists(folders[0] + QStringLiteral("/site/.notes.swp")));
    EXPECT_FALSE(QFileInfo::exists(folders[1]));
}

} // namespace
} // namespace quillet::test
