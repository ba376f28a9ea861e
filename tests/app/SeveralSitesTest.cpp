// Several sites connected side by side from one site manager, on the real helper and
// devsites: two sites on one host (at two ports) and two members of one site, all of one
// label; and the sites of one multi-site install, offered when one is added and connected
// each on its own.
#include "ScenarioFixture.h"
#include "app/core/SiteFavicon.h"
#include "app/core/SiteListModel.h"
#include "app/core/SiteVolume.h"
#include "platform/XDGFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <fstream>
#include <set>

namespace quillet::test {

using namespace quillet::manager;
namespace {

class SeveralSitesTest : public SiteManagerScenario {
  protected:
    // The demo site with two members who may both use the module.
    std::string twoMemberSeed() {
        std::ifstream demo(std::string(QUILLET_SHARE_DIR) + "/devsite/demo-site.json");
        nlohmann::json seed = nlohmann::json::parse(demo);
        seed["users"] = nlohmann::json::array(
            {{{"username", "admin"}, {"password", "admin-password"}, {"is_admin", true}},
             {{"username", "editor"}, {"password", "editor-password"}, {"is_admin", true}}});
        const std::string path = folder_ + "/two-members.json";
        std::ofstream(path) << seed.dump();
        return path;
    }
    bool mounted(const EESiteProfile* profile) const {
        return profile->connected() && !profile->mountPath().isEmpty();
    }
    // The copies of `text` kept in a volume's Recovered folder.
    static int keptCopies(const QString& volumeName, const std::string& text) {
        int found = 0;
        const QDir folder(SiteVolume::recoveredFolder(volumeName) + QStringLiteral("/site"));
        for (const QFileInfo& copy : folder.entryInfoList(QDir::Files)) {
            found += readWholeFile(copy.filePath().toStdString()) == text ? 1 : 0;
        }
        return found;
    }
};

// Three sites that all call themselves "Fernwick Gardens": two devsites on 127.0.0.1 and
// two members of the first. Each row says what tells it apart; connected at once, each has
// its own volume, and the text of a save each site refuses is kept in that volume's own
// Recovered folder, which its notification opens. The names are kept: connected again in
// the other order, every site comes back at its mount point.
TEST_F(SeveralSitesTest, SitesOfOneHostAndMembersOfOneSiteStayApart) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    const std::string seed = twoMemberSeed();
    DevsiteProcess first({"--seed", seed});
    DevsiteProcess second({"--seed", seed});
    ASSERT_TRUE(first.running() && second.running());
    launchApp();
    app_->window()->show();
    struct Site {
        DevsiteProcess& devsite;
        const char* user;
        const char* password;
        QString detail;
        EESiteProfile* profile = nullptr;
    };
    const QString host = QStringLiteral("127.0.0.1:");
    std::vector<Site> sites = {
        {first, "admin", "admin-password", host + QString::number(first.port()) + " · admin"},
        {second, "admin", "admin-password", host + QString::number(second.port())},
        {first, "editor", "editor-password", host + QString::number(first.port()) + " · editor"},
    };
    for (Site& site : sites) {
        site.profile = app_->addSiteWithDetails(QUrl(QString::fromStdString(site.devsite.cpURL())),
                                                QString::fromLatin1(site.user),
                                                QString::fromLatin1(site.password));
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(sites.begin(), sites.end(), [](const Site& site) {
            return site.profile->name() == QStringLiteral("Fernwick Gardens");
        });
    }));
    SiteListModel& list = app_->sites();
    ASSERT_EQ(list.count(), 3);
    for (const Site& site : sites) {
        SCOPED_TRACE(site.detail.toStdString());
        EXPECT_EQ(
            list.data(list.indexForProfile(site.profile), SiteListModel::DetailRole).toString(),
            site.detail);
        EXPECT_EQ(list.distinctNameOf(*site.profile),
                  QStringLiteral("Fernwick Gardens (") + site.detail + QLatin1Char(')'));
    }

    for (const Site& site : sites) {
        site.profile->connect();
    }
    ASSERT_TRUE(waitFor(
        [&] {
            return std::all_of(sites.begin(), sites.end(),
                               [&](const Site& site) { return mounted(site.profile); });
        },
        std::chrono::seconds(40)))
        << presenter_.shown.size() << " alerts";
    std::set<QString> mountPaths;
    std::vector<QString> volumes;
    for (const Site& site : sites) {
        remember(site.profile);
        mountPaths.insert(site.profile->mountPath());
        ASSERT_TRUE(site.profile->volumeName().has_value());
        volumes.push_back(*site.profile->volumeName());
        EXPECT_EQ(QFileInfo(site.profile->mountPath()).fileName(), volumes.back());
        EXPECT_FALSE(
            QDir(site.profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
    EXPECT_EQ(mountPaths.size(), 3u);
    // Named as the helper would name them: the first by its host, the others with the
    // port that tells them apart.
    EXPECT_EQ(volumes[0], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(volumes[1], QStringLiteral("127.0.0.1 (%1)").arg(second.port()));
    EXPECT_EQ(volumes[2], QStringLiteral("127.0.0.1 (%1)").arg(first.port()));

    // Each site refuses a save: each text goes to its own volume's Recovered folder.
    first.control({{"fail", {{"command", "update_template"}, {"count", 2}, {"mode", "500"}}}});
    second.control({{"fail", {{"command", "update_template"}, {"count", 1}, {"mode", "500"}}}});
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const std::string file = sites[i].profile->mountPath().toStdString() + "/site/about.html";
        readWholeFile(file);
        EXPECT_EQ(save(file, "the text of site " + std::to_string(i) + "\n"), EIO) << i;
    }
    ASSERT_TRUE(waitFor([&] { return server.calls.size() >= 3; }, std::chrono::seconds(30)));
    for (std::size_t i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE(volumes[i].toStdString());
        const std::string text = "the text of site " + std::to_string(i) + "\n";
        EXPECT_EQ(keptCopies(volumes[i], text), 1);
        for (std::size_t other = 0; other < sites.size(); ++other) {
            if (other != i) {
                EXPECT_EQ(keptCopies(volumes[other], text), 0);
            }
        }
        // Its notification names the site as its row tells it, and opens its folder.
        const QString summary = list.distinctNameOf(*sites[i].profile) +
                                QStringLiteral(": “/site/about.html” was not saved");
        const auto call = std::find_if(server.calls.begin(), server.calls.end(),
                                       [&](const auto& c) { return c.summary == summary; });
        ASSERT_NE(call, server.calls.end()) << summary.toStdString();
        const uint id = static_cast<uint>(call - server.calls.begin()) + 1;
        const std::size_t opened = opener_.opened.size();
        ASSERT_TRUE(waitFor(
            [&] {
                server.invokeAction(id, QStringLiteral("open-recovered"));
                QCoreApplication::processEvents();
                return opener_.opened.size() > opened;
            },
            std::chrono::seconds(5)));
        // The action may have been asked more than once: every answer opened that folder.
        QTest::qWait(500);
        const std::string folder =
            QFileInfo(SiteVolume::recoveredFolder(volumes[i]) + QStringLiteral("/site"))
                .canonicalFilePath()
                .toStdString();
        for (std::size_t at = opened; at < opener_.opened.size(); ++at) {
            EXPECT_EQ(opener_.opened[at].toLocalFile().toStdString(), folder);
        }
    }

    // The names are in the list of sites, and stay: ejected, and connected again the other
    // way round (the editor first, who would otherwise take the host's own name).
    app_->writeSitesFile();
    const QJsonArray saved =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(readWholeFile(folder_ + "/sites.json").value_or("")))
            .array();
    ASSERT_EQ(saved.size(), 3);
    for (qsizetype i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].toObject().value(QLatin1String(SitesFile::kVolumeNameKey)).toString(),
                  volumes[static_cast<std::size_t>(i)]);
    }
    for (const Site& site : sites) {
        site.profile->eject();
    }
    ASSERT_TRUE(waitFor(
        [&] {
            return std::all_of(sites.begin(), sites.end(), [](const Site& site) {
                return site.profile->connection().helperPid() == -1 &&
                       !isMountPoint(volumeRoot() + "/" +
                                     site.profile->volumeName()->toStdString());
            });
        },
        std::chrono::seconds(30)));
    for (auto site = sites.rbegin(); site != sites.rend(); ++site) {
        site->profile->connect();
        ASSERT_TRUE(waitFor([&] { return mounted(site->profile); }, std::chrono::seconds(30)));
        remember(site->profile);
    }
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(QFileInfo(sites[i].profile->mountPath()).fileName(), volumes[i]);
    }
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().title.toStdString();
}

