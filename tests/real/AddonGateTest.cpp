// Who the add-on answers at all, and how much it reads: a login that owes its two-factor
// code, a banned member or address, a body larger than the site takes, and the one-time
// address that logs a browser in, each held to what the control panel does.

#include "RealSite.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <thread>

using nlohmann::json;

namespace quillet::test {
namespace {

bool refusedAs(const json& answer, const std::string& problem) {
    return answer.value("success", true) == false && answer.value("problem", "") == problem;
}

TEST(AddonGateTest, ALoginOwingItsTwoFactorCodeGetsNothingUntilItGivesIt) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_EQ(site.members.count("mfa_admin"), 1U) << "scripts/real-site.sh makes it";
    SecondFactor secondFactor(site, "mfa_admin");
    CPSession member(site);
    ASSERT_TRUE(member.logIn("mfa_admin", site.passwordOf("mfa_admin")));
    const auto everything = [&] {
        return std::vector<json>{member.read("status"), member.read("list_all"),
                                 member.read("list_groups"),
                                 member.change("create_group", {{"group_name", "owed"}}),
                                 member.change("browser_login", json::object())};
    };
    if (site.eeVersion < 7) {
        // ExpressionEngine 6 asks for the code only with a Pro licence: its control panel
        // serves the session, and so does the add-on.
        for (const json& answer : everything()) {
            EXPECT_EQ(answer.value("success", false), true) << answer.dump();
        }
        return;
    }
    for (const json& answer : everything()) {
        EXPECT_TRUE(refusedAs(answer, "mfa_required")) << answer.dump();
        for (const char* key : {"groups", "group_id", "url", "logged_in"}) {
            EXPECT_FALSE(answer.contains(key)) << answer.dump();
        }
    }
    // A wrong code is no better than none.
    EXPECT_FALSE(member.giveSecondFactor(secondFactor.wrongCode()));
    secondFactor.forgetWrongCodes();
    EXPECT_TRUE(refusedAs(member.read("list_all"), "mfa_required"));
    // With the code, the control panel and the add-on serve the session.
    ASSERT_TRUE(member.giveSecondFactor(secondFactor.code()));
    const json status = member.read("status");
    EXPECT_EQ(status.value("logged_in", false), true) << status.dump();
    EXPECT_EQ(member.read("list_all").value("success", false), true);

    // A browser logged in from that session is past its two-factor step too.
    const json address = member.change("browser_login", json::object());
    ASSERT_EQ(address.value("success", false), true) << address.dump();
    CPSession browser(site);
    auto opened = browser.get("/" + address.value("url", std::string()));
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->status, 303);
    auto home = browser.get("/" + opened->get_header_value("Location"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200) << home->get_header_value("Location");
    EXPECT_EQ(browser.read("status").value("logged_in", false), true);
}

TEST(AddonGateTest, ARoleThatRequiresTwoFactorLoginGetsNothingUntilItIsSetUp) {
    QUILLET_REQUIRE_REAL_SITE(site);
    const auto role = rowsOf(
        site.sql("SELECT role_id FROM exp_members WHERE username = '" + site.editorUser + "'"));
    ASSERT_EQ(role.size(), 1U);
    const std::string roleID = role[0][0];
    struct Required {
        const RealSite& site;
        std::string roleID;
        ~Required() {
            site.sql("UPDATE exp_role_settings SET require_mfa = 'n' WHERE role_id = " + roleID);
        }
    } required{site, roleID};
    EXPECT_EQ(site.sql("UPDATE exp_role_settings SET require_mfa = 'y' WHERE role_id = " + roleID),
              "");
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    const json answer = editor.read("list_all");
    if (site.eeVersion < 7) {
        EXPECT_EQ(answer.value("success", false), true) << answer.dump();
    } else {
        EXPECT_TRUE(refusedAs(answer, "mfa_required")) << answer.dump();
        EXPECT_FALSE(answer.contains("groups"));
    }
}

TEST(AddonGateTest, ABanStopsAnOpenSessionAsTheControlPanelDoes) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_EQ(site.members.count("partial_creator"), 1U);
    CPSession fromBanned(site, "127.0.0.2");
    ASSERT_TRUE(fromBanned.logIn(site.editorUser, site.editorPassword));
    CPSession fromElsewhere(site);
    ASSERT_TRUE(fromElsewhere.logIn(site.editorUser, site.editorPassword));
    CPSession superAdmin(site, "127.0.0.2");
    ASSERT_TRUE(superAdmin.logIn(site.adminUser, site.adminPassword));
    {
        // An address banned while the sessions are open.
        SiteConfigOverride banned(site, {{"banned_ips", "127.0.0.2"}});
        for (const json& answer : {fromBanned.read("status"), fromBanned.read("list_all"),
                                   fromBanned.change("create_group", {{"group_name", "banned"}})}) {
            EXPECT_TRUE(refusedAs(answer, "banned")) << answer.dump();
            EXPECT_FALSE(answer.contains("groups"));
        }
        // The same member elsewhere is served; a Super Admin cannot be banned by address
        // (the control panel's own rule).
        EXPECT_EQ(fromElsewhere.read("list_all").value("success", false), true);
        EXPECT_EQ(superAdmin.read("list_all").value("success", false), true);
    }
    EXPECT_EQ(fromBanned.read("list_all").value("success", false), true);
    EXPECT_EQ(superAdmin.groupID("banned"), 0);

