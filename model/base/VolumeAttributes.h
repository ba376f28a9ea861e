#pragma once

// The extended attributes of a volume's items: what the helper answers and Lookwell
// reads and writes. One definition for both programs.

namespace quillet {

// Every attribute of ours is in this namespace; a setting's attribute is the namespace
// and the setting's key ("com.fernwick.php").
inline constexpr const char* kAttributeNamespace = "com.fernwick.";

// What an item is: one of the kinds below. An item without it is not on a volume.
inline constexpr const char* kClassAttribute = "com.fernwick.class";
// A template's settings.
inline constexpr const char* kPHPAttribute = "com.fernwick.php";
inline constexpr const char* kCachingAttribute = "com.fernwick.caching";
inline constexpr const char* kHitsAttribute = "com.fernwick.hits";
// A group: "1" when it is the site's default group; writing "1" makes it so.
inline constexpr const char* kSiteDefaultAttribute = "com.fernwick.sitedefault";
// The volume's own folder: "1". It has no kind.
inline constexpr const char* kQuilletAttribute = "com.fernwick.quillet";

// The kinds, as kClassAttribute names them.
inline constexpr const char* kKindTemplate = "EETemplate";
inline constexpr const char* kKindGroup = "EEGroup";
inline constexpr const char* kKindSnippet = "EESnippet";
inline constexpr const char* kKindGlobalVariable = "EEGlobalVariable";
inline constexpr const char* kKindSnippetFolder = "EESnippetFolder";
inline constexpr const char* kKindGlobalVariableFolder = "EEGlobalVariableFolder";

} // namespace quillet
