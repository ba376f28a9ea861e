// A multi-site install (ExpressionEngine's Multiple Site Manager): the status answer names
// the sites a member may use, and switch_site moves the session to another as the control
// panel's site switcher does, with the member's rights there.

#include "RealSite.h"

using nlohmann::json;

namespace quillet::test {
namespace {

std::vector<std::string> shortNamesIn(const json& status) {
    std::vector<std::string> names;
    for (const json& one : status.value("sites", json::array())) {
        names.push_back(one.value("short_name", std::string()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> groupNamesIn(const json& all) {
    std::vector<std::string> names;
    for (const json& group : all.value("groups", json::array())) {
        names.push_back(group.value("name", std::string()));
    }
    return names;
}

TEST(AddonSitesTest, AMemberWorksOnTheSitesTheirRolesMayUse) {
    QUILLET_REQUIRE_REAL_SITE(site);
    SiteConfigOverride msm(site, {{"multiple_sites_enabled", "y"}});
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    // A second site, made in the control panel's form as a Super Admin makes one. It gets
    // every role's rights of the first; the editor's role then loses its rights there, as
    // a role limited to the first site has none.
    if (site.sql("SELECT COUNT(*) FROM exp_sites WHERE site_name = 'second_site'") != "1\n") {
        const auto form = admin.openEditor("msm/create");
        ASSERT_TRUE(form.has_value());
        ASSERT_TRUE(admin
                        .postEditor(*form, {"site_label=Second Site", "site_name=second_site"},
                                    "site_label", "")
                        .saved);
    }
    ASSERT_EQ(site.sql("DELETE p FROM exp_permissions p JOIN exp_roles r ON r.role_id = "
                       "p.role_id JOIN exp_sites s ON s.site_id = p.site_id WHERE r.short_name = "
                       "'template_editors' AND s.site_name = 'second_site'"),
              "");

    const json status = admin.read("status");
    EXPECT_EQ(shortNamesIn(status), (std::vector<std::string>{"default_site", "second_site"}))
        << status.dump();
    EXPECT_EQ(status.value("site_name", std::string()), "default_site");
    for (const json& one : status.value("sites", json::array())) {
        EXPECT_TRUE(one.value("id", json()).is_number_integer()) << one.dump();
        EXPECT_FALSE(one.value("label", std::string()).empty()) << one.dump();
    }

    // On the second site the session sees the second site's groups and makes its own there.
    const json switched = admin.change("switch_site", {{"site", "second_site"}});
    ASSERT_EQ(switched.value("success", false), true) << switched.dump();
    EXPECT_EQ(switched.value("site_name", std::string()), "second_site");
    if (admin.groupID("second_only") == 0) {
        ASSERT_EQ(
            admin.change("create_group", {{"group_name", "second_only"}}).value("success", false),
            true);
    }
    const json second = admin.read("list_all");
    ASSERT_EQ(second.value("success", false), true) << second.dump().substr(0, 300);
    EXPECT_EQ(second.value("site_name", std::string()), "second_site");
    EXPECT_EQ(groupNamesIn(second), (std::vector<std::string>{"second_only"}));
    EXPECT_EQ(admin.read("status").value("site_name", std::string()), "second_site");

    // And back.
    ASSERT_EQ(admin.change("switch_site", {{"site", "default_site"}}).value("success", false),
              true);
    const std::vector<std::string> first = groupNamesIn(admin.read("list_all"));
    EXPECT_NE(std::find(first.begin(), first.end(), "about"), first.end());
    EXPECT_EQ(std::find(first.begin(), first.end(), "second_only"), first.end());

    // The editor's role may use the first site only: the other is none of theirs.
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    EXPECT_EQ(shortNamesIn(editor.read("status")), std::vector<std::string>{"default_site"});
    const json refused = editor.change("switch_site", {{"site", "second_site"}});
    EXPECT_EQ(refused.value("success", true), false) << refused.dump();
    EXPECT_EQ(refused.value("problem", std::string()), "not_found");
    const json theirs = editor.read("list_all");
    EXPECT_EQ(theirs.value("site_name", std::string()), "default_site");
    std::vector<std::string> seen = groupNamesIn(theirs);
    std::vector<std::string> allowed = site.editorGroups;
    std::sort(seen.begin(), seen.end());
    std::sort(allowed.begin(), allowed.end());
    EXPECT_EQ(seen, allowed);
}

// Without the Multiple Site Manager the session's site is the one there is, and a site of
// another name is refused.
TEST(AddonSitesTest, ASingleSiteIsTheOneTheStatusNames) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const json status = admin.read("status");
    ASSERT_EQ(status.value("sites", json()).size(), 1U) << status.dump();
    const json only = status.at("sites").at(0);
    EXPECT_EQ(only.value("short_name", std::string()), "default_site");
    EXPECT_EQ(only.value("label", std::string()), status.value("site_label", std::string()));
    EXPECT_EQ(
        admin.change("switch_site", {{"site", "default_site"}}).value("site_name", std::string()),
        "default_site");
    EXPECT_EQ(
        admin.change("switch_site", {{"site", "second_site"}}).value("problem", std::string()),
        "not_found");
}

} // namespace
} // namespace quillet::test
