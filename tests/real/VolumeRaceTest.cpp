// Two volumes of one real site and the control panel's template editor save one template
// at the same time: no save a volume was told had gone through is lost to another
// volume's save, and the site keeps one revision for every save.

#include "HelperProcess.h"
#include "HelperTestSupport.h"
#include "MountFixture.h"
#include "RealSite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <thread>

using nlohmann::json;

namespace quillet::test {
namespace {

// One write of the race through a volume: the file read, then written.
struct VolumeSave {
    std::string read; // what reading the file gave just before
    std::string text; // what was written (every text of the race is its own)
    int error = 0;    // what close() said: 0 saved, EIO refused
};

// A volume's writer: reads the file and writes it `count` times as fast as the site
// answers. A refused save leaves the site's text in the file, which the next read takes.
std::vector<VolumeSave> writeInALoop(const std::string& path, const std::string& writer,
                                     int count) {
    std::vector<VolumeSave> saves;
    for (int i = 0; i < count; ++i) {
        VolumeSave one;
        one.read = fileText(path);
        one.text = writer + " save " + std::to_string(i) + "\n";
        one.error = writeFile(path, one.text);
        saves.push_back(std::move(one));
    }
    return saves;
}

// Two helpers, each mounting the site in a folder of its own (one as the administrator,
// one as the editor), save one template from a thread each, and the control panel's own
// template editor saves it too, with revisions kept. A trigger logs every change of the
// template's text as the database made it. The test holds the log to this:
// - a volume save answered "saved" (close() gave 0) is in the log once; one refused
//   (EIO) is not;
// - what a volume save replaced is a text that volume had given its reader (read just
//   before) or had saved itself: it never replaced a text it had not seen. So every text
//   a volume was told was saved is on the site at the end, or was replaced by a save
//   that built on it. Saves lost by the volumes: 0;
// - every template editor save reached the text once, replacing the very text its form
//   was opened on, or was refused (the form shown again with its text) and is not in
//   the log;
// - the revision table has one row per save, by whoever saved, with its text;
// - and the saves did race: some were refused.
TEST(RealVolumeRaceTest, TwoVolumesAndTheTemplateEditorLoseNoSave) {
    QUILLET_REQUIRE_REAL_SITE(site);
    ASSERT_FALSE(site.editorGroups.empty());
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const std::string group = site.editorGroups.front();
    const json made = admin.change(
        "create_template",
        {{"group_id", admin.groupID(group)}, {"name", "volume_race"}, {"type", "webpage"}});
    ASSERT_EQ(made.value("success", false), true) << made.dump();
    const long long id = made.value("template_id", 0LL);
    ASSERT_EQ(admin.change("update_template", {{"id", id}, {"template_data", encoded("start\n")}})
                  .value("success", false),
              true);
    SiteConfigOverride revisionsOn(site,
                                   {{"save_tmpl_revisions", "y"}, {"max_tmpl_revisions", "1000"}});
    const std::size_t revisionsBefore = revisionsOf(site, id).size();

    struct Volume {
        std::string user, password, name;
        TemporaryFolder root{"quillet-real-race-"};
        TemporaryFolder data{"quillet-real-race-data-"};
        std::unique_ptr<HelperProcess> helper;
        std::string path() const { return root.path() + "/127.0.0.1"; }
    };
    TemporaryFolder logs("quillet-real-race-logs-");
    std::vector<std::unique_ptr<Volume>> volumes;
    for (const auto& [user, password] : {std::pair{site.adminUser, site.adminPassword},
                                         std::pair{site.editorUser, site.editorPassword}}) {
        auto volume = std::make_unique<Volume>();
        volume->user = user;
        volume->password = password;
        volume->name = "volume " + std::to_string(volumes.size() + 1) + " (" + user + ")";
        volume->helper = std::make_unique<HelperProcess>(
            std::vector<std::string>{"--args", "-admin_url", site.cpURL, "-username",
                                     urlEncodedString(user), "-mountRoot", volume->root.path()},
            urlEncodedString(password),
            logs.path() + "/helper" + std::to_string(volumes.size()) + ".log",
            std::vector<std::string>{"XDG_DATA_HOME=" + volume->data.path()});
        HelperProcess& helper = *volume->helper;
        const std::string mounted = volume->path();
        EXPECT_TRUE(waitUntil([&] { return mountedAt(mounted) || !helper.running(); },
                              std::chrono::seconds(60)));
        ASSERT_TRUE(mountedAt(mounted)) << helper.log();
        volumes.push_back(std::move(volume));
    }
    struct Unmount {
        std::vector<std::unique_ptr<Volume>>& volumes;
        ~Unmount() {
            for (const auto& volume : volumes) {
                expectNoSanitizerReport(*volume->helper);
                detachIfMounted(volume->path());
            }
        }
    } unmount{volumes};
    TextChangeLog log(site, id);

    constexpr int kSaves = 25;
    std::vector<std::vector<VolumeSave>> results(volumes.size());
    std::vector<std::string> editorTexts;
    std::vector<CPSession::EditorSave> editorSaves;
    {
        std::vector<std::thread> threads;
        for (std::size_t v = 0; v < volumes.size(); ++v) {
            threads.emplace_back([&, v] {
                results[v] = writeInALoop(volumes[v]->path() + "/" + group + "/volume_race.php",
                                          volumes[v]->name, kSaves);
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

    // Each volume save by its text, with the text its volume had saved before it.
    struct Written {
        const VolumeSave* save;
        std::size_t volume;
        std::string savedBefore;
    };
    std::map<std::string, Written> volumeSaves;
    int saved = 0, refused = 0;
    for (std::size_t v = 0; v < results.size(); ++v) {
        std::string lastSaved = "start\n";
        for (const VolumeSave& one : results[v]) {
            EXPECT_TRUE(one.error == 0 || one.error == EIO)
                << one.text << ": " << std::strerror(one.error);
            volumeSaves[one.text] = {&one, v, lastSaved};
            if (one.error == 0) {
                lastSaved = one.text;
                ++saved;
            } else {
                ++refused;
            }
        }
    }
    const auto isEditorText = [](const std::string& text) {
        return text.rfind("template editor save ", 0) == 0;
    };

    std::map<std::string, const CPSession::EditorSave*> editorSaveOf;
    for (std::size_t i = 0; i < editorTexts.size(); ++i) {
        editorSaveOf[editorTexts[i]] = &editorSaves[i];
    }

    const auto changes = log.changes();
    ASSERT_FALSE(changes.empty());
    std::map<std::string, int> timesWritten;
    int lostByVolumes = 0;
    for (const auto& change : changes) {
        ++timesWritten[change.text];
        const auto found = volumeSaves.find(change.text);
        if (found == volumeSaves.end()) {
            EXPECT_TRUE(isEditorText(change.text)) << "a text of nobody's: " << change.text;
            if (const auto editor = editorSaveOf.find(change.text); editor != editorSaveOf.end()) {
                EXPECT_EQ(digestOf(change.replaced), editor->second->base)
                    << change.text << " replaced \"" << change.replaced
                    << "\", which its form had not shown";
            }
            continue;
        }
        const Written& one = found->second;
        EXPECT_EQ(one.save->error, 0) << "a refused save changed the text: " << one.save->text;
        const bool builtOn =
            change.replaced == one.save->read || change.replaced == one.savedBefore;
        EXPECT_TRUE(builtOn) << one.save->text << " replaced \"" << change.replaced
                             << "\", which its volume had not seen (it read \"" << one.save->read
                             << "\")";
        lostByVolumes += builtOn ? 0 : 1;
    }
    EXPECT_EQ(lostByVolumes, 0) << "saves replaced by a volume's save that had not seen them";
    for (const auto& [text, one] : volumeSaves) {
        EXPECT_EQ(timesWritten[text], one.save->error == 0 ? 1 : 0) << text;
    }
    int editorRefused = 0;
    for (std::size_t i = 0; i < editorTexts.size(); ++i) {
        const CPSession::EditorSave& one = editorSaves[i];
        EXPECT_NE(one.saved, one.refused) << editorTexts[i] << ": neither saved nor refused";
        EXPECT_EQ(timesWritten[editorTexts[i]], one.saved ? 1 : 0) << editorTexts[i];
        editorRefused += one.refused ? 1 : 0;
    }
    const json now = admin.read("read_template_data", "&template_id=" + std::to_string(id));
    EXPECT_EQ(decodedData(now.value("template", json::object())), changes.back().text);

    // One revision per save, by whoever saved it.
    const long long adminID = memberID(site, site.adminUser);
    const long long editorID = memberID(site, site.editorUser);
    std::vector<Revision> expected;
    for (const auto& [text, one] : volumeSaves) {
        if (one.save->error == 0) {
            expected.push_back({one.volume == 0 ? adminID : editorID, text});
        }
    }
    for (std::size_t i = 0; i < editorTexts.size(); ++i) {
        if (editorSaves[i].saved) {
            expected.push_back({adminID, editorTexts[i]});
        }
    }
    std::vector<Revision> revisions = revisionsOf(site, id);
    ASSERT_GE(revisions.size(), revisionsBefore);
    revisions.erase(revisions.begin(),
                    revisions.begin() + static_cast<std::ptrdiff_t>(revisionsBefore));
    std::sort(expected.begin(), expected.end());
    std::sort(revisions.begin(), revisions.end());
    EXPECT_EQ(revisions, expected);

    std::cout << "volume saves: " << saved << " saved, " << refused << " refused; template editor "
              << "saves: " << editorRefused << " of " << editorTexts.size() << " refused; "
              << changes.size() << " changes of the text in all\n";
    // The saves did race.
    EXPECT_GT(refused, 0) << saved << " volume saves, none refused: the saves did not race";
    EXPECT_GT(saved, 0);
}

} // namespace
} // namespace quillet::test
