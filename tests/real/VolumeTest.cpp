// The helper against a real ExpressionEngine site: the volume shows the site as its
// control panel does, and every change made through the volume is one change of the
// site's own objects, kept in step with its template files and served by its front end.

#include "HelperProcess.h"
#include "HelperTestSupport.h"
#include "MountFixture.h"
#include "RealSite.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>

using nlohmann::json;

namespace quillet::test {
namespace {

std::string xattr(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "<errno " + std::to_string(errno) + ">"
                 : std::string(value, static_cast<std::size_t>(n));
}

// A removal reaches the site once the grace time for an editor's unlink-then-create
// has passed without a new file of that name.
bool eventually(const std::function<bool()>& done) {
    return waitUntil(done, std::chrono::seconds(15));
}

class RealVolumeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto site = RealSite::fromEnvironment();
        if (!site) {
            GTEST_SKIP() << "no real site: run through tests/real/run.sh";
        }
        site_ = *site;
        mountPath_ = root_.path() + "/127.0.0.1";
        admin_ = std::make_unique<CPSession>(site_);
        ASSERT_TRUE(admin_->logIn(site_.adminUser, site_.adminPassword));
    }
    void TearDown() override {
        for (auto& helper : helpers_) {
            expectNoSanitizerReport(*helper);
        }
        detachIfMounted(mountPath_);
        helpers_.clear();
    }

