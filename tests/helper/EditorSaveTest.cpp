// Real editors and tools save a template through a real mount, each the way it saves
// everywhere (editor-saves.md records the request sequences): every save must reach
// the site as exactly one update of the same template, with its id and settings, and
// create, rename or remove nothing there.
//
// The volume is mounted under /var/tmp, not /tmp: vim's 'backupskip' covers /tmp and
// would hide its rename-to-backup save. Each tool runs with a HOME of its own (no
// personal settings) and TMPDIR=/tmp.
#include "HelperProcess.h"
#include "HelperTestSupport.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

using namespace quillet;
using namespace quillet::test;

namespace {

constexpr const char* kEncodedPassword = "s3cret%20pass";
constexpr const char* kOldText = "<p>hello</p>\n<p>second line</p>\n";
constexpr const char* kNewText = "<p>hello world</p>\n<p>second line</p>\n";

struct SaveCase {
    const char* name;
    std::vector<std::string> tools; // programs that must be on the PATH
    const char* script;             // bash, with $F the file, $NEW a local copy of the new text
    std::size_t updates = 1;        // the update commands the site receives
    const char* leftOver = nullptr; // a scratch file the tool leaves beside the file
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

// Shell functions the scripts use. in_terminal runs an interactive program in a tmux
// terminal of its own, types the keys once $READY shows on the screen, and waits (a
// minute at most) for the program to end; it fails when the program did.
constexpr const char* kPrelude = R"sh(
in_terminal() {
  local command=$1; shift
  local socket="$WORK/tmux.sock"
  rm -f "$WORK/exit"
  tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 30 "$command; echo \$? > '$WORK/exit'"
  if [ $# -gt 0 ]; then
    for _ in $(seq 300); do
      tmux -S "$socket" capture-pane -p 2>/dev/null | grep -q "$READY" && break
      sleep 0.1
    done
    tmux -S "$socket" send-keys "$@"
  fi
  for _ in $(seq 600); do [ -f "$WORK/exit" ] && break; sleep 0.1; done
  tmux -S "$socket" kill-server 2>/dev/null || true
  [ "$(cat "$WORK/exit" 2>/dev/null)" = 0 ]
}
)sh";

const SaveCase kCases[] = {
    // Rename to index.php~, write a new index.php, remove the backup; 4913 probe; swap.
    {"VimDefault", {"vim", "tmux"}, R"(in_terminal "vim -c 's/hello/hello world/' -c wq '$F'")"},
    // Copy to index.php~, truncate and write the file in place.
    {"VimBackupcopyYes",
     {"vim", "tmux"},
     R"(in_terminal "vim -c 'set backupcopy=yes' -c 's/hello/hello world/' -c wq '$F'")"},
    {"VimNoBackup",
     {"vim", "tmux"},
     R"(in_terminal "vim -c 'set nobackup nowritebackup' -c 's/hello/hello world/' -c wq '$F'")"},
    // In place with O_TRUNC; its lock file shares vim's swap name.
    {"Nano", {"nano", "tmux"}, R"(READY="GNU nano" in_terminal "nano +1,9 '$F'" " world" C-s C-x)"},
    // First save of a session: rename to index.php~ (which stays), a new file, a lock.
    {"EmacsBatch",
     {"emacs"},
     R"(emacs --batch --eval '(with-current-buffer (find-file-noselect (getenv "F"))
         (goto-char (point-min)) (search-forward "hello") (insert " world") (save-buffer))')",
     1,
     "index.php~"},
    {"SedInPlace", {"sed"}, R"(sed -i 's/hello/hello world/' "$F")"},
    {"PerlInPlace", {"perl"}, R"(perl -pi -e 's/hello/hello world/' "$F")"},
    {"PythonInPlace",
     {"python3"},
     R"(python3 -c 'import os; p = os.environ["F"]; t = open(p).read()
open(p, "w").write(t.replace("hello", "hello world"))')"},
    {"PythonAtomic",
     {"python3"},
     R"(python3 -c 'import os, tempfile
p = os.environ["F"]
text = open(p).read().replace("hello", "hello world")
with tempfile.NamedTemporaryFile("w", dir=os.path.dirname(p), delete=False) as f:
    f.write(text)
os.replace(f.name, p)')"},
    {"Rsync", {"rsync"}, R"(rsync "$NEW" "$F")"},
    {"RsyncInPlace", {"rsync"}, R"(rsync --inplace "$NEW" "$F")"},
    {"Cp", {"cp"}, R"(cp "$NEW" "$F")"},
    // bash flushes the still empty file before the first write.
    {"ShellRedirect", {"bash"}, R"(printf '<p>hello world</p>\n<p>second line</p>\n' > "$F")"},
    {"CatRedirect", {"cat"}, R"(cat "$NEW" > "$F")"},
    // A temporary .goutputstream-XXXXXX, renamed over the file before it is closed.
    {"GioSave", {"gio"}, R"(gio save "$F" < "$NEW")"},
    // The backup by link fails here (EPERM), so gio renames the file to index.php~.
    {"GioSaveBackup", {"gio"}, R"(gio save -b "$F" < "$NEW")", 1, "index.php~"},
    {"QSaveFile", {"qsavefile_write"}, R"(qsavefile_write "$F" < "$NEW")"},
    // Across filesystems mv unlinks the file and creates it again.
    {"MvFromAnotherFilesystem", {"mv"}, R"(cp "$NEW" "$WORK/moving" && mv "$WORK/moving" "$F")"},
    // So does git checkout (its repository lives outside the volume).
    {"GitCheckout",
     {"git"},
     R"(mkdir "$WORK/tree" && cp "$NEW" "$WORK/tree/index.php"
git --git-dir="$WORK/repo" init -q
git --git-dir="$WORK/repo" --work-tree="$WORK/tree" add index.php
git --git-dir="$WORK/repo" --work-tree="$DIR" checkout -- index.php)"},
    // Two commands: the file really is empty and closed between them, so that empty
    // text is a save of its own.
    {"TruncateThenAppend", {"truncate", "cat"}, R"(truncate -s 0 "$F" && cat "$NEW" >> "$F")", 2},
};

// On the PATH the scripts run with: the build's programs first, then the test's own.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(QUILLET_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin");
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t colon = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, colon - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = colon + 1;
    }
    return false;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

long long idOf(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    if (value.is_string()) {
        try {
            return std::stoll(value.get<std::string>());
        } catch (const std::exception&) {
        }
    }
    return -1;
}

class EditorSaveTest : public ::testing::TestWithParam<SaveCase> {
  protected:
    void SetUp() override {
        for (const std::string& tool : GetParam().tools) {
            if (!onPath(tool)) {
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
            }
        }
        ASSERT_FALSE(root_.path().empty());
        ASSERT_FALSE(work_.path().empty());
        site_ = std::make_unique<DevsiteProcess>(
            std::vector<std::string>{"--username", kUser, "--password", kPassword});
        ASSERT_TRUE(site_->running());
        mountPath_ = root_.path() + "/127.0.0.1";
        helper_ = std::make_unique<HelperProcess>(
            std::vector<std::string>{"--args", "-admin_url", site_->cpURL(), "-username", kUser,
                                     "-mountRoot", root_.path()},
            kEncodedPassword, work_.path() + "/helper.log",
            std::vector<std::string>{"XDG_DATA_HOME=" + work_.path() + "/data"});
        ASSERT_TRUE(waitUntil([this] {
            return mountedAt(mountPath_) && std::filesystem::exists(file());
        })) << helper_->log();
    }

