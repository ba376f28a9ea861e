// The add-on as a site owner gets and installs it: unpacked from its download (the zip
// that scripts/package.sh makes and the Debian package carries), its page and manual
// drawn by the control panel, and the Add-Ons page's Uninstall, Install and Update, each
// leaving the module and exactly its hooks registered, or nothing of it.

#include "RealSite.h"

#include <cstdio>
#include <functional>
#include <set>
#include <tuple>

using nlohmann::json;

namespace quillet::test {
namespace {

// What a command prints (its errors too), and whether it ended well.
std::pair<bool, std::string> run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {false, "could not start: " + command};
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    return {::pclose(pipe) == 0, out};
}

std::string addonFolder(const RealSite& site) { return site.siteDir + "/system/user/addons/quillet"; }

// A hook's row as ExpressionEngine keeps it: hook, method, priority, version, enabled.
using HookRow = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// The rows the add-on's own declaration (Hooks::METHODS, as installed on the site) and
// version (addon.setup.php) call for.
std::set<HookRow> declaredHooks(const RealSite& site) {
    const std::string folder = addonFolder(site);
    const auto [versionRead, version] =
        run("php -r '$a = require $argv[1]; echo $a[\"version\"];' '" + folder + "/addon.setup.php'");
    const auto [methodsRead, methods] =
        run("php -r 'require $argv[1]; echo json_encode(Quillet\\Module\\Hooks::METHODS);' '" +
            folder + "/Module/Hooks.php'");
    EXPECT_TRUE(versionRead && methodsRead) << version << methods;
    std::set<HookRow> rows;
    for (const json& method : json::parse(methods, nullptr, false)) {
        rows.emplace(method.at("hook"), method.at("method"),
                     std::to_string(method.at("priority").get<int>()), version, "y");
    }
    return rows;
}

std::set<HookRow> registeredHooks(const RealSite& site) {
    std::set<HookRow> rows;
    for (const auto& row : rowsOf(site.sql("SELECT hook, method, priority, version, enabled FROM "
                                           "exp_extensions WHERE class = 'Quillet_ext'"))) {
        if (row.size() == 5) {
            rows.emplace(row[0], row[1], row[2], row[3], row[4]);
        }
    }
    return rows;
}

std::string moduleVersion(const RealSite& site) {
    const auto rows = rowsOf(
        site.sql("SELECT module_version FROM exp_modules WHERE module_name = 'Quillet'"));
    return rows.size() == 1 ? rows[0][0] : std::to_string(rows.size()) + " modules";
}

TEST(AddonInstallTest, TheSitesAddonIsItsDownloadUnpacked) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_FALSE(site.addonZip.empty()) << "the site's add-on came from no zip";
    EXPECT_TRUE(site.addonZip.ends_with(".zip") &&
                site.addonZip.find("/quillet-addon-") != std::string::npos)
        << site.addonZip;
    char folder[] = "/tmp/quillet-addon-zip-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const auto [unpacked, unpackOut] =
        run("python3 -m zipfile -e '" + site.addonZip + "' '" + folder + "'");
    ASSERT_TRUE(unpacked) << unpackOut;
    // Every file of the zip, byte for byte, and nothing besides.
    const auto [same, difference] =
        run("diff -r '" + std::string(folder) + "/system/user/addons/quillet' '" +
            addonFolder(site) + "'");
    EXPECT_TRUE(same) << difference;
    run("rm -rf '" + std::string(folder) + "'");
}

TEST(AddonInstallTest, ItsPageAndManualAreTheControlPanels) {
    QUILLET_REQUIRE_REAL_SITE(site);
    // The add-on's page, drawn with the control panel's own table from the language
    // file's texts; the manual is the add-on's README.md. (The editor's role reaches no
    // add-on's page: the control panel refuses it before the add-on runs.)
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    auto page = admin.get("/admin.php?/cp/addons/settings/quillet");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << page->body.substr(0, 2000);
    for (const char* text : {"<table", ">Setting<", ">Value<", "Templates saved as files",
                             "Protocol version", "You may edit every template group of this site."}) {
        EXPECT_NE(page->body.find(text), std::string::npos) << text;
    }
    auto manual = admin.get("/admin.php?/cp/addons/manual/quillet");
    ASSERT_TRUE(manual);
    ASSERT_EQ(manual->status, 200);
    for (const char* text : {"Who may use it", "What it changes on the site", "Change log"}) {
        EXPECT_NE(manual->body.find(text), std::string::npos) << text;
    }
}

TEST(AddonInstallTest, UninstallInstallAndUpdateRegisterExactlyItsHooks) {
    QUILLET_REQUIRE_REAL_SITE(site);
    const std::set<HookRow> declared = declaredHooks(site);
    ASSERT_FALSE(declared.empty());
    const std::string version = std::get<3>(*declared.begin());
    ASSERT_EQ(registeredHooks(site), declared) << "as installed by scripts/real-site.sh";
    ASSERT_EQ(moduleVersion(site), version);

    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const auto addonsPage = [&](const std::string& step) {
        auto answer = admin.post("/admin.php?/cp/addons/" + step + "/quillet",
                                 "csrf_token=" + admin.xid());
        return answer ? answer->status : 0;
    };
    // Whatever happens below, the site ends with the add-on installed for the tests after.
    struct Reinstall {
        const RealSite& site;
        std::function<int(const std::string&)> step;
        ~Reinstall() {
            if (moduleVersion(site) != "0 modules" && !registeredHooks(site).empty()) {
                return;
            }
            site.sql("DELETE FROM exp_modules WHERE module_name = 'Quillet'");
            site.sql("DELETE FROM exp_extensions WHERE class = 'Quillet_ext'");
            step("install");
        }
    } reinstall{site, addonsPage};

    EXPECT_EQ(addonsPage("remove"), 302);
    EXPECT_EQ(moduleVersion(site), "0 modules");
    EXPECT_TRUE(registeredHooks(site).empty()) << "hooks left after Uninstall";

    EXPECT_EQ(addonsPage("install"), 302);
    EXPECT_EQ(moduleVersion(site), version);
    EXPECT_EQ(registeredHooks(site), declared) << "after Install";
    EXPECT_TRUE(admin.read("status").value("success", false));

    // The site as release 1.0.0 left it: its two hooks, older, and no others.
    site.sql("UPDATE exp_modules SET module_version = '1.0.0' WHERE module_name = 'Quillet'");
    site.sql("DELETE FROM exp_extensions WHERE class = 'Quillet_ext' AND hook NOT IN "
             "('sessions_end', 'core_boot')");
    site.sql("UPDATE exp_extensions SET version = '1.0.0', priority = 5 WHERE class = "
             "'Quillet_ext'");
    EXPECT_EQ(addonsPage("update"), 302);
    EXPECT_EQ(moduleVersion(site), version);
    EXPECT_EQ(registeredHooks(site), declared) << "after Update from 1.0.0";
    EXPECT_TRUE(admin.read("status").value("success", false));
}

} // namespace
} // namespace quillet::test
