// Saving a text on a real site where others edit too: a save names the texts it built on
// ("expected_sha256") and the add-on compares and writes in one step; so do the control
// panel's own editors, whose forms carry the digest of the text they were opened on; a
// template save keeps a revision as the control panel's template editor does; a save whose
// file the site cannot write is refused, and the site goes on serving the text it had.

#include "RealSite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using nlohmann::json;

namespace quillet::test {
namespace {

// The three kinds of item with a text, and how each is saved and read.
struct TextKind {
    const char* name;
    const char* update;  // its save
    const char* idKey;   // the save's id
    const char* dataKey; // the save's text
    const char* read;    // its read
    const char* readKey; // the read's id
    const char* record;  // the record's key in answers
    const char* folder;  // the folder of its files, in the site's templates folder
};

const std::vector<TextKind>& textKinds() {
    static const std::vector<TextKind> kinds = {
        {"template", "update_template", "id", "template_data", "read_template_data", "template_id",
         "template", nullptr},
        {"snippet", "update_snippet", "snippet_id", "data", "read_snippet_data", "snippet_id",
         "snippet", "_partials"},
        {"global variable", "update_variable", "variable_id", "data", "read_variable_data",
         "variable_id", "variable", "_variables"},
    };
    return kinds;
}

// One item of a kind, made for a test: its id, the folder of its file, the file.
struct TextItem {
    const TextKind* kind = nullptr;
    long long id = 0;
    std::string folder;
    std::string file;
    std::string pagePath; // a template's page on the front end
};

std::string templatesFolder(const RealSite& site) {
    return site.templatesFolder();
}

// Makes an item named `name` (a template in a group of that name) holding `text`.
TextItem makeItem(CPSession& admin, const RealSite& site, const TextKind& kind,
                  const std::string& name, const std::string& text) {
    TextItem item;
    item.kind = &kind;
    if (kind.folder == nullptr) {
        const json group = admin.change("create_group", {{"group_name", name}});
        EXPECT_EQ(group.value("success", false), true) << group.dump();
        const json made = admin.change(
            "create_template",
            {{"group_id", group.value("group_id", 0)}, {"name", "page"}, {"type", "webpage"}});
        EXPECT_EQ(made.value("success", false), true) << made.dump();
        item.id = made.value("template_id", 0LL);
        item.folder = templatesFolder(site) + "/" + name + ".group";
        item.file = item.folder + "/page.html";
        item.pagePath = "/index.php/" + name + "/page";
    } else {
        const std::string command =
            kind.record == std::string("snippet") ? "create_snippet" : "create_variable";
        const json made = admin.change(command, {{"name", name}});
        EXPECT_EQ(made.value("success", false), true) << made.dump();
        item.id = made.value(kind.record, json::object()).value("id", 0LL);
        item.folder = templatesFolder(site) + "/" + kind.folder;
        item.file = item.folder + "/" + name + ".html";
    }
    const json saved =
        admin.change(kind.update, {{kind.idKey, item.id}, {kind.dataKey, encoded(text)}});
    EXPECT_EQ(saved.value("success", false), true) << saved.dump();
    return item;
}

// A save of the item's text, built on the texts of `expected` when there are any.
json save(CPSession& session, const TextItem& item, const std::string& text,
          std::optional<json> expected = std::nullopt) {
    json data = {{item.kind->idKey, item.id}, {item.kind->dataKey, encoded(text)}};
    if (expected) {
        data["expected_sha256"] = *expected;
    }
    return session.change(item.kind->update, data);
}

std::string textOf(CPSession& session, const TextItem& item) {
    const json answer = session.read(item.kind->read, "&" + std::string(item.kind->readKey) + "=" +
                                                          std::to_string(item.id));
    return answer.value("success", false) ? decodedData(answer.at(item.kind->record))
                                          : "<" + answer.dump() + ">";
}

TEST(AddonTest, ASaveBuiltOnATextTheSiteNoLongerHoldsChangesNothingAndAnswersTheSitesText) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const json status = admin.read("status");
    EXPECT_EQ(status.value("capabilities", json()), json::array({"conditional_save"}))
        << status.dump();

