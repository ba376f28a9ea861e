// The add-on's list_all on a real site: it reads the site without its models, yet answers
// their records, takes in the template files edited on the server exactly as
// ExpressionEngine's own sync does, and names the site's default group to every member.

#include "RealSite.h"

#include <filesystem>
#include <functional>

using nlohmann::json;

namespace quillet::test {
namespace {

namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What the site holds of a group and its folder, told apart from its twin only by the
// group's name: its templates' rows (name, type, text, who last changed it, and its edit
// date as "the file's" when it is `fileTime`, "made now" when it is since `start`, else
// "as before") and the files of its folder.
std::string rowsOfGroup(const RealSite& site, const std::string& group, long long fileTime,
                        long long start) {
    std::string state;
    for (const auto& row : rowsOf(site.sql(
             "SELECT t.template_name, t.template_type, HEX(t.template_data), t.last_author_id, "
             "t.edit_date FROM exp_templates t JOIN exp_template_groups g ON g.group_id = "
             "t.group_id WHERE g.group_name = '" +
             group + "' ORDER BY t.template_name"))) {
        if (row.size() != 5) {
            return "<no rows of " + group + ">";
        }
        const long long edited = std::stoll(row[4]);
        const char* when = edited == fileTime ? "the file's"
                           : edited >= start  ? "made now"
                                              : "as before";
        state +=
            row[0] + " " + row[1] + " " + fromHex(row[2]) + " by " + row[3] + ", " + when + "\n";
    }
    return state;
}

std::string filesOfGroup(const RealSite& site, const std::string& group) {
    std::string state;
    const std::string folder = site.templatesFolder() + "/" + group + ".group";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path().filename().string() + ": " + fileText(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        state += file + "\n";
    }
    return state;
}

std::string stateOfGroup(const RealSite& site, const std::string& group, long long fileTime,
                         long long start) {
    return rowsOfGroup(site, group, fileTime, start) + filesOfGroup(site, group);
}

// Two twin groups, whose folders are edited on the server alike: one brought in by
// ExpressionEngine itself (the Template Manager, whose page syncs the files and loads every
// template), the other by list_all. The site then holds the same of both: a file changed
// (its text, dated as the file), one added (a template of its extension's type, by this
// member), one removed (written again from the database), a folder added (a group, with
// the index template ExpressionEngine gives every group), and the files it passes over (a
// name it does not take, a file of no template type, a "._" file).
TEST(AddonListAllTest, ListAllTakesInEditedFilesAsExpressionEnginesOwnSyncDoes) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const long long start = std::time(nullptr);
    for (const std::string twin : {"sync_theirs", "sync_ours"}) {
        const long long groupID =
            admin.change("create_group", {{"group_name", twin}}).value("group_id", 0LL);
        ASSERT_NE(groupID, 0) << twin;
        for (const std::string name : {"index", "kept", "edited", "removed"}) {
            const json made = admin.change(
                "create_template", {{"group_id", groupID}, {"name", name}, {"type", "webpage"}});
            ASSERT_TRUE(made.value("success", false)) << made.dump();
            ASSERT_TRUE(admin
                            .change("update_template", {{"id", made.value("template_id", 0LL)},
                                                        {"template_data", encoded(name + "\n")}})
                            .value("success", false));
        }
    }
    const long long fileTime = std::time(nullptr) + 5;
    const auto editOnTheServer = [&](const std::string& twin) {
        const std::string folder = site.templatesFolder() + "/" + twin + ".group/";
        writeText(folder + "edited.html", "edited on the server\n");
        fs::last_write_time(folder + "edited.html",
                            fs::last_write_time(folder + "edited.html") +
                                std::chrono::seconds(fileTime - std::time(nullptr)));
        writeText(folder + "added.css", "body { color: teal }\n");
        writeText(folder + "bad name.html", "a name ExpressionEngine does not take\n");
        writeText(folder + "notes.txt", "no template type\n");
        writeText(folder + "._resource.html", "a resource fork\n");
        fs::remove(folder + "removed.html");
        fs::create_directory(site.templatesFolder() + "/" + twin + "_new.group");
        writeText(site.templatesFolder() + "/" + twin + "_new.group/page.html", "a new folder\n");
    };
    struct CleanUp {
        const RealSite& site;
        ~CleanUp() {
            for (const std::string twin : {"sync_theirs", "sync_ours"}) {
                for (const std::string& group : {twin, twin + "_new"}) {
                    site.sql("DELETE t FROM exp_templates t JOIN exp_template_groups g ON "
                             "g.group_id = t.group_id WHERE g.group_name = '" +
                             group + "'; DELETE FROM exp_template_groups WHERE group_name = '" +
                             group + "'");
                    fs::remove_all(site.templatesFolder() + "/" + group + ".group");
                }
            }
        }
    } cleanUp{site};

