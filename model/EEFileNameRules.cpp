/*
 * Maps template types to file extensions and back, and recognises special paths by their text
 * alone. Reading goes through pathExtension, which looks only at the last path component;
 * EETypeName looks its result up, and the two deleting functions strip an extension only after
 * EETypeName has recognised it. Comparisons are case-sensitive, and there is no shared state
 * beyond the constant tables.
 */
#include "EEFileNameRules.h"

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

std::string_view lastComponent(std::string_view text) {
    const std::size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The text without the extension of its last component and the "." before it.
std::string withoutExtension(std::string_view text) {
    // The extension must not be empty, which the callers ensure through EETypeName; otherwise the
    // last character of the name would be lost. For "index.php", 9 - 3 - 1 keeps the 5 bytes of
    // "index".
    const std::string_view extension = pathExtension(text);
    return std::string(text.substr(0, text.size() - extension.size() - 1));
}
} // namespace

bool isRootPath(std::string_view path) {
    return path == "/";
}

// Matches anywhere in the path, so whatever lies below such a folder counts as well.
bool isTemporaryItemsPath(std::string_view path) {
    return contains(path, ".TemporaryItems");
}

bool isReservedPath(std::string_view path) {
    return contains(path, ".DS_Store") || contains(path, "-Spotlight");
}

// The answer is a view into the given text and must not outlive it.
std::string_view pathExtension(std::string_view text) {
    const std::string_view component = lastComponent(text);
    const std::size_t dot = component.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".php" has none, while "a.b.php" has
    // "php". A name ending in a dot also yields an empty extension.
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return component.substr(dot + 1);
}

// An unknown type yields an empty string, so appending it leaves the name as it was.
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

// "notes.txt" comes back whole, since its extension names no type here; "style.css" becomes
// "style".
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

} // namespace quillet