    for (const TextKind& kind : textKinds()) {
        SCOPED_TRACE(kind.name);
        const TextItem item = makeItem(admin, site, kind, "conditional_saves", "first\n");

        // Built on the site's text (one of several texts named is enough): saved.
        const json saved =
            save(admin, item, "second\n", json::array({digestOf("other\n"), digestOf("first\n")}));
        EXPECT_EQ(saved.value("success", false), true) << saved.dump();
        EXPECT_EQ(decodedData(saved.value(kind.record, json::object())), "second\n");

        // Built on a text the site held before: a conflict that carries the site's record.
        const json conflict = save(admin, item, "third\n", json::array({digestOf("first\n")}));
        EXPECT_EQ(conflict.value("success", true), false) << conflict.dump();
        EXPECT_EQ(conflict.value("conflict", false), true) << conflict.dump();
        EXPECT_FALSE(conflict.value("error", std::string()).empty()) << conflict.dump();
        const json record = conflict.value(kind.record, json::object());
        EXPECT_EQ(record.value("id", 0LL), item.id) << conflict.dump();
        EXPECT_EQ(decodedData(record), "second\n");
        EXPECT_EQ(textOf(admin, item), "second\n");
        EXPECT_EQ(fileText(item.file), "second\n");

        // A file edited on disk after the last save is the site's text: a save built on
        // the database's text conflicts and is given the file's.
        const std::string onDisk = "edited on the server\n";
        {
            std::ofstream edited(item.file, std::ios::binary | std::ios::trunc);
            edited << onDisk;
            ASSERT_TRUE(edited.flush()) << item.file;
        }
        const std::time_t later = std::time(nullptr) + 60;
        const struct timespec times[2] = {{later, 0}, {later, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, item.file.c_str(), times, 0), 0) << std::strerror(errno);
        const json fromDisk = save(admin, item, "third\n", json::array({digestOf("second\n")}));
        EXPECT_EQ(fromDisk.value("conflict", false), true) << fromDisk.dump();
        EXPECT_EQ(decodedData(fromDisk.value(kind.record, json::object())), onDisk);
        const json onTheFile = save(admin, item, "third\n", json::array({digestOf(onDisk)}));
        EXPECT_EQ(onTheFile.value("success", false), true) << onTheFile.dump();
        EXPECT_EQ(fileText(item.file), "third\n");

        // What is not a list of 1 to 8 digests is refused, naming the member; nothing
        // changes and it is no conflict.
        const std::string digest = digestOf("third\n");
        std::string upper = digest;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        for (const json& malformed :
             {json(digest), json::array(), json(std::vector<std::string>(9, digest)),
              json::array({upper}), json::array({digest.substr(1)}), json::array({digest + "\n"}),
              json::array({1}), json::object({{"0", digest}}), json(nullptr)}) {
            const json refused = save(admin, item, "fourth\n", malformed);
            EXPECT_EQ(refused.value("success", true), false) << malformed.dump();
            EXPECT_FALSE(refused.contains("conflict")) << refused.dump();
            EXPECT_NE(refused.value("error", std::string()).find("expected_sha256"),
                      std::string::npos)
                << refused.dump();
        }
        EXPECT_EQ(textOf(admin, item), "third\n");

        // Without digests a save replaces whatever the site holds, as it always did.
        EXPECT_EQ(save(admin, item, "fifth\n").value("success", false), true);
        EXPECT_EQ(textOf(admin, item), "fifth\n");
    }
}

// The database server's SQL mode for one test, put back when it ends.
class ServerSQLMode {
  public:
    ServerSQLMode(const RealSite& site, const std::string& mode) : site_(site) {
        const auto rows = rowsOf(site_.sql("SELECT @@GLOBAL.sql_mode"));
        original_ = rows.empty() ? std::string() : rows[0][0];
        EXPECT_EQ(site_.sql("SET GLOBAL sql_mode = '" + mode + "'"), "");
    }
    ~ServerSQLMode() { site_.sql("SET GLOBAL sql_mode = '" + original_ + "'"); }
    ServerSQLMode(const ServerSQLMode&) = delete;
    ServerSQLMode& operator=(const ServerSQLMode&) = delete;

