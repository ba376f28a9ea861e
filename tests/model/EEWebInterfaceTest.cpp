#include "model/module/EEWebInterface.h"
#include "DevsiteProcess.h"
#include "Recorders.h"
#include "model/base/SharedUtilities.h"
#include "model/module/ModuleSession.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;
using nlohmann::json;

namespace {

const std::string kUser = "webmaster";
const std::string kPassword = "p&ss word/+";

class EEWebInterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override { notices_ = NoticeRecorder::install(); }
    void TearDown() override { setNoticePoster(nullptr); }

    std::unique_ptr<DevsiteProcess> startSite(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--username", kUser, "--password", kPassword};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<DevsiteProcess>(args);
    }
    static HostDetails details(const DevsiteProcess& site) {
        return {{"adminURL", site.cpURL()},
                {"username", urlEncodedString(kUser)},
                {"password", urlEncodedString(kPassword)}};
    }
    std::shared_ptr<EEWebInterface> loggedIn(const DevsiteProcess& site) {
        auto client = EEWebInterface::initWithHostDetails(details(site), {}, notices_->events());
        notices_->clear();
        return client;
    }
    // The id of the first template of the named group in the site's state.
    static long long templateID(const json& state, const std::string& group,
                                const std::string& name) {
        for (const auto& g : state.at("groups")) {
            if (g.at("name") == group) {
                for (const auto& t : g.at("templates")) {
                    if (t.at("name") == name) {
                        return t.at("id").get<long long>();
                    }
                }
            }
        }
        ADD_FAILURE() << "no template " << group << "/" << name;
        return 0;
    }
    static std::vector<std::string> commands(const DevsiteProcess& site) {
        std::vector<std::string> result;
        for (const auto& entry : site.commandLog()) {
            result.push_back(entry.at("command").get<std::string>());
        }
        return result;
    }

    std::shared_ptr<NoticeRecorder> notices_;
};

struct LoginRoute {
    const char* route;
    const char* answer;
    int eeVersion;
};

class EEWebInterfaceLoginTest : public EEWebInterfaceTest,
                                public ::testing::WithParamInterface<LoginRoute> {};

// Every way a control panel leads to its login page, both ways it answers the
// login, both generations: the session ends up usable and module URLs take the
// generation's form.
TEST_P(EEWebInterfaceLoginTest, LogsInAndTalksToTheModule) {
    const LoginRoute& p = GetParam();
    auto site = startSite({"--ee-version", std::to_string(p.eeVersion)});
    site->control({{"login_route", p.route}, {"hops", 2}, {"login_answer", p.answer}});

    auto client = EEWebInterface::initWithHostDetails(details(*site), {}, notices_->events());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(notices_->names(), (std::vector<std::string>{"FWKNotificationAttemptingLogin",
                                                           "FWKNotificationLoginSuccessful"}));
    EXPECT_EQ(client->EE_VERSION(), static_cast<unsigned>(p.eeVersion));
    ASSERT_TRUE(client->session().eeSessionID().has_value());
    EXPECT_NE(*client->session().eeSessionID(), "0");
    EXPECT_NE(client->session().moduleURL().find(p.eeVersion == 2 ? "&D=cp&C=addons_modules"
                                                                  : "&C=modules&M=quillet&P=api"),
              std::string::npos);

    auto all = client->request(EEListAllRequest);
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->at("groups").empty());
    auto groupID = client->createGroupWithName("fresh_group");
    ASSERT_TRUE(groupID);
    EXPECT_GT(*groupID, 0);
    EXPECT_TRUE(client->logout());
}

INSTANTIATE_TEST_SUITE_P(Routes, EEWebInterfaceLoginTest,
                         ::testing::Values(LoginRoute{"direct", "redirect", 2},
                                           LoginRoute{"redirect", "redirect", 2},
                                           LoginRoute{"refresh", "refresh", 2},
                                           LoginRoute{"redirect_page", "redirect", 2},
                                           LoginRoute{"direct", "refresh", 1},
                                           LoginRoute{"redirect", "redirect", 1}));