    // A member moved to the Banned role while their session is open.
    const std::string user = "partial_creator";
    const auto role =
        rowsOf(site.sql("SELECT role_id FROM exp_members WHERE username = '" + user + "'"));
    ASSERT_EQ(role.size(), 1U);
    CPSession member(site);
    ASSERT_TRUE(member.logIn(user, site.passwordOf(user)));
    ASSERT_EQ(member.read("list_snippets").value("success", false), true);
    struct Unban {
        const RealSite& site;
        std::string user, roleID;
        ~Unban() {
            site.sql("UPDATE exp_members SET role_id = " + roleID + " WHERE username = '" + user +
                     "'");
        }
    } unban{site, user, role[0][0]};
    EXPECT_EQ(site.sql("UPDATE exp_members SET role_id = 2 WHERE username = '" + user + "'"), "");
    for (const json& answer : {member.read("status"), member.read("list_snippets"),
                               member.change("create_snippet", {{"name", "by_the_banned"}})}) {
        EXPECT_TRUE(refusedAs(answer, "banned")) << answer.dump();
        EXPECT_FALSE(answer.contains("snippets"));
    }
}

// A POST of `bytes` bytes to the module as the client sends one (its XID first).
httplib::Result postOfSize(const RealSite& site, const std::string& xid, std::size_t bytes,
                           const std::string& cookie) {
    httplib::Client client(site.url);
    client.set_read_timeout(60);
    client.set_write_timeout(60);
    std::string body = "XID=" + xid +
                       "&data={\"command\":\"update_template\",\"id\":1,"
                       "\"template_data\":\"";
    body.resize(bytes - 2, 'A');
    body += "\"}";
    httplib::Headers headers{{"User-Agent", "quillet-real-site-tests"}};
    if (!cookie.empty()) {
        headers.emplace("Cookie", cookie);
    }
    return client.Post(CPSession::moduleURL("api"), headers, body,
                       "application/x-www-form-urlencoded");
}

TEST(AddonGateTest, ABodyLargerThanTheSiteTakesIsRefusedUnread) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_FALSE(site.phpLog.empty());
    const std::size_t logBefore = readWholeFile(site.phpLog).value_or("").size();

    // Without a session, 70 MB are never read: the login page, and the site goes on.
    auto anonymous = postOfSize(site, std::string(40, '0'), 70 * 1024 * 1024, "");
    ASSERT_TRUE(anonymous) << httplib::to_string(anonymous.error());
    EXPECT_TRUE(anonymous->status == 302 || anonymous->status == 303) << anonymous->status;
    EXPECT_NE(anonymous->get_header_value("Location").find("cp/login"), std::string::npos);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    EXPECT_EQ(admin.read("status").value("logged_in", false), true);

    // Logged in, a template past post_max_size (8 MB here) is refused by its length and
    // changes nothing; one within it is saved.
    const long long groupID = admin.groupID(site.editorGroups.front());
    const json made = admin.change("create_template", {{"group_id", groupID}, {"name", "large"}});
    ASSERT_EQ(made.value("success", false), true) << made.dump();
    const long long id = made.value("template_id", 0LL);
    ASSERT_EQ(admin.change("update_template", {{"id", id}, {"template_data", encoded("small\n")}})
                  .value("success", false),
              true);
    for (const std::size_t size : {std::size_t{9} << 20, std::size_t{20} << 20}) {
        const json refused = admin.change(
            "update_template", {{"id", id}, {"template_data", encoded(std::string(size, 'x'))}});
        EXPECT_TRUE(refusedAs(refused, "too_large")) << refused.dump().substr(0, 500);
        EXPECT_NE(refused.value("error", "").find("post_max_size"), std::string::npos)
            << refused.dump().substr(0, 500);
        EXPECT_LT(refused.dump().size(), 1000U) << "an answer echoes no input";
        EXPECT_EQ(decodedData(admin.read("read_template_data", "&template_id=" + std::to_string(id))
                                  .value("template", json::object())),
                  "small\n");
    }
    const std::string within(5 << 20, 'y');
    const json saved =
        admin.change("update_template", {{"id", id}, {"template_data", encoded(within)}});
    EXPECT_EQ(saved.value("success", false), true) << saved.dump().substr(0, 500);

    const std::string log = readWholeFile(site.phpLog).value_or("").substr(logBefore);
    EXPECT_EQ(log.find("Allowed memory size"), std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(log.find("Fatal error"), std::string::npos) << log.substr(0, 2000);
}