  private:
    const RealSite& site_;
    std::string original_;
};

// A text the database cannot keep as it was sent: snippets and global variables are TEXT
// columns (64 KiB), and the columns are UTF-8. A strict server refuses it; a server
// without strict mode would cut it short and say nothing.
TEST(AddonTest, ATextTheDatabaseCannotKeepAsSentIsRefusedInALineAndChangesNothing) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    struct Case {
        const TextKind& kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {textKinds()[0], "before \xff\xfe after\n"},
        {textKinds()[1], std::string(70 * 1024, 'x')},
        {textKinds()[2], std::string(70 * 1024, 'x')},
    };
    for (const Case& c : cases) {
        const TextItem item = makeItem(admin, site, c.kind, "cannot_keep", "short\n");
        for (const bool strict : {true, false}) {
            SCOPED_TRACE(std::string(c.kind.name) +
                         (strict ? ", strict server" : ", lenient server"));
            std::optional<ServerSQLMode> lenient;
            if (!strict) {
                lenient.emplace(site, "");
            }
            const json refused = save(admin, item, c.text, json::array({digestOf("short\n")}));
            EXPECT_EQ(refused.value("success", true), false);
            const std::string message = refused.value("error", std::string());
            EXPECT_FALSE(message.empty());
            EXPECT_LT(message.size(), 300U) << message.substr(0, 500);
            EXPECT_EQ(message.find('\n'), std::string::npos) << message.substr(0, 500);
            // The site's own sentence: nothing of the database's statement or message.
            for (const char* leak : {"SQLSTATE", "UPDATE", "exp_", "_contents", "_data"}) {
                EXPECT_EQ(message.find(leak), std::string::npos) << message.substr(0, 500);
            }
            EXPECT_EQ(refused.value("problem", ""), "invalid") << message;
            EXPECT_EQ(textOf(admin, item), "short\n");
            EXPECT_EQ(fileText(item.file), "short\n");
        }
    }
}

// One save of a module session in the race.
struct RacingSave {
    std::string text;    // what it sent (every text of the race is its own)
    std::string builtOn; // the text whose digest it sent
    bool saved = false;
    bool conflict = false;
    std::string given;  // after a conflict, the site's text the answer carried
    std::string answer; // any other answer, for the failure message
};

// A module session saving the template `count` times as fast as the site answers, each
// save built on the text it last saw: its own last save, or after a conflict the text
// the conflict answer carried.
std::vector<RacingSave> saveInALoop(const RealSite& site, const std::string& user,
                                    const std::string& password, long long id,
                                    const std::string& writer, int count) {
    std::vector<RacingSave> saves;
    CPSession session(site);
    if (!session.logIn(user, password)) {
        saves.push_back({"", "", false, false, "", writer + " could not log in"});
        return saves;
    }
    const json first = session.read("read_template_data", "&template_id=" + std::to_string(id));
    std::string seen = decodedData(first.value("template", json::object()));
    for (int i = 0; i < count; ++i) {
        RacingSave one;
        one.text = writer + " save " + std::to_string(i) + "\n";
        one.builtOn = seen;
        const json answer =
            session.change("update_template", {{"id", id},
                                               {"template_data", encoded(one.text)},
                                               {"expected_sha256", json::array({digestOf(seen)})}});
        one.saved = answer.value("success", false);
        one.conflict = !one.saved && answer.value("conflict", false);
        if (one.saved) {
            seen = one.text;
        } else if (one.conflict) {
            one.given = decodedData(answer.value("template", json::object()));
            seen = one.given;
        } else {
            one.answer = answer.dump();
        }
        saves.push_back(std::move(one));
    }
    return saves;
}