    HelperProcess& mount(const std::string& user, const std::string& password,
                         const std::vector<std::string>& more = {}) {
        const std::string log = logs_.path() + "/helper" + std::to_string(helpers_.size()) + ".log";
        std::vector<std::string> arguments = {"--args",    "-admin_url",           site_.cpURL,
                                              "-username", urlEncodedString(user), "-mountRoot",
                                              root_.path()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        helpers_.push_back(std::make_unique<HelperProcess>(
            arguments, urlEncodedString(password), log,
            std::vector<std::string>{"XDG_DATA_HOME=" + data_.path()}));
        HelperProcess& helper = *helpers_.back();
        EXPECT_TRUE(waitUntil([&] { return mountedAt(mountPath_) || !helper.running(); },
                              std::chrono::seconds(60)))
            << helper.log();
        EXPECT_TRUE(mountedAt(mountPath_)) << helper.log();
        return helper;
    }

    // Unmounts as the user ejects the volume and waits for the helper to end.
    void unmount(HelperProcess& helper) {
        ASSERT_EQ(std::system(("fusermount3 -u '" + mountPath_ + "'").c_str()), 0);
        EXPECT_TRUE(helper.waitForExit(std::chrono::seconds(30)).has_value()) << helper.log();
    }

    std::string at(const std::string& relative) const { return mountPath_ + "/" + relative; }

    // The front end's answer for a template's URL path.
    std::string frontEnd(const std::string& path) {
        httplib::Client client(site_.url);
        client.set_read_timeout(60);
        auto answer = client.Get("/index.php/" + path);
        return answer ? answer->body : std::string("<no answer>");
    }

    RealSite site_;
    std::unique_ptr<CPSession> admin_;
    TemporaryFolder root_{"quillet-real-mount-"};
    TemporaryFolder data_{"quillet-real-data-"};
    TemporaryFolder logs_{"quillet-real-logs-"};
    std::string mountPath_;
    std::vector<std::unique_ptr<HelperProcess>> helpers_;
};

TEST_F(RealVolumeTest, TheVolumeShowsTheSiteByteForByte) {
    mount(site_.adminUser, site_.adminPassword);
    const json all = admin_->read("list_all");
    ASSERT_TRUE(all.value("success", false)) << all.dump();
    std::set<std::string> expected = {"Snippets ", "Global Variables "};
    for (const json& group : all.at("groups")) {
        const std::string name = group.at("name");
        expected.insert(name);
        std::set<std::string> files;
        for (const json& record : group.at("templates")) {
            const std::string type = record.at("type");
            const std::string ext = type == "webpage" ? ".php"
                                    : type == "feed"  ? ".rss"
                                                      : "." + type;
            const std::string file = record.at("name").get<std::string>() + ext;
            files.insert(file);
            const std::string text = decodedData(record);
            struct stat st {};
            ASSERT_EQ(::stat(at(name + "/" + file).c_str(), &st), 0) << name << "/" << file;
            EXPECT_EQ(static_cast<std::size_t>(st.st_size), text.size()) << name << "/" << file;
            EXPECT_EQ(fileText(at(name + "/" + file)), text) << name << "/" << file;
            EXPECT_EQ(xattr(at(name + "/" + file), "com.fernwick.class"), "EETemplate");
        }
        EXPECT_EQ(namesIn(at(name)), files) << name;
    }
    EXPECT_EQ(namesIn(mountPath_), expected);
    // The default theme's partials and variables, as files of their own.
    for (const auto& [folder, key] :
         {std::pair{"Snippets ", "snippets"}, {"Global Variables ", "variables"}}) {
        std::set<std::string> files;
        for (const json& record : all.at(key)) {
            const std::string file = record.at("name").get<std::string>() + ".php";
            files.insert(file);
            EXPECT_EQ(fileText(at(std::string(folder) + "/" + file)), decodedData(record)) << file;
        }
        EXPECT_FALSE(files.empty()) << folder;
        EXPECT_EQ(namesIn(at(folder)), files) << folder;
    }
}

TEST_F(RealVolumeTest, SavesAreOneUpdateOfTheSameTemplateInTheFileAndOnTheFrontEnd) {
    ASSERT_TRUE(
        admin_->change("create_group", {{"group_name", "quillet_saves"}}).value("success", false));
    ASSERT_TRUE(admin_
                    ->change("create_template", {{"group_id", admin_->groupID("quillet_saves")},
                                                 {"name", "page"},
                                                 {"type", "webpage"}})
                    .value("success", false));
    const long long id = admin_->templateRecord("quillet_saves", "page").at("id");
    mount(site_.adminUser, site_.adminPassword);
    const std::string file = site_.templateFile("quillet_saves", "page.html");

    struct Save {
        const char* how;
        std::function<int(const std::string& path, const std::string& text)> write;
    };
    const std::vector<Save> saves = {
        {"in place",
         [](const std::string& path, const std::string& text) { return writeFile(path, text); }},
        {"a new file renamed over it (gio)",
         [](const std::string& path, const std::string& text) {
             const std::string temporary =
                 path.substr(0, path.rfind('/') + 1) + ".goutputstream-Q1W2E3";
             if (int error = writeFile(temporary, text, O_WRONLY | O_CREAT | O_EXCL, true)) {
                 return error;
             }
             return ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
         }},
        {"renamed aside, then written anew",
         [](const std::string& path, const std::string& text) {
             const std::string backup = path + "~";
             if (::rename(path.c_str(), backup.c_str()) != 0) {
                 return errno;
             }
             if (int error = writeFile(path, text, O_WRONLY | O_CREAT | O_TRUNC)) {
                 return error;
             }
             return ::unlink(backup.c_str()) == 0 ? 0 : errno;
         }},
    };
    int round = 0;
    for (const Save& save : saves) {
        const std::string text = "<p>saved " + std::string(save.how) + " (" +
                                 std::to_string(++round) + ") {site_name}</p>\n";
        ASSERT_EQ(save.write(at("quillet_saves/page.php"), text), 0) << save.how;
        const json record = admin_->templateRecord("quillet_saves", "page");
        ASSERT_TRUE(record.is_object()) << save.how;
        EXPECT_EQ(record.at("id").get<long long>(), id) << save.how;
        EXPECT_EQ(decodedData(record), text) << save.how;
        EXPECT_EQ(fileText(file), text) << save.how;
        EXPECT_NE(frontEnd("quillet_saves/page").find("saved " + std::string(save.how)),
                  std::string::npos)
            << save.how;
        // ExpressionEngine gives every group an index template when it syncs the files.
        std::set<std::string> names = namesIn(at("quillet_saves"));
        names.erase("index.php");
        EXPECT_EQ(names, std::set<std::string>{"page.php"}) << save.how;
    }
}

// A colleague's edit in ExpressionEngine's own template editor, made after the volume
// loaded the template, is never saved over: the save fails, the site keeps the edit, the
// text written here is kept as a conflict copy, and the volume shows the edit.
TEST_F(RealVolumeTest, AnEditInTheTemplateEditorIsNeverSavedOver) {
    ASSERT_TRUE(admin_->change("create_group", {{"group_name", "quillet_conflict"}})
                    .value("success", false));
    ASSERT_TRUE(admin_
                    ->change("create_template", {{"group_id", admin_->groupID("quillet_conflict")},
                                                 {"name", "page"},
                                                 {"type", "webpage"}})
                    .value("success", false));
    const long long id = admin_->templateRecord("quillet_conflict", "page").at("id");
    mount(site_.adminUser, site_.adminPassword);
    const std::string file = at("quillet_conflict/page.php");
    fileText(file); // the writer opens it

    const std::string theirs = "<p>their edit in the control panel</p>";
    ASSERT_TRUE(admin_->editInTemplateEditor(id, theirs));
    ASSERT_EQ(decodedData(admin_->templateRecord("quillet_conflict", "page")), theirs);

    EXPECT_EQ(writeFile(file, "<p>mine</p>\n"), EIO);
    EXPECT_EQ(decodedData(admin_->templateRecord("quillet_conflict", "page")), theirs);
    bool kept = false;
    for (const auto& [path, text] : filesBelow(data_.path() + "/Quillet/Recovered")) {
        kept = kept || (path.find("conflict") != std::string::npos && text == "<p>mine</p>\n");
    }
    EXPECT_TRUE(kept);
    EXPECT_EQ(fileText(file), theirs);

    // Saved again now that the volume holds their text: it goes through.
    EXPECT_EQ(writeFile(file, "<p>mine, after theirs</p>\n"), 0);
    EXPECT_EQ(decodedData(admin_->templateRecord("quillet_conflict", "page")),
              "<p>mine, after theirs</p>\n");
}

TEST_F(RealVolumeTest, NamespaceChangesAreTheSitesOwn) {
    HelperProcess& helper = mount(site_.adminUser, site_.adminPassword);
    // Groups and templates.
    ASSERT_EQ(::mkdir(at("quillet_ns").c_str(), 0755), 0);
    EXPECT_NE(admin_->groupID("quillet_ns"), 0);
    ASSERT_EQ(writeFile(at("quillet_ns/first.css"), "body { color: red }\n",
                        O_WRONLY | O_CREAT | O_TRUNC),
              0);
    json first = admin_->templateRecord("quillet_ns", "first");
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first.at("type"), "css");
    EXPECT_EQ(fileText(site_.templateFile("quillet_ns", "first.css")), "body { color: red }\n");
    ASSERT_EQ(::rename(at("quillet_ns/first.css").c_str(), at("quillet_ns/second.css").c_str()), 0);
    EXPECT_EQ(admin_->templateRecord("quillet_ns", "second").value("id", 0LL),
              first.at("id").get<long long>());
    ASSERT_EQ(::mkdir(at("quillet_ns2").c_str(), 0755), 0);
    ASSERT_EQ(::rename(at("quillet_ns/second.css").c_str(), at("quillet_ns2/second.css").c_str()),
              0);
    EXPECT_EQ(admin_->templateRecord("quillet_ns2", "second").value("id", 0LL),
              first.at("id").get<long long>());
    EXPECT_EQ(fileText(site_.templateFile("quillet_ns2", "second.css")), "body { color: red }\n");
    ASSERT_EQ(::rename(at("quillet_ns2").c_str(), at("quillet_ns3").c_str()), 0);
    EXPECT_EQ(admin_->groupID("quillet_ns2"), 0);
    EXPECT_NE(admin_->groupID("quillet_ns3"), 0);
    EXPECT_EQ(fileText(site_.templateFile("quillet_ns3", "second.css")), "body { color: red }\n");
    ASSERT_EQ(::unlink(at("quillet_ns3/second.css").c_str()), 0);
    EXPECT_TRUE(
        eventually([&] { return admin_->templateRecord("quillet_ns3", "second").is_null(); }));
    ASSERT_EQ(::rmdir(at("quillet_ns3").c_str()), 0);
    EXPECT_EQ(admin_->groupID("quillet_ns3"), 0);

