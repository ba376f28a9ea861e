#include "model/site/EEFileNameRules.h"

#include "model/base/EELog.h"
#include "model/base/SharedUtilities.h"
#include "model/site/EEGlobalVariableFolder.h"
#include "model/site/EESnippetFolder.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillet {

namespace {
using Pair = std::pair<std::string_view, std::string_view>;

// Writing a file name: type -> extension.
constexpr std::array<Pair, 7> kExtensionForType{{
    {"webpage", ".php"},
    {"static", ".html"},
    {"css", ".css"},
    {"feed", ".rss"},
    {"rss", ".rss"},
    {"js", ".js"},
    {"xml", ".xml"},
}};

// Reading a file name: extension -> type. "rss" reads as feed, never as rss.
constexpr std::array<Pair, 6> kTypeForExtension{{
    {"php", "webpage"},
    {"html", "static"},
    {"css", "css"},
    {"rss", "feed"},
    {"js", "js"},
    {"xml", "xml"},
}};

// How a scratch rule reads a name. "Random" characters are the ones mkstemp(3),
// Python's tempfile and Qt's temporary files draw from: letters, digits and "_".
enum class Shape {
    Prefix,        // begins with the text
    Suffix,        // ends with the text
    Enclosed,      // begins and ends with the text, with something between
    RandomAfter,   // the text, then exactly `count` random characters
    RandomSibling, // a sibling's name, the text, then exactly `count` random characters
    VimWriteProbe, // 4913, 5036, 5159, …: vim tries 4913 + 123·n until one is free
};

struct ScratchRule {
    std::string_view who;
    Shape shape;
    std::string_view text;
    std::size_t count = 0;
};

// One line per pattern. Order matters only for the rule that scratchRuleForName names.
constexpr std::array<ScratchRule, 10> kScratchRules{{
    // vim's and nano's .X.swp/.X.swx, emacs' .#X lock, rsync's .X.XXXXXX, gio's
    // .goutputstream-XXXXXX, file managers' .directory, .hidden and .Trash-UID, .git
    {"hidden files", Shape::Prefix, "."},
    {"vim and emacs backups (X~)", Shape::Suffix, "~"},
    {"emacs auto-save files (#X#)", Shape::Enclosed, "#"},
    {"vim's write probe (4913)", Shape::VimWriteProbe, ""},
    {"sed -i (sedXXXXXX)", Shape::RandomAfter, "sed", 6},
    {"perl -i (XXXXXXXX)", Shape::RandomAfter, "XX", 6},
    {"python tempfile (tmpXXXXXXXX)", Shape::RandomAfter, "tmp", 8},
    {"QSaveFile and Qt Creator (X.XXXXXX)", Shape::RandomSibling, ".", 6},
    {"JetBrains safe write (X___jb_tmp___)", Shape::Suffix, "___jb_tmp___"},
    {"JetBrains safe write (X___jb_old___)", Shape::Suffix, "___jb_old___"},
}};

bool isRandomCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool allRandom(std::string_view text) {
    for (char c : text) {
        if (!isRandomCharacter(c)) {
            return false;
        }
    }
    return true;
}

bool isVimWriteProbe(std::string_view name) {
    if (name.empty() || name.size() > 9 || name.front() == '0') {
        return false;
    }
    long number = 0;
    for (char c : name) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    return number >= 4913 && (number - 4913) % 123 == 0;
}

bool matches(const ScratchRule& rule, std::string_view name, const SiblingTest& siblingExists) {
    switch (rule.shape) {
    case Shape::Prefix:
        return name.size() > rule.text.size() && name.starts_with(rule.text);
    case Shape::Suffix:
        return name.size() > rule.text.size() && name.ends_with(rule.text);
    case Shape::Enclosed:
        return name.size() > 2 * rule.text.size() && name.starts_with(rule.text) &&
               name.ends_with(rule.text);
    case Shape::RandomAfter:
        return name.size() == rule.text.size() + rule.count && name.starts_with(rule.text) &&
               allRandom(name.substr(rule.text.size()));
    case Shape::RandomSibling: {
        const std::size_t tail = rule.text.size() + rule.count;
        if (!siblingExists || name.size() <= tail) {
            return false;
        }
        const std::string_view sibling = name.substr(0, name.size() - tail);
        const std::string_view separator = name.substr(sibling.size(), rule.text.size());
        return separator == rule.text && allRandom(name.substr(name.size() - rule.count)) &&
               siblingExists(sibling);
    }
    case Shape::VimWriteProbe:
        return isVimWriteProbe(name);
    }
    return false;
}

std::string_view lastComponent(std::string_view text) {
    const std::size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The text without the extension of its last component and the "." before it.
std::string withoutExtension(std::string_view text) {
    const std::string_view extension = pathExtension(text);
    return std::string(text.substr(0, text.size() - extension.size() - 1));
}
} // namespace

bool isRootPath(std::string_view path) {
    return path == "/";
}

bool isTemporaryItemsPath(std::string_view path) {
    return contains(path, ".TemporaryItems");
}

bool isTrashPath(std::string_view path) {
    if (!path.starts_with("/.Trash")) {
        return false;
    }
    const std::string_view top = path.substr(1, path.find('/', 1) - 1);
    if (top == ".Trash") {
        return true;
    }
    const std::string_view uid = top.substr(std::string_view(".Trash-").size());
    return top.starts_with(".Trash-") && !uid.empty() &&
           uid.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isReservedPath(std::string_view path) {
    return contains(path, ".DS_Store") || contains(path, "-Spotlight");
}

std::string_view scratchRuleForName(std::string_view name, const SiblingTest& siblingExists) {
    if (name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return {};
    }
    for (const ScratchRule& rule : kScratchRules) {
        if (matches(rule, name, siblingExists)) {
            return rule.who;
        }
    }
    return {};
}

bool isScratchName(std::string_view name, const SiblingTest& siblingExists) {
    return !scratchRuleForName(name, siblingExists).empty();
}

std::string_view pathExtension(std::string_view text) {
    const std::string_view component = lastComponent(text);
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return component.substr(dot + 1);
}

std::string extensionForEEType(std::string_view type) {
    for (const auto& [name, extension] : kExtensionForType) {
        if (name == type) {
            return std::string(extension);
        }
    }
    return {};
}

std::string stringByAppendingExtensionForEEType(std::string_view text, std::string_view type) {
    return std::string(text) + extensionForEEType(type);
}

std::string EETypeName(std::string_view text) {
    const std::string_view extension = pathExtension(text);
    if (!extension.empty()) {
        for (const auto& [name, type] : kTypeForExtension) {
            if (name == extension) {
                return std::string(type);
            }
        }
    }
    return kEETypeUnset;
}

std::string stringByDeletingEEPathExtention(std::string_view text) {
    if (EETypeName(text) == kEETypeUnset) {
        return std::string(text);
    }
    return withoutExtension(text);
}

std::string stringByDeletingPHPExtention(std::string_view text) {
    if (EETypeName(text) != kEETypeWebpage) {
        return std::string(text);
    }
    return withoutExtension(text);
}

namespace {
bool holdsControlCharacter(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}
} // namespace

std::string_view unshowableNameReason(std::string_view name) {
    if (name.empty()) {
        return "it is empty";
    }
    if (name == "." || name == "..") {
        return "it names a folder itself";
    }
    if (name.find('/') != std::string_view::npos) {
        return "it holds a \"/\"";
    }
    if (name.find('\0') != std::string_view::npos) {
        return "it holds a NUL character";
    }
    if (name.size() > 255) {
        return "it is longer than 255 bytes";
    }
    if (holdsControlCharacter(name)) {
        return "it holds a control character (a line break, a tab), which the site no longer "
               "takes";
    }
    return {};
}

std::string_view refusedNameReason(std::string_view path) {
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    const std::size_t slash = path.find('/');
    const std::string_view folder = path.substr(0, slash);
    const std::string_view file =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (file.find('/') != std::string_view::npos) {
        return {}; // no item has such a path; the caller refuses it as it is
    }
    const bool partial = folder == kSnippetFolderName || folder == kGlobalVariableFolderName;
    if (slash != std::string_view::npos && file.empty()) {
        return {};
    }
    const std::string name = slash == std::string_view::npos ? std::string(folder)
                             : partial                       ? stringByDeletingPHPExtention(file)
                                       : stringByDeletingEEPathExtention(file);
    if (holdsControlCharacter(name)) {
        return "it holds a control character (a line break, a tab)";
    }
    // A blank: a space, or a no-break space (U+00A0) in UTF-8.
    constexpr std::string_view kNoBreakSpace = "\xc2\xa0";
    const std::string_view text = name;
    if (text.starts_with(' ') || text.ends_with(' ') || text.starts_with(kNoBreakSpace) ||
        text.ends_with(kNoBreakSpace)) {
        return "it begins or ends with a blank";
    }
    if (!partial && (name == "act" || name == "css" || name == "js")) {
        return "ExpressionEngine keeps that name for its own URLs";
    }
    return {};
}

std::vector<std::string> EEShownNames::shown(std::string_view folder,
                                             std::vector<std::string> names) {
    std::unordered_set<std::string> seen;
    seen.reserve(names.size());
    std::vector<std::string> kept;
    kept.reserve(names.size());
    for (std::string& name : names) {
        std::string_view reason = unshowableNameReason(name);
        if (reason.empty() && !seen.insert(name).second) {
            reason = "another item of that name comes first, and only it is shown";
        }
        if (reason.empty()) {
            kept.push_back(std::move(name));
            continue;
        }
        if (reported_.insert(name).second) {
            EELog(std::string(folder) + ": \"" + loggableText(name) +
                  "\" is not shown on the volume: " + std::string(reason));
        }
    }
    return kept;
}

} // namespace quillet
