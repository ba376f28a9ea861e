// The site manager against a real ExpressionEngine site (tests/real/run.sh starts it),
// on the same real parts as its other tests: the helper, the session bus, the keyring.
// The site is added as a user adds it, by its web address, from which its control panel
// is found; it names itself and brings its icon; it connects with the password kept in
// the keyring, shows the default theme's groups and ejects; "Log In to Control Panel"
// logs a real browser in; a change the editor's role may not make is told in the site's
// words; a site whose add-on is not installed says so; a member with two-factor login is
// asked for the code, which mounts the site and logs a browser in; and the sites of a
// multi-site install are offered once one of them is added, and connect each.
#include "AppTestSupport.h"
#include "ChromiumOpener.h"
#include "FakeNotificationServer.h"
#include "RealSite.h"
#include "Recorders.h"
#include "app/core/SiteListModel.h"
#include "app/gui/MainWindow.h"
#include "app/gui/ProfileViews.h"
#include "platform/MountTable.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace quillet::test {

using namespace quillet::manager;
namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text;
}

// What a URL answers, without following redirects: "302 -> …", "200 image/…".
std::string answerTo(const QUrl& url) {
    httplib::Client client((url.scheme() + QStringLiteral("://") + url.authority()).toStdString());
    client.set_read_timeout(30);
    const std::string path =
        url.path(QUrl::FullyEncoded).toStdString() +
        (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toStdString() : std::string());
    const httplib::Result answer = client.Get(path);
    if (!answer) {
        return "no answer";
    }
    std::string text = std::to_string(answer->status);
    if (answer->has_header("Location")) {
        text += " -> " + answer->get_header_value("Location");
    }
    return text + " " + answer->get_header_value("Content-Type");
}

// The readable text of a page: its words without the markup, styles and scripts.
std::string pageText(std::string html) {
    for (const char* element : {"style", "script"}) {
        const std::string open = std::string("<") + element;
        const std::string close = std::string("</") + element + ">";
        for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
            const std::size_t end = html.find(close, at);
            html.erase(at, end == std::string::npos ? std::string::npos : end + close.size() - at);
        }
    }
    std::string text;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<' || c == '>') {
            inTag = c == '<';
            continue;
        }
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!inTag && !(space && (text.empty() || text.back() == ' '))) {
            text += space ? ' ' : c;
        }
    }
    return text.substr(0, 400);
}

class RealSiteManagerTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        std::optional<RealSite> site = RealSite::fromEnvironment();
        if (!site) {
            GTEST_SKIP() << "no real site: run through tests/real/run.sh";
        }
        site_ = *site;
        useRealKeyring_ = keyringRunning();
    }
    void TearDown() override {
        if (app_) {
            for (const auto& profile : app_->sites().sites()) {
                mounts_.push_back(profile->mountPath().toStdString());
            }
        }
        for (const std::string& path : mounts_) {
            if (!path.empty() && isMountPoint(path)) {
                runProgram({"fusermount3", "-u", "-z", path}, std::chrono::seconds(10));
            }
        }
        AppFixture::TearDown();
    }

    // Shown and active, so that moving the focus ends a field's editing.
    void showWindow() {
        app_->window()->show();
        app_->window()->activateWindow();
        QApplication::setActiveWindow(app_->window());
        QCoreApplication::processEvents();
    }

    // Adds the site as its owner does: types its web address into the field a new site
    // starts with, from which the control panel is found (admin.php, where
    // ExpressionEngine 6 and 7 have it) and the cursor goes on to the user name; then the
    // member's name and password, and saves.
    EESiteProfile* addSiteByItsWebAddress(const std::string& user, const std::string& password) {
        if (!app_) {
            launchApp();
        }
        showWindow();
        app_->addSite();
        ProfileEditView& edit = *app_->window()->profileEditView();
        EXPECT_TRUE(edit.urlField()->hasFocus());
        QTest::keyClicks(edit.urlField(), QString::fromStdString(site_.url + "/"));
        QTest::keyClick(edit.urlField(), Qt::Key_Tab);
        if (!waitFor([&] { return !edit.finding(); }, std::chrono::seconds(40)) ||
            edit.cpURLField()->text().toStdString() != site_.cpURL) {
            ADD_FAILURE() << "the control panel was not found: "
                          << edit.findingLabel()->text().toStdString();
            return nullptr;
        }
        EXPECT_EQ(edit.findingLabel()->text(),
                  QStringLiteral("Found the control panel at /admin.php."));
        EXPECT_TRUE(edit.usernameField()->hasFocus());
        QTest::keyClicks(edit.usernameField(), QString::fromStdString(user));
        QTest::keyClick(edit.usernameField(), Qt::Key_Tab);
        QTest::keyClicks(edit.passwordField(), QString::fromStdString(password));
        QTest::mouseClick(edit.saveButton(), Qt::LeftButton);
        EXPECT_FALSE(app_->isEditing());
        EESiteProfile* profile = app_->selectedProfile();
        EXPECT_EQ(profile->cpURLText().toStdString(), site_.cpURL);
        return profile;
    }
    EESiteProfile* addSiteByItsWebAddress() {
        return addSiteByItsWebAddress(site_.adminUser, site_.adminPassword);
    }
    // Connects the selected site; true once its volume is mounted.
    bool connectAndMount(EESiteProfile* profile) {
        QTest::mouseClick(app_->window()->connectButton(), Qt::LeftButton);
        const bool mounted =
            waitFor([&] { return profile->connected() && !profile->mountPath().isEmpty(); },
                    std::chrono::seconds(60));
        if (mounted) {
            mounts_.push_back(profile->mountPath().toStdString());
        }
        return mounted;
    }

    // The site's own label, as its control panel keeps it.
    std::string siteLabel() const {
        return trimmed(site_.sql("SELECT site_label FROM exp_sites WHERE site_id = 1"));
    }

    // The password the keyring holds for these attributes, or none.
    std::optional<std::string> keyringPassword(const KeyringAttributes& attributes) {
        SecretServiceKeyring keyring;
        std::optional<KeyringLookup> found;
        keyring.findPassword(attributes, [&](const KeyringLookup& lookup) { found = lookup; });
        waitFor([&] { return found.has_value(); });
        if (!found || found->status != KeyringLookup::Status::Found) {
            return std::nullopt;
        }
        return found->password;
    }

    std::string alertsShown() const {
        std::string text;
        for (const Alert& alert : presenter_.shown) {
            text += "[" + alert.title.toStdString() + ": " + alert.text.toStdString() + "] ";
        }
        return text.empty() ? "none" : text;
    }

    RealSite site_;
    std::vector<std::string> mounts_;
};

TEST_F(RealSiteManagerTest, AddedByItsWebAddressTheSiteIsNamedByItsLabel) {
    fetchFavicons_ = true;
    EESiteProfile* profile = addSiteByItsWebAddress();
    ASSERT_NE(profile, nullptr);
    const std::string label = siteLabel();
    ASSERT_FALSE(label.empty());
    ASSERT_TRUE(waitFor([&] { return profile->name() == QString::fromStdString(label); },
                        std::chrono::seconds(40)))
        << "named " << profile->displayName().toStdString() << ", the site's label is " << label
        << "; alerts: " << alertsShown();
    EXPECT_TRUE(presenter_.shown.empty()) << alertsShown();
    // The list shows it under that name.
    EXPECT_EQ(app_->sites().count(), 1);
    EXPECT_EQ(app_->sites().profileAt(0), profile);
}

// ExpressionEngine ships favicon.ico at the site's root, where browsers look for it;
// the default theme's pages link no icon of their own.
TEST_F(RealSiteManagerTest, TheSitesIconIsTheFaviconAtItsRoot) {
    httplib::Client client(site_.url);
    client.set_read_timeout(30);
    const httplib::Result favicon = client.Get("/favicon.ico");
    ASSERT_TRUE(favicon && favicon->status == 200) << "the site has no /favicon.ico";
    const std::optional<ProfileIcon> expected = SiteFavicon::iconFromFaviconData(
        QByteArray(favicon->body.data(), static_cast<qsizetype>(favicon->body.size())));
    ASSERT_TRUE(expected.has_value()) << "the site's /favicon.ico does not decode";

    fetchFavicons_ = true;
    EESiteProfile* profile = addSiteByItsWebAddress();
    ASSERT_NE(profile, nullptr);
    const bool shown = waitFor([&] { return profile->icon() == *expected; });
    if (!shown) {
        // Where the app looks: the icon link of the root page, else beside the URL.
        const httplib::Result root = client.Get("/");
        const QUrl asked =
            SiteFavicon::faviconURL(root ? QString::fromStdString(root->body) : QString(),
                                    profile->cpURL()->resolved(QUrl(QStringLiteral("/"))));
        ADD_FAILURE()
            << "the icon is not the site's favicon (" << site_.url << "/favicon.ico: "
            << answerTo(QUrl(QString::fromStdString(site_.url) + QStringLiteral("/favicon.ico")))
            << "); the app asked " << asked.toString().toStdString() << ": " << answerTo(asked)
            << "; the icon is "
            << (profile->icon() == SiteFavicon::defaultIcon() ? "still the default" : "another");
    }
}