// A site whose install has another site the member may use: once it is added, the other
// is offered; taken, it is a profile of its own, with its label and icon, and each
// connects to its own site of the install (the helper's -site) at a volume of its own.
TEST_F(SeveralSitesTest, TheSitesOfAMultiSiteInstallAreOfferedAndConnectedEach) {
    fetchFavicons_ = true;
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    site.control({{"sites", {{{"short_name", "shop"}, {"label", "Fernwick Shop"}}}}});
    presenter_.answers = {QStringLiteral("Add Them")};
    launchApp();
    app_->window()->show();
    enterSite(site.cpURL(), QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
    ASSERT_TRUE(waitFor([&] { return app_->sites().count() == 2; }, std::chrono::seconds(30)))
        << presenter_.shown.size() << " alerts";
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].title,
              QStringLiteral("“Fernwick Gardens” is one of the sites of its ExpressionEngine "
                             "install"));
    EXPECT_TRUE(presenter_.shown[0].text.contains(QStringLiteral("“Fernwick Shop”")))
        << presenter_.shown[0].text.toStdString();
    EESiteProfile* gardens = app_->sites().profileAt(0);
    EESiteProfile* shop = app_->sites().profileAt(1);
    EXPECT_EQ(gardens->name(), QStringLiteral("Fernwick Gardens"));
    EXPECT_EQ(gardens->site(), QStringLiteral("default_site"));
    EXPECT_EQ(shop->name(), QStringLiteral("Fernwick Shop"));
    EXPECT_EQ(shop->site(), QStringLiteral("shop"));
    EXPECT_EQ(shop->cpURLText(), gardens->cpURLText());
    EXPECT_EQ(shop->username(), gardens->username());
    EXPECT_EQ(shop->password(), gardens->password());
    ASSERT_TRUE(waitFor([&] { return !(shop->icon() == SiteFavicon::defaultIcon()); }));
    // Two names of their own: nothing else needs telling.
    EXPECT_EQ(app_->sites().detailOf(*shop), QString());

    // Saved again, the site is not offered twice.
    app_->setSelectedProfile(gardens);
    app_->save();
    QTest::qWait(1500);
    EXPECT_EQ(app_->sites().count(), 2);
    EXPECT_EQ(presenter_.shown.size(), 1u);

    site.clearCommandLog();
    for (EESiteProfile* profile : {gardens, shop}) {
        profile->connect();
        ASSERT_TRUE(waitFor([&] { return mounted(profile); }, std::chrono::seconds(30)))
            << profile->displayName().toStdString();
        remember(profile);
        EXPECT_FALSE(
            QDir(profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
    EXPECT_EQ(QFileInfo(gardens->mountPath()).fileName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QFileInfo(shop->mountPath()).fileName(), QStringLiteral("127.0.0.1 shop"));
    // The shop's helper worked on the shop: it switched its session there.
    const nlohmann::json log = site.commandLog();
    const auto switched = std::count_if(log.begin(), log.end(), [](const auto& entry) {
        return entry.at("command") == "switch_site" &&
               entry.at("data").dump().find("shop") != std::string::npos;
    });
    EXPECT_GE(switched, 1) << log.dump();
    EXPECT_EQ(presenter_.shown.size(), 1u);

    // Refused, the offer leaves one profile, which is the site it was added as.
    app_->applicationWillTerminate();
    ASSERT_TRUE(waitFor(
        [&] {
            return gardens->connection().helperPid() == -1 && shop->connection().helperPid() == -1;
        },
        std::chrono::seconds(30)));
    app_.reset();
    std::ofstream(folder_ + "/sites.json") << "[]";
    presenter_.shown.clear();
    presenter_.answers = {QStringLiteral("Only This One")};
    launchApp();
    app_->window()->show();
    enterSite(site.cpURL(), QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
    ASSERT_TRUE(waitFor([&] { return presenter_.shown.size() == 1; }, std::chrono::seconds(30)));
    QTest::qWait(200);
    EXPECT_EQ(app_->sites().count(), 1);
    EXPECT_EQ(app_->sites().profileAt(0)->site(), QStringLiteral("default_site"));
}

} // namespace
} // namespace quillet::test
