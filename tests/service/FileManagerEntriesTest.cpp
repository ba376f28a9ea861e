// "Quillet Info" in the file managers: each entry lands where its file manager looks,
// starts the lookwell that installed it with the selected items (checked by running
// each entry's command as its file manager would), is hidden or removes itself once
// that lookwell is gone, names the next lookwell that installs the entries, is written
// again only when it differs, and the user's own Thunar actions stay.
#include "LookwellTestSupport.h"

#include "platform/Subprocess.h"
#include "platform/XDGFolders.h"
#include "service/FileManagerEntries.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sys/stat.h>

using namespace quillet;
using namespace quillet::lookwell;
using namespace quillet::test;

namespace {

const std::string kShare = QUILLET_SHARE_DIR;

// The value of a key in one group of a desktop-entry file.
std::optional<std::string> desktopValue(const std::string& text, const std::string& group,
                                        const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    std::string current;
    while (std::getline(lines, line)) {
        if (line.starts_with("[") && line.ends_with("]")) {
            current = line.substr(1, line.size() - 2);
        } else if (current == group && line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

// A string list of a key file as GLib's GKeyFile reads it (Nemo's Dependencies), through
// python3-gi.
std::optional<std::vector<std::string>>
keyFileList(const std::string& path, const std::string& group, const std::string& key) {
    const std::optional<ProgramOutput> glib = runProgram(
        {"/usr/bin/python3", "-c",
         "import sys, gi\ngi.require_version('GLib', '2.0')\nfrom gi.repository import GLib\n"
         "k = GLib.KeyFile()\nk.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
         "sys.stdout.write(''.join(v + '\\0' for v in k.get_string_list(sys.argv[2], "
         "sys.argv[3])))\n",
         path, group, key},
        std::chrono::seconds(30));
    if (!glib || !glib->exitedWith(0)) {
        return std::nullopt;
    }
    std::vector<std::string> values;
    std::istringstream listed(glib->output);
    for (std::string value; std::getline(listed, value, '\0');) {
        values.push_back(value);
    }
    return values;
}

// A string value of a key file as GLib's GKeyFile reads it (Nemo and the file-manager
// actions read theirs so): through python3-gi where it is installed, else by the escapes
// of the format (\s \n \t \r \\).
std::optional<std::string> keyFileString(const std::string& path, const std::string& group,
                                         const std::string& key) {
    const std::optional<ProgramOutput> glib = runProgram(
        {"/usr/bin/python3", "-c",
         "import sys, gi\ngi.require_version('GLib', '2.0')\nfrom gi.repository import GLib\n"
         "k = GLib.KeyFile()\nk.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
         "sys.stdout.write(k.get_string(sys.argv[2], sys.argv[3]))\n",
         path, group, key},
        std::chrono::seconds(30));
    if (glib && glib->exitedWith(0)) {
        return glib->output;
    }
    const std::optional<std::string> raw =
        desktopValue(readWholeFile(path).value_or(""), group, key);
    if (!raw) {
        return std::nullopt;
    }
    std::string value;
    for (std::size_t i = 0; i < raw->size(); ++i) {
        if ((*raw)[i] != '\\' || i + 1 == raw->size()) {
            value += (*raw)[i];
            continue;
        }
        const char escaped = (*raw)[++i];
        const std::map<char, char> escapes = {
            {'s', ' '}, {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'\\', '\\'}};
        value += escapes.contains(escaped) ? escapes.at(escaped) : escaped;
    }
    return value;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class FileManagerEntriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(home_.path().empty());
        // An install folder that every format has to quote, each by its own rules: a
        // space, a backslash (a key file's escape), a "%" (a field code of an Exec line),
        // quotes, what a shell would expand and a ";" (a key file's list separator).
        const std::string folder = home_.path() + "/Quillet Apps \\s 100% \"q\" $HOME `id`;";
        ASSERT_TRUE(makeFolders(folder));
        program_ = folder + "/lookwell's \"copy\" $1";
        // It keeps its arguments NUL-separated: a line break may be part of one.
        ASSERT_TRUE(writeFileAtomically(program_,
                                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; "
                                        "done > \"$LOOKWELL_ARGUMENTS.tmp\"\n"
                                        "mv \"$LOOKWELL_ARGUMENTS.tmp\" \"$LOOKWELL_ARGUMENTS\"\n",
                                        0755));
        arguments_ = home_.path() + "/arguments";
        ::setenv("LOOKWELL_ARGUMENTS", arguments_.c_str(), 1);
    }

    FileManagerEntries entries() const {
        return FileManagerEntries(kShare + "/lookwell/entries", kShare + "/lookwell/images",
                                  program_, {dataHome(), configHome()});
    }
    std::string dataHome() const { return home_.path() + "/data"; }
    std::string configHome() const { return home_.path() + "/config"; }

    // The scripts of the Scripts menus, each with the prefix of the variables its file
    // manager hands the selection in (NAUTILUS_SCRIPT_SELECTED_URIS, ...).
    std::vector<std::pair<std::string, std::string>> scripts() const {
        return {{dataHome() + "/nautilus/scripts/Quillet Info", "NAUTILUS"},
                {configHome() + "/caja/scripts/Quillet Info", "CAJA"}};
    }

    // Every file the entries are installed in.
    std::vector<std::string> entryFiles() const {
        return {dataHome() + "/applications/lookwell.desktop",
                dataHome() + "/kio/servicemenus/lookwell.desktop",
                dataHome() + "/nautilus/scripts/Quillet Info",
                configHome() + "/caja/scripts/Quillet Info",
                dataHome() + "/nemo/actions/lookwell.nemo_action",
                dataHome() + "/file-manager/actions/lookwell.desktop",
                configHome() + "/Thunar/uca.xml"};
    }

    // `lookwell --install-file-manager-entries` of the build tree, without a display, for
    // this test's folders; its exit code, its output in install.log.
    int runLookwellInstall() {
        Subprocess::Options options;
        options.arguments = {std::string(QUILLET_BIN_DIR) + "/lookwell",
                             "--install-file-manager-entries"};
        options.environment = {{"XDG_DATA_HOME", dataHome()}, {"XDG_CONFIG_HOME", configHome()}};
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        options.standardOutput = options.standardError = Subprocess::Stream::File;
        options.standardOutputFile = options.standardErrorFile = home_.path() + "/install.log";
        std::unique_ptr<Subprocess> process = Subprocess::start(options);
        EXPECT_TRUE(process);
        const std::optional<int> status =
            process ? process->waitFor(std::chrono::seconds(60)) : std::nullopt;
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    // Runs a command and returns the arguments the program got (it may start the program
    // and return before the program has run).
    std::vector<std::string> argumentsOfRun(const std::vector<std::string>& command) {
        ::unlink(arguments_.c_str());
        const std::optional<ProgramOutput> run = runProgram(command, std::chrono::seconds(30));
        if (!run || !run->exitedWith(0)) {
            ADD_FAILURE() << command.front() << " failed";
            return {};
        }
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(arguments_); }));
        std::vector<std::string> received;
        std::istringstream recorded(readWholeFile(arguments_).value_or(""));
        for (std::string argument; std::getline(recorded, argument, '\0');) {
            received.push_back(argument);
        }
        return received;
    }

    // A command line of Nemo or Thunar run the way they run it: the selection's paths
    // put in for %F, each quoted, then split as a shell splits words.
    std::vector<std::string> argumentsOfCommandLine(std::string command) {
        const std::size_t selection = command.find("%F");
        EXPECT_NE(selection, std::string::npos) << command;
        command.replace(selection, 2, "'/v/site/index.php' '/v/a b'\\''s'");
        return argumentsOfRun({"/bin/sh", "-c", replaced(command, "%%", "%")});
    }

    static std::string replaced(std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        return text;
    }

    TemporaryFolder home_{"lookwell-home-"};
    std::string program_;
    std::string arguments_;
};

TEST_F(FileManagerEntriesTest, EveryEntryStartsThisLookwellWithTheSelection) {
    FileManagerEntries installer = entries();
    std::string error;
    ASSERT_TRUE(installer.install(&error)) << error;
    EXPECT_EQ(installer.written().size(), 8u);
    const std::vector<std::string> selection = {"/v/site/index.php", "/v/a b's"};
    // Every entry ends lookwell's options before the items: a file may be named -platform.
    const std::vector<std::string> asItems = {"--", selection[0], selection[1]};

    // The desktop entry: valid, hidden from menus, and started as the desktop starts it.
    const std::string desktopEntry = dataHome() + "/applications/lookwell.desktop";
    EXPECT_EQ(modeOf(desktopEntry), 0644u);
    const std::optional<ProgramOutput> validation =
        runProgram({"desktop-file-validate", desktopEntry}, std::chrono::seconds(30));
    ASSERT_TRUE(validation) << "desktop-file-validate is missing (desktop-file-utils)";
    EXPECT_TRUE(validation->exitedWith(0)) << validation->output;
    const std::string desktopText = *readWholeFile(desktopEntry);
    EXPECT_EQ(desktopValue(desktopText, "Desktop Entry", "NoDisplay"), "true");
    EXPECT_EQ(desktopValue(desktopText, "Desktop Entry", "Name"), "Quillet Info");
    EXPECT_EQ(argumentsOfRun({"gio", "launch", desktopEntry, selection[0], selection[1]}), asItems);

    // Dolphin's service menu: executable, or Dolphin ignores it; its action runs the
    // same way (its Exec follows the desktop-entry rules).
    const std::string serviceMenu = dataHome() + "/kio/servicemenus/lookwell.desktop";
    EXPECT_EQ(modeOf(serviceMenu), 0755u);
    const std::string menuText = *readWholeFile(serviceMenu);
    EXPECT_EQ(desktopValue(menuText, "Desktop Entry", "Type"), "Service");
    EXPECT_EQ(desktopValue(menuText, "Desktop Entry", "MimeType"), "all/all;");
    EXPECT_EQ(desktopValue(menuText, "Desktop Entry", "Actions"), "quilletInfo;");
    EXPECT_EQ(desktopValue(menuText, "Desktop Action quilletInfo", "Name"), "Quillet Info");
    const std::optional<std::string> menuExec =
        desktopValue(menuText, "Desktop Action quilletInfo", "Exec");
    ASSERT_TRUE(menuExec);
    const std::string launcher = home_.path() + "/dolphin-action.desktop";
    ASSERT_TRUE(writeFileAtomically(
        launcher, "[Desktop Entry]\nType=Application\nName=Test\nExec=" + *menuExec + "\n"));
    const std::optional<ProgramOutput> launcherValidation =
        runProgram({"desktop-file-validate", launcher}, std::chrono::seconds(30));
    EXPECT_TRUE(launcherValidation && launcherValidation->exitedWith(0))
        << (launcherValidation ? launcherValidation->output : "");
    EXPECT_EQ(argumentsOfRun({"gio", "launch", launcher, selection[0], selection[1]}), asItems);

    // The script of Nautilus's and Caja's Scripts menus reads the selection from its
    // variable, one URI a line; without it, from its arguments.
    for (const auto& [script, manager] : scripts()) {
        EXPECT_EQ(modeOf(script), 0755u) << script;
        EXPECT_EQ(argumentsOfRun({"env",
                                  manager + "_SCRIPT_SELECTED_URIS=file:///v/site/index.php\n"
                                            "file:///v/a%20b's\n",
                                  script, "index.php", "a b's"}),
                  asItems)
            << manager;
        EXPECT_EQ(argumentsOfRun({script, "-index.php"}),
                  (std::vector<std::string>{"--", "-index.php"}));
    }

    // Nemo's action and Thunar's custom action.
    const std::string nemoAction = dataHome() + "/nemo/actions/lookwell.nemo_action";
    const std::string nemoText = *readWholeFile(nemoAction);
    EXPECT_EQ(desktopValue(nemoText, "Nemo Action", "Selection"), "notnone");
    EXPECT_EQ(desktopValue(nemoText, "Nemo Action", "Extensions"), "any;");
    const std::optional<std::string> nemoCommand = keyFileString(nemoAction, "Nemo Action", "Exec");
    ASSERT_TRUE(nemoCommand);
    EXPECT_EQ(argumentsOfCommandLine(*nemoCommand), asItems);

    const std::string actions = configHome() + "/Thunar/uca.xml";
    const std::string actionsText = *readWholeFile(actions);
    const std::size_t command = actionsText.find("<command>");
    const std::size_t commandEnd = actionsText.find("</command>");
    ASSERT_NE(command, std::string::npos) << actionsText;
    std::string thunarCommand = actionsText.substr(command + 9, commandEnd - command - 9);
    thunarCommand =
        replaced(replaced(replaced(thunarCommand, "&lt;", "<"), "&gt;", ">"), "&amp;", "&");
    EXPECT_EQ(argumentsOfCommandLine(thunarCommand), asItems);
    EXPECT_NE(actionsText.find("<unique-id>com.fernwick.Lookwell.QuilletInfo</unique-id>"),
              std::string::npos);

    EXPECT_EQ(readWholeFile(dataHome() + "/icons/hicolor/128x128/apps/com.fernwick.Lookwell.png"),
              readWholeFile(kShare + "/lookwell/images/lookwell.png"));
}

// Nautilus (and Caja) gives a script the selection twice, one item a line: as paths,
// where a line break in a name splits it in two, and as URIs, where it is %0A. Each
// selected file reaches lookwell as exactly its own path; what is no local file is left
// out.
TEST_F(FileManagerEntriesTest, TheNautilusScriptPassesExactlyTheSelectedFiles) {
    ASSERT_TRUE(entries().install());
    const std::pair<std::string, std::optional<std::string>> selection[] = {
        {"file:///v/site/decoy%0Aindex", "/v/site/decoy\nindex"},
        {"file:///v/site/evil%0A/etc/passwd", "/v/site/evil\n/etc/passwd"},
        {"file:///v/Snippets%20/a%20b's%20100%25.html", "/v/Snippets /a b's 100%.html"},
        {"file:///v/site/back%5Cslash%09%22q%22$HOME*", "/v/site/back\\slash\t\"q\"$HOME*"},
        {"file:///v/site/-platform", "/v/site/-platform"},
        {"file:///v/site/%C3%BCber%E2%9C%93", "/v/site/\u00fcber\u2713"},
        {"file:///v/site/trailing%0A", "/v/site/trailing\n"},
        {"file://localhost/v/site/index.php", "/v/site/index.php"},
        {"sftp://example.com/v/remote.php", std::nullopt},
        {"trash:///deleted.php", std::nullopt},
        {"file://example.com/v/elsewhere.php", std::nullopt},
    };
    std::string uris;
    std::string paths;
    std::vector<std::string> names;
    std::vector<std::string> expected = {"--"};
    for (const auto& [uri, path] : selection) {
        uris += uri + "\n";
        if (path) {
            paths += *path + "\n";
            names.push_back(std::filesystem::path(*path).filename().string());
            expected.push_back(*path);
        }
    }
    for (const auto& [script, manager] : scripts()) {
        std::vector<std::string> command = {"env", manager + "_SCRIPT_SELECTED_URIS=" + uris,
                                            manager + "_SCRIPT_SELECTED_FILE_PATHS=" + paths,
                                            script};
        command.insert(command.end(), names.begin(), names.end());
        EXPECT_EQ(argumentsOfRun(command), expected) << manager;
    }
}

// The freedesktop file-manager action, which PCManFM, PCManFM-Qt and Caja-Actions read:
// a key file as GLib reads it, a desktop file but for what makes it an action, and a
// command that starts this lookwell with the selection once the file manager has put in
// its "%" codes ("%%" for "%") and split it as a shell does.
TEST_F(FileManagerEntriesTest, TheFileManagerActionStartsThisLookwellWithTheSelection) {
    ASSERT_TRUE(entries().install());
    const std::string action = dataHome() + "/file-manager/actions/lookwell.desktop";
    EXPECT_EQ(modeOf(action), 0644u);
    EXPECT_EQ(keyFileString(action, "Desktop Entry", "Type"), "Action");
    EXPECT_EQ(keyFileString(action, "Desktop Entry", "Name"), "Quillet Info");
    EXPECT_EQ(keyFileString(action, "Desktop Entry", "Icon"), "com.fernwick.Lookwell");
    const std::string profile = "X-Action-Profile quilletInfo";
    EXPECT_EQ(keyFileList(action, "Desktop Entry", "Profiles"),
              std::vector<std::string>{"quilletInfo"});
    EXPECT_EQ(keyFileList(action, profile, "MimeTypes"), std::vector<std::string>{"all/all"});
    EXPECT_EQ(keyFileList(action, profile, "Schemes"), std::vector<std::string>{"file"});

    // desktop-file-validate knows the desktop entries, not the actions built on them: it
    // may object to the type and to the action's own keys, and to nothing else.
    const std::optional<ProgramOutput> validation =
        runProgram({"desktop-file-validate", action}, std::chrono::seconds(30));
    ASSERT_TRUE(validation) << "desktop-file-validate is missing (desktop-file-utils)";
    std::istringstream findings(validation->output);
    for (std::string finding; std::getline(findings, finding);) {
        const bool theActionsOwn =
            finding.find("\"Action\" for key \"Type\"") != std::string::npos ||
            finding.find("key \"Tooltip\"") != std::string::npos ||
            finding.find("key \"Profiles\"") != std::string::npos;
        EXPECT_TRUE(theActionsOwn) << finding;
    }

    const std::optional<std::string> command = keyFileString(action, profile, "Exec");
    ASSERT_TRUE(command);
    EXPECT_EQ(argumentsOfCommandLine(*command),
              (std::vector<std::string>{"--", "/v/site/index.php", "/v/a b's"}));
}

// Each entry whose file manager can hide it once its program is gone names the lookwell
// it starts, as that file manager reads the key: GLib takes the desktop entry's TryExec as
// it stands, KDE reads "$$" in the service menu's as "$", the file-manager actions put in
// their "%" codes first, and Nemo's Dependencies is a list.
TEST_F(FileManagerEntriesTest, EachEntryLooksForTheLookwellThatInstalledIt) {
    ASSERT_TRUE(entries().install());
    // A value after the file-manager action has put in its codes: "%%" is "%", and any
    // other code ("% " included) stands for something else, here for nothing.
    const auto withActionCodes = [](const std::string& value) {
        std::string expanded;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] != '%') {
                expanded += value[i];
            } else if (++i < value.size() && value[i] == '%') {
                expanded += '%';
            }
        }
        return expanded;
    };
    // A value as KDE's KConfig reads a path: "$$" is "$", "$NAME" and "${NAME}" the
    // variable's value.
    const auto withKDEVariables = [](const std::string& value) {
        std::string expanded;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] != '$' || i + 1 == value.size()) {
                expanded += value[i];
            } else if (value[i + 1] == '$') {
                expanded += '$';
                ++i;
            } else {
                const bool braced = value[i + 1] == '{';
                std::size_t end = i + (braced ? 2 : 1);
                while (
                    end < value.size() &&
                    (std::isalnum(static_cast<unsigned char>(value[end])) || value[end] == '_')) {
                    ++end;
                }
                const std::string name =
                    value.substr(i + (braced ? 2 : 1), end - i - (braced ? 2 : 1));
                const char* set = name.empty() ? nullptr : std::getenv(name.c_str());
                expanded += set != nullptr ? set : "";
                i = braced && end < value.size() && value[end] == '}' ? end : end - 1;
            }
        }
        return expanded;
    };
    const struct {
        std::string file;
        std::function<std::string(const std::string&)> asRead;
    } checks[] = {
        {dataHome() + "/applications/lookwell.desktop", [](const std::string& v) { return v; }},
        {dataHome() + "/kio/servicemenus/lookwell.desktop", withKDEVariables},
        {dataHome() + "/file-manager/actions/lookwell.desktop", withActionCodes},
    };
    for (const auto& check : checks) {
        const std::optional<std::string> tryExec =
            keyFileString(check.file, "Desktop Entry", "TryExec");
        ASSERT_TRUE(tryExec) << check.file;
        EXPECT_EQ(check.asRead(*tryExec), program_) << check.file;
    }
    EXPECT_EQ(keyFileList(dataHome() + "/nemo/actions/lookwell.nemo_action", "Nemo Action",
                          "Dependencies"),
              std::vector<std::string>{program_});
}