    editOnTheServer("sync_theirs");
    auto manager = admin.get("/admin.php?/cp/design");
    ASSERT_TRUE(manager);
    ASSERT_TRUE(manager->status == 200 || manager->status == 302) << manager->status;
    editOnTheServer("sync_ours");
    ASSERT_EQ(admin.read("list_all").value("success", false), true);

    const std::string theirs = stateOfGroup(site, "sync_theirs", fileTime, start);
    EXPECT_EQ(stateOfGroup(site, "sync_ours", fileTime, start), theirs);
    EXPECT_EQ(stateOfGroup(site, "sync_ours_new", fileTime, start),
              stateOfGroup(site, "sync_theirs_new", fileTime, start));
    // What the twins were held to is what the files said.
    const std::string admin_ = std::to_string(memberID(site, site.adminUser));
    for (const std::string& line : std::vector<std::string>{
             "added css body { color: teal }\n by " + admin_ + ", made now",
             "edited webpage edited on the server\n by " + admin_ + ", the file's",
             "removed webpage removed\n by " + admin_, "removed.html: removed\n"}) {
        EXPECT_NE(theirs.find(line), std::string::npos) << line << " in:\n" << theirs;
    }
    const std::string rows = rowsOfGroup(site, "sync_theirs", fileTime, start);
    for (const char* passedOver : {"bad name", "notes", "resource"}) {
        EXPECT_EQ(rows.find(passedOver), std::string::npos) << passedOver << " in:\n" << rows;
    }
    const std::string newGroup = stateOfGroup(site, "sync_ours_new", fileTime, start);
    EXPECT_NE(newGroup.find("index webpage "), std::string::npos) << newGroup;
    EXPECT_NE(newGroup.find("page webpage a new folder\n"), std::string::npos) << newGroup;
}

// list_all reads the rows, not the models, yet each record is the one the models give
// (list_templates_for_group and the lists of snippets and variables read them through
// ExpressionEngine's models), for a member who sees everything and for one who does not.
TEST(AddonListAllTest, ListAllAnswersTheRecordsOfTheModels) {
    QUILLET_REQUIRE_REAL_SITE(site);
    for (const std::string& user : {site.adminUser, site.editorUser}) {
        SCOPED_TRACE(user);
        CPSession member(site);
        ASSERT_TRUE(member.logIn(user, site.passwordOf(user)));
        const json all = member.read("list_all");
        ASSERT_EQ(all.value("success", false), true) << all.dump().substr(0, 300);
        ASSERT_FALSE(all.at("groups").empty());
        for (const json& group : all.at("groups")) {
            const json listed =
                member.read("list_templates_for_group",
                            "&group_id=" + std::to_string(group.at("id").get<long long>()));
            std::map<long long, json> expected;
            const json models = listed.value("templates", json::object());
            for (const auto& [id, record] : models.items()) {
                expected[record.at("id").get<long long>()] = record;
            }
            std::map<long long, json> got;
            for (const json& record : group.at("templates")) {
                got[record.at("id").get<long long>()] = record;
            }
            EXPECT_EQ(got, expected) << group.at("name");
        }
        for (const auto& [list, command] :
             {std::pair{"snippets", "list_snippets"}, {"variables", "list_variables"}}) {
            const auto byID = [](const json& records) {
                std::map<long long, json> out;
                for (const json& record : records) {
                    out[record.at("id").get<long long>()] = record;
                }
                return out;
            };
            EXPECT_EQ(byID(all.at(list)), byID(member.read(command).at(list))) << list;
        }
    }
}

// The site's default group is named to every member, also to one whose role does not see
// it: "no default group" is said only of a site that has none.
TEST(AddonListAllTest, TheDefaultGroupIsNamedToAMemberWhoDoesNotSeeIt) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    const json all = admin.read("list_all");
    ASSERT_TRUE(all.contains("index")) << "the default theme has a default group";
    const long long index = all.at("index");
    const json editors = editor.read("list_all");
    for (const json& group : editors.at("groups")) {
        ASSERT_NE(group.at("id").get<long long>(), index)
            << "the editor's groups should not hold the default group for this test";
    }
    EXPECT_EQ(editors.value("index", 0LL), index) << editors.dump().substr(0, 300);
}

} // namespace
} // namespace quillet::test