// Three module sessions (two of the administrator, one of the editor, each its own login)
// and the control panel's own template editor save one template in tight loops, every
// text of the race its own.
//
// A trigger logs every change of the template's text as the database made it: the text
// replaced and the new one. The test holds the log to this, exactly:
// - a module save answered "saved" is in the log once, and the text it replaced is the
//   text it built on (whose digest it sent); a module save refused is not in the log.
//   So no module save ever replaced a text it had not seen: none reported saved was
//   lost to another module save (whatever module save followed it in the log had
//   built on it), and a template editor's save was replaced by a module save only
//   when that save had been given the editor's text (in a conflict answer) and built
//   on it. Both counts of lost saves are 0;
// - a conflict hands over a text the site really held (one of the log's);
// - every template editor save either reached the text, replacing exactly the text its
//   form had been opened on (whose digest the page carried), or was refused with its text
//   kept in the form and is not in the log: the editor, too, never replaced a text it had
//   not shown;
// - the site ends holding the log's last text;
// - and the race did race: some module saves conflicted, and some template editor saves
//   were refused.
TEST(AddonTest, NoModuleSaveReplacesATextItHasNotSeen) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_FALSE(site.editorGroups.empty());
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    // In a group the editor may edit, so that all three members take part.
    const long long groupID = admin.groupID(site.editorGroups.front());
    const json made = admin.change("create_template",
                                   {{"group_id", groupID}, {"name", "race"}, {"type", "webpage"}});
    ASSERT_EQ(made.value("success", false), true) << made.dump();
    const long long id = made.value("template_id", 0LL);
    ASSERT_EQ(admin.change("update_template", {{"id", id}, {"template_data", encoded("start\n")}})
                  .value("success", false),
              true);
    TextChangeLog log(site, id);

    constexpr int kSaves = 40;
    const std::vector<std::pair<std::string, std::string>> writers = {
        {site.adminUser, site.adminPassword},
        {site.adminUser, site.adminPassword},
        {site.editorUser, site.editorPassword}};
    std::vector<std::vector<RacingSave>> results(writers.size());
    std::vector<std::string> editorTexts;
    std::vector<CPSession::EditorSave> editorSaves;
    {
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < writers.size(); ++w) {
            threads.emplace_back([&, w] {
                results[w] = saveInALoop(site, writers[w].first, writers[w].second, id,
                                         "module session " + std::to_string(w), kSaves);
            });
        }
        threads.emplace_back([&] {
            CPSession browser(site);
            if (!browser.logIn(site.adminUser, site.adminPassword)) {
                return;
            }
            for (int i = 0; i < kSaves; ++i) {
                editorTexts.push_back("template editor save " + std::to_string(i) + "\n");
                editorSaves.push_back(browser.saveInTemplateEditor(id, editorTexts.back()));
            }
        });
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    ASSERT_EQ(editorTexts.size(), static_cast<std::size_t>(kSaves))
        << "the template editor's session could not log in";
    std::map<std::string, const CPSession::EditorSave*> editorSaveOf;
    for (std::size_t i = 0; i < editorTexts.size(); ++i) {
        editorSaveOf[editorTexts[i]] = &editorSaves[i];
    }

    std::map<std::string, const RacingSave*> moduleSaves;
    int saved = 0, conflicts = 0;
    for (const auto& saves : results) {
        ASSERT_EQ(saves.size(), static_cast<std::size_t>(kSaves))
            << (saves.empty() ? "" : saves.front().answer);
        for (const RacingSave& one : saves) {
            EXPECT_TRUE(one.saved || one.conflict) << one.text << ": " << one.answer;
            moduleSaves[one.text] = &one;
            saved += one.saved;
            conflicts += one.conflict;
        }
    }
    const auto isModuleText = [&](const std::string& text) { return moduleSaves.count(text) > 0; };
    const auto isEditorText = [&](const std::string& text) {
        return text.rfind("template editor save ", 0) == 0;
    };

    const auto changes = log.changes();
    ASSERT_FALSE(changes.empty());
    std::map<std::string, int> timesWritten;
    std::set<std::string> textsHeld = {"start\n"};
    int lostModuleSaves = 0, lostEditorSaves = 0, editorTextsSeen = 0;
    int lostToTheEditor = 0;
    for (const auto& change : changes) {
        ++timesWritten[change.text];
        textsHeld.insert(change.text);
        if (const auto editor = editorSaveOf.find(change.text); editor != editorSaveOf.end()) {
            EXPECT_EQ(digestOf(change.replaced), editor->second->base)
                << change.text << " replaced a text its form had not shown";
            lostToTheEditor += digestOf(change.replaced) == editor->second->base ? 0 : 1;
        }
        if (!isModuleText(change.text)) {
            continue;
        }
        const RacingSave& one = *moduleSaves.at(change.text);
        EXPECT_TRUE(one.saved) << "a refused save changed the text: " << one.text;
        EXPECT_EQ(change.replaced, one.builtOn) << one.text << " replaced a text it had not seen";
        if (change.replaced != one.builtOn) {
            (isModuleText(change.replaced) ? lostModuleSaves : lostEditorSaves) += 1;
        } else if (isEditorText(change.replaced)) {
            ++editorTextsSeen;
        }
    }
    EXPECT_EQ(lostModuleSaves, 0)
        << "module saves replaced by a module save that had not seen them";
    EXPECT_EQ(lostEditorSaves, 0)
        << "template editor saves replaced by a module save that had not seen them";
    EXPECT_EQ(lostToTheEditor, 0)
        << "saves replaced by a template editor save that had not shown them";
    for (const auto& [text, one] : moduleSaves) {
        // Saved means written once; refused means never written, and a conflict hands
        // over a text the site really held.
        EXPECT_EQ(timesWritten[text], one->saved ? 1 : 0) << text;
        if (one->conflict) {
            EXPECT_EQ(textsHeld.count(one->given), 1U) << "a conflict gave " << one->given;
        }
    }
    int editorRefused = 0;
    for (std::size_t i = 0; i < editorTexts.size(); ++i) {
        const CPSession::EditorSave& one = editorSaves[i];
        EXPECT_NE(one.saved, one.refused)
            << editorTexts[i] << ": neither saved nor refused; " << one.page.substr(0, 800);
        EXPECT_FALSE(one.base.empty()) << editorTexts[i] << ": the form carried no digest";
        if (one.saved) {
            EXPECT_GE(timesWritten[editorTexts[i]], 1)
                << editorTexts[i] << " never reached the text";
        } else {
            EXPECT_EQ(timesWritten[editorTexts[i]], 0)
                << editorTexts[i] << " was refused, yet written";
            ++editorRefused;
        }
    }
    std::cout << "module saves: " << saved << " saved, " << conflicts << " refused as conflicts; "
              << editorTextsSeen
              << " built on the template editor's text; template editor saves: " << editorRefused
              << " of " << editorTexts.size() << " refused; " << changes.size()
              << " changes of the text in all\n";
    const json now = admin.read("read_template_data", "&template_id=" + std::to_string(id));
    EXPECT_EQ(decodedData(now.value("template", json::object())), changes.back().text);
    // The saves did race: some module saves were refused, and so were some of the
    // template editor's.
    EXPECT_GT(conflicts, 0) << saved << " module saves, none refused: the saves did not race";
    EXPECT_GT(editorRefused, 0) << "no template editor save was refused: the editor did not race";
}