    void TearDown() override {
        if (helper_) {
            expectNoSanitizerReport(*helper_);
        }
        detachIfMounted(mountPath_);
        helper_.reset();
    }

    std::string file() const { return mountPath_ + "/site/index.php"; }

    // Runs the case's script; its exit status.
    int runScript(const std::string& script) {
        const std::string home = work_.path() + "/home";
        std::filesystem::create_directories(home);
        writeText(work_.path() + "/new.txt", kNewText);
        writeText(work_.path() + "/case.sh", std::string(kPrelude) + script + "\n");
        const std::string command = "cd '" + work_.path() + "' && env HOME='" + home +
                                    "' TMPDIR=/tmp WORK='" + work_.path() + "' F='" + file() +
                                    "' DIR='" + mountPath_ + "/site' NEW='" + work_.path() +
                                    "/new.txt' PATH='" + QUILLET_BIN_DIR + ":" +
                                    (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") +
                                    "' timeout 120 bash -e case.sh > case.log 2>&1";
        return std::system(command.c_str());
    }

    std::unique_ptr<DevsiteProcess> site_;
    TemporaryFolder root_{"quillet-saves-", "/var/tmp"};
    TemporaryFolder work_{"quillet-tools-", "/var/tmp"};
    std::string mountPath_;
    std::unique_ptr<HelperProcess> helper_;
};

TEST_P(EditorSaveTest, SendsOneUpdateOfTheSameTemplate) {
    const SaveCase& c = GetParam();
    writeText(file(), kOldText);
    ASSERT_EQ(siteText(*site_, "site", "index"), kOldText);
    const nlohmann::json before = siteShape(*site_);
    const long long id = siteTemplate(*site_, "site", "index")->value("id", 0LL);
    site_->clearCommandLog();

    ASSERT_EQ(runScript(c.script), 0) << readText(work_.path() + "/case.log");

    EXPECT_EQ(readText(file()), kNewText);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mountPath_ + "/site")) {
        names.insert(entry.path().filename().string());
    }
    std::set<std::string> expected{"index.php", "about.html", "contact.php", "search.php",
                                   "robots"};
    if (c.leftOver) {
        expected.insert(c.leftOver);
    }
    EXPECT_EQ(names, expected);