TEST_F(RealSiteManagerTest, ConnectsWithThePasswordInTheKeyringShowsTheThemeAndEjects) {
    ASSERT_TRUE(keyringRunning()) << "gnome-keyring did not start";
    EESiteProfile* added = addSiteByItsWebAddress();
    ASSERT_NE(added, nullptr);
    const QString label = QString::fromStdString(siteLabel());
    ASSERT_TRUE(waitFor([&] { return added->name() == label; }, std::chrono::seconds(40)));
    // The password went to the keyring, and only there.
    ASSERT_TRUE(waitFor([&] { return added->heldKeyringEntry().has_value(); }));
    const KeyringAttributes entry = *added->heldKeyringEntry();
    EXPECT_EQ(keyringPassword(entry), site_.adminPassword);
    app_->requestQuit();
    ASSERT_TRUE(waitFor([&] { return quits_ == 1; }));
    app_->applicationWillTerminate();
    const std::string saved = readWholeFile(folder_ + "/sites.json").value_or("");
    EXPECT_EQ(saved.find(site_.adminPassword), std::string::npos) << saved;

    // The next start finds the site in its file and the password in the keyring.
    app_.reset();
    launchApp();
    showWindow();
    ASSERT_EQ(app_->sites().count(), 1);
    EESiteProfile* profile = app_->sites().profileAt(0);
    EXPECT_EQ(profile->name(), label);
    ASSERT_TRUE(waitFor([&] { return profile->password().has_value(); }));
    EXPECT_EQ(profile->password(), QString::fromStdString(site_.adminPassword));
    app_->setSelectedProfile(profile);

    QTest::mouseClick(app_->window()->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return profile->connected() && !profile->mountPath().isEmpty(); },
                        std::chrono::seconds(60)))
        << "alerts: " << alertsShown()
        << "; helper: " << profile->connection().lastHelperErrorLine().toStdString();
    const std::string mountPath = profile->mountPath().toStdString();
    mounts_.push_back(mountPath);
    EXPECT_TRUE(isMountPoint(mountPath));
    EXPECT_EQ(app_->window()->connectButton()->text(), QStringLiteral("Eject"));

    // The volume holds the site's template groups (the default theme's) and the two
    // folders of its partials and variables.
    CPSession admin(site_);
    ASSERT_TRUE(admin.logIn(site_.adminUser, site_.adminPassword));
    const nlohmann::json all = admin.read("list_all");
    ASSERT_TRUE(all.value("success", false)) << all.dump();
    std::set<std::string> expected = {"Snippets ", "Global Variables "};
    for (const nlohmann::json& group : all.at("groups")) {
        expected.insert(group.at("name").get<std::string>());
    }
    EXPECT_TRUE(expected.count("about") == 1 && expected.count("blog") == 1)
        << "not the default theme";
    std::set<std::string> shown;
    for (const QString& name :
         QDir(profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        shown.insert(name.toStdString());
    }
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(presenter_.shown.empty()) << alertsShown();

    QTest::mouseClick(app_->window()->connectButton(), Qt::LeftButton); // "Eject"
    EXPECT_TRUE(profile->idle());
    ASSERT_TRUE(waitFor([&] { return !isMountPoint(mountPath); }, std::chrono::seconds(30)));
    ASSERT_TRUE(
        waitFor([&] { return profile->connection().helperPid() == -1; }, std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(profile->idle());
    EXPECT_EQ(app_->window()->connectButton()->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(presenter_.shown.empty()) << alertsShown();
}

// "Log In to Control Panel" opens the one-time address the add-on gives the member in the
// browser: the browser ends on the control panel's home page, logged in.
TEST_F(RealSiteManagerTest, LogInToControlPanelLogsTheBrowserIn) {
    if (!findExecutable("chromium")) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    }
    ChromiumOpener chromium(makeTestFolder("chromium"));
    opener_.onOpen = [&chromium](const QUrl& url) { chromium.openURL(url); };
    EESiteProfile* profile = addSiteByItsWebAddress();
    ASSERT_NE(profile, nullptr);
    const std::string browserSessions =
        "SELECT COUNT(*) FROM exp_sessions s JOIN exp_members m ON m.member_id = s.member_id "
        "WHERE m.username = '" +
        site_.adminUser + "' AND s.user_agent LIKE '%Chrome%'";
    const int sessionsBefore = std::atoi(site_.sql(browserSessions).c_str());

    // The button of the site's pane, shown once the site is saved.
    QPushButton* login = app_->window()->profileView()->loginButton();
    ASSERT_TRUE(login->isVisible() && login->isEnabled());
    QTest::mouseClick(login, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !opener_.opened.empty(); }, std::chrono::seconds(30)))
        << "no page was opened; alerts: " << alertsShown();
    ASSERT_EQ(opener_.opened.size(), 1u);
    // A one-time address on the site itself: no password goes to the browser.
    const QUrl cp(QString::fromStdString(site_.cpURL));
    EXPECT_EQ(opener_.opened[0].host(), cp.host());
    EXPECT_EQ(opener_.opened[0].port(), cp.port());
    EXPECT_FALSE(
        opener_.opened[0].toString().contains(QString::fromStdString(site_.adminPassword)));
    ASSERT_TRUE(chromium.process);
    ASSERT_TRUE(waitFor([&] { return !chromium.process->running(); }, std::chrono::seconds(60)));

    // The control panel's home page, as only a member who is logged in sees it.
    const std::string dom = chromium.dom();
    EXPECT_TRUE(dom.find("cp/login/logout") != std::string::npos &&
                dom.find("cp/homepage") != std::string::npos)
        << "the browser ended on: " << pageText(dom);
    EXPECT_EQ(std::atoi(site_.sql(browserSessions).c_str()), sessionsBefore + 1);
}