TEST_F(EEWebInterfaceTest, LoginPreparationLimitsItsFollowUps) {
    auto site = startSite();
    {
        // Seven "Refresh" answers: six are followed, the seventh page is searched.
        site->control({{"login_route", "refresh"}, {"hops", 7}});
        LogCapture logs;
        HTTPClient http;
        ModuleSession session(http);
        session.setHostDetails(details(*site));
        session.prepareLogin();
        EXPECT_TRUE(logs.contains("Too many redirects while preparing login"));
    }
    {
        site->control({{"login_route", "redirect_page"}, {"hops", 7}});
        LogCapture logs;
        notices_->clear();
        EXPECT_EQ(EEWebInterface::initWithHostDetails(details(*site), {}, notices_->events()),
                  nullptr);
        EXPECT_TRUE(logs.contains("Redirected 6 times from login page.  Check the CP URL."));
        EXPECT_TRUE(logs.contains("Initial Login Failed"));
        EXPECT_EQ(notices_->names(), (std::vector<std::string>{"FWKNotificationAttemptingLogin",
                                                               "EENotificationLoginError"}));
    }
}

TEST_F(EEWebInterfaceTest, LoginPageWithoutALowerCasePostFormFails) {
    auto site = startSite();
    for (const char* form : {"upper_post", "none"}) {
        site->control({{"login_form", form}});
        LogCapture logs;
        notices_->clear();
        EXPECT_EQ(EEWebInterface::initWithHostDetails(details(*site), {}, notices_->events()),
                  nullptr)
            << form;
        EXPECT_TRUE(logs.contains("Couldn't find login form on CP page")) << form;
        EXPECT_EQ(notices_->names().back(), "EENotificationLoginError") << form;
    }
}

TEST_F(EEWebInterfaceTest, LoginTakesTheTokenNamedCsrfTokenWhenThePageHasNoXID) {
    // ExpressionEngine 6 and 7 name the login form's token "csrf_token"; posting it as
    // the XID is what their token check accepts.
    auto site = startSite();
    site->control({{"login_form", "csrf_token"}});
    auto client = EEWebInterface::initWithHostDetails(details(*site), {}, notices_->events());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(notices_->names().back(), "FWKNotificationLoginSuccessful");
}

// The login answers why it failed and tells its own site's events only: a process that
// holds two sites hears each from its own.
TEST_F(EEWebInterfaceTest, LoginToAnUnreachableSiteIsALoginError) {
    LogCapture logs;
    auto own = std::make_shared<NoticeRecorder>();
    EEWebInterface client;
    client.session().setHostDetails({{"adminURL", "http://127.0.0.1:1/admin.php"}});
    client.session().setEvents(own->events());
    const Done login = client.login();
    ASSERT_FALSE(login);
    EXPECT_EQ(login.failure().kind, FailureKind::Unreachable);
    EXPECT_EQ(own->names(), (std::vector<std::string>{"EENotificationLoginError"}));
    EXPECT_TRUE(notices_->names().empty()) << "nothing goes to the process's carrier";
    EXPECT_TRUE(logs.containsPrefix("Error parsing login page: "));
}

struct StatusCase {
    json control;
    bool wrongPassword;
    const char* notice;
    const char* logLine;
};

class EEWebInterfaceStatusTest : public EEWebInterfaceTest,
                                 public ::testing::WithParamInterface<StatusCase> {};

// The status check tests its conditions in a fixed order; the first that fails
// names the notice.
TEST_P(EEWebInterfaceStatusTest, StatusCheckFailsInOrder) {
    const StatusCase& c = GetParam();
    auto site = startSite();
    site->control(c.control);
    HostDetails d = details(*site);
    if (c.wrongPassword) {
        d["password"] = "nope";
    }
    LogCapture logs;
    EXPECT_EQ(EEWebInterface::initWithHostDetails(d, {}, notices_->events()), nullptr);
    EXPECT_EQ(notices_->names().back(), c.notice);
    EXPECT_TRUE(logs.contains(c.logLine));
}

INSTANTIATE_TEST_SUITE_P(
    Order, EEWebInterfaceStatusTest,
    ::testing::Values(StatusCase{json::object(), true, "EENotificationLoginFailed",
                                 "Password / Username problem?"},
                      StatusCase{{{"module_version", "1.2"}, {"filesync", true}},
                                 false,
                                 "FWKNotificationLoginAPIVersionMismatch",
                                 "API Version Mismatch"},
                      StatusCase{{{"module_version", "1.0"}},
                                 false,
                                 "FWKNotificationLoginAPIVersionMismatch",
                                 "API Version Mismatch"},
                      StatusCase{{{"filesync", true}, {"is_admin", true}},
                                 false,
                                 "FWKNotificationFileSyncDetected",
                                 "File Sync is On.  Sync your templates and then switch it off!"},
                      StatusCase{{{"is_admin", false}},
                                 false,
                                 "FWKNotificationLoginNotAnAdmin",
                                 "Not an admin"}));