    // Unmounting carries out whatever removal still waits, so the log is complete.
    ::kill(helper_->pid(), SIGTERM);
    ASSERT_TRUE(helper_->waitForExit()) << helper_->log();
    EXPECT_EQ(helper_->exitCode(), 0) << helper_->log();

    EXPECT_EQ(siteText(*site_, "site", "index"), kNewText);
    EXPECT_EQ(siteShape(*site_), before); // same ids, names and settings; nothing new
    EXPECT_TRUE(namespaceCommands(*site_).empty())
        << ::testing::PrintToString(namespaceCommands(*site_));
    const auto updates = commandsNamed(*site_, "update_template");
    EXPECT_EQ(updates.size(), c.updates) << site_->commandLog().dump(1);
    // Each one request, which says what it built on: nothing is read first.
    EXPECT_TRUE(commandsNamed(*site_, "read_template_data").empty()) << site_->commandLog().dump(1);
    for (const auto& update : updates) {
        EXPECT_TRUE(update["data"].contains(kExpectedTextKey)) << update.dump();
        EXPECT_EQ(idOf(update["data"].value("id", nlohmann::json())), id);
        EXPECT_EQ(update.value("status", 0), 200);
    }
    EXPECT_FALSE(std::filesystem::exists(work_.path() + "/data/Quillet/Recovered"))
        << "a save failed, or a template went, and its text was kept";
}

// vim's default save after the site refused the text: vim removes its new file and
// renames the backup back. The template is as it was, nothing on the site was made or
// removed, and the refused text is in the recovery folder.
class VimRefusedSaveTest : public EditorSaveTest {};

TEST_P(VimRefusedSaveTest, LeavesTheTemplateAsItWas) {
    writeText(file(), kOldText);
    const nlohmann::json before = siteShape(*site_);
    site_->clearCommandLog();
    ASSERT_TRUE(site_->control({{"fail", {{"command", "update_template"}, {"mode", "500"}}}})
                    .value("success", false));

    // ":w" fails (E667) and vim waits at its hit-enter prompt; then quit without saving.
    ASSERT_EQ(runScript(GetParam().script), 0) << readText(work_.path() + "/case.log");

    EXPECT_EQ(readText(file()), kOldText);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mountPath_ + "/site")) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"index.php", "about.html", "contact.php", "search.php",
                                            "robots"}));
    ::kill(helper_->pid(), SIGTERM);
    ASSERT_TRUE(helper_->waitForExit()) << helper_->log();
    EXPECT_EQ(siteText(*site_, "site", "index"), kOldText);
    EXPECT_EQ(siteShape(*site_), before);
    EXPECT_TRUE(namespaceCommands(*site_).empty())
        << ::testing::PrintToString(namespaceCommands(*site_));
    EXPECT_EQ(commandsNamed(*site_, "update_template").size(), 1u); // the refused one
    std::set<std::string> kept;
    for (const auto& [path, text] : filesBelow(work_.path() + "/data/Quillet/Recovered")) {
        kept.insert(text);
    }
    EXPECT_EQ(kept, std::set<std::string>{kNewText});
}

const SaveCase kRefusedCases[] = {
    {"VimDefault",
     {"vim", "tmux"},
     R"(READY="ENTER" in_terminal "vim -c 's/hello/hello world/' -c w '$F'" Enter ":qa!" Enter)"},
};

INSTANTIATE_TEST_SUITE_P(Tools, VimRefusedSaveTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Tools, EditorSaveTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