// Quillet removed (the package purged, or the build tree that installed the entries
// deleted): the entries stay in the user's folders, but none opens nothing. GLib no longer
// loads the desktop entry, and a script that is chosen removes itself from its menu.
TEST_F(FileManagerEntriesTest, AnEntryWhoseLookwellIsGoneOpensNothing) {
    ASSERT_TRUE(entries().install());
    ASSERT_EQ(::unlink(program_.c_str()), 0);
    ::unlink(arguments_.c_str());

    const std::optional<ProgramOutput> launch = runProgram(
        {"gio", "launch", dataHome() + "/applications/lookwell.desktop", "/v/site/index.php"},
        std::chrono::seconds(30));
    ASSERT_TRUE(launch);
    EXPECT_FALSE(launch->exitedWith(0));

    for (const auto& [script, manager] : scripts()) {
        const std::optional<ProgramOutput> chosen = runProgram(
            {"env", manager + "_SCRIPT_SELECTED_URIS=file:///v/site/index.php\n", script},
            std::chrono::seconds(30));
        ASSERT_TRUE(chosen);
        EXPECT_TRUE(chosen->exitedWith(0)) << script;
        EXPECT_FALSE(std::filesystem::exists(script)) << script;
    }
    EXPECT_FALSE(std::filesystem::exists(arguments_));
}