    // A name ExpressionEngine refuses: an error, and nothing on the site.
    EXPECT_NE(writeFile(at("quillet_ns/two words.php"), "x", O_WRONLY | O_CREAT | O_TRUNC), 0);
    EXPECT_TRUE(admin_->templateRecord("quillet_ns", "two words").is_null());
    EXPECT_NE(::mkdir(at("act").c_str(), 0755), 0);
    EXPECT_EQ(admin_->groupID("act"), 0);

    // Snippets and global variables.
    for (const auto& [folder, kind] :
         {std::pair{"Snippets ", "snippets"}, {"Global Variables ", "variables"}}) {
        const std::string path = at(std::string(folder) + "/quillet_item.php");
        ASSERT_EQ(writeFile(path, "item text", O_WRONLY | O_CREAT | O_TRUNC), 0) << folder;
        auto named = [&](const std::string& name) {
            const json list = admin_->read(std::string("list_") + kind);
            for (const json& record : list.at(kind)) {
                if (record.at("name") == name) {
                    return record;
                }
            }
            return json();
        };
        EXPECT_EQ(decodedData(named("quillet_item")), "item text") << folder;
        const std::string renamed = at(std::string(folder) + "/quillet_item2.php");
        ASSERT_EQ(::rename(path.c_str(), renamed.c_str()), 0) << folder;
        EXPECT_TRUE(eventually([&] { return named("quillet_item").is_null(); })) << folder;
        EXPECT_EQ(decodedData(named("quillet_item2")), "item text") << folder;
        ASSERT_EQ(::unlink(renamed.c_str()), 0) << folder;
        EXPECT_TRUE(eventually([&] { return named("quillet_item2").is_null(); })) << folder;
    }
    unmount(helper);
}

