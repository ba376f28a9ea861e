// The browser login page: its filling, its private file, and a real headless
// Chromium that opens it and logs in to the demo site.
#include "app/core/LoginPage.h"
#include "AppTestSupport.h"
#include "ChromiumOpener.h"
#include "DevsiteProcess.h"
#include "model/base/SharedUtilities.h"
#include "platform/WatchedProcess.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace quillet::test {

using namespace quillet::manager;
namespace {

TEST(LoginPageTest, FillsEveryPlaceholderEncodedForHTML) {
    const QString page = LoginPage::fill(
        QStringLiteral(
            "<form action=\"{action}\"><input value=\"{username}\">{username}"
            "<input value=\"{password}\">{xid}{missing}{resource_path} body{ color: red }"),
        {{QStringLiteral("action"), QStringLiteral("http://x.example/admin.php?D=cp&C=login")},
         {QStringLiteral("username"), QStringLiteral("o\"k&<ü>'")},
         {QStringLiteral("password"), std::nullopt},
         {QStringLiteral("xid"), QStringLiteral("{username}")},
         {QStringLiteral("resource_path"), QStringLiteral("/usr/share/quillet")}});
    EXPECT_EQ(page, QStringLiteral(
                        "<form action=\"http://x.example/admin.php?D=cp&amp;C=login\"><input "
                        "value=\"o&quot;k&amp;&lt;ü&gt;&#39;\">o&quot;k&amp;&lt;ü&gt;&#39;"
                        "<input value=\"{password}\">{username}{missing}/usr/share/quillet body{ "
                        "color: red }"));
}

TEST(LoginPageTest, TemporaryPageIsNewAndPrivate) {
    const std::string folder = makeTestFolder("login-page");
    const std::optional<QString> path =
        LoginPage::writeTemporaryPage(QString::fromStdString(folder), QStringLiteral("<p>ü</p>"));
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("quillet_tempfile")));
    EXPECT_TRUE(path->endsWith(QStringLiteral(".html")));
    struct stat info {};
    ASSERT_EQ(::stat(path->toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readWholeFile(path->toStdString()).value_or(""), "<p>ü</p>");
    // A folder it cannot write into: no page.
    EXPECT_FALSE(LoginPage::writeTemporaryPage(QStringLiteral("/nonexistent-folder"), QString())
                     .has_value());
}

TEST(LoginPageTest, PagesStillThereGoWithTheProgram) {
    DevsiteProcess site({"--username", "admin", "--password", "secret"});
    ASSERT_TRUE(site.running());
    site.control({{"browser_login", false}});
    const std::string folder = makeTestFolder("login-quit");
    RecordingOpener opener;
    QString path;
    {
        LoginPage page(opener);
        page.setFolder(QString::fromStdString(folder));
        bool done = false;
        page.open({{"adminURL", site.cpURL()}, {"username", "admin"}, {"password", "secret"}},
                  QStringLiteral("admin"), QStringLiteral("secret"), [&](const QString& made) {
                      path = made;
                      done = true;
                  });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(path));
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(LoginPageTest, NoLoginFormNoPage) {
    DevsiteProcess site({"--username", "admin", "--password", "secret"});
    ASSERT_TRUE(site.running());
    site.control({{"login_form", "no_xid"}, {"browser_login", false}});
    RecordingOpener opener;
    LoginPage page(opener);
    bool done = false;
    QString path = QStringLiteral("?");
    QStringList reasons;
    QObject::connect(&page, &LoginPage::failed, [&](const QString& why) { reasons << why; });
    page.open({{"adminURL", site.cpURL()}, {"username", "admin"}, {"password", "secret"}},
              QStringLiteral("admin"), QStringLiteral("secret"), [&](const QString& made) {
                  path = made;
                  done = true;
              });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(opener.opened.empty());
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("no login form")));
}

// Nothing opened is always said: a URL that is no web address, a site that cannot be
// reached. Without a password the control panel's own login page opens, and no form is
// posted with a made-up one.
TEST(LoginPageTest, SaysWhyNothingOpenedAndNeverPostsAMissingPassword) {
    RecordingOpener opener;
    LoginPage page(opener);
    QStringList reasons;
    QObject::connect(&page, &LoginPage::failed, [&](const QString& why) { reasons << why; });
    auto open = [&](const std::string& url, const std::optional<QString>& password) {
        QString made = QStringLiteral("?");
        bool done = false;
        page.open({{"adminURL", url}, {"username", "admin"}, {"password", "secret"}},
                  QStringLiteral("admin"), password, [&](const QString& result) {
                      made = result;
                      done = true;
                  });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return made;
    };
    EXPECT_TRUE(open("ftp://example.com/system", QStringLiteral("pw")).isEmpty());
    EXPECT_TRUE(open("file:///etc/passwd", QStringLiteral("pw")).isEmpty());
    ASSERT_EQ(reasons.size(), 2);
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("http://")));
    EXPECT_TRUE(open("http://127.0.0.1:1/system", QStringLiteral("pw")).isEmpty());
    ASSERT_EQ(reasons.size(), 3);
    EXPECT_TRUE(reasons[2].contains(QStringLiteral("could not reach")));
    EXPECT_TRUE(opener.opened.empty());

    EXPECT_EQ(open("http://127.0.0.1:1/system", std::nullopt),
              QStringLiteral("http://127.0.0.1:1/system"));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("http://127.0.0.1:1/system")));
    EXPECT_EQ(reasons.size(), 3);
}