// Logged in, and the module's address answered with a page of the control panel's own
// (its "page not found"): the add-on is there but not installed, not a wrong password.
TEST_F(EEWebInterfaceTest, AnAddOnThatIsNotInstalledIsToldSo) {
    auto site = startSite();
    site->control(
        {{"fail",
          {{"command", "status"},
           {"mode", "answer"},
           {"status", 404},
           {"content_type", "text/html; charset=utf-8"},
           // ExpressionEngine's own page holds a login form too: no lapsed session.
           {"body", "<html><head><title>404: Item does not exist | ExpressionEngine</title>"
                    "</head><body><form method=\"post\"><input type=\"password\" "
                    "name=\"password\"></form></body></html>"}}}});
    EXPECT_EQ(EEWebInterface::initWithHostDetails(details(*site), {}, notices_->events()), nullptr);
    const auto notices = notices_->notices();
    ASSERT_FALSE(notices.empty());
    const auto told = notices.back();
    EXPECT_EQ(told.name, FWKNotificationNoModuleResponse);
    EXPECT_EQ(told.userInfo.at(kNoticeFailureKey), "module not installed");
    const auto names = notices_->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), EENotificationLoginFailed), 0);
}

// PHP's own error page where the answer should be (status 200, as PHP sends it): the
// site's problem in its words, without the server's paths.
TEST_F(EEWebInterfaceTest, APHPErrorPageIsTheSitesProblemInItsWords) {
    auto site = startSite();
    auto client = EEWebInterface::initWithHostDetails(details(*site), {}, notices_->events());
    ASSERT_NE(client, nullptr);
    struct Case {
        const char* page;
        const char* reason;
    };
    const Case cases[] = {
        {"<br />\n<b>Fatal error</b>:  Allowed memory size of 134217728 bytes exhausted (tried "
         "to allocate 20480 bytes) in /var/www/system/ee/legacy/libraries/Template.php on line "
         "42<br />\n",
         "The site ran out of memory answering list_groups; raise PHP's memory_limit (Allowed "
         "memory size of 134217728 bytes exhausted (tried to allocate 20480 bytes))"},
        {"<br />\n<b>Fatal error</b>:  Uncaught Error: Call to undefined function x() in "
         "/var/www/addon.php:3<br />\n",
         "The site failed answering list_groups: Fatal error:  Uncaught Error: Call to undefined "
         "function x()"},
    };
    for (const Case& c : cases) {
        site->control({{"fail",
                        {{"command", "list_groups"},
                         {"mode", "answer"},
                         {"content_type", "text/html"},
                         {"body", c.page}}}});
        const Outcome<EEAnswer> answer = client->request(EEListGroupsRequest);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.failure().kind, FailureKind::ServerError);
        EXPECT_EQ(answer.failure().detail, c.reason);
    }
}

// A site of a multi-site install chosen at login stays the session's: the control panel
// names it in a cookie (as its site switcher does), which every later request carries.
TEST_F(EEWebInterfaceTest, TheChosenSiteOfAnInstallStaysTheSessions) {
    auto site = startSite();
    site->control({{"sites", json::array({{{"short_name", "second_site"}}})}});
    HostDetails chosen = details(*site);
    chosen[kSiteKey] = "second_site";
    auto client = EEWebInterface::initWithHostDetails(chosen, {}, notices_->events());
    ASSERT_NE(client, nullptr);
    const Outcome<EEAnswer> status = client->request(EEStatusRequest);
    ASSERT_TRUE(status);
    EXPECT_EQ(textValue(*status, "site_name"), "second_site");
}

// The settings ask for 1.3 (a number) on this site; the module says its version as text.
TEST_F(EEWebInterfaceTest, ModuleVersionIsComparedAsAVersion) {
    auto site = startSite();
    for (const auto& [version, taken] : std::vector<std::pair<std::string, bool>>{
             {"1.3", true}, {"1.3.0", true}, {"1.30", false}, {"1.3.1", false}, {"13", false}}) {
        site->control({{"module_version", version}});
        EXPECT_EQ(EEWebInterface::initWithHostDetails(details(*site), {}, notices_->events()) !=
                      nullptr,
                  taken)
            << version;
    }
}