TEST_F(RealVolumeTest, SettingsAreExtendedAttributes) {
    mount(site_.adminUser, site_.adminPassword);
    ASSERT_EQ(::mkdir(at("quillet_settings").c_str(), 0755), 0);
    ASSERT_EQ(
        writeFile(at("quillet_settings/index.php"), "{!-- x --}", O_WRONLY | O_CREAT | O_TRUNC), 0);
    const std::string file = at("quillet_settings/index.php");
    EXPECT_EQ(::setxattr(file.c_str(), "com.fernwick.caching", "90", 2, 0), 0);
    EXPECT_EQ(::setxattr(file.c_str(), "com.fernwick.hits", "42", 2, 0), 0);
    json record = admin_->templateRecord("quillet_settings", "index");
    EXPECT_EQ(record.value("should_cache", ""), "y");
    EXPECT_EQ(record.value("cache_refresh", 0), 90);
    EXPECT_EQ(record.value("hits", 0), 42);
    EXPECT_EQ(xattr(file, "com.fernwick.caching"), "90");
    // This site does not allow PHP in templates: the change fails and nothing changes.
    EXPECT_NE(::setxattr(file.c_str(), "com.fernwick.php", "input", 5, 0), 0);
    EXPECT_EQ(admin_->templateRecord("quillet_settings", "index").value("allow_php", ""), "n");
    // The site's default group.
    const long long before = admin_->read("list_all").value("index", 0LL);
    EXPECT_EQ(::setxattr(at("quillet_settings").c_str(), "com.fernwick.sitedefault", "1", 1, 0), 0);
    EXPECT_EQ(admin_->read("list_all").value("index", 0LL), admin_->groupID("quillet_settings"));
    ASSERT_TRUE(admin_->change("set_site_default", {{"group_id", before}}).value("success", false));
}

TEST_F(RealVolumeTest, ALimitedMemberSeesAndChangesOnlyTheirGroups) {
    mount(site_.editorUser, site_.editorPassword);
    std::set<std::string> expected(site_.editorGroups.begin(), site_.editorGroups.end());
    std::set<std::string> seen;
    for (const std::string& name : namesIn(mountPath_)) {
        if (name != "Snippets " && name != "Global Variables ") {
            seen.insert(name);
        }
    }
    EXPECT_EQ(seen, expected);
    const std::string group = site_.editorGroups.front();
    const std::string text = "<p>the editor's own words</p>\n";
    ASSERT_EQ(writeFile(at(group + "/index.php"), text), 0);
    EXPECT_EQ(decodedData(admin_->templateRecord(group, "index")), text);
    EXPECT_EQ(fileText(site_.templateFile(group, "index.html")), text);
    EXPECT_NE(::mkdir(at("editors_group").c_str(), 0755), 0);
    EXPECT_EQ(admin_->groupID("editors_group"), 0);
}

// The control panel keeps its session in a cookie ("c"), in the URL's S ("s"), or in
// both, S then holding a fingerprint ("cs"): a volume works with each.
TEST_F(RealVolumeTest, EverySessionTypeOfTheControlPanelServesTheVolume) {
    for (const char* type : {"c", "s", "cs"}) {
        SiteConfigOverride config(site_, {{"cp_session_type", type}});
        HelperProcess& helper = mount(site_.adminUser, site_.adminPassword);
        const std::string group = std::string("quillet_session_") + type;
        ASSERT_EQ(::mkdir(at(group).c_str(), 0755), 0) << type << helper.log();
        const std::string text = std::string("<p>saved in a \"") + type + "\" session</p>\n";
        ASSERT_EQ(writeFile(at(group + "/page.php"), text, O_WRONLY | O_CREAT | O_TRUNC), 0)
            << type;
        EXPECT_EQ(fileText(site_.templateFile(group, "page.html")), text) << type;
        // No session was lost on the way.
        EXPECT_EQ(helper.log().find("Not currently logged in"), std::string::npos)
            << type << helper.log();
        unmount(helper);
    }
}

