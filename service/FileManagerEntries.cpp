#include "service/FileManagerEntries.h"

#include "model/base/EELog.h"
#include "model/base/EESettings.h"
#include "platform/Subprocess.h"
#include "platform/XDGFolders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <map>
#include <memory>
#include <span>
#include <sys/stat.h>

namespace quillet::lookwell {

namespace {

// How the program's path is written into an entry, and how the entry checks that the
// program is still there (after Quillet was removed, or the build tree that installed
// the entries was deleted), so that no file manager offers an entry that opens nothing.
enum class Format {
    DesktopEntry,      // the Exec of a desktop entry; TryExec as GLib reads it
    ServiceMenu,       // Dolphin's: a desktop entry as KDE reads it, TryExec with "$" expanded
    ShellScript,       // a word of a sh script, which removes itself once its program is gone
    NemoAction,        // a GLib command line, as the value of a key file; Dependencies
    FileManagerAction, // the freedesktop file-manager actions (PCManFM, PCManFM-Qt,
                       // Caja-Actions): a GLib command line whose "%" codes the file
                       // manager puts in, in Exec and in TryExec alike
    ThunarActions,     // a GLib command line, as XML text; Thunar has no such check
    Copy,              // the file as it is (the icon)
};

// The command up to the items (the program and "--"), and the program alone.
constexpr const char* kProgramPlaceholder = "@LOOKWELL@";
constexpr const char* kProgramPathPlaceholder = "@LOOKWELL_PATH@";
constexpr const char* kIconName = "com.fernwick.Lookwell.png";
constexpr const char* kThunarAction = "thunar-action.xml";
constexpr const char* kNautilusScript = "Quillet Info";

// Nautilus (and Caja, its fork, with CAJA_ in place of NAUTILUS_) runs its scripts with
// the selection in two variables, one item a line: NAUTILUS_SCRIPT_SELECTED_FILE_PATHS,
// where a line break in a name is a line break like the one between two names (a
// template named "decoy\nindex" would open index, "evil\n/etc/passwd" a file
// elsewhere), and NAUTILUS_SCRIPT_SELECTED_URIS, where it is %0A. So the script reads
// the URIs and decodes them itself, in plain sh (dash on Debian): a byte at a time
// through printf's octal escapes. A script cannot hide itself from the Scripts menu, so
// one whose lookwell is gone removes itself when it is chosen.
constexpr const char* kNautilusScriptText = R"(#!/bin/sh
# Quillet Info: shows the settings of the selected templates, groups, snippets and
# global variables in Lookwell. Nautilus and Caja run it from their Scripts menus with
# the selection in NAUTILUS_SCRIPT_SELECTED_URIS (CAJA_SCRIPT_SELECTED_URIS), one URI
# a line (a line break in a name is %0A there; among the paths of
# NAUTILUS_SCRIPT_SELECTED_FILE_PATHS it would split the name in two). Only local
# files have a path: other URIs are left out. Without the variable, the arguments are
# the items.
nl='
'

# The lookwell that installed this script is gone (Quillet was removed): so goes the
# script, which could open nothing. The next lookwell to install its entries puts it back.
if [ ! -f @LOOKWELL_PATH@ ] || [ ! -x @LOOKWELL_PATH@ ]; then
    rm -f -- "$0"
    exit 0
fi

# The path of a file URI, in `path`; false for another URI or a broken escape.
path_of_uri() {
    case $1 in
    file:///*) rest=${1#file://} ;;
    file://localhost/*) rest=${1#file://localhost} ;;
    *) return 1 ;;
    esac
    path=
    while :; do
        case $rest in
        *%*) ;;
        *)
            path=$path$rest
            return 0
            ;;
        esac
        path=$path${rest%%\%*}
        rest=${rest#*\%}
        case $rest in
        [0-9A-Fa-f][0-9A-Fa-f]*) ;;
        *) return 1 ;;
        esac
        hex=${rest%"${rest#??}"}
        rest=${rest#??}
        [ "$hex" != 00 ] || return 1
        # The x keeps a decoded line break from being cut off with the output's end.
        byte=$(printf "\\$(printf %o "0x$hex")x")
        path=$path${byte%x}
    done
}