TEST_F(EEWebInterfaceTest, SaveRoundTripsEveryByteThroughTheRawEnvelope) {
    auto site = startSite();
    auto client = loggedIn(*site);
    ASSERT_NE(client, nullptr);
    const long long id = templateID(site->state(), "site", "index");
    const ItemID tmpl = id;

    // Bytes whose Base64 holds "+", "/" and "=", and text with "&" and "=" in it.
    Bytes text = bytesFromString("<p>a & b = c</p>\n");
    for (int i = 0xF0; i < 0x100; ++i) {
        text.push_back(static_cast<std::uint8_t>(i));
    }
    ASSERT_TRUE(client->setDataForTemplate(text, tmpl));
    const Outcome<Bytes> read = client->dataForTemplate(tmpl);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, text);
    EXPECT_EQ(commands(*site).back(), "read_template_data");
}

TEST_F(EEWebInterfaceTest, EveryModelOperationReachesTheSite) {
    auto site = startSite();
    auto client = loggedIn(*site);
    ASSERT_NE(client, nullptr);
    auto created = client->createGroupWithName("blog");
    ASSERT_TRUE(created);
    const long long group = *created;
    auto createdTemplate = client->createTemplateWithNameOfTypeInGroup("entry", "static", group);
    ASSERT_TRUE(createdTemplate);
    EXPECT_EQ(createdTemplate->value("name", ""), "entry");
    EXPECT_EQ(createdTemplate->value("type", ""), "static");
    const ItemID tmpl = createdTemplate->at("id").get<long long>();
    EXPECT_TRUE(client->setNameAndTypeForTemplate("post", "webpage", tmpl));
    EXPECT_TRUE(client->setPHPToForTemplate("input", tmpl));
    EXPECT_TRUE(client->setCachingToForTemplate(60, tmpl));
    EXPECT_TRUE(client->setHitsToForTemplate(7, tmpl));
    EXPECT_TRUE(client->setFileTypeToForTemplate("css", tmpl));
    EXPECT_TRUE(client->setNameForGroup("journal", group));
    EXPECT_TRUE(client->setSiteDefaultTo(group));
    EXPECT_FALSE(client->setSiteDefaultTo(std::nullopt));

    auto createdSnippet = client->createSnippetNamed("nav");
    ASSERT_TRUE(createdSnippet);
    const ItemID snippet = createdSnippet->at("id").get<long long>();
    EXPECT_TRUE(client->setDataForSnippet(std::nullopt, snippet));
    EXPECT_TRUE(client->setNameForSnippet("navigation", snippet));
    auto createdVariable = client->createGlobalVariableNamed("phone");
    ASSERT_TRUE(createdVariable);
    const ItemID variable = createdVariable->at("id").get<long long>();
    EXPECT_TRUE(client->setDataForGlobalVariable(bytesFromString("555-0100"), variable));
    EXPECT_EQ(*client->dataForGlobalVariable(variable), bytesFromString("555-0100"));
    EXPECT_TRUE(client->setNameForGlobalVariable("telephone", variable));

    json state = site->state();
    const long long tid = templateID(state, "journal", "post");
    EXPECT_EQ(tid, *tmpl);
    for (const auto& g : state.at("groups")) {
        for (const auto& t : g.at("templates")) {
            if (t.at("id") == tid) {
                EXPECT_EQ(t.at("type"), "css");
                EXPECT_EQ(t.at("hits"), 7);
            }
        }
    }
    EXPECT_EQ(state.at("default_group"), "journal");
    // Numbers go as JSON numbers, the PHP stage as its word.
    for (const auto& entry : site->commandLog()) {
        const std::string command = entry.value("command", "");
        if (command == "set_caching" || command == "set_hits") {
            EXPECT_TRUE(entry.at("data").at("val").is_number_integer()) << entry.dump();
        } else if (command == "set_php") {
            EXPECT_EQ(entry.at("data").at("val"), "input");
        }
    }

    auto other = client->createGroupWithName("archive");
    ASSERT_TRUE(other);
    EXPECT_TRUE(client->moveTemplateToGroup(tmpl, *other));
    EXPECT_TRUE(client->removeTemplate(tmpl));
    EXPECT_TRUE(client->removeGroup(*other));
    EXPECT_TRUE(client->removeSnippet(snippet));
    EXPECT_TRUE(client->removeGlobalVariable(variable));
    EXPECT_EQ(commands(*site).back(), "delete_variable");
}