// The editor's role may not create template groups: a folder made on the volume is refused
// with "Permission denied", and the user reads the add-on's own sentence once, in a
// notification naming the folder, with no alert.
TEST_F(RealSiteManagerTest, AFolderTheEditorsRoleMayNotMakeIsToldInTheSitesWords) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    EESiteProfile* profile = addSiteByItsWebAddress(site_.editorUser, site_.editorPassword);
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(connectAndMount(profile)) << "alerts: " << alertsShown();
    const std::string folder = profile->mountPath().toStdString() + "/drafts";
    errno = 0;
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), -1);
    EXPECT_EQ(errno, EACCES) << std::strerror(errno);
    const QString summary = QStringLiteral(": folder “/drafts” was not created");
    ASSERT_TRUE(waitFor(
        [&] {
            return std::any_of(server.calls.begin(), server.calls.end(),
                               [&](const auto& call) { return call.summary.endsWith(summary); });
        },
        std::chrono::seconds(30)))
        << (server.calls.isEmpty() ? std::string("no notification")
                                   : server.calls.back().summary.toStdString());
    QTest::qWait(2500); // longer than refusals are gathered for: nothing more comes
    ASSERT_EQ(server.calls.size(), 1);
    EXPECT_TRUE(server.calls[0].body.startsWith(
        QStringLiteral("Your role may not create template groups.")))
        << server.calls[0].body.toStdString();
    EXPECT_EQ(server.calls[0].actions, (QStringList{"help", "About Template Rights"}));
    // No alert about it (a site without a default group is another matter, told of below).
    for (const Alert& alert : presenter_.shown) {
        EXPECT_EQ(alert.title, QStringLiteral("No Site Default Template Group Set"))
            << alertsShown();
    }
    CPSession admin(site_);
    ASSERT_TRUE(admin.logIn(site_.adminUser, site_.adminPassword));
    EXPECT_EQ(admin.groupID("drafts"), 0);
}

