// The site manager's small conversions: value transformers, the control-panel URL
// formatter, version comparison, the table of site problems and the alert texts.
#include "AppTestSupport.h"
#include "app/core/AlertCatalogue.h"
#include "app/core/ControlPanelFinder.h"
#include "app/core/EESiteProfile.h"
#include "app/core/SiteProblems.h"
#include "app/core/StartupChecks.h"
#include "app/core/ValueTransformers.h"
#include "platform/XDGFolders.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <set>

namespace quillet {

using namespace quillet::manager;
using quillet::test::everySiteProblem;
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
        TransformCase{"NoSuchTransformer", QStringLiteral("as it was"), QStringLiteral("as it was")}));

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

// --- finding the control panel ---

// Where the control panel is looked for first, from what the user typed as the site's
// address; then what the front page links to that may be one.
TEST(ControlPanelFinderTest, AsksBesideTheSiteThenWhereItsFrontPageLinks) {
    const std::pair<const char*, std::vector<const char*>> first[] = {
        {"http://example.com/", {"http://example.com/admin.php", "http://example.com/system/"}},
        {"http://example.com/blog",
         {"http://example.com/blog/admin.php", "http://example.com/blog/system/"}},
        {"https://example.com:8443/blog/index.php?page=2",
         {"https://example.com:8443/blog/admin.php", "https://example.com:8443/blog/system/"}},
    };
    for (const auto& [typed, expected] : first) {
        QStringList asked;
        for (const QUrl& url : ControlPanelFinder::firstCandidates(QUrl(QLatin1String(typed)))) {
            asked << url.toString();
        }
        QStringList wanted;
        for (const char* url : expected) {
            wanted << QLatin1String(url);
        }
        EXPECT_EQ(asked, wanted) << typed;
    }
    struct LinkCase {
        const char* page;
        std::vector<const char*> found;
    };
    const QUrl front(QStringLiteral("https://example.com/"));
    const LinkCase links[] = {
        {"<a href=\"/about/\">About</a><a href=\"index.php/news\">News</a>", {}},
        {"<a href=\"/manage.php?/cp/login\">Log in</a>", {"https://example.com/manage.php"}},
        {"<form action=\"https://example.com/ee/system/index.php\" method=\"post\"></form>",
         {"https://example.com/ee/system/"}},
        {"<base href=\"https://example.com/site/\"><a href=\"cp.php\">CP</a>",
         {"https://example.com/site/cp.php"}},
        // Another host's scripts are no control panel of this site; each place once.
        {"<a href=\"https://elsewhere.example/admin.php\">x</a><a href=\"/admin.php\">a</a>"
         "<a href=\"/admin.php?/cp/login\">b</a>",
         {"https://example.com/admin.php"}},
        {"", {}},
    };
    for (const LinkCase& c : links) {
        QStringList found;
        for (const QUrl& url :
             ControlPanelFinder::linkedCandidates(QString::fromUtf8(c.page), front)) {
            found << url.toString();
        }
        QStringList wanted;
        for (const char* url : c.found) {
            wanted << QLatin1String(url);
        }
        EXPECT_EQ(found, wanted) << c.page;
    }
}

// A page is the control panel's login when its form posts to ExpressionEngine's login;
// another form (a search, a newsletter) is not.
TEST(ControlPanelFinderTest, KnowsExpressionEnginesLoginForm) {
    const std::pair<const char*, bool> pages[] = {
        {"<form method=\"post\" action=\"https://example.com/admin.php?/cp/login/"
         "authenticate\"><input name=\"csrf_token\" value=\"1\"></form>",
         true},
        {"<form method=\"post\" action=\"/admin.php?S=0&amp;D=cp&amp;C=login&amp;M="
         "authenticate\"><input name=\"XID\" value=\"1\"></form>",
         true},
        {"<form method=\"post\" action=\"/search/results\"></form>", false},
        {"<h1>Not Found</h1>", false},
    };
    for (const auto& [page, login] : pages) {
        EXPECT_EQ(ControlPanelFinder::isLoginPage(page, "https://example.com/admin.php"), login)
            << page;
    }
}

// --- the table of site problems ---

