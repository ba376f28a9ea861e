// Who may read and change what through the add-on, held to what the control panel gives
// each member: one table of (member, command, what comes back), the refusals of their
// own kind ("problem"), and the names no command may give anything.

#include "RealSite.h"

#include <filesystem>
#include <functional>
#include <set>

using nlohmann::json;

namespace quillet::test {
namespace {

// A refusal says why in a sentence of the site's and names its kind; it never carries a
// statement of the database, a server path or a line break.
void expectCleanRefusal(const RealSite& site, const json& answer, const std::string& where) {
    const std::string error = answer.value("error", std::string());
    EXPECT_FALSE(error.empty()) << where << ": " << answer.dump();
    for (const char* leak : {"SQLSTATE", "SELECT ", "UPDATE `", "INSERT INTO", "Filename",
                             "undefined method", "<br", "\n"}) {
        EXPECT_EQ(error.find(leak), std::string::npos) << where << ": " << error;
    }
    EXPECT_EQ(error.find(site.siteDir), std::string::npos) << where << ": " << error;
    EXPECT_EQ(error.find("/system/"), std::string::npos) << where << ": " << error;
}

// What the table's members find on the site: the ids its commands name.
struct Fixture {
    long long group = 0;      // the editor's first group, which the viewer's role is assigned
    long long templateID = 0; // its index template
    long long snippet = 0;    // a snippet and a variable of the site
    long long variable = 0;
};

// One row: a member sends a command, and the answer is a success that passes `check`
// (when there is one), or a refusal of the named kind.
struct Row {
    std::string member;
    std::string command;
    std::function<json(const Fixture&)> values; // a GET's query values or a POST's data
    bool post;
    std::string expected; // "ok", or the refusal's "problem"
    std::function<std::string(const json&)> check = {};
};

std::string query(const json& values) {
    std::string text;
    for (const auto& [key, value] : values.items()) {
        text += "&" + key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    return text;
}

json groupIn(const json& listAll, long long id) {
    for (const json& group : listAll.value("groups", json::array())) {
        if (group.value("id", 0LL) == id) {
            return group;
        }
    }
    return nullptr;
}

TEST(AddonAccessTest, EachMemberReadsAndChangesWhatTheControlPanelGivesThem) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_FALSE(site.editorGroups.empty());
    for (const char* member : {"viewer", "outsider", "partial_editor", "partial_creator"}) {
        ASSERT_EQ(site.members.count(member), 1U) << member << ": scripts/real-site.sh makes it";
    }
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    Fixture fixture;
    fixture.group = admin.groupID(site.editorGroups.front());
    const json index = admin.templateRecord(site.editorGroups.front(), "index");
    ASSERT_TRUE(index.is_object());
    fixture.templateID = index.at("id");
    const json snippets = admin.read("list_snippets").value("snippets", json::array());
    const json variables = admin.read("list_variables").value("variables", json::array());
    ASSERT_FALSE(snippets.empty());
    ASSERT_FALSE(variables.empty());
    fixture.snippet = snippets.front().at("id");
    fixture.variable = variables.front().at("id");
    const std::string text = decodedData(index);

    const auto group = [](const Fixture& f) { return json{{"group_id", f.group}}; };
    const auto tmpl = [](const Fixture& f) { return json{{"template_id", f.templateID}}; };
    const auto save = [](const Fixture& f) {
        return json{{"id", f.templateID}, {"template_data", encoded("<p>not theirs</p>\n")}};
    };
    const auto snippet = [](const Fixture& f) { return json{{"snippet_id", f.snippet}}; };
    const auto variable = [](const Fixture& f) { return json{{"variable_id", f.variable}}; };
    const auto nothing = [](const Fixture&) { return json::object(); };
    // The group of the fixture lists these many templates, each with its text.
    const auto templatesListed = [&](bool withTexts) {
        return [&, withTexts](const json& answer) -> std::string {
            const json listed = groupIn(answer, fixture.group);
            if (!listed.is_object()) {
                return "the group is not listed";
            }
            const json templates = listed.value("templates", json::array());
            if (withTexts && (templates.empty() || templates.front().value("data", "") == "")) {
                return "no texts: " + listed.dump();
            }
            if (!withTexts && !templates.empty()) {
                return "texts of a group without the right: " + listed.dump();
            }
            return {};
        };
    };
    const auto noTemplates = [](const json& answer) -> std::string {
        const json templates = answer.value("templates", json::object());
        return templates.empty() ? std::string() : "templates listed: " + templates.dump();
    };
    const auto someTemplates = [](const json& answer) -> std::string {
        return answer.value("templates", json::object()).empty() ? "no templates listed"
                                                                 : std::string();
    };
    const auto listed = [](const char* key, bool any) {
        return [key, any](const json& answer) -> std::string {
            const json items = answer.value(key, json::array());
            if (any == items.empty()) {
                return std::string(any ? "none listed: " : "listed: ") + items.dump();
            }
            for (const json& item : items) {
                if (!item.value("data", json()).is_string()) {
                    return "an item without its text: " + item.dump();
                }
            }
            return {};
        };
    };

    const std::vector<Row> rows = {
        // Super Admins see everything (the control of every row below).
        {site.adminUser, "list_all", nothing, false, "ok", templatesListed(true)},
        {site.adminUser, "read_snippet_data", snippet, false, "ok"},
        // A role with the rights in its groups reads and saves their templates.
        {site.editorUser, "list_all", nothing, false, "ok", templatesListed(true)},
        {site.editorUser, "list_templates_for_group", group, false, "ok", someTemplates},
        {site.editorUser, "read_template_data", tmpl, false, "ok"},
        // ... but no snippets or variables without a right on them.
        {site.editorUser, "list_snippets", nothing, false, "ok", listed("snippets", false)},
        {site.editorUser, "read_snippet_data", snippet, false, "not_found"},
        // A role assigned a group with no right in it: the control panel lists the
        // group and opens none of its templates.
        {"viewer", "list_all", nothing, false, "ok", templatesListed(false)},
        {"viewer", "list_templates_for_group", group, false, "ok", noTemplates},
        {"viewer", "read_template_data", tmpl, false, "not_allowed"},
        {"viewer", "update_template", save, true, "not_allowed"},
        {"viewer", "create_template",
         [](const Fixture& f) {
             return json{{"group_id", f.group}, {"name", "viewers_own"}};
         },
         true, "not_allowed"},
        // A role without the Template Manager gets nothing at all.
        {"outsider", "status", nothing, false, "no_design_access"},
        {"outsider", "list_all", nothing, false, "no_design_access"},
        {"outsider", "list_templates_for_group", group, false, "no_design_access"},
        {"outsider", "read_template_data", tmpl, false, "no_design_access"},
        {"outsider", "list_snippets", nothing, false, "no_design_access"},
        {"outsider", "update_template", save, true, "no_design_access"},
        // Snippets and variables as the control panel's pages decide: a role that may
        // edit them reads their texts; one that may only create them reads none.
        {"partial_editor", "list_snippets", nothing, false, "ok", listed("snippets", true)},
        {"partial_editor", "list_variables", nothing, false, "ok", listed("variables", true)},
        {"partial_editor", "read_snippet_data", snippet, false, "ok"},
        {"partial_editor", "read_variable_data", variable, false, "ok"},
        {"partial_editor", "list_all", nothing, false, "ok", listed("snippets", true)},
        {"partial_creator", "list_snippets", nothing, false, "ok", listed("snippets", false)},
        {"partial_creator", "list_variables", nothing, false, "ok", listed("variables", false)},
        {"partial_creator", "list_all", nothing, false, "ok", listed("variables", false)},
        {"partial_creator", "read_snippet_data", snippet, false, "not_allowed"},
        {"partial_creator", "read_variable_data", variable, false, "not_allowed"},
        {"partial_creator", "update_snippet",
         [](const Fixture& f) {
             return json{{"snippet_id", f.snippet}, {"data", encoded("x")}};
         },
         true, "not_allowed"},
        {"partial_creator", "create_snippet",
         [](const Fixture&) {
             return json{{"name", "created_by_a_creator"}};
         },
         true, "ok"},
    };

    std::map<std::string, std::unique_ptr<CPSession>> sessions;
    for (const Row& row : rows) {
        const std::string where = row.member + " " + row.command;
        auto& session = sessions[row.member];
        if (!session) {
            session = std::make_unique<CPSession>(site);
            ASSERT_TRUE(session->logIn(row.member, site.passwordOf(row.member))) << row.member;
        }
        const json answer = row.post ? session->change(row.command, row.values(fixture))
                                     : session->read(row.command, query(row.values(fixture)));
        ASSERT_TRUE(answer.is_object()) << where << ": no JSON answer";
        if (row.expected == "ok") {
            EXPECT_EQ(answer.value("success", false), true) << where << ": " << answer.dump();
            if (row.check) {
                EXPECT_EQ(row.check(answer), "") << where << ": " << answer.dump().substr(0, 2000);
            }
        } else {
            EXPECT_EQ(answer.value("success", true), false) << where << ": " << answer.dump();
            EXPECT_EQ(answer.value("problem", ""), row.expected) << where << ": " << answer.dump();
            // A refusal carries nothing of what was asked for.
            for (const char* key : {"template", "templates", "groups", "snippet", "snippets",
                                    "variable", "variables"}) {
                EXPECT_FALSE(answer.contains(key)) << where << ": " << answer.dump();
            }
            expectCleanRefusal(site, answer, where);
        }
    }
    // Nothing refused changed the site.
    EXPECT_EQ(decodedData(admin.templateRecord(site.editorGroups.front(), "index")), text);
    EXPECT_TRUE(admin.templateRecord(site.editorGroups.front(), "viewers_own").is_null());
}

// The kinds of item a command names, and how each is made and renamed.
struct NamedKind {
    const char* what;
    const char* create;
    const char* createKey;
    const char* rename;
    const char* renameKey;
    const char* idKey; // the rename's id
};

TEST(AddonAccessTest, NamesNoFileOrURLCanCarryAreRefusedForEveryKind) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const json group = admin.change("create_group", {{"group_name", "names_tried"}});
    ASSERT_EQ(group.value("success", false), true) << group.dump();
    const long long groupID = group.value("group_id", 0LL);
    const json made =
        admin.change("create_template", {{"group_id", groupID}, {"name", "names_tried"}});
    ASSERT_EQ(made.value("success", false), true) << made.dump();
    const long long templateID = made.value("template_id", 0LL);
    const json snippet = admin.change("create_snippet", {{"name", "names_tried"}});
    const json variable = admin.change("create_variable", {{"name", "names_tried"}});
    ASSERT_EQ(snippet.value("success", false), true) << snippet.dump();
    ASSERT_EQ(variable.value("success", false), true) << variable.dump();
    const long long ids[] = {groupID, templateID, snippet.at("snippet").at("id"),
                             variable.at("variable").at("id")};

