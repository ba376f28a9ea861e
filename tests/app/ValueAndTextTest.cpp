// The site manager's small conversions: value transformers, the control-panel URL
// formatter, version comparison, and the alert texts.
#include "app/core/AlertCatalogue.h"
#include "app/core/EESiteProfile.h"
#include "app/core/StartupChecks.h"
#include "app/core/ValueTransformers.h"
#include "platform/XDGFolders.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace quillet {

using namespace quillet::manager;
namespace {

struct TransformCase {
    const char* transformer;
    QVariant input;
    QVariant expected;
};

class ValueTransformerTest : public ::testing::TestWithParam<TransformCase> {};

TEST_P(ValueTransformerTest, TransformsForward) {
    const TransformCase& c = GetParam();
    const QVariant result = transformValue(QLatin1String(c.transformer), c.input);
    EXPECT_EQ(result.isValid(), c.expected.isValid());
    if (c.expected.isValid()) {
        EXPECT_EQ(result.toString(), c.expected.toString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueTransformerTest,
    ::testing::Values(
        TransformCase{"URLShortener", QStringLiteral("http://example.com/system/"),
                      QStringLiteral("example.com/system")},
        TransformCase{"URLShortener", QStringLiteral("http://example.com/system"),
                      QStringLiteral("example.com/system")},
        TransformCase{"URLShortener", QStringLiteral("https://example.com/system/"),
                      QStringLiteral("https://example.com/system/")},
        TransformCase{"URLShortener", QVariant(42), QVariant(42)},
        TransformCase{"URLShortener", QVariant(), QVariant()},
        TransformCase{"HidePassword", QStringLiteral("secret"), QStringLiteral("******")},
        TransformCase{"HidePassword", QStringLiteral("pässwörd😀"), QStringLiteral("*********")},
        TransformCase{"HidePassword", QVariant(7), QStringLiteral("")},
        TransformCase{"HidePassword", QVariant(), QVariant()},
        TransformCase{"connectEject", QVariant(true), QStringLiteral("Eject")},
        TransformCase{"connectEject", QVariant(false), QStringLiteral("Connect")}));

struct FormatCase {
    const char* typed;
    const char* expected; // "" for no URL
};

class URLFormatterTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(URLFormatterTest, GivesSchemeAndPath) {
    const std::optional<QUrl> url = urlFromTypedText(QString::fromUtf8(GetParam().typed));
    const QString expected = QString::fromUtf8(GetParam().expected);
    if (expected.isEmpty()) {
        EXPECT_FALSE(url.has_value());
    } else {
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->toString(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, URLFormatterTest,
    ::testing::Values(FormatCase{"example.com", "http://example.com/"},
                      FormatCase{"example.com/system", "http://example.com/system"},
                      FormatCase{"  https://example.com  ", "https://example.com/"},
                      FormatCase{"example.com:8080/admin.php", "http://example.com:8080/admin.php"},
                      FormatCase{"", ""}, FormatCase{"   ", ""}));

// fusermount3 names itself with a digit: the version is the number after "version".
TEST(FuseVersionTest, IsTheNumberAfterVersionNotTheDigitInTheName) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"fusermount3 version: 3.14.0\n", QStringLiteral("3.14.0")},
        {"fusermount3 version: 3.10.5", QStringLiteral("3.10.5")},
        {"fusermount version: 2.9.9\n", QStringLiteral("2.9.9")},
        {"fusermount3 3.16.2", QStringLiteral("3.16.2")},
        {"fusermount3: unknown option -- 'version'\n", std::nullopt},
    };
    for (const auto& [output, version] : cases) {
        EXPECT_EQ(fuseVersionFromOutput(QString::fromLatin1(output)), version) << output;
    }
    // The program installed here, as the site manager asks it at every start.
    const SystemProbe probe;
    if (!probe.fusermountPath()) {
        GTEST_SKIP() << "fusermount3 is not installed";
    }
    const std::optional<QString> installed = probe.fusermountVersion();
    ASSERT_TRUE(installed.has_value());
    EXPECT_TRUE(installed->contains(QLatin1Char('.'))) << installed->toStdString();
    EXPECT_GE(compareVersions(*installed, QStringLiteral("3.10")), 0) << installed->toStdString();
}

TEST(VersionComparisonTest, ComparesRunsOfDigitsAsNumbers) {
    EXPECT_LT(compareVersions(QStringLiteral("3.9"), QStringLiteral("3.10")), 0);
    EXPECT_GT(compareVersions(QStringLiteral("2.10"), QStringLiteral("2.9")), 0);
    EXPECT_EQ(compareVersions(QStringLiteral("3.10"), QStringLiteral("3.10.0")), 0);
    EXPECT_LT(compareVersions(QStringLiteral("3.9.1"), QStringLiteral("3.10")), 0);
    EXPECT_GT(compareVersions(QStringLiteral("6.1.0-18-amd64"), QStringLiteral("4.0")), 0);
}

// Every alert a site's problem brings, with its exact texts and buttons.
struct AlertCase {
    const char* notice;
    Alert::Kind kind;
    const char* title;
    const char* text;
    QStringList buttons;
    bool ejects;
};

class AlertTextTest : public ::testing::TestWithParam<AlertCase> {};

TEST_P(AlertTextTest, HasItsExactTexts) {
    Deployment deployment;
    deployment.websiteBaseURL = QStringLiteral("https://maker.example/");
    deployment.supportEmail = QStringLiteral("help@maker.example");
    const AlertCatalogue catalogue(deployment);
    EESiteProfile profile(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    profile.setCpURL(QUrl(QStringLiteral("http://example.com/system")));
    profile.setUsername(QStringLiteral("admin"));
    profile.setPassword(QStringLiteral("pw"));
    const AlertCase& c = GetParam();
    const std::optional<Alert> alert = catalogue.alertForNotice(QLatin1String(c.notice), profile);
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->kind, c.kind);
    EXPECT_EQ(alert->title.toStdString(), c.title);
    EXPECT_EQ(alert->text.toStdString(), c.text);
    EXPECT_EQ(alert->buttonTitles(), c.buttons);
    EXPECT_EQ(AlertCatalogue::ejectsAfterwards(QLatin1String(c.notice)), c.ejects);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertTextTest,
    ::testing::Values(
        AlertCase{"FileSyncIsActive",
                  Alert::Kind::Dialog,
                  "File Sync is Not Supported",
                  "To use Quillet with this site you must synchronize your templates and turn off "
                  "ExpressionEngine's built-in file sync.  \n\n Click below for detailed "
                  "instructions on our website.",
                  {"Tell me how", "Never mind"},
                  false},
        AlertCase{"RequestError",
                  Alert::Kind::Dialog,
                  "Quillet failed to complete a request correctly. ",
                  "Please save your changes separately and then eject / reconnect your site.  "
                  "Please let us know what happened at help@maker.example",
                  {"Ok", "Email Support"},
                  false},
        AlertCase{"APIVersionMismatch",
                  Alert::Kind::Dialog,
                  "Please update your Quillet Module",
                  "Quillet connected successfully, but the Quillet ExpressionEngine module on "
                  "http://example.com/system may need to be updated.",
                  {"Download Module", "Later"},
                  true},
        AlertCase{"NotAnAdmin",
                  Alert::Kind::Dialog,
                  "User is not a Super Admin",
                  "You must use a super admin account to connect Quillet.",
                  {"Ok"},
                  false},
        AlertCase{"Recieved403",
                  Alert::Kind::Dialog,
                  "Quillet was blocked by Apache",
                  "A Quillet request returned a 403 Forbidden code from your web server on "
                  "http://example.com/system.  Click 'How can I fix this?' for some suggestions "
                  "on working around this issue.",
                  {"How can I fix this?", "Never mind"},
                  false},
        AlertCase{"NoSiteDefault",
                  Alert::Kind::Dialog,
                  "No Site Default Template Group Set",
                  "Quillet connected successfully, but we noticed that this site does not have "
                  "a default template group set.  You should set one using the Quillet "
                  "Preferences panel or the ExpressionEngine control panel.",
                  {"Ok"},
                  false},
        AlertCase{"MountFailed",
                  Alert::Kind::Dialog,
                  "Mount Failed",
                  "Check that you don't have another volume mounted with the same name.  If you "
                  "do, eject it from your file manager and try again!",
                  {"Ok"},
                  true},
        AlertCase{"LoginError",
                  Alert::Kind::Sheet,
                  "Login Error",
                  "An error occurred when logging you into http://example.com/system.  Please "
                  "confirm that your Control Panel URL is correct.",
                  {"Ok"},
                  true},
        AlertCase{"LoginDetailsWrong",
                  Alert::Kind::Sheet,
                  "Login Problem",
                  "Quillet was not able to log you in to http://example.com/system with these "
                  "login details.",
                  {"Ok"},
                  true},
        AlertCase{"NoResponseFromModule",
                  Alert::Kind::Sheet,
                  "No Response from Quillet Module",
                  "Quillet was not able to communicate with the module.  Make sure it is "
                  "correctly installed and fully up to date.",
                  {"Ok", "How to Install"},
                  true}));

TEST(AlertCatalogueTest, InvalidDetailsNameTheFirstMissingItem) {
    const AlertCatalogue catalogue{Deployment{}};
    EESiteProfile profile(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    auto text = [&] {
        return catalogue.alertForNotice(QStringLiteral("ConnectFailedInvalidDetails"), profile)
            ->text;
    };
    EXPECT_EQ(text(), QStringLiteral("You have not entered a control panel URL for this site."));
    profile.setCpURL(QUrl(QStringLiteral("http://example.com/system")));
    EXPECT_EQ(text(), QStringLiteral("You have not entered a username for this site."));
    profile.setUsername(QStringLiteral("admin"));
    EXPECT_EQ(text(), QStringLiteral("You have not entered a password for this site."));
    profile.setPassword(QString());
    EXPECT_EQ(text(), QString());
    const Alert alert =
        *catalogue.alertForNotice(QStringLiteral("ConnectFailedInvalidDetails"), profile);
    EXPECT_EQ(alert.title, QStringLiteral("Invalid Login Details"));
    EXPECT_EQ(alert.kind, Alert::Kind::Sheet);
}

// Every button an alert's text points at is there and opens its page: the maker's when
// the deployment names its site, else the help page installed with Quillet.
struct HelpCase {
    const char* notice;
    const char* button;    // without the maker's site
    const char* helpPage;  // what it opens
    const char* webButton; // with the maker's site
    const char* makerPage; // what that opens; "" for the same help page
};

class AlertHelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(AlertHelpTest, EveryButtonTheTextNamesOpensItsPage) {
    const HelpCase& c = GetParam();
    EESiteProfile profile(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    profile.setCpURL(QUrl(QStringLiteral("http://example.com/system")));
    Deployment deployment;
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "with the maker's site" : "without the maker's site");
        if (web) {
            deployment.websiteBaseURL = QStringLiteral("https://maker.example");
        }
        const AlertCatalogue catalogue(deployment);
        const Alert alert = *catalogue.alertForNotice(QLatin1String(c.notice), profile);
        // What the text sends the user to press is among the buttons.
        const QRegularExpressionMatch named =
            QRegularExpression(QStringLiteral("Click '([^']+)'")).match(alert.text);
        if (named.hasMatch()) {
            EXPECT_TRUE(alert.buttonTitles().contains(named.captured(1)))
                << alert.text.toStdString();
        }
        if (alert.text.contains(QLatin1String("Click below"))) {
            EXPECT_GE(alert.buttons.size(), 2);
        }
        if (!web) {
            EXPECT_FALSE(alert.text.contains(QLatin1String("website")));
        }
        const QString button = QString::fromUtf8(web ? c.webButton : c.button);
        ASSERT_TRUE(alert.buttonTitles().contains(button))
            << alert.buttonTitles().join(',').toStdString();
        const QUrl page(catalogue.pageForAnswer(QLatin1String(c.notice), alert.roleOf(button)));
        // The other button only closes the alert.
        for (const Alert::Button& other : alert.buttons) {
            EXPECT_TRUE(other.title == button ||
                        catalogue.pageForAnswer(QLatin1String(c.notice), other.role).isEmpty());
        }
        if (web && *c.makerPage != '\0') {
            EXPECT_EQ(page.toString(), QString::fromUtf8(c.makerPage));
            continue;
        }
        // A real page among the installed resources, with its title and its text.
        ASSERT_TRUE(page.isLocalFile()) << page.toString().toStdString();
        EXPECT_TRUE(
            page.toLocalFile().endsWith(QStringLiteral("/help/") + QString::fromUtf8(c.helpPage)));
        const std::string html = readWholeFile(page.toLocalFile().toStdString()).value_or("");
        EXPECT_NE(html.find("<title>"), std::string::npos) << page.toLocalFile().toStdString();
        EXPECT_NE(html.find("<h1>"), std::string::npos);
        // Its own links lead to pages that are there too.
        const QString text = QString::fromStdString(html);
        for (const QRegularExpressionMatch& link :
             QRegularExpression(QStringLiteral("href=\"([^\":]+)\"")).globalMatch(text)) {
            EXPECT_TRUE(QFileInfo::exists(page.resolved(QUrl(link.captured(1))).toLocalFile()))
                << link.captured(1).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertHelpTest,
    ::testing::Values(
        HelpCase{"FileSyncIsActive", "Tell me how", "file-sync.html", "Tell me how",
                 "https://maker.example/support/file_sync/"
                 "?utm_source=QuilletApp&utm_medium=AlertBox&utm_campaign=FileSyncOn"},
        HelpCase{"Recieved403", "How can I fix this?", "blocked-403.html", "How can I fix this?",
                 "https://maker.example/support/mod_security/"},
        HelpCase{"APIVersionMismatch", "How to Update", "update-addon.html", "Download Module",
                 "https://maker.example/download/?url=QuilletModule.zip"},
        HelpCase{"NoResponseFromModule", "How to Install", "install-addon.html", "How to Install",
                 ""}),
    [](const auto& info) { return std::string(info.param.notice); });

// The support address the text names has its button, which writes to it.
TEST(AlertCatalogueTest, TheSupportAddressHasItsButton) {
    EESiteProfile profile(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    Deployment deployment;
    const AlertCatalogue without(deployment);
    const Alert plain = *without.alertForNotice(QStringLiteral("RequestError"), profile);
    EXPECT_EQ(plain.text, QStringLiteral("Please save your changes separately and then eject / "
                                         "reconnect your site."));
    EXPECT_EQ(plain.buttonTitles(), QStringList{QStringLiteral("Ok")});
    deployment.supportEmail = QStringLiteral("help@maker.example");
    const AlertCatalogue with(deployment);
    const Alert alert = *with.alertForNotice(QStringLiteral("RequestError"), profile);
    ASSERT_TRUE(alert.text.contains(QStringLiteral("help@maker.example")));
    EXPECT_EQ(with.pageForAnswer(QStringLiteral("RequestError"),
                                 alert.roleOf(QStringLiteral("Email Support"))),
              QStringLiteral("mailto:help@maker.example?subject=Quillet%20request%20failed"));
}

TEST(AlertCatalogueTest, WindowAlerts) {
    EXPECT_EQ(AlertCatalogue::quitWithMountedSites(1).title,
              QStringLiteral("You still have an ExpressionEngine site mounted."));
    EXPECT_EQ(AlertCatalogue::quitWithMountedSites(3).title,
              QStringLiteral("You still have 3 ExpressionEngine sites mounted."));
    EXPECT_EQ(AlertCatalogue::quitWithMountedSites(3).text,
              QStringLiteral("If you quit now, any unsaved changes will be lost."));
    EXPECT_EQ(AlertCatalogue::quitWithMountedSites(3).buttonTitles(),
              (QStringList{QStringLiteral("Quit Now"), QStringLiteral("Stay Open")}));
    const Alert remove = AlertCatalogue::removeSite(QStringLiteral("Blog"));
    EXPECT_EQ(remove.title, QStringLiteral("Are you sure you wish to remove this site?"));
    EXPECT_EQ(remove.text, QStringLiteral("This will remove \"Blog\" from Quillet."));
    EXPECT_EQ(remove.buttonTitles(),
              (QStringList{QStringLiteral("Remove It"), QStringLiteral("Keep It")}));
    const AlertCatalogue catalogue{Deployment{}};
    const Alert kernel = catalogue.kernelTooOld(3, 19, 2);
    EXPECT_EQ(kernel.title, QStringLiteral("Quillet requires Linux 4.0 or higher"));
    EXPECT_EQ(kernel.text,
              QStringLiteral("Quillet requires Linux 4.0 or higher.  You are running 3.19.2."));
    EXPECT_EQ(catalogue.fuseMissing().title, QStringLiteral("Quillet requires FUSE 3."));
    EXPECT_EQ(catalogue.fuseMissing().text,
              QStringLiteral("Quillet relies on a component called FUSE 3 to create the "
                             "ExpressionEngine filesystem.  Quillet can automatically install "
                             "this for you."));
    EXPECT_EQ(catalogue.fuseOutdated().title,
              QStringLiteral("You have an older version of FUSE 3."));
    EXPECT_EQ(catalogue.fuseOutdated().text,
              QStringLiteral("Quillet has detected that you are running an older version of "
                             "FUSE 3. Would you like to upgrade now?"));
    EXPECT_EQ(catalogue.fuseOutdated().context, QStringLiteral("UPGRADE"));
}

} // namespace
} // namespace quillet
