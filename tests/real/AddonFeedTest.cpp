// The change feed of the add-on on a real site: list_all hands out a token, and
// changes_since answers what was made, changed or removed on the site since, however it
// was changed (the control panel's editors and its Template Manager, a file edited on
// the server, a member's rights), and nothing once nothing changed.

#include "RealSite.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

using nlohmann::json;

namespace quillet::test {
namespace {

std::string tokenOf(CPSession& session) {
    const json all = session.read("list_all");
    EXPECT_EQ(all.value("success", false), true) << all.dump().substr(0, 300);
    return all.value("token", std::string());
}

json changesSince(CPSession& session, const std::string& token) {
    return session.read("changes_since", "&token=" + token);
}

// The record of that id in a list of the answer, or null.
json recordIn(const json& answer, const char* list, long long id) {
    for (const json& record : answer.value(list, json::array())) {
        if (record.value("id", 0LL) == id) {
            return record;
        }
    }
    return nullptr;
}

bool listHolds(const json& answer, const char* list, long long id) {
    const json ids = answer.value(list, json::array());
    return std::find(ids.begin(), ids.end(), json(id)) != ids.end();
}

std::string screenNameOf(const RealSite& site, const std::string& user) {
    const auto rows =
        rowsOf(site.sql("SELECT screen_name FROM exp_members WHERE username = '" + user + "'"));
    return rows.size() == 1 ? rows[0][0] : std::string();
}

// A file's modification time moved a second on: a later edit, as ExpressionEngine tells
// one (its edit dates are whole seconds).
void dateLater(const std::string& path) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(1));
}

// A text changed in each way the control panel and the server change one shows in the
// feed with its record (a template's with its group and who saved it), also when it
// changed in the very second the token was given; once nothing changes, an answer names
// nothing.
TEST(AddonFeedTest, ATextChangedOnTheSiteShowsInTheFeed) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const long long groupID =
        admin.change("create_group", {{"group_name", "feed_texts"}}).value("group_id", 0LL);
    ASSERT_NE(groupID, 0);

    struct Case {
        const char* what;
        const char* list; // the answer's list of records of its kind
        // Makes the item; yields its id and its file.
        std::function<std::pair<long long, std::string>(const std::string& name)> make;
        // Changes its text to `text`; true when it did.
        std::function<bool(long long id, const std::string& file, const std::string& text)> change;
    };
    const auto makeTemplate = [&](const std::string& name) {
        const json made = admin.change(
            "create_template", {{"group_id", groupID}, {"name", name}, {"type", "webpage"}});
        return std::pair{made.value("template_id", 0LL),
                         site.templateFile("feed_texts", name + ".html")};
    };
    const auto makeItem = [&](const char* command, const char* record, const char* folder) {
        return [&, command, record, folder](const std::string& name) {
            const json made = admin.change(command, {{"name", name}});
            return std::pair{made.value(record, json::object()).value("id", 0LL),
                             site.templatesFolder() + "/" + folder + "/" + name + ".html"};
        };
    };
    const std::vector<Case> cases = {
        {"a template saved in the template editor", "templates", makeTemplate,
         [&](long long id, const std::string&, const std::string& text) {
             return admin.editInTemplateEditor(id, text);
         }},
        {"a template whose file was edited on the server", "templates", makeTemplate,
         [&](long long, const std::string& file, const std::string& text) {
             std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
             dateLater(file);
             return true;
         }},
        {"a snippet saved in its editor", "snippets",
         makeItem("create_snippet", "snippet", "_partials"),
         [&](long long id, const std::string&, const std::string& text) {
             return admin.saveInSnippetEditor(id, text).saved;
         }},
        {"a global variable saved in its editor", "variables",
         makeItem("create_variable", "variable", "_variables"),
         [&](long long id, const std::string&, const std::string& text) {
             return admin.saveInVariableEditor(id, text).saved;
         }},
        {"a snippet whose file was edited on the server", "snippets",
         makeItem("create_snippet", "snippet", "_partials"),
         [&](long long, const std::string& file, const std::string& text) {
             std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
             dateLater(file);
             return true;
         }},
    };
    const std::string admins = screenNameOf(site, site.adminUser);
    std::string last;
    long long latest = 0;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [id, file] = c.make("feed_text_" + std::to_string(++number));
        ASSERT_NE(id, 0);
        const std::string token = tokenOf(admin);
        const std::string text = std::string("changed: ") + c.what + "\n";
        ASSERT_TRUE(c.change(id, file, text));

        const json answer = changesSince(admin, token);
        ASSERT_EQ(answer.value("success", false), true) << answer.dump();
        const json record = recordIn(answer, c.list, id);
        ASSERT_TRUE(record.is_object()) << answer.dump().substr(0, 600);
        EXPECT_EQ(decodedData(record), text);
        if (std::string(c.list) == "templates") {
            EXPECT_EQ(record.value("group_id", 0LL), groupID);
            EXPECT_EQ(record.value("last_author", std::string()), admins);
        }

        last = answer.value("token", std::string());
        // The edit's date, at the latest (a file dated on: a second past now).
        latest = std::max({latest, record.value("last_modified", 0LL),
                           static_cast<long long>(std::time(nullptr)) + 1});
    }
    // Nothing changed since: once the tokens are past the second of the last edit (whose
    // records an answer names again, for edits of the same second), an answer names
    // nothing.
    while (std::time(nullptr) <= latest + 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const json later = changesSince(admin, last);
    ASSERT_EQ(later.value("success", false), true) << later.dump();
    const json idle = changesSince(admin, later.value("token", std::string()));
    ASSERT_EQ(idle.value("success", false), true) << idle.dump();
    for (const char* key : {"templates", "template_ids", "groups", "snippets", "snippet_ids",
                            "variables", "variable_ids"}) {
        EXPECT_FALSE(idle.contains(key)) << key << ": " << idle.dump().substr(0, 600);
    }
}