TEST(AddonTest, ATemplateSaveKeepsARevisionAsTheTemplateEditorDoes) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_FALSE(site.editorGroups.empty());
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    CPSession editor(site);
    ASSERT_TRUE(editor.logIn(site.editorUser, site.editorPassword));
    const long long adminID = memberID(site, site.adminUser);
    const long long editorID = memberID(site, site.editorUser);
    ASSERT_NE(editorID, 0);
    ASSERT_NE(adminID, editorID);
    const json made =
        admin.change("create_template", {{"group_id", admin.groupID(site.editorGroups.front())},
                                         {"name", "revisions"},
                                         {"type", "webpage"}});
    ASSERT_EQ(made.value("success", false), true) << made.dump();
    TextItem item;
    item.kind = &textKinds().front();
    item.id = made.value("template_id", 0LL);
    const std::time_t before = std::time(nullptr);

    {
        SiteConfigOverride revisionsOn(site,
                                       {{"save_tmpl_revisions", "y"}, {"max_tmpl_revisions", "3"}});
        // The template editor's revision, then the module's: rows alike, each by whoever saved.
        ASSERT_TRUE(admin.editInTemplateEditor(item.id, "by the template editor\n"));
        const std::string editorsText = textOf(admin, item);
        ASSERT_EQ(save(editor, item, "module save 1\n").value("success", false), true);
        ASSERT_EQ(save(editor, item, "module save 2\n", json::array({digestOf("module save 1\n")}))
                      .value("success", false),
                  true);
        EXPECT_EQ(revisionsOf(site, item.id),
                  (std::vector<Revision>{{adminID, editorsText},
                                         {editorID, "module save 1\n"},
                                         {editorID, "module save 2\n"}}));

        // A save refused keeps none.
        EXPECT_EQ(save(editor, item, "refused\n", json::array({digestOf("module save 1\n")}))
                      .value("conflict", false),
                  true);
        EXPECT_EQ(revisionsOf(site, item.id).size(), 3U);

        // At most max_tmpl_revisions are kept, the newest, even of saves in one second.
        ASSERT_EQ(save(editor, item, "module save 3\n").value("success", false), true);
        ASSERT_EQ(save(editor, item, "module save 4\n").value("success", false), true);
        EXPECT_EQ(revisionsOf(site, item.id),
                  (std::vector<Revision>{{editorID, "module save 2\n"},
                                         {editorID, "module save 3\n"},
                                         {editorID, "module save 4\n"}}));
    }
    // The template's edit date and last author, as the editor sets them.
    const auto row = rowsOf(site.sql("SELECT last_author_id, edit_date FROM exp_templates WHERE "
                                     "template_id = " +
                                     std::to_string(item.id)));
    ASSERT_EQ(row.size(), 1U);
    EXPECT_EQ(std::stoll(row[0][0]), editorID);
    EXPECT_GE(std::stoll(row[0][1]), static_cast<long long>(before));
    EXPECT_LE(std::stoll(row[0][1]), static_cast<long long>(std::time(nullptr)));

    // A site that keeps no revisions gets none.
    ASSERT_EQ(save(editor, item, "module save 5\n").value("success", false), true);
    EXPECT_EQ(revisionsOf(site, item.id).size(), 3U);
    EXPECT_EQ(revisionsOf(site, item.id).back().text, "module save 4\n");
}

