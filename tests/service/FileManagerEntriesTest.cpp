// "Quillet Info" in the file managers: each entry lands where its file manager looks,
// starts the lookwell that installed it with the selected items (checked by running
// each entry's command as its file manager would), is written again only when it
// differs, and the user's own Thunar actions stay.
#include "LookwellTestSupport.h"

#include "platform/Subprocess.h"
#include "platform/XDGFolders.h"
#include "service/FileManagerEntries.h"

#include <cstdlib>
#include <fstream>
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

// A string value of a key file as GLib's GKeyFile reads it (Nemo reads its actions so):
// through python3-gi where it is installed, else by the escapes of the format (\s \n
// \t \r \\).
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

class FileManagerEntriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(home_.path().empty());
        // An install folder that every format has to quote, each by its own rules: a
        // space, a backslash (a key file's escape), a "%" (a field code of an Exec line),
        // quotes and what a shell would expand.
        const std::string folder = home_.path() + "/Quillet Apps \\s 100% \"q\" $HOME `id`";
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
    EXPECT_EQ(installer.written().size(), 6u);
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

    // The Nautilus script reads the selection from its variable, one URI a line; without
    // it, from its arguments.
    const std::string script = dataHome() + "/nautilus/scripts/Quillet Info";
    EXPECT_EQ(modeOf(script), 0755u);
    EXPECT_EQ(argumentsOfRun({"env",
                              "NAUTILUS_SCRIPT_SELECTED_URIS=file:///v/site/index.php\n"
                              "file:///v/a%20b's\n",
                              script, "index.php", "a b's"}),
              asItems);
    EXPECT_EQ(argumentsOfRun({script, "-index.php"}),
              (std::vector<std::string>{"--", "-index.php"}));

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

// Nautilus gives a script the selection twice, one item a line: as paths, where a line
// break in a name splits it in two, and as URIs, where it is %0A. Each selected file
// reaches lookwell as exactly its own path; what is no local file is left out.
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
    std::vector<std::string> command = {"env"};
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
    command.push_back("NAUTILUS_SCRIPT_SELECTED_URIS=" + uris);
    command.push_back("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=" + paths);
    command.push_back(dataHome() + "/nautilus/scripts/Quillet Info");
    command.insert(command.end(), names.begin(), names.end());
    EXPECT_EQ(argumentsOfRun(command), expected);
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

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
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
    auto run = [&] {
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
    };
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