// A page a crashed run left, password and all, is gone at the next start; pages go to a
// private folder of our own, never straight into a shared one.
TEST(LoginPageTest, PagesACrashLeftAreRemovedAtTheNextStart) {
    RecordingOpener opener;
    LoginPage page(opener);
    const QString folder = page.folder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(folder, LoginPage::pagesFolder());
    struct stat info {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::optional<QString> left = LoginPage::writeTemporaryPage(folder, QStringLiteral("pw"));
    ASSERT_TRUE(left.has_value());
    const QString other = folder + QStringLiteral("/notes.txt");
    std::ofstream(other.toStdString()) << "kept";
    LoginPage::removeLeftoverPages();
    EXPECT_FALSE(QFileInfo::exists(*left));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST(LoginPageTest, ChromiumLogsInWithAwkwardDetailsAndThePageIsGoneAfterEightSeconds) {
    if (!findExecutable("chromium")) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    }
    const std::string user = "o\"k&<Jürgen";
    const std::string password = "p&ss\"<wörd>";
    DevsiteProcess site({"--username", user, "--password", password});
    ASSERT_TRUE(site.running());
    site.control({{"browser_login", false}});
    const int sessionsBefore = site.state().value("sessions", 0);
    ChromiumOpener chromium(makeTestFolder("chromium"));
    LoginPage page(chromium);
    QString path;
    bool done = false;
    const auto asked = std::chrono::steady_clock::now();
    page.open({{"adminURL", site.cpURL()},
               {"username", urlEncodedString(user)},
               {"password", urlEncodedString(password)}},
              QString::fromStdString(user), QString::fromStdString(password),
              [&](const QString& made) {
                  path = made;
                  done = true;
              });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(QString::fromStdString(testHome() + "/runtime/")));
    ASSERT_TRUE(chromium.process);
    ASSERT_TRUE(waitFor([&] { return !chromium.process->running(); }, std::chrono::seconds(60)));
    // The browser posted the form and the control panel let it in.
    EXPECT_NE(chromium.dom().find("Control Panel Home"), std::string::npos) << chromium.dom();
    EXPECT_EQ(site.state().value("sessions", 0), sessionsBefore + 1);
    // Removed 8 seconds after the browser was asked to open it, not before.
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(path); }, std::chrono::seconds(20)));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(7900));
}

// Where the module offers a one-time address, the browser opens that instead of a page:
// no page is written and the password never reaches the browser.
TEST(LoginPageTest, ChromiumOpensTheModulesOneTimeAddressAndIsLoggedIn) {
    if (!findExecutable("chromium")) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    }
    DevsiteProcess site({"--username", "admin", "--password", "secret"});
    ASSERT_TRUE(site.running());
    const std::string folder = makeTestFolder("login-address");
    ChromiumOpener chromium(makeTestFolder("chromium-address"));
    LoginPage page(chromium);
    page.setFolder(QString::fromStdString(folder));
    QString opened;
    bool done = false;
    page.open({{"adminURL", site.cpURL()}, {"username", "admin"}, {"password", "secret"}},
              QStringLiteral("admin"), QStringLiteral("secret"), [&](const QString& made) {
                  opened = made;
                  done = true;
              });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(opened.startsWith(QString::fromStdString(site.baseURL() + "/admin.php?")))
        << opened.toStdString();
    EXPECT_FALSE(opened.contains(QStringLiteral("secret")));
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).isEmpty());
    ASSERT_TRUE(chromium.process);
    ASSERT_TRUE(waitFor([&] { return !chromium.process->running(); }, std::chrono::seconds(60)));
    EXPECT_NE(chromium.dom().find("Control Panel Home"), std::string::npos) << chromium.dom();
    // The address served once: opened again, it leads to the login page.
    ChromiumOpener again(makeTestFolder("chromium-again"));
    ASSERT_TRUE(again.openURL(QUrl(opened)));
    ASSERT_TRUE(waitFor([&] { return !again.process->running(); }, std::chrono::seconds(60)));
    EXPECT_EQ(again.dom().find("Control Panel Home"), std::string::npos);
}

} // namespace
} // namespace quillet::test