TEST_F(EEWebInterfaceTest, LapsedSessionLogsInOnceAndRepeatsTheCall) {
    auto site = startSite();
    auto client = loggedIn(*site);
    ASSERT_NE(client, nullptr);
    const long long id = templateID(site->state(), "site", "index");
    const ItemID tmpl = id;

    for (const char* lapse : {"login_page", "redirect_loop"}) {
        site->control({{"lapsed", lapse}, {"expire_sessions", true}});
        site->clearCommandLog();
        LogCapture logs;
        notices_->clear();
        const std::string text = std::string("saved after a lapse: ") + lapse;
        EXPECT_TRUE(client->setDataForTemplate(bytesFromString(text), tmpl)) << lapse;
        EXPECT_TRUE(logs.contains("Retry succeeded for command 'update_template'.")) << lapse;
        EXPECT_TRUE(logs.contains(
            std::string(lapse) == std::string("login_page")
                ? "Not currently logged in. Logging in and re-trying this request once."
                : "Too many redirects — we may have been logged out, will try to login, then "
                  "retrying request"))
            << lapse;
        // The renewed login posts nothing of the first login's own.
        EXPECT_TRUE(notices_->names().empty()) << lapse;
        const Outcome<Bytes> read = client->dataForTemplate(tmpl);
        ASSERT_TRUE(read) << lapse;
        EXPECT_EQ(*read, bytesFromString(text));
    }
}

TEST_F(EEWebInterfaceTest, StatusIsNeverRepeated) {
    auto site = startSite();
    auto client = loggedIn(*site);
    ASSERT_NE(client, nullptr);
    site->control({{"expire_sessions", true}});
    LogCapture logs;
    auto answer = client->request(EEStatusRequest);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, json({{"logged_in", false}}));
    EXPECT_TRUE(logs.contains("Not retrying EEStatusRequest"));
    EXPECT_EQ(commands(*site).back(), "status");
}

struct FailureCase {
    const char* mode;
    std::optional<FailureKind> kind; // none: the command succeeds
    std::vector<std::string> notices;
    const char* logLine;
};

class EEWebInterfaceFailureTest : public EEWebInterfaceTest,
                                  public ::testing::WithParamInterface<FailureCase> {};

