// The control panel's side of the login: every route to the login page, both ways of
// answering the form, the form variants, and refused attempts.
#include "DevsiteBrowser.h"
#include "DevsiteProcess.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;
using nlohmann::json;

namespace {

const std::string kUser = "webmaster";
const std::string kPassword = "p&ss word/+%";

std::vector<std::string> siteArguments(int eeVersion = 2) {
    return {"--username", kUser,          "--password",
            kPassword,    "--ee-version", std::to_string(eeVersion)};
}

struct RouteCase {
    const char* route;
    int hops;
    const char* answer;
    int eeVersion;
    int expectedHops; // redirects, "Refresh" answers or redirect pages on the way
};

class DevsiteLoginRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DevsiteLoginRouteTest, LeadsToTheLoginFormAndOpensASession) {
    const RouteCase& c = GetParam();
    DevsiteProcess site(siteArguments(c.eeVersion));
    ASSERT_TRUE(site.running());
    site.control({{"login_route", c.route}, {"hops", c.hops}, {"login_answer", c.answer}});

    DevsiteBrowser browser(site);
    int hops = -1;
    auto page = browser.loginPage(&hops);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(hops, c.expectedHops);
    EXPECT_TRUE(looksLikeLoginPage(*page));
    EXPECT_EQ(browser.xid().size(), 40U);
    // The login target tells the generations apart.
    EXPECT_EQ(browser.action(), c.eeVersion == 1 ? "/admin.php?S=0&C=login&M=authenticate"
                                                 : "/admin.php?S=0&D=cp&C=login&M=authenticate");

    ASSERT_TRUE(browser.login(kUser, kPassword));
    browser.setEEVersion(c.eeVersion);
    json status = browser.getJSON("status");
    EXPECT_EQ(status.value("success", false), true);
    EXPECT_EQ(status.value("logged_in", false), true);
    EXPECT_EQ(status.value("is_admin", false), true);
    EXPECT_EQ(status.value("filesync", true), false);
    EXPECT_EQ(status.value("version", ""), c.eeVersion == 1 ? "1.1" : "1.3");
    EXPECT_EQ(status.value("ee_version", 0), c.eeVersion);
    EXPECT_EQ(status.value("site_label", ""), "Fernwick Gardens");
    EXPECT_EQ(site.state().value("sessions", 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Routes, DevsiteLoginRouteTest,
                         ::testing::Values(RouteCase{"direct", 1, "redirect", 2, 0},
                                           RouteCase{"redirect", 1, "redirect", 2, 1},
                                           RouteCase{"redirect", 3, "refresh", 2, 3},
                                           RouteCase{"refresh", 1, "refresh", 2, 1},
                                           RouteCase{"refresh", 7, "redirect", 2, 7},
                                           RouteCase{"redirect_page", 1, "redirect", 2, 1},
                                           RouteCase{"redirect_page", 7, "refresh", 2, 7},
                                           RouteCase{"direct", 1, "refresh", 1, 0},
                                           RouteCase{"redirect", 2, "redirect", 1, 2}));

TEST(DevsiteLoginTest, SeventhRefreshCanCarryTheLoginForm) {
    // A client that stops following after six "Refresh" answers reads the seventh
    // page itself; with refresh_body "login_page" that page holds the form.
    DevsiteProcess site(siteArguments());
    site.control({{"login_route", "refresh"}, {"hops", 7}, {"refresh_body", "login_page"}});
    DevsiteBrowser browser(site);
    std::string path = "/admin.php";
    for (int hop = 1; hop <= 7; ++hop) {
        auto answer = browser.get(path, false);
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->has_header("Refresh")) << hop;
        EXPECT_TRUE(looksLikeLoginPage(answer->body)) << hop;
        std::string refresh = answer->get_header_value("Refresh");
        path = refresh.substr(refresh.find("url=") + 4);
    }
    auto last = browser.get(path, false);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->has_header("Refresh"));
}

TEST(DevsiteLoginTest, RefusedAttemptsShowTheLoginPageAndOpenNoSession) {
    DevsiteProcess site(siteArguments());
    DevsiteBrowser browser(site);
    ASSERT_TRUE(browser.loginPage().has_value());
    const std::string usedXID = browser.xid();

    // Wrong password: the login page again, no cookie, no session.
    auto wrong =
        browser.post(browser.action(),
                     "username=" + kUser + "&password=nope&XID=" + usedXID + "&cookie_consent=y");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 200);
    EXPECT_TRUE(looksLikeLoginPage(wrong->body));
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));

    // The right password with the XID that was already used.
    EXPECT_FALSE(browser.login(kUser, kPassword));
    EXPECT_EQ(site.state().value("sessions", -1), 0);

    // A fresh page, a fresh XID: in.
    ASSERT_TRUE(browser.loginPage().has_value());
    EXPECT_NE(browser.xid(), usedXID);
    EXPECT_TRUE(browser.login(kUser, kPassword));
    EXPECT_EQ(site.state().value("sessions", -1), 1);
}

struct FormCase {
    const char* form;
    const char* mustHold;
    const char* mustLack;
    bool loginWorks;
};

class DevsiteLoginFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(DevsiteLoginFormTest, FormVariantsKeepThePasswordLine) {
    const FormCase& c = GetParam();
    DevsiteProcess site(siteArguments());
    site.control({{"login_form", c.form}, {"login_route", "direct"}});
    DevsiteBrowser browser(site);
    auto page = browser.get("/admin.php", false);
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(c.mustHold), std::string::npos) << c.form;
    EXPECT_EQ(page->body.find(c.mustLack), std::string::npos) << c.form;
    // Even without a form, a lapsed session is still recognisable by this line.
    EXPECT_TRUE(looksLikeLoginPage(page->body)) << c.form;
    if (c.loginWorks) {
        EXPECT_TRUE(browser.logIn(kUser, kPassword)) << c.form;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DevsiteLoginFormTest,
    ::testing::Values(FormCase{"normal", "method=\"post\"", "method=\"POST\"", true},
                      FormCase{"upper_post", "method=\"POST\"", "method=\"post\"", false},
                      FormCase{"none", "name=\"XID\"", "<form", false},
                      // Secure forms off: no XID on the page, and none needed to log in.
                      FormCase{"no_xid", "method=\"post\"", "name=\"XID\"", true},
                      // ExpressionEngine 6 and 7: the token is named csrf_token.
                      FormCase{"csrf_token", "name=\"csrf_token\"", "name=\"XID\"", true}));

TEST(DevsiteLoginTest, SeedUsersLogInWithTheirOwnRights) {
    // Without --username the bundled seed's users apply; the editor is no admin.
    DevsiteProcess site;
    json users = site.state().at("users");
    ASSERT_GE(users.size(), 2U);
    DevsiteBrowser browser(site);
    ASSERT_TRUE(browser.logIn("editor", "quillet-editor"));
    json status = browser.getJSON("status");
    EXPECT_EQ(status.value("logged_in", false), true);
    EXPECT_EQ(status.value("is_admin", true), false);
    site.control({{"is_admin", true}});
    EXPECT_EQ(browser.getJSON("status").value("is_admin", false), true);
}

} // namespace