// A small file system over one folder of the site's template files for one test, with
// that folder's files copied in (their times kept, so ExpressionEngine does not take
// them for newer than its database). Unmounted when it goes, whatever the test did,
// which shows the folder's own files again.
class SmallFolder {
  public:
    // Mounts it with room for `room` bytes beyond the files; null (and why) when it cannot.
    static std::unique_ptr<SmallFolder> over(const std::string& folder, std::size_t room,
                                             std::string& why) {
        namespace fs = std::filesystem;
        struct Copy {
            std::string name, bytes;
            struct timespec mtime;
        };
        std::vector<Copy> copies;
        std::size_t pages = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            struct stat info {};
            if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &info) != 0) {
                continue;
            }
            copies.push_back({entry.path().filename(), fileText(entry.path()), info.st_mtim});
            pages += (copies.back().bytes.size() + 4095) / 4096;
        }
        if (error) {
            why = folder + ": " + error.message();
            return nullptr;
        }
        const std::string options = "size=" + std::to_string(pages * 4096 + room);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why = "cannot mount a tmpfs over " + folder + ": " + std::strerror(errno);
            return nullptr;
        }
        std::unique_ptr<SmallFolder> mounted(new SmallFolder(folder));
        for (const Copy& copy : copies) {
            const std::string path = folder + "/" + copy.name;
            std::ofstream(path, std::ios::binary) << copy.bytes;
            const struct timespec times[2] = {copy.mtime, copy.mtime};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            if (fileText(path) != copy.bytes) {
                why = "the copy of " + path + " in the tmpfs is not whole";
                return nullptr;
            }
        }
        ::chmod(folder.c_str(), 0777);
        return mounted;
    }
    ~SmallFolder() {
        if (::umount(folder_.c_str()) != 0) {
            ADD_FAILURE() << "cannot unmount " << folder_ << ": " << std::strerror(errno);
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;

    bool makeReadOnly() {
        return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    explicit SmallFolder(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};

// The front end's answer for a path of the site.
std::string frontEnd(const RealSite& site, const std::string& path) {
    httplib::Client client(site.url);
    client.set_read_timeout(60);
    auto answer = client.Get(path);
    return answer ? answer->body : std::string("<no answer>");
}

// The control panel's editor of an item: its page, and the field of its text.
struct EditorPage {
    std::string action;
    std::string field;
};
EditorPage editorOf(const TextItem& item) {
    const std::string id = std::to_string(item.id);
    const std::string record = item.kind->record;
    if (record == "template") {
        return {"design/template/edit/" + id, "template_data"};
    }
    if (record == "snippet") {
        return {"design/snippets/edit/" + id, "snippet_contents"};
    }
    return {"design/variables/edit/" + id, "variable_data"};
}

// Posts an opened editor form with `text` as the item's text, as a browser does.
CPSession::EditorSave postText(CPSession& session, const CPSession::OpenForm& form,
                               const EditorPage& editor, const std::string& text) {
    std::vector<std::string> fields = {editor.field + "=" + text};
    if (editor.field == "template_data") {
        fields.push_back("submit=save");
    }
    return session.postEditor(form, fields, editor.field, text);
}

// A form of the control panel's editor left open while the item's text changed on the
// site (a save through Quillet, a save in another tab, an edit of its file on the server)
// is not saved over that text: the post comes back as the form, with the add-on's message
// and the member's text in it, and the site keeps the other text, in its database and its
// file. The form it comes back as builds on the site's text: saving it again replaces that
// text, as the member then chooses.
TEST(AddonTest, AnEditorFormOpenedBeforeTheTextChangedIsNotSavedOverIt) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    struct Change {
        const char* how;
        // Changes the item's text on the site; yields the text the site then holds.
        std::function<std::string(const TextItem&)> apply;
    };
    const std::vector<Change> changes = {
        {"a save through the module, as a volume makes it",
         [&](const TextItem& item) {
             const std::string theirs = "saved through Quillet\n";
             EXPECT_EQ(save(admin, item, theirs, json::array({digestOf("first\n")}))
                           .value("success", false),
                       true);
             return theirs;
         }},
        {"a save in another tab",
         [&](const TextItem& item) {
             const std::string theirs = "saved in another tab\n";
             const auto tab = admin.openEditor(editorOf(item).action);
             EXPECT_TRUE(tab && postText(admin, *tab, editorOf(item), theirs).saved);
             return theirs;
         }},
        {"an edit of its file on the server",
         [&](const TextItem& item) {
             const std::string theirs = "written into its file\n";
             {
                 std::ofstream file(item.file, std::ios::binary | std::ios::trunc);
                 file << theirs;
             }
             // Newer than the save that wrote it, as ExpressionEngine tells an edited file.
             const std::filesystem::file_time_type later =
                 std::filesystem::last_write_time(item.file) + std::chrono::seconds(2);
             std::filesystem::last_write_time(item.file, later);
             return theirs;
         }},
    };
    int number = 0;
    for (const TextKind& kind : textKinds()) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(kind.name) + ", " + change.how);
            const TextItem item =
                makeItem(admin, site, kind, "editor_guard_" + std::to_string(++number), "first\n");
            const EditorPage editor = editorOf(item);
            const auto form = admin.openEditor(editor.action);
            ASSERT_TRUE(form.has_value());
            const std::string theirs = change.apply(item);

            const std::string mine = "my text in the control panel\n";
            const CPSession::EditorSave refused = postText(admin, *form, editor, mine);
            EXPECT_TRUE(refused.refused) << refused.page.substr(0, 300);
            EXPECT_EQ(textOf(admin, item), theirs);
            EXPECT_EQ(fileText(item.file), theirs);
            EXPECT_NE(refused.page.find(std::string("This ") + kind.name), std::string::npos);

            // The form it came back as is built on their text: saving it is a choice.
            const CPSession::EditorSave again =
                postText(admin, {editor.action, refused.page}, editor, mine);
            EXPECT_TRUE(again.saved);
            EXPECT_EQ(again.base, digestOf(theirs));
            EXPECT_EQ(textOf(admin, item), mine);
        }
    }
}

