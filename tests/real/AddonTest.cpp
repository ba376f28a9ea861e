// The add-on alone, over HTTP, inside a real control panel: what it refuses, and that a
// refusal changes nothing.

#include "ModuleSteps.h"
#include "RealSite.h"

using nlohmann::json;

namespace quillet::test {
namespace {

// What the client reads as the control panel's login page (a lapsed session).
bool looksLikeLoginPage(const std::string& text) {
    return std::regex_search(
        text, std::regex(R"re(type=('|")password('|")(.*)name=('|")password('|"))re"));
}

TEST(AddonTest, WithoutASessionEveryCommandLeadsToTheLoginPage) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession anonymous(site);
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", CPSession::moduleURL("status")},
             {"GET", "/admin.php?S=0&D=cp&C=addons_modules&M=show_module_cp&module=quillet&method="
                     "list_all"},
             {"POST", CPSession::moduleURL("api")}}) {
        auto answer =
            method == "GET"
                ? anonymous.get(path)
                : anonymous.post(path,
                                 R"(XID=00&data={"command":"create_group","group_name":"nobody"})");
        ASSERT_TRUE(answer) << path;
        ASSERT_TRUE(answer->status == 302 || answer->status == 303)
            << path << " " << answer->status;
        auto login = anonymous.get("/" + answer->get_header_value("Location"));
        ASSERT_TRUE(login);
        EXPECT_TRUE(looksLikeLoginPage(login->body)) << path;
    }
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    EXPECT_EQ(admin.groupID("nobody"), 0);
}

TEST(AddonTest, RefusesBadRequestsAndChangesNothing) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const json groupsBefore = admin.read("list_groups").at("groups");

    struct Case {
        const char* what;
        std::function<json()> send;
        const char* errorHolds;
    };
    const std::vector<Case> cases = {
        {"a wrong XID",
         [&] {
             return admin.change("create_group", {{"group_name", "forged"}}, std::string(40, 'a'));
         },
         "XID"},
        {"malformed JSON",
         [&] {
             return admin.answerOf(admin.post(CPSession::moduleURL("api"),
                                              "XID=" + admin.xid() + "&data={\"command\":"));
         },
         "JSON"},
        {"no data at all",
         [&] {
             return admin.answerOf(admin.post(CPSession::moduleURL("api"), "XID=" + admin.xid()));
         },
         "no data"},
        {"an unknown command", [&] { return admin.change("drop_everything", json::object()); },
         "Unknown command"},
        {"a changing command sent as GET",
         [&] { return admin.read("create_group", "&group_name=by_get"); }, "POST"},
        {"a missing field", [&] { return admin.change("create_group", json::object()); },
         "group_name"},
        {"a wrong-typed field",
         [&] {
             return admin.change("delete_group", {{"group_id", json::array()}});
         },
         "group_id"},
        {"an unknown id",
         [&] {
             return admin.change("delete_template", {{"template_id", 987654}});
         },
         "does not exist"},
        {"a name with a slash",
         [&] {
             return admin.change("create_group", {{"group_name", "a/b"}});
         },
         "/"},
        {"a name ExpressionEngine reserves",
         [&] {
             return admin.change("create_group", {{"group_name", "act"}});
         },
         ""},
        {"a name ExpressionEngine refuses",
         [&] {
             return admin.change("create_group", {{"group_name", "two words"}});
         },
         ""},
    };
    for (const Case& c : cases) {
        const json answer = c.send();
        ASSERT_TRUE(answer.is_object()) << c.what;
        EXPECT_EQ(answer.value("success", true), false) << c.what << ": " << answer.dump();
        EXPECT_NE(answer.value("error", std::string()).find(c.errorHolds), std::string::npos)
            << c.what << ": " << answer.dump();
        EXPECT_FALSE(answer.value("error", std::string()).empty()) << c.what;
        EXPECT_EQ(answer.value("ee_version", 0), site.eeVersion) << c.what;
        EXPECT_FALSE(answer.value("XID", std::string()).empty()) << c.what;
    }
    EXPECT_EQ(admin.read("list_groups").at("groups"), groupsBefore);
}

TEST(AddonTest, StatusNamesTheSiteAndWhoMayUseIt) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const json status = admin.read("status");
    EXPECT_EQ(status.value("success", false), true) << status.dump();
    EXPECT_EQ(status.value("logged_in", false), true);
    EXPECT_EQ(status.value("version", std::string()), "1.1");
    EXPECT_EQ(status.value("filesync", true), false);
    EXPECT_EQ(status.value("is_admin", false), true);
    EXPECT_FALSE(status.value("site_label", std::string()).empty());
    EXPECT_EQ(status.value("ee_version", 0), site.eeVersion);
    // The types create_template takes on ExpressionEngine 6 and 7, none of them "unset":
    // a file without one of their extensions stays on the member's computer.
    EXPECT_EQ(status.value("template_types", json()),
              json::array({"webpage", "static", "feed", "css", "js", "xml"}));
    for (const std::string& type : status.value("template_types", std::vector<std::string>{})) {
        const long long group = admin.groupID("about");
        const json made = admin.change(
            "create_template", {{"group_id", group}, {"name", "typed_" + type}, {"type", type}});
        EXPECT_EQ(made.value("success", false), true) << type << ": " << made.dump();
        admin.change("delete_template", {{"template_id", made.value("template_id", 0LL)}});
    }
    EXPECT_EQ(admin
                  .change("create_template", {{"group_id", admin.groupID("about")},
                                              {"name", "typed_unset"},
                                              {"type", "unset"}})
                  .value("problem", std::string()),
              "invalid");
}