// The next lookwell to install the entries (the site manager runs
// `lookwell --install-file-manager-entries` at each start) puts itself into every entry of
// one that is gone, whatever became of them: a script that removed itself is back, and no
// entry names the lookwell that went.
TEST_F(FileManagerEntriesTest, TheNextLookwellTakesOverTheEntriesOfOneThatIsGone) {
    ASSERT_TRUE(entries().install());
    ASSERT_EQ(::unlink(program_.c_str()), 0);
    const std::string nautilusScript = scripts().front().first;
    const std::optional<ProgramOutput> chosen =
        runProgram({nautilusScript, "/v/site/index.php"}, std::chrono::seconds(30));
    ASSERT_TRUE(chosen && !std::filesystem::exists(nautilusScript));

    ASSERT_EQ(runLookwellInstall(), 0) << readWholeFile(home_.path() + "/install.log").value_or("");
    const std::string lookwell = std::string(QUILLET_BIN_DIR) + "/lookwell";
    // The folder of the lookwell that went, as every format writes it.
    const std::string gone = "Quillet Apps";
    for (const std::string& file : entryFiles()) {
        const std::optional<std::string> text = readWholeFile(file);
        ASSERT_TRUE(text) << file;
        EXPECT_EQ(text->find(gone), std::string::npos) << file << ":\n" << *text;
        EXPECT_NE(text->find(lookwell), std::string::npos) << file << ":\n" << *text;
    }
    const std::string desktopEntry = dataHome() + "/applications/lookwell.desktop";
    EXPECT_EQ(keyFileString(desktopEntry, "Desktop Entry", "Exec"), lookwell + " -- %F");
    EXPECT_EQ(keyFileString(desktopEntry, "Desktop Entry", "TryExec"), lookwell);
    EXPECT_EQ(modeOf(nautilusScript), 0755u);
    EXPECT_EQ(occurrences(*readWholeFile(configHome() + "/Thunar/uca.xml"),
                          "com.fernwick.Lookwell.QuilletInfo"),
              1u);
}