// A form opened on the text the site holds saves, whatever that text holds that the
// editor itself would not keep (CRLF line breaks, a control character): the comparison is
// of what the site stores, not of the text the browser sends back.
TEST(AddonTest, AnEditorFormOpenedOnTheSitesTextSaves) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    int number = 0;
    for (const TextKind& kind : textKinds()) {
        SCOPED_TRACE(kind.name);
        const std::string stored = "line one\r\nline two\x01\r\n";
        const TextItem item =
            makeItem(admin, site, kind, "editor_fresh_" + std::to_string(++number), stored);
        const EditorPage editor = editorOf(item);
        const auto form = admin.openEditor(editor.action);
        ASSERT_TRUE(form.has_value());
        const CPSession::EditorSave saved = postText(admin, *form, editor, "mine\n");
        EXPECT_TRUE(saved.saved) << saved.page.substr(0, 300);
        EXPECT_EQ(saved.base, digestOf(stored));
        EXPECT_EQ(textOf(admin, item), "mine\n");
    }
}

// A save that lands after the form's post was checked but before the editor writes (the
// moment between the two) is found by the last comparison, inside the write with the row
// locked: the editor writes nothing and says so. A trigger plays that save: when the
// add-on locks the row, the row's text changes under it.
TEST(AddonTest, ASaveLandingWhileTheEditorSavesStopsTheEditor) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const TextItem item = makeItem(admin, site, textKinds().front(), "editor_race", "first\n");
    const auto form = admin.openEditor(editorOf(item).action);
    ASSERT_TRUE(form.has_value());
    const std::string id = std::to_string(item.id);
    struct Trigger {
        const RealSite& site;
        ~Trigger() { site.sql("DROP TRIGGER IF EXISTS quillet_lands_meanwhile"); }
    } trigger{site};
    // Only the lock's update changes neither the text nor the date.
    ASSERT_EQ(site.sql("CREATE TRIGGER quillet_lands_meanwhile BEFORE UPDATE ON exp_templates "
                       "FOR EACH ROW SET NEW.template_data = IF(NEW.template_id = " +
                       id +
                       " AND NEW.template_data <=> OLD.template_data AND NEW.edit_date <=> "
                       "OLD.edit_date, 'landed meanwhile', NEW.template_data)"),
              "");
    const CPSession::EditorSave stopped = postText(admin, *form, editorOf(item), "mine\n");
    EXPECT_FALSE(stopped.saved);
    EXPECT_NE(stopped.page.find("while your save was under way"), std::string::npos)
        << stopped.page.substr(0, 300);
    site.sql("DROP TRIGGER IF EXISTS quillet_lands_meanwhile");
    // Nothing of the editor's save, nor of the trigger's text, which the add-on's
    // transaction took back with it.
    EXPECT_EQ(textOf(admin, item), "first\n");
    EXPECT_EQ(fileText(item.file), "first\n");
}