TEST(AddonTest, AnswersOnEveryRouteAndShowsItsPage) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    for (const std::string path :
         {"/admin.php?S=0&C=modules&M=quillet&P=status",
          "/admin.php?S=0&D=cp&C=addons_modules&M=show_module_cp&module=quillet&method=status",
          "/admin.php?/cp/addons/settings/quillet/status"}) {
        const json answer = admin.answerOf(admin.get(path));
        EXPECT_EQ(answer.value("logged_in", false), true) << path << " " << answer.dump();
    }
    // The add-on's own page in the control panel says what it may do for the member.
    auto page = admin.get("/admin.php?/cp/addons/settings/quillet");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("You may edit every template group of this site."),
              std::string::npos);
}

TEST(AddonTest, ABrowserLoginAddressServesOnceAndOnlyItsMember) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    const json answer = editor.change("browser_login", json::object());
    ASSERT_EQ(answer.value("success", false), true) << answer.dump();
    const std::string address = "/" + answer.value("url", std::string());
    EXPECT_NE(address.find("token="), std::string::npos);

    // A browser without a session opens it and lands on the control panel, logged in as
    // the member who asked for it.
    CPSession browser(site);
    auto opened = browser.get(address);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->status, 303);
    auto home = browser.get("/" + opened->get_header_value("Location"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200);
    EXPECT_NE(home->body.find(site.editorUser), std::string::npos);
    EXPECT_EQ(browser.read("status").value("logged_in", false), true);

    // Used once, it leads to the login page; so does an address never given out.
    for (const std::string& again : {address, std::string("/admin.php?/cp/addons/settings/quillet/"
                                                          "open_control_panel&token=") +
                                                  std::string(40, 'f')}) {
        CPSession other(site);
        auto refused = other.get(again);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 303);
        EXPECT_NE(refused->get_header_value("Location").find("cp/login"), std::string::npos);
        EXPECT_TRUE(other.read("status").is_null()) << again;
    }
}

// The module's commands and answers, step by step as the devsite is held to them.
TEST(AddonTest, AnswersTheModuleStepsAsTheDevsiteDoes) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    runModuleSteps({[&](const std::string& command, const std::string& query) {
                        return admin.read(command, query);
                    },
                    [&](const std::string& command, const json& data) {
                        return admin.change(command, data);
                    }});
}

TEST(AddonTest, AMemberSeesAndChangesOnlyWhatTheirRoleAllows) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_FALSE(site.editorGroups.empty());
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    EXPECT_EQ(editor.read("status").value("is_admin", false), true);

    std::vector<std::string> seen;
    const json all = editor.read("list_all");
    for (const auto& group : all.at("groups")) {
        seen.push_back(group.at("name"));
    }
    std::vector<std::string> allowed = site.editorGroups;
    std::sort(seen.begin(), seen.end());
    std::sort(allowed.begin(), allowed.end());
    EXPECT_EQ(seen, allowed);

    // A template of a group the editor's role does not have: unknown to them.
    std::string other;
    const json groups = admin.read("list_groups");
    for (const auto& group : groups.at("groups")) {
        if (std::find(allowed.begin(), allowed.end(), group.at("name")) == allowed.end()) {
            other = group.at("name");
            break;
        }
    }
    ASSERT_FALSE(other.empty());
    const json hidden = admin.templateRecord(other, "index");
    ASSERT_TRUE(hidden.is_object()) << other;
    const std::string id = std::to_string(hidden.at("id").get<long long>());
    EXPECT_EQ(editor.read("read_template_data", "&template_id=" + id).value("success", true),
              false);
    EXPECT_EQ(editor.change("update_template", {{"id", id}, {"template_data", "aGFja2Vk"}})
                  .value("success", true),
              false);
    EXPECT_EQ(editor.change("create_group", {{"group_name", "editors_own"}}).value("success", true),
              false);
    EXPECT_EQ(decodedData(admin.templateRecord(other, "index")), decodedData(hidden));
    EXPECT_EQ(admin.groupID("editors_own"), 0);

    // PHP in templates is for Super Admins of a site that allows it.
    const json mine = editor.templateRecord(site.editorGroups.front(), "index");
    ASSERT_TRUE(mine.is_object());
    const json php = editor.change("set_php", {{"template_id", mine.at("id")}, {"val", "input"}});
    EXPECT_EQ(php.value("success", true), false) << php.dump();
}

} // namespace
} // namespace quillet::test