// The browser-login entries the add-on keeps in the install's file cache.
std::vector<std::string> browserLoginEntries(const RealSite& site) {
    std::vector<std::string> entries;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             site.siteDir + "/system/user/cache/quillet/browser_login", error)) {
        entries.push_back(entry.path().filename());
    }
    return entries;
}

// Opens a one-time address in a browser; the status and where it sends the browser.
std::pair<int, std::string> open(CPSession& browser, const std::string& address) {
    auto opened = browser.get("/" + address);
    return opened ? std::pair{opened->status, opened->get_header_value("Location")}
                  : std::pair{0, std::string()};
}

long long sessionsOf(const RealSite& site, const std::string& user) {
    const auto rows = rowsOf(site.sql(
        "SELECT COUNT(*) FROM exp_sessions s JOIN exp_members m ON m.member_id = s.member_id "
        "WHERE m.username = '" +
        user + "'"));
    return rows.empty() ? -1 : std::stoll(rows[0][0]);
}

TEST(AddonGateTest, ABrowserLoginAddressServesOnlyTheAddressThatAskedForItOnce) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    // Entries other tests left are no business of this one (they go within a minute).
    const std::vector<std::string> before = browserLoginEntries(site);
    const auto newEntries = [&] {
        std::vector<std::string> made;
        for (const std::string& entry : browserLoginEntries(site)) {
            if (std::find(before.begin(), before.end(), entry) == before.end()) {
                made.push_back(entry);
            }
        }
        return made;
    };
    const auto issue = [&] {
        const json answer = editor.change("browser_login", json::object());
        EXPECT_EQ(answer.value("success", false), true) << answer.dump();
        return answer.value("url", std::string());
    };

    // Opened from another address than the one that asked: the login page, and the
    // address is gone for everyone.
    const std::string address = issue();
    CPSession elsewhere(site, "127.0.0.2");
    const auto [status, location] = open(elsewhere, address);
    EXPECT_EQ(status, 303);
    EXPECT_NE(location.find("cp/login"), std::string::npos) << location;
    EXPECT_TRUE(elsewhere.read("status").is_null());
    CPSession here(site);
    EXPECT_NE(open(here, address).second.find("cp/login"), std::string::npos);
    EXPECT_TRUE(newEntries().empty());

    // From the address that asked, once (the control).
    const std::string good = issue();
    const auto opened = open(here, good);
    EXPECT_EQ(opened.first, 303);
    EXPECT_NE(opened.second.find("cp/homepage"), std::string::npos) << opened.second;
    EXPECT_EQ(here.read("status").value("logged_in", false), true);
    EXPECT_TRUE(newEntries().empty());

    // A browser that has the member's session already keeps it: no second one.
    const long long sessions = sessionsOf(site, site.editorUser);
    const auto again = open(here, issue());
    EXPECT_NE(again.second.find("cp/homepage"), std::string::npos) << again.second;
    EXPECT_EQ(sessionsOf(site, site.editorUser), sessions);

    // A browser logged in as another member is told so and stays that member's.
    CPSession adminsBrowser(site);
    ASSERT_TRUE(adminsBrowser.logIn(site.adminUser, site.adminPassword));
    const std::string forged = issue();
    auto refused = adminsBrowser.get("/" + forged);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->status, 303);
    EXPECT_NE(refused->body.find("another member"), std::string::npos);
    auto home = adminsBrowser.get("/admin.php?/cp/homepage");
    ASSERT_TRUE(home);
    EXPECT_NE(home->body.find(site.adminUser), std::string::npos);
    EXPECT_EQ(adminsBrowser.read("status").value("is_admin", false), true);
    EXPECT_TRUE(newEntries().empty());

    // An entry whose minute is over is swept when the next address is issued.
    issue();
    const auto entries = newEntries();
    ASSERT_EQ(entries.size(), 1U);
    const std::string path =
        site.siteDir + "/system/user/cache/quillet/browser_login/" + entries[0];
    Subprocess::Options options;
    options.arguments = {"php", "-r",
                         "$f = $argv[1]; $d = unserialize(file_get_contents($f)); $d['time'] -= "
                         "120; $d['data']['expires'] -= 120; file_put_contents($f, serialize($d));",
                         path};
    auto php = Subprocess::start(options);
    ASSERT_TRUE(php);
    ASSERT_EQ(php->wait(), 0);
    const std::string fresh = issue();
    EXPECT_EQ(newEntries().size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NE(open(here, fresh).second.find("cp/homepage"), std::string::npos);

    // A site that allows one login per member issues none: the browser's session would
    // be a second one.
    SiteConfigOverride single(site, {{"allow_multi_logins", "n"}});
    const json one = editor.change("browser_login", json::object());
    EXPECT_TRUE(refusedAs(one, "not_allowed")) << one.dump();
    EXPECT_NE(one.value("error", "").find("already logged in"), std::string::npos) << one.dump();
    EXPECT_FALSE(one.contains("url"));
}

} // namespace
} // namespace quillet::test