// A template made in the control panel's Template Manager comes with its record and among
// the ids; one deleted there is gone from the ids.
TEST(AddonFeedTest, TemplatesMadeAndDeletedInTheTemplateManagerComeAndGo) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const long long groupID =
        admin.change("create_group", {{"group_name", "feed_made"}}).value("group_id", 0LL);
    const json doomed = admin.change("create_template",
                                     {{"group_id", groupID}, {"name", "doomed"}, {"type", "css"}});
    const long long doomedID = doomed.value("template_id", 0LL);
    ASSERT_NE(doomedID, 0);
    const std::string token = tokenOf(admin);

    ASSERT_TRUE(admin.createInTemplateManager("feed_made", "born"));
    ASSERT_TRUE(admin.deleteInTemplateManager("feed_made", doomedID));
    const long long bornID = admin.templateRecord("feed_made", "born").value("id", 0LL);
    ASSERT_NE(bornID, 0);
    ASSERT_TRUE(admin.templateRecord("feed_made", "doomed").is_null());

    const json answer = changesSince(admin, token);
    ASSERT_EQ(answer.value("success", false), true) << answer.dump();
    const json born = recordIn(answer, "templates", bornID);
    ASSERT_TRUE(born.is_object()) << answer.dump().substr(0, 600);
    EXPECT_EQ(born.value("name", std::string()), "born");
    EXPECT_EQ(born.value("group_id", 0LL), groupID);
    EXPECT_TRUE(listHolds(answer, "template_ids", bornID));
    EXPECT_FALSE(listHolds(answer, "template_ids", doomedID));
    EXPECT_TRUE(recordIn(answer, "templates", doomedID).is_null());
}

