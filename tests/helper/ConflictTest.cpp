// A save never silently replaces a change made on the site since the volume loaded the
// item: whichever way the writer saves, the site compares what the save built on with
// what it holds in the same request, the save fails where the writer sees it, the site
// keeps the colleague's text, the writer's text is kept as a conflict copy (and the text
// it built on beside it), and the volume shows the site's text, with a later time, from
// then on; until that text has been read there, every save of the item is a conflict.
#include "MountFixture.h"

#include "model/base/SHA256.h"
#include "platform/Subprocess.h"

#include <atomic>
#include <filesystem>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

using namespace quillet;
using namespace quillet::test;

namespace {

struct Item {
    const char* name;
    const char* volumePath; // below the volume
    const char* editKey;    // the devsite's "edit" names it so
    const char* editName;
    const char* updateCommand;
    const char* textKey; // where the update carries the text
};

const Item kItems[] = {
    {"Template", "site/about.html", "template", "site/about", "update_template", "template_data"},
    {"Snippet", "Snippets /snp_sidebar.php", "snippet", "snp_sidebar", "update_snippet", "data"},
    {"Variable", "Global Variables /gv_tagline.php", "variable", "gv_tagline", "update_variable",
     "data"},
};

void PrintTo(const Item& item, std::ostream* os) {
    *os << item.name;
}

std::string digestOf(const std::string& text) {
    return hexDigest(sha256(text));
}

// The modification time of a file, in nanoseconds.
long long modifiedAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

// How the writer saves: what the shell's ">" does, an editor's temporary file renamed
// over the item, and Python writing in place.
enum class Writer { Redirect, TemporaryAndRename, Python };

class ConflictFixture : public MountFixture {
  protected:
    std::string itemText(const Item& item) const {
        if (std::string_view(item.editKey) == "template") {
            const std::string path = item.editName;
            return siteText(*site_, path.substr(0, path.find('/')), path.substr(path.find('/') + 1))
                .value_or("");
        }
        const nlohmann::json state = site_->state();
        for (const auto& record : state.value(std::string(item.editKey) + "s", nlohmann::json())) {
            if (record.value("name", "") == item.editName) {
                return record.value("data", "");
            }
        }
        return {};
    }
    void colleagueWrites(const Item& item, const std::string& text) {
        const nlohmann::json answer =
            site_->control({{"edit", {{item.editKey, item.editName}, {"text", text}}}});
        ASSERT_TRUE(answer.value("success", false)) << answer.dump();
    }
    // The writer's save; 0, or the errno (or exit status) it failed with.
    int save(Writer writer, const std::string& path, const std::string& text) {
        switch (writer) {
        case Writer::Redirect:
            return writeFile(path, text);
        case Writer::TemporaryAndRename:
        case Writer::Python: {
            const char* script =
                writer == Writer::Python
                    ? "import os\n"
                      "with open(os.environ['F'], 'w') as f:\n"
                      "    f.write(os.environ['TEXT'])\n"
                    : "import os, tempfile\n"
                      "p = os.environ['F']\n"
                      "with tempfile.NamedTemporaryFile('w', dir=os.path.dirname(p),\n"
                      "                                 delete=False) as f:\n"
                      "    f.write(os.environ['TEXT'])\n"
                      "os.replace(f.name, p)\n";
            Subprocess::Options options;
            options.arguments = {"python3", "-c", script};
            options.environment = {{"F", path}, {"TEXT", text}};
            options.standardError = Subprocess::Stream::Null;
            std::unique_ptr<Subprocess> python = Subprocess::start(options);
            if (!python) {
                return -1;
            }
            const int status = python->wait();
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        }
        return -1;
    }
    // The copies kept in Recovered whose names hold `kind` ("conflict", "base").
    std::vector<std::string> copies(const std::string& kind) const {
        std::vector<std::string> texts;
        for (auto& [path, text] : filesBelow(data_.path() + "/Quillet/Recovered")) {
            const std::string name = std::filesystem::path(path).filename().string();
            if (name.find("." + kind + " ") != std::string::npos) {
                texts.push_back(text);
            }
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    std::vector<Notice> conflictNotices() const {
        std::vector<Notice> found;
        for (const Notice& notice : notices_) {
            if (notice.name == FWKNotificationSaveConflict) {
                found.push_back(notice);
            }
        }
        return found;
    }
    static bool holds(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

class ConflictTest : public ConflictFixture, public ::testing::WithParamInterface<Item> {};

TEST_P(ConflictTest, AColleaguesChangeIsNeverSavedOver) {
    const Item& item = GetParam();
    if (!findExecutable("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    mount();
    const std::string file = at(item.volumePath);
    int round = 0;
    for (const Writer writer : {Writer::Redirect, Writer::TemporaryAndRename, Writer::Python}) {
        SCOPED_TRACE(round);
        ++round;
        const std::string theirs = "colleague's text " + std::to_string(round) + "\n";
        const std::string mine = "my text " + std::to_string(round) + "\n";
        const std::string loaded = readFile(file); // the writer opens the item
        const long long shownBefore = modifiedAt(file);
        colleagueWrites(item, theirs);
        site_->clearCommandLog();

        EXPECT_NE(save(writer, file, mine), 0);

        EXPECT_EQ(itemText(item), theirs);
        // One request: the save itself, which said what it built on.
        const std::vector<nlohmann::json> updates = commandsNamed(*site_, item.updateCommand);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].at("data").value(kExpectedTextKey, nlohmann::json()),
                  nlohmann::json::array({digestOf(loaded)}));
        EXPECT_EQ(site_->commandLog().size(), 1u);
        EXPECT_TRUE(holds(copies("conflict"), mine));
        EXPECT_TRUE(holds(copies("base"), loaded));
        ASSERT_TRUE(waitUntil([&] {
            return conflictNotices().size() == static_cast<std::size_t>(round);
        })) << ::testing::PrintToString(noticeNames());
        const Notice notice = conflictNotices().back();
        EXPECT_EQ(notice.identity.at(kNoticePathKey), "/" + std::string(item.volumePath));
        EXPECT_EQ(readFile(notice.identity.at(kNoticeRecoveredKey)), mine);
        EXPECT_EQ(readFile(notice.identity.at(kNoticeBaseKey)), loaded);
        // Editors that look before they write see the file changed: a later time.
        EXPECT_TRUE(waitUntil([&] { return modifiedAt(file) > shownBefore; }));
        // The volume now shows their text, kernel's cached pages too.
        EXPECT_EQ(readFile(file), theirs);
    }

    // Unchanged on the site since it was read: one request, as any save.
    site_->clearCommandLog();
    EXPECT_EQ(writeFile(file, "agreed text\n"), 0);
    EXPECT_EQ(itemText(item), "agreed text\n");
    EXPECT_EQ(site_->commandLog().size(), 1u);
    // And again: what the save sent is what the next one builds on.
    EXPECT_EQ(writeFile(file, "agreed again\n"), 0);
    EXPECT_EQ(itemText(item), "agreed again\n");
}

// After a conflict, a save that comes before anyone read the site's text through the
// volume (an editor's next Save, a tool that tries again) is a conflict too, without
// asking the site; once the text has been read, the next save goes through.
TEST_P(ConflictTest, AConflictHoldsUntilTheSitesTextIsRead) {
    const Item& item = GetParam();
    mount();
    const std::string file = at(item.volumePath);
    readFile(file);
    colleagueWrites(item, "theirs\n");
    EXPECT_EQ(writeFile(file, "mine\n"), EIO);

    site_->clearCommandLog();
    EXPECT_EQ(writeFile(file, "mine, again\n"), EIO);
    EXPECT_TRUE(site_->commandLog().empty());
    EXPECT_EQ(itemText(item), "theirs\n");
    EXPECT_TRUE(holds(copies("conflict"), "mine, again\n"));
    EXPECT_TRUE(waitUntil([&] { return conflictNotices().size() == 2; }));

    EXPECT_EQ(readFile(file), "theirs\n");
    EXPECT_EQ(writeFile(file, "mine, having read theirs\n"), 0);
    EXPECT_EQ(itemText(item), "mine, having read theirs\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConflictTest, ::testing::ValuesIn(kItems),
                         [](const ::testing::TestParamInfo<Item>& info) {
                             return std::string(info.param.name);
                         });

class SaveCheckTest : public ConflictFixture {};

const Item& kTemplate = kItems[0];

// A change that lands on the site after the volume decided what the save builds on and
// before the site writes (the devsite makes it just before carrying the save out) is a
// conflict: the site compares in the step that writes.
TEST_F(SaveCheckTest, AChangeJustBeforeTheWriteIsAConflict) {
    mount();
    const std::string file = at(kTemplate.volumePath);
    readFile(file);
    site_->control(
        {{"edit_before",
          {{"command", "update_template"}, {"template", "site/about"}, {"text", "theirs\n"}}}});
    EXPECT_EQ(writeFile(file, "mine\n"), EIO);
    EXPECT_EQ(itemText(kTemplate), "theirs\n");
    EXPECT_TRUE(waitUntil([&] { return conflictNotices().size() == 1; }));
    EXPECT_EQ(readFile(file), "theirs\n");
}

// A save whose answer never came may or may not have been carried out: the next save
// builds on either text, and a colleague's change made meanwhile is a conflict, even
// though the volume read the folder again from the site in between.
TEST_F(SaveCheckTest, ASaveWithoutAnAnswerBuildsOnEitherText) {
    mount();
    const std::string file = at(kTemplate.volumePath);
    readFile(file);
    for (const bool colleague : {false, true}) {
        SCOPED_TRACE(colleague ? "a colleague changed it meanwhile" : "nobody else");
        const std::string lost = colleague ? "lost answer 2\n" : "lost answer 1\n";
        site_->control({{"fail", {{"command", "update_template"}, {"mode", "lost_answer"}}}});
        EXPECT_EQ(writeFile(file, lost), EIO);
        EXPECT_EQ(itemText(kTemplate), lost); // carried out all the same
        if (colleague) {
            colleagueWrites(kTemplate, "theirs\n");
        }
        const std::string next = colleague ? "next 2\n" : "next 1\n";
        EXPECT_EQ(writeFile(file, next), colleague ? EIO : 0);
        EXPECT_EQ(itemText(kTemplate), colleague ? "theirs\n" : next);
    }
    EXPECT_TRUE(waitUntil([&] { return conflictNotices().size() == 1; }));
    EXPECT_EQ(readFile(file), "theirs\n");
}

// Against a module that cannot compare in the step that writes, the volume reads the
// site's text first: two requests, the same outcome. A check that cannot be made fails
// the save as any failed save does: nothing sent, the text kept.
TEST_F(SaveCheckTest, AnOlderModuleIsCheckedByReadingFirst) {
    site_->control({{"conditional_saves", false}});
    mount();
    const std::string file = at(kTemplate.volumePath);
    readFile(file);
    site_->clearCommandLog();
    EXPECT_EQ(writeFile(file, "unchanged there\n"), 0);
    EXPECT_EQ(commandsNamed(*site_, "read_template_data").size(), 1u);
    EXPECT_EQ(commandsNamed(*site_, "update_template").size(), 1u);
    EXPECT_FALSE(commandsNamed(*site_, "update_template")[0].at("data").contains(kExpectedTextKey));

    colleagueWrites(kTemplate, "theirs\n");
    site_->clearCommandLog();
    EXPECT_EQ(writeFile(file, "mine\n"), EIO);
    EXPECT_EQ(itemText(kTemplate), "theirs\n");
    EXPECT_TRUE(commandsNamed(*site_, "update_template").empty());
    EXPECT_TRUE(waitUntil([&] { return conflictNotices().size() == 1; }));
    EXPECT_EQ(readFile(file), "theirs\n");

    site_->control({{"fail", {{"command", "read_template_data"}, {"mode", "500"}}}});
    site_->clearCommandLog();
    EXPECT_EQ(writeFile(file, "not checked\n"), EIO);
    EXPECT_TRUE(commandsNamed(*site_, "update_template").empty());
    bool kept = false;
    for (const auto& [path, text] : filesBelow(data_.path() + "/Quillet/Recovered")) {
        kept = kept || text == "not checked\n";
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(waitUntil([&] { return sawNotice(FWKNotificationSaveFailed); }));
}

// Live mode compares too: what the volume last read of the template is what the save
// builds on (every read fetches it, and counts as loading it).
TEST_F(SaveCheckTest, LiveModeChecksToo) {
    mount({"-dontCacheData", "1"});
    const std::string file = at(kTemplate.volumePath);
    EXPECT_FALSE(readFile(file).empty());
    colleagueWrites(kTemplate, "theirs\n");
    EXPECT_EQ(writeFile(file, "mine\n"), EIO);
    EXPECT_EQ(itemText(kTemplate), "theirs\n");
    EXPECT_TRUE(waitUntil([&] { return conflictNotices().size() == 1; }));
    EXPECT_EQ(readFile(file), "theirs\n");
    EXPECT_EQ(writeFile(file, "mine, having read theirs\n"), 0);

    // A write into the file without truncating it starts from the site's text as it is
    // now; that fetch is no read of the writer's, so the save still builds on what the
    // writer read.
    colleagueWrites(kTemplate, "theirs, later\n");
    EXPECT_EQ(writeFile(file, "MINE", O_WRONLY), EIO);
    EXPECT_EQ(itemText(kTemplate), "theirs, later\n");
}

// A site owner who works alone turns the check off: against an older module a save is
// then one request, read nothing first. Where the site compares in the same step the
// check costs nothing, so it is made all the same.
TEST_F(SaveCheckTest, WithTheCheckOffOnlyAnOlderModuleGoesUnchecked) {
    const std::string file = at(kTemplate.volumePath);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older module" : "a module that compares");
        site_->control({{"conditional_saves", !older}});
        HelperProcess& helper = mount({"-checkBeforeSave", "0"});
        readFile(file);
        colleagueWrites(kTemplate, older ? "theirs, later\n" : "theirs\n");
        site_->clearCommandLog();
        EXPECT_EQ(writeFile(file, "mine\n"), older ? 0 : EIO);
        EXPECT_EQ(itemText(kTemplate), older ? "mine\n" : "theirs\n");
        EXPECT_TRUE(commandsNamed(*site_, "read_template_data").empty());
        EXPECT_EQ(commandsNamed(*site_, "update_template").size(), 1u);
        EXPECT_EQ(helper.log().find("without checking the site") != std::string::npos, older)
            << helper.log();
        ::kill(helper.pid(), SIGTERM);
        ASSERT_TRUE(helper.waitForExit()) << helper.log();
        ASSERT_TRUE(waitUntil([&] { return !mountedAt(mountPath_); }));
        notices_.clear();
    }
}

// Two volumes save one template from two threads, each reading it before every save: no
// text reported as saved is lost. The site carried out the saves one after the other;
// each one built on the text the one before it left there, the last one's text is what
// the site holds, and every save a writer was told had worked is one of them.
TEST_F(SaveCheckTest, TwoVolumesSavingOneTemplateLoseNothing) {
    TemporaryFolder otherRoot("quillet-mount-");
    mount();
    HelperProcess& second = startHelper(kEncodedPassword, {"-mountRoot", otherRoot.path()});
    ASSERT_TRUE(waitUntil([&] { return mountedAt(otherRoot.path() + "/" + kVolume); }))
        << second.log();
    const std::string files[] = {at(kTemplate.volumePath),
                                 otherRoot.path() + "/" + kVolume + "/" + kTemplate.volumePath};
    const std::string initial = itemText(kTemplate);
    site_->clearCommandLog();

    constexpr int kSaves = 25;
    std::vector<std::string> reportedSaved[2];
    std::atomic<int> failures{0};
    auto writer = [&](int volume) {
        for (int i = 0; i < kSaves; ++i) {
            readFile(files[volume]);
            const std::string text =
                "volume " + std::to_string(volume) + " save " + std::to_string(i) + "\n";
            const int result = writeFile(files[volume], text);
            if (result == 0) {
                reportedSaved[volume].push_back(text);
            } else if (result != EIO) {
                ++failures;
            }
        }
    };
    std::thread first(writer, 0);
    std::thread other(writer, 1);
    first.join();
    other.join();
    EXPECT_EQ(failures.load(), 0);

    std::vector<std::string> carriedOut;
    std::string onSite = initial;
    for (const auto& entry : commandsNamed(*site_, "update_template")) {
        if (entry.value("outcome", "") != "ok") {
            continue;
        }
        const nlohmann::json& data = entry.at("data");
        const nlohmann::json& expected = data.at(kExpectedTextKey);
        EXPECT_NE(std::find(expected.begin(), expected.end(), digestOf(onSite)), expected.end())
            << "a save replaced \"" << onSite << "\" without having built on it";
        onSite = stringFromBytes(dataFromBase64String(textValue(data, "template_data")));
        carriedOut.push_back(onSite);
    }
    EXPECT_EQ(itemText(kTemplate), onSite);
    std::vector<std::string> reported = reportedSaved[0];
    reported.insert(reported.end(), reportedSaved[1].begin(), reportedSaved[1].end());
    std::sort(reported.begin(), reported.end());
    std::sort(carriedOut.begin(), carriedOut.end());
    EXPECT_EQ(reported, carriedOut);
    // Both got saves through: reading after a conflict lets a writer go on.
    EXPECT_FALSE(reportedSaved[0].empty());
    EXPECT_FALSE(reportedSaved[1].empty());
    detachIfMounted(otherRoot.path() + "/" + kVolume);
}

} // namespace