uris=${NAUTILUS_SCRIPT_SELECTED_URIS:-${CAJA_SCRIPT_SELECTED_URIS:-}}
if [ -n "$uris" ]; then
    set --
    while [ -n "$uris" ]; do
        uri=${uris%%"$nl"*}
        uris=${uris#"$uri"}
        uris=${uris#"$nl"}
        if [ -n "$uri" ] && path_of_uri "$uri"; then
            set -- "$@" "$path"
        fi
    done
fi
[ $# -gt 0 ] || exit 0
exec @LOOKWELL@ -- "$@"
)";

// Thunar's flags: elements whose presence is their meaning.
constexpr const char* kThunarFlags[] = {"startup-notify", "directories", "audio-files",
                                        "image-files",    "other-files", "text-files",
                                        "video-files"};

bool isPlainWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_/.+,:@=-", c) != nullptr;
}

bool isPlainWord(const std::string& text) {
    for (char c : text) {
        if (!isPlainWordCharacter(c)) {
            return false;
        }
    }
    return !text.empty();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string shellWord(const std::string& text) {
    return isPlainWord(text) ? text : "'" + replaced(text, "'", "'\\''") + "'";
}

// A string value of a key file (desktop entries, Nemo's actions; GLib's GKeyFile): a
// backslash starts an escape (\s \n \t \r \\), so each of the text's own is doubled.
// Line breaks are refused before; the value begins with the program, never a space.
std::string keyFileValue(const std::string& text) {
    std::string value;
    for (char c : text) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '\t') {
            value += "\\t";
        } else {
            value += c;
        }
    }
    return value;
}

// A word of a GLib command line, which the file manager splits with g_shell_parse_argv
// after putting in its field codes (Nemo and Thunar): a shell word, "%%" for "%".
std::string glibCommandWord(const std::string& text) {
    return replaced(shellWord(text), "%", "%%");
}

// An argument of a desktop entry's Exec ("The Exec key"): double-quoted when it holds a
// reserved character, with ", `, $ and \ escaped inside; a literal % is %%.
std::string desktopExecArgument(const std::string& text) {
    std::string word = text;
    if (!isPlainWord(text)) {
        word = "\"";
        for (char c : text) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                word += '\\';
            }
            word += c;
        }
        word += "\"";
    }
    return replaced(word, "%", "%%");
}

// The command at the start of a desktop entry's Exec. GLib (g_desktop_app_info) and
// KIO look for the Exec's program before they put in its field codes, so they never
// find a program whose path has a "%" (written "%%") and refuse the whole entry: such
// a path is handed to sh as an argument instead, where "%%" becomes "%" as it should.
std::string desktopExecCommand(const std::string& program) {
    if (program.find('%') == std::string::npos) {
        return desktopExecArgument(program);
    }
    return "/bin/sh -c " + desktopExecArgument("exec \"$0\" \"$@\"") + " " +
           desktopExecArgument(program);
}

