#pragma once

// Every rule that ties a volume path or file name to the site: template types and
// their extensions, the ".php" that snippets and variables carry, and the names the
// volume keeps to itself. All comparisons are exact and case-sensitive.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillet {

// Template type names as the module spells them.
inline constexpr const char* kEETypeWebpage = "webpage";
inline constexpr const char* kEETypeStatic = "static";
inline constexpr const char* kEETypeCSS = "css";
inline constexpr const char* kEETypeFeed = "feed";
inline constexpr const char* kEETypeRSS = "rss";
inline constexpr const char* kEETypeJS = "js";
inline constexpr const char* kEETypeXML = "xml";
inline constexpr const char* kEETypeUnset = "unset";

// Exactly "/".
bool isRootPath(std::string_view path);
// Contains ".TemporaryItems" anywhere (the file manager's scratch area).
bool isTemporaryItemsPath(std::string_view path);
// Contains ".DS_Store" or "-Spotlight" anywhere: never created on the site.
bool isReservedPath(std::string_view path);

// Lies in a file manager's trash on the volume: a folder ".Trash" or ".Trash-<uid>" at
// the top of the volume (the freedesktop trash of a mounted volume).
bool isTrashPath(std::string_view path);

// Answers whether the folder being asked about holds a file of the given name.
using SiblingTest = std::function<bool(std::string_view name)>;

// A name that editors, tools and file managers use for their scratch, swap, lock,
// probe and backup files (".index.php.swp", "index.php~", "4913", "sedAbC123",
// "#index.php#", "index.php.AbC123" beside "index.php", ".Trash-1000", …; the table in
// EEFileNameRules.cpp lists them all). Such a file or folder stays inside the helper:
// it never becomes an object on the site. The caller decides what an existing site
// object of such a name is (it stays what it is). `siblingExists` is asked only for
// the rules that name a file after the one it replaces; without it they do not apply.
bool isScratchName(std::string_view name, const SiblingTest& siblingExists = {});
// The scratch rule of the name, for logs and for the README's list: "" for none.
std::string_view scratchRuleForName(std::string_view name, const SiblingTest& siblingExists = {});

// The extension of the last path component: the part after its last ".", or "" when
// the component has no "." or its only "." is its first character.
std::string_view pathExtension(std::string_view text);

// The extension a type writes, with its ".": webpage ".php", static ".html", css
// ".css", feed and rss ".rss", js ".js", xml ".xml"; every other type (unset, empty) "".
std::string extensionForEEType(std::string_view type);
std::string stringByAppendingExtensionForEEType(std::string_view text, std::string_view type);
// The type an extension reads as: php webpage, html static, css css, rss feed, js js,
// xml xml; anything else (no extension included) "unset". Not the inverse of the
// above: ".rss" always reads back as feed.
std::string EETypeName(std::string_view text);

// The text without its extension and "." when the extension names a type; otherwise
// unchanged. Works on the last component of a whole path too.
std::string stringByDeletingEEPathExtention(std::string_view text);
// Removes exactly one ".php"; every other name stays whole.
std::string stringByDeletingPHPExtention(std::string_view text);

// Why no directory entry can carry a name (empty, "." or "..", a "/" or a NUL, longer
// than 255 bytes), or why the volume does not show one that could (a control character:
// a line break or a tab in a name breaks the site's own template files and URLs, and the
// site takes no such name any more); "" when it shows it.
std::string_view unshowableNameReason(std::string_view name);

// Why the site would refuse the name a volume path gives an item (a group "/name", a
// template "/group/name.ext", a snippet or variable "/Snippets /name.php"), judged here
// before asking it so that the file operation fails with EINVAL: a control character (C0
// or DEL), a blank at its start or end, or for groups and templates a name
// ExpressionEngine keeps for its own URLs ("act", "css", "js"). "" when the site may be
// asked; it judges the rest (its own patterns, the names it keeps for snippets and
// variables).
std::string_view refusedNameReason(std::string_view path);

// The names a folder shows, made from its objects' names in list order: each name once
// (the first object of a name is the one that lookups find; the others cannot be
// reached), and no name that no directory entry can carry. Each name left out is
// logged once in the life of the object, with the reason.
class EEShownNames {
  public:
    std::vector<std::string> shown(std::string_view folder, std::vector<std::string> names);

  private:
    std::unordered_set<std::string> reported_;
};

} // namespace quillet