TEST(AddonTest, ASaveWhoseFileTheSiteCannotWriteIsRefusedAndTheSiteServesTheOldText) {
    QUILLET_REQUIRE_REAL_SITE(site);
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));

    struct Case {
        const char* what;
        bool readOnly;
        std::size_t textSize;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a full disk", false, 20 * 1024, "the disk is full"},
        {"a folder that is not writable", true, 100, "not writable"},
    };
    for (const TextKind& kind : textKinds()) {
        const std::string old = "the text the site had\n";
        const TextItem item = makeItem(admin, site, kind, "served_files", old);
        ASSERT_EQ(fileText(item.file), old) << kind.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.what);
            std::string why;
            auto folder = SmallFolder::over(item.folder, 8 * 1024, why);
            if (!folder) {
                GTEST_SKIP() << why;
            }
            ASSERT_TRUE(!c.readOnly || folder->makeReadOnly()) << std::strerror(errno);
            std::string text;
            while (text.size() < c.textSize) {
                text +=
                    "a new line of text that does not fit " + std::to_string(text.size()) + "\n";
            }
            const json refused = save(admin, item, text, json::array({digestOf(old)}));
            EXPECT_EQ(refused.value("success", true), false) << refused.dump();
            EXPECT_FALSE(refused.contains("conflict")) << refused.dump();
            const std::string message = refused.value("error", std::string());
            // The file as the site's owner finds it in the templates folder; no server path.
            const std::string shown =
                item.file.substr(templatesFolder(site).size() - std::string("default_site").size());
            EXPECT_NE(message.find(" " + shown + " "), std::string::npos) << message;
            EXPECT_EQ(message.find(site.siteDir), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;

            EXPECT_EQ(fileText(item.file), old);
            EXPECT_EQ(textOf(admin, item), old);
            if (!item.pagePath.empty()) {
                EXPECT_EQ(frontEnd(site, item.pagePath), old);
            }
        }
        // With the folder's own files back, the site holds and serves what it had, and
        // takes the next save.
        EXPECT_EQ(fileText(item.file), old);
        EXPECT_EQ(textOf(admin, item), old);
        EXPECT_EQ(save(admin, item, "saved at last\n", json::array({digestOf(old)}))
                      .value("success", false),
                  true);
        EXPECT_EQ(fileText(item.file), "saved at last\n");
    }
}

} // namespace
} // namespace quillet::test