    const std::vector<NamedKind> kinds = {
        {"group", "create_group", "group_name", "rename_group", "new_name", "group_id"},
        {"template", "create_template", "name", "rename_template", "name", "template_id"},
        {"snippet", "create_snippet", "name", "rename_snippet", "name", "snippet_id"},
        {"variable", "create_variable", "name", "rename_variable", "name", "variable_id"},
    };
    // Each name, and the kinds it is refused for (the rest take it).
    const std::vector<std::pair<std::string, std::set<std::string>>> names = {
        {"contact\n", {"group", "template", "snippet", "variable"}},
        {"line\r", {"group", "template", "snippet", "variable"}},
        {"tab\tbed", {"group", "template", "snippet", "variable"}},
        {std::string("nul\0in", 6), {"group", "template", "snippet", "variable"}},
        {"del\x7f", {"group", "template", "snippet", "variable"}},
        {" leading", {"group", "template", "snippet", "variable"}},
        {"trailing ", {"group", "template", "snippet", "variable"}},
        {"non\xc2\xa0"
         "breaking\xc2\xa0",
         {"group", "template", "snippet", "variable"}},
        {"a/b", {"group", "template", "snippet", "variable"}},
        {"act", {"group", "template"}},
        {"css", {"group", "template"}},
        {"js", {"group", "template"}},
        {"site_name", {"snippet", "variable"}},
        {"username", {"snippet", "variable"}},
    };
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const NamedKind& kind = kinds[k];
        for (const auto& [name, refusedFor] : names) {
            const bool refused = refusedFor.count(kind.what) > 0;
            const std::string where = std::string(kind.what) + " " + json(name).dump();
            json create = {{kind.createKey, name}};
            if (kind.what == std::string("template")) {
                create["group_id"] = groupID;
            }
            const json rename = {{kind.renameKey, name}, {kind.idKey, ids[k]}};
            if (!refused) {
                // The control: another kind takes the name, and gives it back.
                const json taken = admin.change(kind.rename, rename);
                EXPECT_EQ(taken.value("success", false), true) << where << ": " << taken.dump();
                const json back = {{kind.renameKey, "names_tried"}, {kind.idKey, ids[k]}};
                ASSERT_EQ(admin.change(kind.rename, back).value("success", false), true) << where;
                continue;
            }
            for (const auto& [command, data] :
                 {std::pair{kind.create, create}, std::pair{kind.rename, rename}}) {
                const json answer = admin.change(command, data);
                EXPECT_EQ(answer.value("success", true), false) << where << " " << command;
                EXPECT_EQ(answer.value("problem", ""), "invalid")
                    << where << " " << command << ": " << answer.dump();
                expectCleanRefusal(site, answer, where + " " + command);
            }
        }
    }
    // ExpressionEngine's own refusal comes in its own words, on 6 as on 7.
    const json ownRule = admin.change("create_group", {{"group_name", "two words"}});
    EXPECT_EQ(ownRule.value("problem", ""), "invalid") << ownRule.dump();
    EXPECT_NE(ownRule.value("error", "").find("may only contain alpha-numeric characters"),
              std::string::npos)
        << ownRule.dump();
    expectCleanRefusal(site, ownRule, "two words");

    // Nothing of a refused name reached the site: no group, no folder, no file.
    const json everything = admin.read("list_all");
    for (const json& group : everything.at("groups")) {
        const std::string groupName = group.at("name");
        EXPECT_EQ(groupName.find_first_of("\r\n\t\x7f /"), std::string::npos) << groupName;
        for (const json& record : group.at("templates")) {
            const std::string name = record.at("name");
            EXPECT_EQ(name.find_first_of("\r\n\t\x7f /"), std::string::npos) << name;
        }
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             site.siteDir + "/system/user/templates/default_site")) {
        const std::string name = entry.path().filename();
        EXPECT_EQ(name.find_first_of("\r\n\t\x7f"), std::string::npos) << entry.path();
        EXPECT_FALSE(name.starts_with(" ")) << entry.path();
    }
}

} // namespace
} // namespace quillet::test