std::string xmlEscaped(const std::string& text) {
    return replaced(replaced(replaced(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

std::optional<std::string> programWord(const std::string& program, Format format) {
    if (program.find_first_of("\n\r") != std::string::npos) {
        return std::nullopt; // no format here carries a line break in a command
    }
    switch (format) {
    case Format::DesktopEntry:
    case Format::ServiceMenu:
        return keyFileValue(desktopExecCommand(program));
    case Format::ShellScript:
        return shellWord(program);
    case Format::NemoAction:
    case Format::FileManagerAction:
        return keyFileValue(glibCommandWord(program));
    case Format::ThunarActions:
        return xmlEscaped(glibCommandWord(program));
    case Format::Copy:
        return program;
    }
    return std::nullopt;
}

// The key that hides an entry from its file manager once the program is gone; none for
// the formats without one. Each writes the path so that its reader reads it back: GLib
// takes the desktop entry's TryExec as it stands (KDE expands "$VAR" there too, so a path
// with a "$" is missing from KDE's Open With alone); KDE reads "$$" as "$" in the service
// menu's (KDE Frameworks 5 hide a service menu whose TryExec is missing, 6 no longer
// look); the file-manager actions put in their "%" codes before they look; Nemo's
// Dependencies is a list, separated by ";".
std::optional<std::string> presenceCheck(const std::string& program, Format format) {
    switch (format) {
    case Format::DesktopEntry:
        return "TryExec=" + keyFileValue(program);
    case Format::ServiceMenu:
        return "TryExec=" + keyFileValue(replaced(program, "$", "$$"));
    case Format::FileManagerAction:
        return "TryExec=" + keyFileValue(replaced(program, "%", "%%"));
    case Format::NemoAction:
        return "Dependencies=" + replaced(keyFileValue(program), ";", "\\;") + ";";
    case Format::ShellScript: // the script checks for itself
    case Format::ThunarActions:
    case Format::Copy:
        return std::nullopt;
    }
    return std::nullopt;
}

// `text`, which starts with its first group's header, with `line` as that group's first
// key.
std::string withFirstKey(std::string text, const std::string& line) {
    const std::size_t end = text.find('\n');
    text.insert(end == std::string::npos ? text.size() : end + 1, line + "\n");
    return text;
}

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

struct DocumentCloser {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentCloser>;

Document readXML(const std::string& text, const char* name) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return nullptr;
    }
    xmlInitParser();
    // No network, no entity expansion, no messages on standard error.
    return Document(xmlReadMemory(text.data(), static_cast<int>(text.size()), name, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

bool isElementNamed(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string textOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

std::string uniqueIDOf(const xmlNode* action) {
    for (const xmlNode* child = action->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, "unique-id")) {
            return textOf(child);
        }
    }
    return {};
}

// An action as Thunar reads it: its fields with their texts, leaving out the empty
// ones Thunar writes for fields that are not set (<submenu></submenu>, <range/>), so
// that an action Thunar wrote back compares equal to the one we wrote.
std::map<std::string, std::string> fieldsOf(const xmlNode* action) {
    std::map<std::string, std::string> fields;
    for (const xmlNode* child = action->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        const std::string name = reinterpret_cast<const char*>(child->name);
        const std::string text = textOf(child);
        bool flag = false;
        for (const char* flagName : kThunarFlags) {
            flag = flag || name == flagName;
        }
        if (flag || !text.empty()) {
            fields[name] = text;
        }
    }
    return fields;
}

} // namespace

struct FileManagerEntries::Entry {
    const char* source;
    std::string (FileManagerEntries::*target)() const;
    mode_t mode;
    Format format;
};

// Every entry, in the order they are installed. Nautilus's script serves Caja as it is.
std::span<const FileManagerEntries::Entry> FileManagerEntries::entries() {
    using E = FileManagerEntries;
    static const Entry kEntries[] = {
        {"lookwell.desktop", &E::desktopEntryPath, 0644, Format::DesktopEntry},
        {"dolphin-servicemenu.desktop", &E::dolphinServiceMenuPath, 0755, Format::ServiceMenu},
        {kNautilusScript, &E::nautilusScriptPath, 0755, Format::ShellScript},
        {"lookwell.nemo_action", &E::nemoActionPath, 0644, Format::NemoAction},
        {"file-manager-action.desktop", &E::fileManagerActionPath, 0644, Format::FileManagerAction},
        {kThunarAction, &E::thunarActionsPath, 0644, Format::ThunarActions},
        {kNautilusScript, &E::cajaScriptPath, 0755, Format::ShellScript},
        {"lookwell.png", &E::iconPath, 0644, Format::Copy},
    };
    return kEntries;
}

FileManagerEntries::FileManagerEntries(std::string entriesFolder, std::string imagesFolder,
                                       std::string lookwell, Locations locations)
    : entriesFolder_(std::move(entriesFolder)), imagesFolder_(std::move(imagesFolder)),
      lookwell_(std::move(lookwell)), locations_(std::move(locations)) {}

FileManagerEntries FileManagerEntries::forThisProgram() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return FileManagerEntries(resourcePath("lookwell/entries"), resourcePath("lookwell/images"),
                              error ? std::string("lookwell") : program.string(),
                              Locations{dataHome(), configHome()});
}

std::string FileManagerEntries::desktopEntryPath() const {
    return locations_.dataHome + "/applications/lookwell.desktop";
}
std::string FileManagerEntries::dolphinServiceMenuPath() const {
    return locations_.dataHome + "/kio/servicemenus/lookwell.desktop";
}
std::string FileManagerEntries::nautilusScriptPath() const {
    return locations_.dataHome + "/nautilus/scripts/" + kNautilusScript;
}
std::string FileManagerEntries::cajaScriptPath() const {
    return locations_.configHome + "/caja/scripts/" + kNautilusScript;
}
std::string FileManagerEntries::nemoActionPath() const {
    return locations_.dataHome + "/nemo/actions/lookwell.nemo_action";
}
std::string FileManagerEntries::fileManagerActionPath() const {
    return locations_.dataHome + "/file-manager/actions/lookwell.desktop";
}
std::string FileManagerEntries::thunarActionsPath() const {
    return locations_.configHome + "/Thunar/uca.xml";
}
std::string FileManagerEntries::iconPath() const {
    return locations_.dataHome + "/icons/hicolor/128x128/apps/" + kIconName;
}

std::optional<std::string> FileManagerEntries::installedText(const std::string& sourceName) const {
    const std::span<const Entry> table = entries();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const Entry& candidate) {
        return sourceName == candidate.source;
    });
    if (entry == table.end() || entry->format == Format::Copy) {
        return std::nullopt;
    }
    // The Nautilus script is code more than an entry: it lives here, with its tests.
    std::optional<std::string> text = entry->format == Format::ShellScript
                                          ? std::optional<std::string>(kNautilusScriptText)
                                          : readWholeFile(entriesFolder_ + "/" + sourceName);
    const std::optional<std::string> program = programWord(lookwell_, entry->format);
    if (!text || !program) {
        return std::nullopt;
    }
    if (const std::optional<std::string> check = presenceCheck(lookwell_, entry->format)) {
        text = withFirstKey(*text, *check);
    }
    // The placeholder stands for the command up to the items: lookwell and the "--"
    // after which every argument is an item, so that neither lookwell nor Qt reads a
    // selected file named "-platform" or "--help" as an option.
    const std::string placeholder = kProgramPlaceholder;
    return replaced(replaced(replaced(*text, kProgramPathPlaceholder, *program),
                             placeholder + " --", placeholder),
                    placeholder, *program + " --");
}

bool FileManagerEntries::install(std::string* error) {
    written_.clear();
    bool installed = true;
    for (const Entry& entry : entries()) {
        std::string problem;
        if (!installEntry(entry, &problem)) {
            EELog("could not install " + (this->*entry.target)() + ": " + problem);
            if (installed && error != nullptr) {
                *error = (this->*entry.target)() + ": " + problem;
            }
            installed = false;
        }
    }
    // Tell the desktop that its applications changed.
    const std::string desktopEntry = desktopEntryPath();
    if (std::find(written_.begin(), written_.end(), desktopEntry) != written_.end()) {
        if (const std::optional<std::string> tool = findExecutable("update-desktop-database")) {
            const std::optional<ProgramOutput> run =
                runProgram({*tool, folderOf(desktopEntry)}, std::chrono::seconds(30));
            if (!run || !run->exitedWith(0)) {
                EELog("update-desktop-database " + folderOf(desktopEntry) + " failed");
            }
        }
    }
    return installed;
}

bool FileManagerEntries::installEntry(const Entry& entry, std::string* error) {
    const std::string target = (this->*entry.target)();
    if (entry.format == Format::Copy) {
        const std::optional<std::string> bytes = readWholeFile(imagesFolder_ + "/" + entry.source);
        if (!bytes) {
            *error = std::string("cannot read ") + imagesFolder_ + "/" + entry.source;
            return false;
        }
        return writeIfDifferent(target, *bytes, entry.mode, error);
    }
    const std::optional<std::string> text = installedText(entry.source);
    if (!text) {
        *error = std::string("cannot make it from ") + entriesFolder_ + "/" + entry.source +
                 " for " + lookwell_;
        return false;
    }
    if (entry.format != Format::ThunarActions) {
        return writeIfDifferent(target, *text, entry.mode, error);
    }
    std::optional<std::string> existing = readWholeFile(target);
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (!existing && exists) {
        *error = "cannot read it";
        return false;
    }
    const std::optional<std::string> merged = mergeThunarAction(existing, *text, error);
    // The file is the user's as much as ours: it keeps its mode.
    return merged &&
           writeIfDifferent(target, *merged, exists ? (info.st_mode & 07777) : entry.mode, error);
}

bool FileManagerEntries::writeIfDifferent(const std::string& target, const std::string& text,
                                          mode_t mode, std::string* error) {
    const std::optional<std::string> existing = readWholeFile(target);
    if (existing == text) {
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0 && (info.st_mode & 07777) != mode &&
            ::chmod(target.c_str(), mode) != 0) {
            *error = std::string("cannot set its mode: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (!existing) {
        EELog("Lookwell service not installed; Installing in " + target);
    } else {
        EELog("different versions of " + fileNameOf(target) +
              ".  Deleting current one and replacing with this version.");
    }
    if (!makeFolders(folderOf(target))) {
        *error = std::string("cannot make its folder: ") + std::strerror(errno);
        return false;
    }
    if (!writeFileAtomically(target, text, mode)) {
        *error = std::string("cannot write it: ") + std::strerror(errno);
        return false;
    }
    written_.push_back(target);
    return true;
}

std::optional<std::string>
FileManagerEntries::mergeThunarAction(const std::optional<std::string>& existing,
                                      const std::string& action, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (error != nullptr) {
            *error = reason;
        }
        return std::nullopt;
    };
    const Document ours = readXML(action, kThunarAction);
    const xmlNode* ourAction = ours ? xmlDocGetRootElement(ours.get()) : nullptr;
    if (!isElementNamed(ourAction, "action")) {
        return fail("our action is not an <action> element");
    }
    // No file, or an empty one: nothing of the user's to keep.
    if (!existing || existing->find_first_not_of(" \t\r\n") == std::string::npos) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + action + "</actions>\n";
    }
    const Document document = readXML(*existing, "uca.xml");
    xmlNode* actions = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!isElementNamed(actions, "actions")) {
        // Never rewrite what we cannot read: the user's own actions are in there.
        return fail("it is not a Thunar actions file; left as it is");
    }
    const std::string uniqueID = uniqueIDOf(ourAction);
    std::vector<xmlNode*> same;
    for (xmlNode* child = actions->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, "action") && uniqueIDOf(child) == uniqueID) {
            same.push_back(child);
        }
    }
    if (same.size() == 1 && fieldsOf(same.front()) == fieldsOf(ourAction)) {
        return existing;
    }
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(ourAction), document.get(), 1);
    if (copy == nullptr) {
        return fail("out of memory");
    }
    if (same.empty()) {
        xmlAddChild(actions, copy);
        xmlAddChild(actions, xmlNewDocText(document.get(), BAD_CAST "\n"));
    } else {
        xmlReplaceNode(same.front(), copy);
        for (xmlNode* old : same) {
            if (old != same.front()) {
                xmlUnlinkNode(old);
            }
            xmlFreeNode(old);
        }
    }
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document.get(), &bytes, &size, "UTF-8", 0);
    if (bytes == nullptr) {
        return fail("out of memory");
    }
    std::string merged(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return merged;
}

} // namespace quillet::lookwell