// With ExpressionEngine's token check switched off the site keeps no token; saving
// works as the control panel's own forms do.
TEST_F(RealVolumeTest, ASiteWithoutTokenCheckStillSaves) {
    SiteConfigOverride config(site_, {{"disable_csrf_protection", "y"}});
    HelperProcess& helper = mount(site_.adminUser, site_.adminPassword);
    ASSERT_EQ(::mkdir(at("quillet_no_token").c_str(), 0755), 0) << helper.log();
    ASSERT_EQ(
        writeFile(at("quillet_no_token/page.php"), "unchecked\n", O_WRONLY | O_CREAT | O_TRUNC), 0);
    EXPECT_EQ(fileText(site_.templateFile("quillet_no_token", "page.html")), "unchecked\n");
    unmount(helper);
}

TEST_F(RealVolumeTest, ALapsedSessionLogsInAgainAndRepeatsOnce) {
    HelperProcess& helper = mount(site_.adminUser, site_.adminPassword);
    ASSERT_EQ(::mkdir(at("quillet_lapse").c_str(), 0755), 0);
    // The site forgets every session of the helper's user agent.
    site_.sql("DELETE FROM exp_sessions WHERE user_agent = 'Quillet'");
    const std::string text = "after the lapse\n";
    ASSERT_EQ(writeFile(at("quillet_lapse/page.php"), text, O_WRONLY | O_CREAT | O_TRUNC), 0)
        << helper.log();
    EXPECT_EQ(decodedData(admin_->templateRecord("quillet_lapse", "page")), text);
    EXPECT_NE(
        helper.log().find("Not currently logged in. Logging in and re-trying this request once."),
        std::string::npos)
        << helper.log();
    // At unmount the helper logs out: its session is gone from the site.
    unmount(helper);
    EXPECT_EQ(site_.sql("SELECT COUNT(*) FROM exp_sessions WHERE user_agent = 'Quillet'"), "0\n");
}

// The volume keeps up with the site: a text saved in the control panel's template editor,
// a template made in its Template Manager and one deleted there reach the volume within
// seconds (it asks the site what changed every second here).
TEST_F(RealVolumeTest, ChangesInTheControlPanelReachTheVolumeWithinSeconds) {
    ASSERT_TRUE(
        admin_->change("create_group", {{"group_name", "quillet_feed"}}).value("success", false));
    const long long groupID = admin_->groupID("quillet_feed");
    for (const char* name : {"page", "doomed"}) {
        ASSERT_TRUE(admin_
                        ->change("create_template",
                                 {{"group_id", groupID}, {"name", name}, {"type", "webpage"}})
                        .value("success", false));
    }
    const long long id = admin_->templateRecord("quillet_feed", "page").at("id");
    const long long doomed = admin_->templateRecord("quillet_feed", "doomed").at("id");
    ASSERT_TRUE(
        admin_->change("update_template", {{"id", id}, {"template_data", encoded("before\n")}})
            .value("success", false));
    HelperProcess& helper = mount(site_.adminUser, site_.adminPassword, {"-pollInterval", "1"});
    ASSERT_EQ(fileText(at("quillet_feed/page.php")), "before\n");

    const std::string theirs = "saved in the control panel\n";
    ASSERT_TRUE(admin_->editInTemplateEditor(id, theirs));
    EXPECT_TRUE(waitUntil([&] { return fileText(at("quillet_feed/page.php")) == theirs; },
                          std::chrono::seconds(15)))
        << fileText(at("quillet_feed/page.php")) << helper.log();

    ASSERT_TRUE(admin_->createInTemplateManager("quillet_feed", "born"));
    ASSERT_TRUE(admin_->deleteInTemplateManager("quillet_feed", doomed));
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::set<std::string> names = namesIn(at("quillet_feed"));
            return names.count("born.php") == 1 && names.count("doomed.php") == 0;
        },
        std::chrono::seconds(15)))
        << helper.log();
    unmount(helper);
}

