// A save never silently replaces a change made on the site since the volume loaded the
// item: whichever way the writer saves, the save fails where the writer sees it, the
// site keeps the colleague's text, the writer's text is kept as a conflict copy, and the
// volume shows the site's text from then on.
#include "MountFixture.h"

#include "platform/Subprocess.h"

#include <filesystem>

using namespace quillet;
using namespace quillet::test;

namespace {

struct Item {
    const char* name;
    const char* volumePath; // below the volume
    const char* editKey;    // the devsite's "edit" names it so
    const char* editName;
    const char* readCommand;
    const char* updateCommand;
};

const Item kItems[] = {
    {"Template", "site/about.html", "template", "site/about", "read_template_data",
     "update_template"},
    {"Snippet", "Snippets /snp_sidebar.php", "snippet", "snp_sidebar", "read_snippet_data",
     "update_snippet"},
    {"Variable", "Global Variables /gv_tagline.php", "variable", "gv_tagline", "read_variable_data",
     "update_variable"},
};

void PrintTo(const Item& item, std::ostream* os) {
    *os << item.name;
}

// How the writer saves: what the shell's ">" does, an editor's temporary file renamed
// over the item, and Python writing in place.
enum class Writer { Redirect, TemporaryAndRename, Python };

class ConflictTest : public MountFixture, public ::testing::WithParamInterface<Item> {
  protected:
    std::string itemText() const {
        const Item& item = GetParam();
        const nlohmann::json state = site_->state();
        if (std::string_view(item.editKey) == "template") {
            const std::string path = item.editName;
            return siteText(*site_, path.substr(0, path.find('/')), path.substr(path.find('/') + 1))
                .value_or("");
        }
        for (const auto& record : state.value(std::string(item.editKey) + "s", nlohmann::json())) {
            if (record.value("name", "") == item.editName) {
                return record.value("data", "");
            }
        }
        return {};
    }
    void colleagueWrites(const std::string& text) {
        const Item& item = GetParam();
        const nlohmann::json answer =
            site_->control({{"edit", {{item.editKey, item.editName}, {"text", text}}}});
        ASSERT_TRUE(answer.value("success", false)) << answer.dump();
    }
    // The writer's save; 0, or the errno (or exit status) it failed with.
    int save(Writer writer, const std::string& text) {
        const std::string path = at(GetParam().volumePath);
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
    std::vector<std::pair<std::string, std::string>> conflictCopies() const {
        std::vector<std::pair<std::string, std::string>> copies;
        for (auto& [path, text] : filesBelow(data_.path() + "/Quillet/Recovered")) {
            if (std::filesystem::path(path).filename().string().find("conflict") !=
                std::string::npos) {
                copies.emplace_back(path, text);
            }
        }
        return copies;
    }
    std::size_t conflictNotices() const {
        std::size_t count = 0;
        for (const Notice& notice : notices_) {
            if (notice.name == FWKNotificationSaveConflict) {
                ++count;
                EXPECT_EQ(notice.identity.at(kNoticePathKey),
                          "/" + std::string(GetParam().volumePath));
            }
        }
        return count;
    }
};

TEST_P(ConflictTest, AColleaguesChangeIsNeverSavedOver) {
    const Item& item = GetParam();
    if (!findExecutable("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    mount();
    int round = 0;
    for (const Writer writer : {Writer::Redirect, Writer::TemporaryAndRename, Writer::Python}) {
        SCOPED_TRACE(round);
        ++round;
        const std::string theirs = "colleague's text " + std::to_string(round) + "\n";
        const std::string mine = "my text " + std::to_string(round) + "\n";
        readFile(at(item.volumePath)); // the writer opens the item
        colleagueWrites(theirs);
        site_->clearCommandLog();

        EXPECT_NE(save(writer, mine), 0);

        EXPECT_EQ(itemText(), theirs);
        EXPECT_TRUE(commandsNamed(*site_, item.updateCommand).empty());
        EXPECT_EQ(commandsNamed(*site_, item.readCommand).size(), 1u);
        ASSERT_EQ(conflictCopies().size(), static_cast<std::size_t>(round));
        bool kept = false;
        for (const auto& [path, text] : conflictCopies()) {
            kept = kept || text == mine;
        }
        EXPECT_TRUE(kept);
        EXPECT_TRUE(waitUntil([&] { return conflictNotices() == static_cast<std::size_t>(round); }))
            << ::testing::PrintToString(noticeNames());
        // The volume now shows their text, kernel's cached pages too.
        EXPECT_EQ(readFile(at(item.volumePath)), theirs);
    }

    // Unchanged on the site since: one reading request and one update, as any save.
    site_->clearCommandLog();
    EXPECT_EQ(writeFile(at(item.volumePath), "agreed text\n"), 0);
    EXPECT_EQ(itemText(), "agreed text\n");
    EXPECT_EQ(commandsNamed(*site_, item.readCommand).size(), 1u);
    EXPECT_EQ(commandsNamed(*site_, item.updateCommand).size(), 1u);
    // And again: what the save sent is what the volume holds.
    EXPECT_EQ(writeFile(at(item.volumePath), "agreed again\n"), 0);
    EXPECT_EQ(itemText(), "agreed again\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConflictTest, ::testing::ValuesIn(kItems),
                         [](const ::testing::TestParamInfo<Item>& info) {
                             return std::string(info.param.name);
                         });

class SaveCheckTest : public MountFixture {};

// A check that cannot be made fails the save as any failed save does: nothing sent,
// the text kept.
TEST_F(SaveCheckTest, ACheckThatCannotBeMadeFailsTheSave) {
    mount();
    readFile(at("site/about.html"));
    site_->control({{"fail", {{"command", "read_template_data"}, {"mode", "500"}}}});
    site_->clearCommandLog();
    EXPECT_EQ(writeFile(at("site/about.html"), "not checked\n"), EIO);
    EXPECT_TRUE(commandsNamed(*site_, "update_template").empty());
    bool kept = false;
    for (const auto& [path, text] : filesBelow(data_.path() + "/Quillet/Recovered")) {
        kept = kept || text == "not checked\n";
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(waitUntil([&] { return sawNotice(FWKNotificationSaveFailed); }));
    EXPECT_FALSE(sawNotice(FWKNotificationSaveConflict));
}

// Live mode checks too: what the volume last read of the template is what it compares.
TEST_F(SaveCheckTest, LiveModeChecksToo) {
    mount({"-dontCacheData", "1"});
    EXPECT_FALSE(readFile(at("site/about.html")).empty());
    site_->control({{"edit", {{"template", "site/about"}, {"text", "theirs\n"}}}});
    site_->clearCommandLog();
    EXPECT_EQ(writeFile(at("site/about.html"), "mine\n"), EIO);
    EXPECT_EQ(siteText(*site_, "site", "about"), "theirs\n");
    EXPECT_TRUE(commandsNamed(*site_, "update_template").empty());
    EXPECT_TRUE(waitUntil([&] { return sawNotice(FWKNotificationSaveConflict); }));
    EXPECT_EQ(readFile(at("site/about.html")), "theirs\n");
}

// A site owner who works alone turns the check off: a save is one update, no reading.
TEST_F(SaveCheckTest, WithTheCheckOffASaveIsOneUpdate) {
    HelperProcess& helper = mount({"-checkBeforeSave", "0"});
    readFile(at("site/about.html"));
    site_->control({{"edit", {{"template", "site/about"}, {"text", "theirs\n"}}}});
    site_->clearCommandLog();
    EXPECT_EQ(writeFile(at("site/about.html"), "mine\n"), 0);
    EXPECT_EQ(siteText(*site_, "site", "about"), "mine\n");
    EXPECT_TRUE(commandsNamed(*site_, "read_template_data").empty());
    EXPECT_EQ(commandsNamed(*site_, "update_template").size(), 1u);
    EXPECT_NE(helper.log().find("without checking the site"), std::string::npos);
}

} // namespace