ProblemFacts someFacts(const QString& said = {}) {
    return {QStringLiteral("Fernwick Gardens"), QStringLiteral("http://example.com/admin.php"),
            QStringLiteral("Jane Doe"), QStringLiteral("/news/index.php"), said};
}

// Every problem renders a title, a text and its buttons, with what it was given and
// nothing left of its place-markers, for every deployment; every button that opens a page
// opens one that is there, and every page the text sends the user to is behind a button.
TEST(SiteProblemsTest, EveryProblemRendersWithNoPlaceMarkerLeft) {
    const QRegularExpression marker(QStringLiteral("%[0-9n]"));
    std::set<QString> names;
    const std::vector<SiteProblem> problems = everySiteProblem();
    ASSERT_GE(problems.size(), 20u + 9u);
    for (const SiteProblem& problem : problems) {
        const QString name = SiteProblems::name(problem);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(names.insert(name).second) << "two problems are named " << name.toStdString();
        if (const FailureKind* kind = std::get_if<FailureKind>(&problem)) {
            EXPECT_EQ(name.toStdString(), failureKindName(*kind));
        }
        for (const bool web : {false, true}) {
            for (const QString& said : {QString(), QStringLiteral("Your role may not do that.")}) {
                Deployment deployment;
                if (web) {
                    deployment.websiteBaseURL = QStringLiteral("https://maker.example");
                    deployment.supportEmail = QStringLiteral("help@maker.example");
                }
                const SiteProblems table(deployment);
                const ProblemFacts facts = someFacts(said);
                const Alert alert = table.alert(problem, facts);
                for (const QString& text :
                     {alert.title, alert.text, SiteProblems::fileAdvice(problem, facts)}) {
                    EXPECT_FALSE(marker.match(text).hasMatch()) << text.toStdString();
                }
                EXPECT_FALSE(alert.title.isEmpty());
                EXPECT_FALSE(alert.text.isEmpty());
                EXPECT_TRUE(alert.text.endsWith(QLatin1Char('.')) ||
                            alert.text.endsWith(QStringLiteral(".”")))
                    << alert.text.toStdString();
                EXPECT_FALSE(alert.buttons.isEmpty());
                // What was said reaches the text wherever the row takes it.
                if (!said.isEmpty() && SiteProblems::row(problem).causeSaid != nullptr) {
                    EXPECT_TRUE(alert.text.contains(QStringLiteral("Your role may not do that")))
                        << alert.text.toStdString();
                }
                for (const Alert::Button& button : alert.buttons) {
                    EXPECT_FALSE(button.title.isEmpty());
                    const QString page = table.pageFor(problem, button.role);
                    const bool opens = button.role == Alert::Role::Help ||
                                       button.role == Alert::Role::Download ||
                                       button.role == Alert::Role::EmailSupport;
                    EXPECT_EQ(opens, !page.isEmpty()) << button.title.toStdString();
                    const QUrl url(page);
                    if (url.isLocalFile()) {
                        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << page.toStdString();
                    }
                }
                // "press “X”" names a button that is there.
                const QRegularExpression press(QStringLiteral("press “([^”]+)”"));
                for (const QRegularExpressionMatch& named : press.globalMatch(alert.text)) {
                    EXPECT_TRUE(alert.buttonTitles().contains(named.captured(1)))
                        << alert.text.toStdString();
                }
                for (const char* word :
                     {"Finder", "Keychain", "Dock", "Cmd", "Apache", "successfully"}) {
                    EXPECT_FALSE(alert.text.contains(QLatin1String(word)) ||
                                 alert.title.contains(QLatin1String(word)))
                        << alert.title.toStdString() << ": " << alert.text.toStdString();
                }
            }
        }
    }
}