// The site has a default template group, which the editor's role may not see: nobody says
// the site has none.
TEST_F(RealSiteManagerTest, AMemberWhoCannotSeeTheDefaultGroupIsNotToldThereIsNone) {
    const std::string defaultGroup = trimmed(
        site_.sql("SELECT group_name FROM exp_template_groups WHERE is_site_default = 'y'"));
    ASSERT_FALSE(defaultGroup.empty()) << "the site has no default group";
    ASSERT_EQ(std::count(site_.editorGroups.begin(), site_.editorGroups.end(), defaultGroup), 0)
        << "the editor may see the default group " << defaultGroup;
    EESiteProfile* profile = addSiteByItsWebAddress(site_.editorUser, site_.editorPassword);
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(connectAndMount(profile)) << "alerts: " << alertsShown();
    bool settled = false;
    notices_->afterPendingNotices([&] { settled = true; });
    ASSERT_TRUE(waitFor([&] { return settled; }));
    QTest::qWait(1000); // what the helper tells after the mount
    EXPECT_FALSE(presenter_.shownWithTitle(QStringLiteral("No Site Default Template Group Set")))
        << alertsShown();
}

// The add-on's files are on the site, and ExpressionEngine has not installed it (it was
// uninstalled on the Add-Ons page): connecting says so in an alert of its own, whose
// button opens the installed page on installing it; the connection ends. The add-on is
// installed again afterwards, as the page says.
TEST_F(RealSiteManagerTest, ASiteWhoseAddOnIsNotInstalledSaysSo) {
    CPSession admin(site_);
    ASSERT_TRUE(admin.logIn(site_.adminUser, site_.adminPassword));
    auto installed = [&] {
        return std::atoi(site_.sql("SELECT COUNT(*) FROM exp_modules WHERE module_name = 'Quillet'")
                             .c_str()) > 0;
    };
    ASSERT_TRUE(installed());
    // As the Add-Ons page's Uninstall posts it.
    const httplib::Result removed =
        admin.post("/admin.php?/cp/addons/remove/quillet", "csrf_token=" + admin.xid());
    ASSERT_TRUE(removed && (removed->status == 302 || removed->status == 200))
        << (removed ? std::to_string(removed->status) : std::string("no answer"));
    ASSERT_FALSE(installed());
    struct Reinstall {
        CPSession& admin;
        ~Reinstall() {
            const httplib::Result again =
                admin.post("/admin.php?/cp/addons/install/quillet", "csrf_token=" + admin.xid());
            EXPECT_TRUE(again && again->status == 302)
                << "the add-on was not installed again: "
                << (again ? std::to_string(again->status) : std::string("no answer"));
        }
    } reinstall{admin};

    EESiteProfile* profile = addSiteByItsWebAddress();
    ASSERT_NE(profile, nullptr);
    presenter_.answers = {QStringLiteral("How to Install")};
    QTest::mouseClick(app_->window()->connectButton(), Qt::LeftButton);
    // It names the site: by its host, or its address before the label lookup has ended.
    auto told = [&]() -> const Alert* {
        for (const Alert& alert : presenter_.shown) {
            if (alert.title.startsWith(QStringLiteral("The quillet add-on is not installed on "))) {
                return &alert;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return told() != nullptr; }, std::chrono::seconds(60)))
        << "alerts: " << alertsShown();
    const Alert* alert = told();
    EXPECT_TRUE(alert->title.endsWith(QStringLiteral("127.0.0.1")) ||
                alert->title.endsWith(QString::fromStdString(site_.cpURL)))
        << alert->title.toStdString();
    EXPECT_TRUE(alert->text.contains(QStringLiteral("Add-Ons"))) << alert->text.toStdString();
    EXPECT_EQ(alert->buttonTitles(), (QStringList{"How to Install", "Later"}));
    // Not a wrong password, and not two alerts for one problem.
    EXPECT_FALSE(presenter_.shownWithTitle(QStringLiteral("Login Problem"))) << alertsShown();
    ASSERT_TRUE(waitFor([&] { return !opener_.opened.empty(); }));
    EXPECT_EQ(opener_.opened.back().toString(),
              AlertCatalogue::helpPage(QStringLiteral("install-addon.html")));
    ASSERT_TRUE(waitFor([&] { return profile->idle() && profile->connection().helperPid() == -1; },
                        std::chrono::seconds(30)));
    EXPECT_EQ(presenter_.shown.size(), 1u) << alertsShown();
}