// Each way an answer can go wrong, judged for a reading and a changing command: the
// kind of the failure comes back to the caller, and the client tells the site manager
// nothing but a lost connection.
TEST_P(EEWebInterfaceFailureTest, JudgesTheAnswer) {
    const FailureCase& c = GetParam();
    auto site = startSite();
    auto client = loggedIn(*site);
    ASSERT_NE(client, nullptr);
    const long long id = templateID(site->state(), "site", "index");
    const ItemID tmpl = id;

    for (const char* command : {"read_template_data", "update_template"}) {
        ASSERT_TRUE(client->request(EEStatusRequest)); // the connection is fine again
        if (std::string(c.mode) == "modules_page") {
            site->control({{"modules_page", true}});
        } else {
            site->control({{"fail", {{"command", command}, {"count", 1}, {"mode", c.mode}}}});
        }
        LogCapture logs;
        notices_->clear();
        const Done done =
            std::string(command) == "read_template_data"
                ? Done::fromOutcome(client->dataForTemplate(tmpl))
                : Done::fromOutcome(client->setDataForTemplate(bytesFromString("x"), tmpl));
        EXPECT_EQ(done.ok(), !c.kind) << c.mode << " " << command;
        if (!done && c.kind) {
            EXPECT_EQ(done.failure().kind, *c.kind)
                << c.mode << " " << command << ": " << failureKindName(done.failure().kind);
        }
        EXPECT_EQ(notices_->names(), c.notices) << c.mode << " " << command;
        EXPECT_TRUE(logs.containsPrefix(c.logLine)) << c.mode << " " << command;
        if (std::string(c.mode) == "modules_page") {
            site->control({{"modules_page", false}});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EEWebInterfaceFailureTest,
    ::testing::Values(
        FailureCase{"403", FailureKind::Forbidden, {}, "API Action '"},
        FailureCase{"500", FailureKind::ServerError, {}, "API Action '"},
        FailureCase{"modules_page",
                    FailureKind::ModuleMissing,
                    {},
                    "Modules Page returned: Is the module installed and up to date?"},
        FailureCase{"invalid_json", FailureKind::BadAnswer, {}, "error deserialising: "},
        FailureCase{"drop", FailureKind::TimedOut, {"FWKNotificationConnectionLost"}, "An error '"},
        FailureCase{"leading_newline_json", std::nullopt, {}, "200 Response was: "}));

// The site manager hears once that the site went away, and once that it is back.
TEST_F(EEWebInterfaceTest, ALostConnectionAndItsReturnAreToldOnceEach) {
    auto site = startSite();
    auto client = loggedIn(*site);
    ASSERT_NE(client, nullptr);
    notices_->clear();
    site->control({{"fail", {{"command", "status"}, {"count", 2}, {"mode", "drop"}}}});
    EXPECT_FALSE(client->request(EEStatusRequest));
    EXPECT_FALSE(client->request(EEStatusRequest));
    EXPECT_EQ(notices_->names(), (std::vector<std::string>{"FWKNotificationConnectionLost"}));
    EXPECT_TRUE(client->request(EEStatusRequest));
    EXPECT_TRUE(client->request(EEStatusRequest));
    EXPECT_EQ(notices_->names(), (std::vector<std::string>{"FWKNotificationConnectionLost",
                                                           "FWKNotificationConnectionRestored"}));
}

TEST_F(EEWebInterfaceTest, ARefusedCommandIsAFailureOfItsKind) {
    auto site = startSite();
    auto client = loggedIn(*site);
    ASSERT_NE(client, nullptr);
    LogCapture logs;
    const Done removed = client->removeTemplate(987654);
    ASSERT_FALSE(removed);
    // The site names the refusal's kind (kProblemKey).
    EXPECT_EQ(removed.failure().kind, FailureKind::NotFound);
    EXPECT_TRUE(notices_->names().empty());
    EXPECT_TRUE(logs.containsPrefix(
        "API Action 'delete_template' returned a valid response but did not succeed: "));

    // A type outside the table goes out as a POST of "no_command".
    EXPECT_FALSE(client->request(99));
    EXPECT_EQ(commands(*site).back(), "no_command");
    // create_xid is accepted without "success".
    EXPECT_TRUE(client->request(EECreateXIDRequest));
}

TEST(ModuleSessionTest, IdentityIsNameDomainAndPath) {
    HTTPClient http;
    ModuleSession client(http);
    EXPECT_FALSE(client.cookies().has_value());
    auto cookie = [](std::string name, std::string value, std::string path) {
        HTTPCookie c;
        c.name = std::move(name);
        c.value = std::move(value);
        c.domain = "127.0.0.1";
        c.path = std::move(path);
        return c;
    };
    client.addCookies({cookie("exp_sessionid", "a", "/"), cookie("exp_sessionid", "b", "/cp"),
                       cookie("exp_last", "1", "/")});
    client.addCookie(cookie("exp_sessionid", "c", "/"));
    client.addCookie(cookie("exp_last", "deleted", "/"));
    auto jar = client.cookies();
    ASSERT_TRUE(jar.has_value());
    ASSERT_EQ(jar->size(), 2U);
    EXPECT_EQ((*jar)[0].value, "b");
    EXPECT_EQ((*jar)[1].value, "c");
}

TEST(ModuleSessionTest, RedirectReportsSetTheSessionIDUnlessItIsZero) {
    HTTPClient http;
    ModuleSession client(http);
    client.setCpURL("http://127.0.0.1:9/admin.php?S=0&D=cp");
    const std::string firstURL = client.moduleURL();
    HTTPRequest request;
    request.url = "http://127.0.0.1:9/admin.php?S=0&D=cp";
    client.requestRedirected(request, {});
    EXPECT_EQ(client.eeSessionID(), std::optional<std::string>("0"));
    EXPECT_EQ(client.moduleURL(), firstURL);

    request.url = "http://127.0.0.1:9/admin.php?S=4f2a&D=cp";
    client.requestRedirected(request, {});
    EXPECT_EQ(client.eeSessionID(), std::optional<std::string>("4f2a"));
    EXPECT_EQ(client.moduleURL(),
              "http://127.0.0.1:9/"
              "admin.php?S=4f2a&D=cp&C=addons_modules&M=show_module_cp&module=quillet&method=api");
}

} // namespace