// The help pages the table opens: installed, with a title, a heading and links that lead
// to pages that are there too.
TEST(SiteProblemsTest, EveryHelpPageIsInstalledWithItsLinks) {
    const SiteProblems table{Deployment{}};
    std::set<QString> pages;
    for (const SiteProblem& problem : everySiteProblem()) {
        if (const QString page = table.pageFor(problem, Alert::Role::Help); !page.isEmpty()) {
            pages.insert(page);
        }
    }
    EXPECT_GE(pages.size(), 6u);
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QUrl url(page);
        ASSERT_TRUE(url.isLocalFile());
        const std::string html = readWholeFile(url.toLocalFile().toStdString()).value_or("");
        EXPECT_NE(html.find("<title>"), std::string::npos);
        EXPECT_NE(html.find("<h1>"), std::string::npos);
        for (const QRegularExpressionMatch& link :
             QRegularExpression(QStringLiteral("href=\"([^\":]+)\""))
                 .globalMatch(QString::fromStdString(html))) {
            EXPECT_TRUE(QFileInfo::exists(url.resolved(QUrl(link.captured(1))).toLocalFile()))
                << link.captured(1).toStdString();
        }
    }
}

// The problem a helper's notice tells of: the kind it names, where it names one (the
// login's notices will), else what the notice has always meant; and what the site said,
// in its own words.
struct NoticeProblemCase {
    const char* notice;
    const char* failure; // "" for none
    const char* problem; // its name; "" for no problem
};

class NoticeProblemTest : public ::testing::TestWithParam<NoticeProblemCase> {};