// A member whose login asks for a two-factor code: connecting asks for it in the alert
// that names the site, and the code typed mounts the site; a wrong one is said not to be
// accepted and asked again. Log In to Control Panel asks the same way, and the browser is
// sent the one-time address, which shows in no log line. No code is logged.
TEST_F(RealSiteManagerTest, AMemberWithTwoFactorLoginIsAskedForTheCode) {
    if (site_.eeVersion < 7) {
        GTEST_SKIP() << "ExpressionEngine 6 asks for a two-factor code only with a Pro licence";
    }
    const std::string user = "mfa_admin";
    ASSERT_EQ(site_.members.count(user), 1U) << "scripts/real-site.sh makes it";
    SecondFactor secondFactor(site_, user);
    LogCapture log;
    EESiteProfile* profile = addSiteByItsWebAddress(user, site_.passwordOf(user));
    ASSERT_NE(profile, nullptr);
    // Its label is not looked up (that login would owe the code too): named by its host.
    auto asked = [&](const char* title) {
        return std::count_if(
            presenter_.shown.begin(), presenter_.shown.end(), [&](const Alert& alert) {
                return alert.title.endsWith(QString::fromUtf8(title)) && alert.field.has_value();
            });
    };

    std::vector<std::string> codes;
    codes.push_back(secondFactor.code());
    presenter_.answers = {QStringLiteral("Log In")};
    presenter_.typed = {QString::fromStdString(codes.back())};
    ASSERT_TRUE(connectAndMount(profile))
        << "alerts: " << alertsShown()
        << "; helper: " << profile->connection().lastHelperErrorLine().toStdString();
    EXPECT_EQ(asked(" asks for a two-factor code"), 1) << alertsShown();
    EXPECT_EQ(asked(" did not accept the two-factor code"), 0) << alertsShown();
    std::set<std::string> shown;
    for (const QString& name :
         QDir(profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        shown.insert(name.toStdString());
    }
    EXPECT_EQ(shown.count("about"), 1U) << "the volume holds the site's groups";
    const std::string mountPath = profile->mountPath().toStdString();
    QTest::mouseClick(app_->window()->connectButton(), Qt::LeftButton); // "Eject"
    ASSERT_TRUE(
        waitFor([&] { return !isMountPoint(mountPath) && profile->connection().helperPid() == -1; },
                std::chrono::seconds(30)));

    // A code of the next period (the last one is spent), after a wrong one.
    while (secondFactor.code() == codes.back()) {
        QTest::qWait(500);
    }
    codes.push_back(secondFactor.wrongCode());
    codes.push_back(secondFactor.code());
    presenter_.shown.clear();
    presenter_.answers = {QStringLiteral("Log In"), QStringLiteral("Log In")};
    presenter_.typed = {QString::fromStdString(codes[1]), QString::fromStdString(codes[2])};
    ASSERT_TRUE(connectAndMount(profile)) << "alerts: " << alertsShown();
    secondFactor.forgetWrongCodes();
    EXPECT_EQ(asked(" asks for a two-factor code"), 1) << alertsShown();
    EXPECT_EQ(asked(" did not accept the two-factor code"), 1) << alertsShown();
    EXPECT_EQ(presenter_.shown.size(), 2U) << alertsShown();

    // Log In to Control Panel: asked the same way, and the browser sent on.
    while (secondFactor.code() == codes.back()) {
        QTest::qWait(500);
    }
    codes.push_back(secondFactor.code());
    presenter_.shown.clear();
    presenter_.answers = {QStringLiteral("Log In")};
    presenter_.typed = {QString::fromStdString(codes.back())};
    std::optional<QString> opened;
    app_->window()->profileView()->loginToCP([&](const QString& made) { opened = made; });
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(asked(" asks for a two-factor code"), 1) << alertsShown();
    ASSERT_EQ(opener_.opened.size(), 1U) << alertsShown();
    const QUrl address = opener_.opened.front();
    const QUrl cp(QString::fromStdString(site_.cpURL));
    EXPECT_EQ(address.host(), cp.host());
    EXPECT_EQ(address.port(), cp.port());
    EXPECT_EQ(*opened, address.toString());
    EXPECT_NE(address.toString(), cp.toString()) << "the one-time address, not the login page";

    app_->applicationWillTerminate();
    for (const std::string& line : log.lines()) {
        for (const std::string& code : codes) {
            EXPECT_EQ(line.find(code), std::string::npos) << line;
        }
        EXPECT_EQ(line.find(address.query().toStdString()), std::string::npos) << line;
    }
}

// A multi-site install: once one of its sites is added, the member is offered the other
// they may use; taken, it is a site of its own named by its label, and each connects to
// its own site of the install, whose groups its volume shows.
TEST_F(RealSiteManagerTest, TheSitesOfAMultiSiteInstallAreOfferedAndConnectedEach) {
    SiteConfigOverride msm(site_, {{"multiple_sites_enabled", "y"}});
    // The second site has no default group, which is not what this is about.
    launchApp();
    defaults_->setBool(QLatin1String(UserDefaults::kWarnWhenNoDefaultGroupSet), false);
    CPSession admin(site_);
    ASSERT_TRUE(admin.logIn(site_.adminUser, site_.adminPassword));
    if (site_.sql("SELECT COUNT(*) FROM exp_sites WHERE site_name = 'second_site'") != "1\n") {
        const auto form = admin.openEditor("msm/create");
        ASSERT_TRUE(form.has_value());
        ASSERT_TRUE(admin
                        .postEditor(*form, {"site_label=Second Site", "site_name=second_site"},
                                    "site_label", "")
                        .saved);
    }
    // A group of the second site's own, to know its volume by.
    ASSERT_EQ(admin.change("switch_site", {{"site", "second_site"}}).value("success", false), true);
    if (admin.groupID("second_only") == 0) {
        ASSERT_EQ(
            admin.change("create_group", {{"group_name", "second_only"}}).value("success", false),
            true);
    }
    const std::string firstLabel = siteLabel();

    presenter_.answers = {QStringLiteral("Add Them")};
    EESiteProfile* first = addSiteByItsWebAddress();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor([&] { return app_->sites().count() == 2; }, std::chrono::seconds(60)))
        << "alerts: " << alertsShown();
    ASSERT_EQ(presenter_.shown.size(), 1U) << alertsShown();
    EXPECT_EQ(presenter_.shown[0].title.toStdString(),
              "“" + firstLabel + "” is one of the sites of its ExpressionEngine install");
    EXPECT_TRUE(presenter_.shown[0].text.contains(QStringLiteral("“Second Site”")))
        << alertsShown();
    EESiteProfile* second = app_->sites().profileAt(1);
    EXPECT_EQ(first->name(), QString::fromStdString(firstLabel));
    EXPECT_EQ(first->site(), QStringLiteral("default_site"));
    EXPECT_EQ(second->name(), QStringLiteral("Second Site"));
    EXPECT_EQ(second->site(), QStringLiteral("second_site"));

    struct Expected {
        EESiteProfile* profile;
        const char* has;
        const char* hasNot;
    };
    for (const Expected& expected :
         {Expected{first, "about", "second_only"}, Expected{second, "second_only", "about"}}) {
        SCOPED_TRACE(expected.profile->displayName().toStdString());
        app_->setSelectedProfile(expected.profile);
        ASSERT_TRUE(connectAndMount(expected.profile))
            << "alerts: " << alertsShown()
            << "; helper: " << expected.profile->connection().lastHelperErrorLine().toStdString();
        std::set<std::string> groups;
        for (const QString& name :
             QDir(expected.profile->mountPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            groups.insert(name.toStdString());
        }
        EXPECT_EQ(groups.count(expected.has), 1U);
        EXPECT_EQ(groups.count(expected.hasNot), 0U);
    }
    EXPECT_NE(first->mountPath(), second->mountPath());
    EXPECT_EQ(QFileInfo(second->mountPath()).fileName(), QStringLiteral("127.0.0.1 second_site"));
    EXPECT_EQ(presenter_.shown.size(), 1U) << alertsShown();
    for (EESiteProfile* profile : {first, second}) {
        const std::string mountPath = profile->mountPath().toStdString();
        profile->eject();
        EXPECT_TRUE(waitFor(
            [&] { return !isMountPoint(mountPath) && profile->connection().helperPid() == -1; },
            std::chrono::seconds(30)));
    }
}

} // namespace
} // namespace quillet::test