TEST_F(FileManagerEntriesTest, OnlyWhatIsMissingOrDifferentIsWrittenAgain) {
    ASSERT_TRUE(entries().install());
    const std::string desktopEntry = dataHome() + "/applications/lookwell.desktop";
    const std::string serviceMenu = dataHome() + "/kio/servicemenus/lookwell.desktop";
    const std::string script = dataHome() + "/nautilus/scripts/Quillet Info";
    const std::string nemoAction = dataHome() + "/nemo/actions/lookwell.nemo_action";
    const ino_t desktopInode = inodeOf(desktopEntry);

    FileManagerEntries again = entries();
    LogCapture log;
    ASSERT_TRUE(again.install());
    EXPECT_TRUE(again.written().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(inodeOf(desktopEntry), desktopInode);

    // Thunar's file is the user's too: it keeps the mode they gave it.
    const std::string actions = configHome() + "/Thunar/uca.xml";
    ASSERT_EQ(::chmod(actions.c_str(), 0600), 0);

    // A changed file is replaced; a file that lost its executable bit gets it back.
    const std::string original = *readWholeFile(serviceMenu);
    ASSERT_TRUE(writeFileAtomically(serviceMenu, original + "# changed\n", 0755));
    ASSERT_EQ(::chmod(script.c_str(), 0644), 0);
    ASSERT_EQ(::unlink(nemoAction.c_str()), 0);
    ASSERT_TRUE(again.install());
    EXPECT_EQ(again.written(), (std::vector<std::string>{serviceMenu, nemoAction}));
    EXPECT_EQ(readWholeFile(serviceMenu), original);
    EXPECT_EQ(modeOf(script), 0755u);
    EXPECT_EQ(modeOf(actions), 0600u);
    EXPECT_TRUE(log.contains("different versions of lookwell.desktop.  Deleting current one and "
                             "replacing with this version."));
    EXPECT_TRUE(log.contains("Lookwell service not installed; Installing in " + nemoAction));
    EXPECT_EQ(inodeOf(desktopEntry), desktopInode);
}

const std::string kUserActions =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<actions>\n"
    "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
    "\t<submenu></submenu>\n\t<unique-id>1581860553613470-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action</description>\n\t<range></range>\n"
    "\t<patterns>*</patterns>\n\t<startup-notify/>\n\t<directories/>\n</action>\n"
    "<action>\n\t<icon></icon>\n\t<name>Größe &amp; Maß</name>\n\t<submenu></submenu>\n"
    "\t<unique-id>1702000000000000-2</unique-id>\n\t<command>du -sh %F</command>\n"
    "\t<description></description>\n\t<range></range>\n\t<patterns>*</patterns>\n"
    "\t<directories/>\n</action>\n"
    "</actions>\n";

std::string ourAction(const std::string& command = "/usr/bin/lookwell %F") {
    const std::string resource = *readWholeFile(kShare + "/lookwell/entries/thunar-action.xml");
    return std::regex_replace(resource, std::regex("@LOOKWELL@ %F"), command);
}

TEST(ThunarActionsTest, OurActionJoinsTheUsersOwnAndReplacesOnlyItself) {
    // No file yet, or an empty one: one of our own.
    const std::optional<std::string> fresh =
        FileManagerEntries::mergeThunarAction(std::nullopt, ourAction());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(occurrences(*fresh, "<action>"), 1u);
    EXPECT_TRUE(fresh->starts_with("<?xml"));
    EXPECT_EQ(FileManagerEntries::mergeThunarAction(std::string("\n"), ourAction()), fresh);

    // Beside the user's: theirs stay as they were (an empty field may come back in its
    // short form, which Thunar reads alike), ours comes last.
    const std::optional<std::string> joined =
        FileManagerEntries::mergeThunarAction(kUserActions, ourAction());
    ASSERT_TRUE(joined);
    const std::string theirs = std::regex_replace(
        kUserActions.substr(kUserActions.find("<action>"),
                            kUserActions.rfind("</actions>") - kUserActions.find("<action>")),
        std::regex("<([a-z-]+)></\\1>"), "<$1/>");
    EXPECT_NE(joined->find(theirs), std::string::npos) << *joined;
    EXPECT_EQ(occurrences(*joined, "<action>"), 3u);
    EXPECT_GT(joined->find("com.fernwick.Lookwell.QuilletInfo"),
              joined->find("1702000000000000-2"));

    // Already there: the file stays byte for byte, also as Thunar writes it back (its
    // own layout, and the empty fields it adds).
    EXPECT_EQ(FileManagerEntries::mergeThunarAction(*joined, ourAction()), joined);
    std::string rewritten = std::regex_replace(*joined, std::regex("\t<range></range>\n"), "");
    rewritten = std::regex_replace(rewritten, std::regex("\t<icon>com"), "  <icon>com");
    ASSERT_NE(rewritten, *joined);
    EXPECT_EQ(FileManagerEntries::mergeThunarAction(rewritten, ourAction()), rewritten);

    // An older one of ours is replaced where it stands, once; the others stay.
    const std::optional<std::string> updated =
        FileManagerEntries::mergeThunarAction(*joined, ourAction("/opt/new/lookwell %F"));
    ASSERT_TRUE(updated);
    EXPECT_EQ(occurrences(*updated, "<action>"), 3u);
    EXPECT_EQ(occurrences(*updated, "/opt/new/lookwell %F"), 1u);
    EXPECT_EQ(occurrences(*updated, "/usr/bin/lookwell"), 0u);
    EXPECT_NE(updated->find("Größe &amp; Maß"), std::string::npos);
    EXPECT_NE(updated->find("exo-open --working-directory %f"), std::string::npos);
}

TEST(ThunarActionsTest, AFileThatIsNoActionsFileIsLeftAlone) {
    for (const std::string& text :
         {std::string("<actions><action>"), std::string("<menu/>\n"), std::string("\x89PNG\r\n")}) {
        std::string error;
        EXPECT_FALSE(FileManagerEntries::mergeThunarAction(text, ourAction(), &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(FileManagerEntriesTest, AnEntryThatCannotBeWrittenFailsAndTheOthersAreStillInstalled) {
    // Thunar's folder cannot be made: its parent is a file.
    ASSERT_TRUE(writeFileAtomically(configHome(), "not a folder"));
    FileManagerEntries installer = entries();
    std::string error;
    EXPECT_FALSE(installer.install(&error));
    EXPECT_NE(error.find(configHome() + "/Thunar/uca.xml"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(dataHome() + "/applications/lookwell.desktop"));
    EXPECT_TRUE(std::filesystem::exists(dataHome() + "/nemo/actions/lookwell.nemo_action"));

    // A Thunar file that is not Thunar's is never overwritten.
    ASSERT_EQ(::unlink(configHome().c_str()), 0);
    ASSERT_TRUE(makeFolders(configHome() + "/Thunar"));
    ASSERT_TRUE(writeFileAtomically(configHome() + "/Thunar/uca.xml", "<actions>broken", 0644));
    EXPECT_FALSE(installer.install(&error));
    EXPECT_EQ(readWholeFile(configHome() + "/Thunar/uca.xml"), "<actions>broken");
}

TEST_F(FileManagerEntriesTest, LookwellInstallsThemWithoutADisplay) {
    auto run = [&] { return runLookwellInstall(); };
    EXPECT_EQ(run(), 0) << readWholeFile(home_.path() + "/install.log").value_or("");
    const std::string desktopText = *readWholeFile(dataHome() + "/applications/lookwell.desktop");
    EXPECT_EQ(desktopValue(desktopText, "Desktop Entry", "Exec"),
              std::string(QUILLET_BIN_DIR) + "/lookwell -- %F");
    // update-desktop-database was told.
    EXPECT_TRUE(std::filesystem::exists(dataHome() + "/applications/mimeinfo.cache"));

    EXPECT_EQ(run(), 0);
    EXPECT_EQ(readWholeFile(home_.path() + "/install.log"), "");

    ASSERT_TRUE(writeFileAtomically(configHome() + "/Thunar/uca.xml", "<actions>broken", 0644));
    EXPECT_EQ(run(), 1);
    EXPECT_NE(readWholeFile(home_.path() + "/install.log")->find("uca.xml"), std::string::npos);
}

} // namespace