// A group newly assigned to a member's role brings every template of it, however old:
// its templates were changed long before the token, yet new to this member. Taken away
// again, they are gone.
TEST(AddonFeedTest, AGroupNewToTheMembersRoleBringsItsTemplates) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    const long long groupID =
        admin.change("create_group", {{"group_name", "feed_granted"}}).value("group_id", 0LL);
    const json made = admin.change("create_template",
                                   {{"group_id", groupID}, {"name", "old"}, {"type", "webpage"}});
    const long long id = made.value("template_id", 0LL);
    ASSERT_TRUE(admin.change("update_template", {{"id", id}, {"template_data", encoded("aged\n")}})
                    .value("success", false));
    // Changed a day ago, its file too, as a template nobody touched since.
    const std::string file = site.templateFile("feed_granted", "old.html");
    ASSERT_EQ(
        site.sql("UPDATE exp_templates SET edit_date = edit_date - 86400 WHERE template_id = " +
                 std::to_string(id)),
        "");
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) -
                                               std::chrono::hours(25));
    const std::string token = tokenOf(editor);

    // The role gets the group and the right to edit its templates, as the role form saves them.
    const std::string group = std::to_string(groupID);
    ASSERT_EQ(site.sql("INSERT INTO exp_template_groups_roles (role_id, template_group_id) "
                       "SELECT role_id, " +
                       group +
                       " FROM exp_roles WHERE short_name = 'template_editors'; INSERT INTO "
                       "exp_permissions (role_id, site_id, permission) SELECT role_id, 1, "
                       "'can_edit_templates_template_group_id_" +
                       group + "' FROM exp_roles WHERE short_name = 'template_editors'"),
              "");
    const auto revoke = [&] {
        site.sql("DELETE FROM exp_template_groups_roles WHERE template_group_id = " + group +
                 "; DELETE FROM exp_permissions WHERE permission = "
                 "'can_edit_templates_template_group_id_" +
                 group + "'");
    };
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() { run(); }
    } revokedAtEnd{revoke};

    const json granted = changesSince(editor, token);
    ASSERT_EQ(granted.value("success", false), true) << granted.dump();
    bool groupShown = false;
    for (const json& one : granted.value("groups", json::array())) {
        groupShown = groupShown || one.value("id", 0LL) == groupID;
    }
    EXPECT_TRUE(groupShown) << granted.dump().substr(0, 600);
    const json record = recordIn(granted, "templates", id);
    ASSERT_TRUE(record.is_object()) << granted.dump().substr(0, 600);
    EXPECT_EQ(decodedData(record), "aged\n");
    EXPECT_TRUE(listHolds(granted, "template_ids", id));

    revoke();
    const json revoked = changesSince(editor, granted.value("token", std::string()));
    ASSERT_EQ(revoked.value("success", false), true) << revoked.dump();
    ASSERT_TRUE(revoked.contains("template_ids")) << revoked.dump().substr(0, 600);
    EXPECT_FALSE(listHolds(revoked, "template_ids", id));
    EXPECT_TRUE(recordIn(revoked, "templates", id).is_null());
}

// A token is read by the add-on that made it, for the member and site it was made for:
// any other is refused as invalid, and the client starts again from list_all.
TEST(AddonFeedTest, ATokenOfNoOneOrOfAnotherMemberIsRefused) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    const std::string adminsToken = tokenOf(admin);
    const std::vector<std::pair<const char*, std::string>> tokens = {
        {"no token at all", ""},
        {"text of no token", "yesterday"},
        {"a token cut short", adminsToken.substr(0, adminsToken.size() / 2)},
        {"the administrator's token", adminsToken},
    };
    for (const auto& [what, token] : tokens) {
        const json answer = changesSince(editor, token);
        EXPECT_EQ(answer.value("success", true), false) << what << ": " << answer.dump();
        EXPECT_EQ(answer.value("problem", std::string()), "invalid") << what;
        EXPECT_FALSE(answer.contains("templates")) << what;
    }
    // The administrator's own is read.
    EXPECT_EQ(changesSince(admin, adminsToken).value("success", false), true);
}

} // namespace
} // namespace quillet::test