// A site of 10,000 templates of about 2 KB mounts, although the site's PHP has the 128 MB
// of memory Debian gives it (scripts/real-site.sh), and shows every template byte for byte.
// The templates are written into the database and the templates folder as ExpressionEngine
// keeps them, each file no newer than its row.
TEST_F(RealVolumeTest, ASiteOfTenThousandTemplatesMountsByteForByte) {
    constexpr int kGroups = 100;
    constexpr int kTemplates = 100;
    const auto groupName = [](int g) {
        char name[32];
        std::snprintf(name, sizeof name, "bulk_%03d", g);
        return std::string(name);
    };
    const auto templateName = [](int t) {
        char name[32];
        std::snprintf(name, sizeof name, "page_%03d", t);
        return std::string(name);
    };
    // About 2 KB of template text, each its own, with line breaks of both kinds, tabs and
    // characters beyond ASCII.
    const auto textOf = [](int g, int t) {
        std::string text = "{!-- bulk " + std::to_string(g) + "/" + std::to_string(t) + " --}\r\n";
        for (int line = 0; text.size() < 2000; ++line) {
            text += "\t<p class=\"l" + std::to_string(line) +
                    "\">{site_name} \xE2\x80\x94 caf\xC3\xA9 " +
                    std::to_string(g * 7919 + t * 104729 + line) + "</p>" +
                    (line % 3 == 0 ? "\r\n" : "\n");
        }
        return text;
    };
    struct CleanUp {
        const RealSite& site;
        ~CleanUp() {
            site.sql("DELETE t FROM exp_templates t JOIN exp_template_groups g ON g.group_id = "
                     "t.group_id WHERE g.group_name LIKE 'bulk\\_%'; DELETE FROM "
                     "exp_template_groups WHERE group_name LIKE 'bulk\\_%'");
            for (const auto& entry : std::filesystem::directory_iterator(site.templatesFolder())) {
                if (entry.path().filename().string().rfind("bulk_", 0) == 0) {
                    std::filesystem::remove_all(entry.path());
                }
            }
        }
    } cleanUp{site_};

    const long long edited = std::time(nullptr) - 10;
    std::string groups = "INSERT INTO exp_template_groups (site_id, group_name, group_order, "
                         "is_site_default) VALUES ";
    for (int g = 0; g < kGroups; ++g) {
        groups += std::string(g ? "," : "") + "(1, '" + groupName(g) + "', " +
                  std::to_string(100 + g) + ", 'n')";
    }
    ASSERT_EQ(site_.sql(groups), "");
    std::string script;
    for (int g = 0; g < kGroups; ++g) {
        const std::string folder = site_.templatesFolder() + "/" + groupName(g) + ".group";
        std::filesystem::create_directories(folder);
        script += "INSERT INTO exp_templates (site_id, group_id, template_name, template_type, "
                  "template_data, template_notes, edit_date, last_author_id) SELECT 1, group_id, "
                  "v.name, 'webpage', v.text, '', " +
                  std::to_string(edited) + ", 1 FROM exp_template_groups, (";
        for (int t = 0; t < kTemplates; ++t) {
            const std::string text = textOf(g, t);
            std::string hex;
            for (const unsigned char c : text) {
                static const char* digits = "0123456789ABCDEF";
                hex += digits[c >> 4];
                hex += digits[c & 15];
            }
            script += std::string(t ? " UNION ALL " : "") + "SELECT '" + templateName(t) +
                      "' AS name, X'" + hex + "' AS text";
            const std::string file = folder + "/" + templateName(t) + ".html";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
            const std::filesystem::file_time_type when =
                std::filesystem::last_write_time(file) -
                std::chrono::seconds(std::time(nullptr) - edited + 1);
            std::filesystem::last_write_time(file, when);
        }
        script += ") v WHERE group_name = '" + groupName(g) + "';\n";
    }
    ASSERT_EQ(site_.sqlScript(script), "");

    mount(site_.adminUser, site_.adminPassword);
    std::size_t checked = 0;
    for (int g = 0; g < kGroups; ++g) {
        std::set<std::string> expected;
        for (int t = 0; t < kTemplates; ++t) {
            const std::string path = at(groupName(g) + "/" + templateName(t) + ".php");
            expected.insert(templateName(t) + ".php");
            const std::string text = textOf(g, t);
            if (fileText(path) == text) {
                ++checked;
            } else {
                ADD_FAILURE() << path << " does not hold its text";
            }
        }
        // ExpressionEngine gives every group its index template as it syncs the files.
        std::set<std::string> names = namesIn(at(groupName(g)));
        names.erase("index.php");
        EXPECT_EQ(names, expected) << groupName(g);
    }
    EXPECT_EQ(checked, static_cast<std::size_t>(kGroups * kTemplates));
}

} // namespace
} // namespace quillet::test