TEST_P(NoticeProblemTest, IsTheKindItNamesElseWhatItMeans) {
    const NoticeProblemCase& c = GetParam();
    SiteIdentity info = {{"cp_url", "http://example.com/admin.php"}, {"source", "Quillet Helper"}};
    if (*c.failure != '\0') {
        info[kNoticeFailureKey] = c.failure;
    }
    const std::optional<SiteProblem> problem = SiteProblems::problemOfNotice(c.notice, info);
    if (*c.problem == '\0') {
        EXPECT_FALSE(problem.has_value());
    } else {
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(SiteProblems::name(*problem).toStdString(), c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoticeProblemTest,
    ::testing::Values(
        NoticeProblemCase{"EENotificationLoginFailed", "", "login failed"},
        NoticeProblemCase{"EENotificationLoginFailed", "module not installed",
                          "module not installed"},
        NoticeProblemCase{"EENotificationLoginFailed", "two-factor code needed",
                          "two-factor code needed"},
        NoticeProblemCase{"EENotificationLoginError", "", "no login page"},
        NoticeProblemCase{"EENotificationLoginError", "unreachable", "unreachable"},
        NoticeProblemCase{"FWKNotificationInvalidSiteDetails", "", "no login page"},
        NoticeProblemCase{"FWKNotificationNoModuleResponse", "", "module missing"},
        NoticeProblemCase{"FWKNotificationNoModuleResponse", "module not installed",
                          "module not installed"},
        NoticeProblemCase{"FWKNotificationLoginAPIVersionMismatch", "", "wrong module version"},
        NoticeProblemCase{"FWKNotificationFileSyncDetected", "", "file sync on"},
        NoticeProblemCase{"FWKNotificationLoginNotAnAdmin", "", "not a template editor"},
        NoticeProblemCase{"FWKNotificationLoginNotAnAdmin", "banned", "banned"},
        NoticeProblemCase{"FWKNotificationMFARequired", "", "two-factor code needed"},
        NoticeProblemCase{"FWKNotificationRecieved403", "", "forbidden"},
        NoticeProblemCase{"FWKNotificationRecieved500", "", "server error"},
        NoticeProblemCase{"FWKNotificationRequestFailed", "", "request failed"},
        NoticeProblemCase{"FWKNotificationRequestFailed", "timed out", "timed out"},
        NoticeProblemCase{"FWKNotificationMountFailed", "", "mount failed"},
        NoticeProblemCase{"FWKNotificationNoSiteDefault", "", "no site default"},
        NoticeProblemCase{"FWKNotificationOperationFailed", "not allowed", "not allowed"},
        NoticeProblemCase{"FWKNotificationOperationFailed", "", "refused"},
        // A kind this site manager does not know yet: what the notice means.
        NoticeProblemCase{"FWKNotificationSaveFailed", "struck by lightning", "refused"},
        NoticeProblemCase{"FWKNotificationDidMount", "", ""},
        NoticeProblemCase{"FWKNotificationLoginSuccessful", "", ""}),
    [](const auto& info) {
        std::string name = std::string(info.param.notice) + "_" + info.param.failure;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(SiteProblemsTest, WhatTheSiteSaidIsItsOwnSentence) {
    EXPECT_EQ(SiteProblems::saidInNotice(
                  {{kNoticeReasonKey,
                    "the module did not succeed: Your role may not create template groups."}}),
              QStringLiteral("Your role may not create template groups."));
    EXPECT_EQ(SiteProblems::saidInNotice({{kNoticeReasonKey, "HTTP status 500"}}),
              QStringLiteral("HTTP status 500"));
    EXPECT_EQ(SiteProblems::saidInNotice({}), QString());
    // A refusal is the site's sentence; a failure of the connection says what failed and
    // then what was said.
    ProblemFacts facts = someFacts(QStringLiteral("Your role may not create template groups."));
    EXPECT_EQ(SiteProblems::cause(FailureKind::NotAllowed, facts),
              QStringLiteral("Your role may not create template groups."));
    facts.said = QStringLiteral("Couldn't connect to server");
    EXPECT_EQ(SiteProblems::cause(FailureKind::Unreachable, facts),
              QStringLiteral("The site could not be reached (Couldn't connect to server)."));
    facts.said.clear();
    EXPECT_EQ(SiteProblems::cause(FailureKind::NotAllowed, facts),
              QStringLiteral("Your role on the site does not allow this."));
    // Filled in one pass: a place-marker in what was said stays as it was.
    facts.said = QStringLiteral("100%1 sure");
    EXPECT_EQ(SiteProblems::cause(FailureKind::Invalid, facts), QStringLiteral("100%1 sure."));
}

// The alerts whose titles and buttons users and the help pages name, and what answering
// them does.
struct AlertCase {
    SiteProblem problem;
    Alert::Kind kind;
    const char* title;
    const char* mentions; // a part of the text
    QStringList buttons;
    bool ejects;
};

class AlertTextTest : public ::testing::TestWithParam<AlertCase> {};

TEST_P(AlertTextTest, HasItsTitleAndButtons) {
    Deployment deployment;
    deployment.websiteBaseURL = QStringLiteral("https://maker.example/");
    deployment.supportEmail = QStringLiteral("help@maker.example");
    const SiteProblems table(deployment);
    const AlertCase& c = GetParam();
    const Alert alert = table.alert(c.problem, someFacts());
    EXPECT_EQ(alert.kind, c.kind);
    EXPECT_EQ(alert.title.toStdString(), c.title);
    EXPECT_TRUE(alert.text.contains(QString::fromUtf8(c.mentions))) << alert.text.toStdString();
    EXPECT_EQ(alert.buttonTitles(), c.buttons);
    EXPECT_EQ(SiteProblems::row(c.problem).ejects, c.ejects);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertTextTest,
    ::testing::Values(
        AlertCase{ConnectionProblem::FileSyncOn,
                  Alert::Kind::Dialog,
                  "File Sync is Not Supported",
                  "turn off ExpressionEngine's built-in file sync",
                  {"Tell me how", "Never mind"},
                  true},
        AlertCase{FailureKind::BadAnswer,
                  Alert::Kind::Sheet,
                  "Fernwick Gardens gave an answer Quillet cannot read",
                  "error log",
                  {"Ok", "Email Support"},
                  false},
        AlertCase{FailureKind::WrongVersion,
                  Alert::Kind::Dialog,
                  "The quillet add-on on Fernwick Gardens needs updating",
                  "add-on that came with this Quillet",
                  {"Download Module", "Later"},
                  true},
        AlertCase{FailureKind::NotAModuleUser,
                  Alert::Kind::Sheet,
                  "Jane Doe may not edit templates on Fernwick Gardens",
                  "Members → Roles",
                  {"Ok", "About Template Rights"},
                  true},
        AlertCase{FailureKind::Forbidden,
                  Alert::Kind::Dialog,
                  "Quillet was blocked by the web server",
                  "http://example.com/admin.php refused a request from Quillet with “403 "
                  "Forbidden”",
                  {"How can I fix this?", "Never mind"},
                  false},
        AlertCase{ConnectionProblem::NoSiteDefault,
                  Alert::Kind::Dialog,
                  "No Site Default Template Group Set",
                  "“Make default group?”",
                  {"Ok"},
                  false},
        AlertCase{ConnectionProblem::MountFailed,
                  Alert::Kind::Dialog,
                  "Mount Failed",
                  "fusermount3 -u",
                  {"Ok"},
                  true},
        AlertCase{ConnectionProblem::NoLoginPage,
                  Alert::Kind::Sheet,
                  "No control panel login at this address",
                  "admin.php at the site's root",
                  {"Ok", "Where Is My Control Panel?"},
                  true},
        AlertCase{FailureKind::LoginFailed,
                  Alert::Kind::Sheet,
                  "Login Problem",
                  "Quillet was not able to log you in to http://example.com/admin.php with "
                  "these login details.",
                  {"Ok"},
                  true},
        AlertCase{FailureKind::ModuleMissing,
                  Alert::Kind::Sheet,
                  "No Response from Quillet Module",
                  "the quillet add-on did not answer its commands",
                  {"Ok", "How to Install"},
                  true},
        AlertCase{FailureKind::ModuleNotInstalled,
                  Alert::Kind::Sheet,
                  "The quillet add-on is not installed on Fernwick Gardens",
                  "press Install beside Quillet",
                  {"How to Install", "Later"},
                  true},
        // Both ask for the code in a field of the alert; Cancel leaves the site as it is.
        AlertCase{FailureKind::MFARequired,
                  Alert::Kind::Sheet,
                  "Fernwick Gardens asks for a two-factor code",
                  "asks Jane Doe for the code of their two-factor login",
                  {"Log In", "Cancel"},
                  false},
        AlertCase{ConnectionProblem::SecondFactorWrong,
                  Alert::Kind::Sheet,
                  "Fernwick Gardens did not accept the two-factor code",
                  "did not accept the two-factor code given for Jane Doe",
                  {"Log In", "Cancel"},
                  false}),
    [](const auto& info) {
        std::string name = SiteProblems::name(info.param.problem).toStdString();
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The alerts that ask for a two-factor code have a field for it, a secret one; no other
// alert has a field.
TEST(SiteProblemsTest, OnlyTheTwoFactorAlertsHaveAField) {
    const SiteProblems table{Deployment{}};
    for (const SiteProblem& problem : everySiteProblem()) {
        SCOPED_TRACE(SiteProblems::name(problem).toStdString());
        const Alert alert = table.alert(problem, someFacts());
        const bool asksForACode = problem == SiteProblem(FailureKind::MFARequired) ||
                                  problem == SiteProblem(ConnectionProblem::SecondFactorWrong);
        ASSERT_EQ(alert.field.has_value(), asksForACode);
        if (asksForACode) {
            EXPECT_TRUE(alert.field->secret);
            EXPECT_FALSE(alert.field->label.isEmpty());
            EXPECT_EQ(alert.buttons.front().role, Alert::Role::Accept);
        }
    }
}

// The helper's two-factor notice: none given, and one the site did not take, are told
// apart by what it carries.
TEST(SiteProblemsTest, AWrongCodeIsToldApartFromNone) {
    struct Case {
        const char* code; // "" for no "mfa_code"
        const char* problem;
    };
    for (const Case& c :
         {Case{"", "two-factor code needed"}, Case{kSecondFactorMissing, "two-factor code needed"},
          Case{kSecondFactorWrong, "two-factor code wrong"}}) {
        SCOPED_TRACE(c.code);
        SiteIdentity info = {{"cp_url", "http://example.com/admin.php"}};
        if (*c.code != '\0') {
            info[kNoticeSecondFactorKey] = c.code;
        }
        const std::optional<SiteProblem> problem =
            SiteProblems::problemOfNotice(FWKNotificationMFARequired, info);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(SiteProblems::name(*problem).toStdString(), c.problem);
    }
}

TEST(SiteProblemsTest, AMissingDetailNamesIt) {
    const SiteProblems table{Deployment{}};
    const std::pair<ConnectionProblem, const char*> cases[] = {
        {ConnectionProblem::NoControlPanelURL,
         "You have not entered a control panel URL for this site."},
        {ConnectionProblem::NoUsername, "You have not entered a username for this site."},
        {ConnectionProblem::NoPassword, "You have not entered a password for this site."},
    };
    for (const auto& [problem, text] : cases) {
        const Alert alert = table.alert(problem, someFacts());
        EXPECT_EQ(alert.title, QStringLiteral("Invalid Login Details"));
        EXPECT_EQ(alert.kind, Alert::Kind::Sheet);
        EXPECT_TRUE(alert.text.startsWith(QString::fromUtf8(text))) << alert.text.toStdString();
    }
}

// Every button a text points at is there and opens its page: the maker's when the
// deployment names its site, else the help page installed with Quillet.
struct HelpCase {
    SiteProblem problem;
    const char* button;    // without the maker's site
    const char* helpPage;  // what it opens
    const char* webButton; // with the maker's site
    const char* makerPage; // what that opens; "" for the same help page
};

class AlertHelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(AlertHelpTest, EveryButtonTheTextNamesOpensItsPage) {
    const HelpCase& c = GetParam();
    Deployment deployment;
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "with the maker's site" : "without the maker's site");
        if (web) {
            deployment.websiteBaseURL = QStringLiteral("https://maker.example");
        }
        const SiteProblems table(deployment);
        const Alert alert = table.alert(c.problem, someFacts());
        if (!web) {
            EXPECT_FALSE(alert.text.contains(QLatin1String("website")));
        }
        const QString button = QString::fromUtf8(web ? c.webButton : c.button);
        ASSERT_TRUE(alert.buttonTitles().contains(button))
            << alert.buttonTitles().join(',').toStdString();
        const QUrl page(table.pageFor(c.problem, alert.roleOf(button)));
        // The other buttons only close the alert.
        for (const Alert::Button& other : alert.buttons) {
            EXPECT_TRUE(other.title == button || table.pageFor(c.problem, other.role).isEmpty());
        }
        if (web && *c.makerPage != '\0') {
            EXPECT_EQ(page.toString(), QString::fromUtf8(c.makerPage));
            continue;
        }
        ASSERT_TRUE(page.isLocalFile()) << page.toString().toStdString();
        EXPECT_TRUE(
            page.toLocalFile().endsWith(QStringLiteral("/help/") + QString::fromUtf8(c.helpPage)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertHelpTest,
    ::testing::Values(
        HelpCase{ConnectionProblem::FileSyncOn, "Tell me how", "file-sync.html", "Tell me how",
                 "https://maker.example/support/file_sync/"
                 "?utm_source=QuilletApp&utm_medium=AlertBox&utm_campaign=FileSyncOn"},
        HelpCase{FailureKind::Forbidden, "How can I fix this?", "blocked-403.html",
                 "How can I fix this?", "https://maker.example/support/mod_security/"},
        HelpCase{FailureKind::WrongVersion, "How to Update", "update-addon.html", "Download Module",
                 "https://maker.example/download/?url=QuilletModule.zip"},
        HelpCase{FailureKind::ModuleMissing, "How to Install", "install-addon.html",
                 "How to Install", ""},
        HelpCase{FailureKind::ModuleNotInstalled, "How to Install", "install-addon.html",
                 "How to Install", ""},
        HelpCase{ConnectionProblem::NoLoginPage, "Where Is My Control Panel?",
                 "control-panel-address.html", "Where Is My Control Panel?", ""},
        HelpCase{FailureKind::NotAllowed, "About Template Rights", "template-rights.html",
                 "About Template Rights", ""}),
    [](const auto& info) {
        std::string name = SiteProblems::name(info.param.problem).toStdString();
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The support address has its button where the problem is none the user can mend, and
// it writes to that address.
TEST(SiteProblemsTest, TheSupportAddressHasItsButton) {
    Deployment deployment;
    const SiteProblems without(deployment);
    EXPECT_EQ(without.alert(FailureKind::BadAnswer, someFacts()).buttonTitles(),
              QStringList{QStringLiteral("Ok")});
    deployment.supportEmail = QStringLiteral("help@maker.example");
    const SiteProblems with(deployment);
    const Alert alert = with.alert(FailureKind::BadAnswer, someFacts());
    EXPECT_EQ(with.pageFor(FailureKind::BadAnswer, alert.roleOf(QStringLiteral("Email Support"))),
              QStringLiteral("mailto:help@maker.example?subject=Quillet%3A%20bad%20answer"));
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
