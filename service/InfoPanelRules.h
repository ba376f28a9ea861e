#pragma once

#include "model/base/VolumeAttributes.h"

// What the info panels show and do, as plain functions of what they read: the size
// and refresh-time texts, the tags of the two pop-up menus, the images, the panel an
// item gets, and the path a type change renames a template to.

#include "model/site/EEFileNameRules.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Locale;
class TimeZone;
U_NAMESPACE_END

namespace quillet::lookwell {

// "%i bytes" up to 1022 bytes; above, KB, MB or GB with one decimal, worked out in
// single precision. The steps are at 1022 bytes and 1023.0 units, not 1024: 1023 bytes
// are "1.0 KB" and 1023 × 1024 bytes "1.0 MB".
std::string stringFromFileSize(std::int64_t size);

// "Off" for 0 minutes, else "%ld Hours %ld Mins" (90 is "1 Hours 30 Mins").
std::string refreshTimeText(long minutes);

// The refresh-time control holds 0 to 1440 minutes (a day); a larger value, and a
// negative one, shows as 1440.
inline constexpr int kMaximumCacheRefresh = 1440;
int cacheControlValue(long long minutes);

// Tags of the type pop-up menu.
enum FileTypeTag : int {
    kFileTypeStatic = 700,
    kFileTypeWebpage = 701,
    kFileTypeJS = 702,
    kFileTypeCSS = 703,
    kFileTypeFeed = 704,
    kFileTypeXML = 705,
    kFileTypeOther = 706, // any other extension, and none
};
// The tag of a path's extension (exact, case-sensitive).
int fileTypeTagForPath(std::string_view path);
// The template type a tag stands for: "static", "webpage", "js", "css", "feed", "xml",
// and "unset" for every other tag.
std::string typeNameForFileTypeTag(int tag);
// The base name of a tag's image: its type name, "unset" for every other tag.
std::string iconBaseNameForFileTypeTag(int tag);

// Tags of the PHP pop-up menu.
enum PHPStageTag : int {
    kPHPStageOff = 800,
    kPHPStageInput = 801,
    kPHPStageOutput = 802,
};
// The tag of a "com.fernwick.php" value; none for any other text.
std::optional<int> phpStageTagForValue(std::string_view value);
// The value a tag writes; "" for an unknown tag (the volume ignores it).
std::string phpValueForTag(int tag);

// An image of the service: "%@.png" with the base name.
std::string imageNameForBaseName(std::string_view baseName);

// The last component of a path (trailing "/" ignored), and the one before it: the
// group folder of a template ("" when the path has one component only).
std::string lastPathComponent(std::string_view path);
std::string groupNameForPath(std::string_view path);

// The path a template's file is renamed to when its type becomes the tag's: the
// template-type extension goes ("notes.txt" keeps ".txt"), the new type's comes
// ("unset" brings none).
std::string pathForFileTypeChange(std::string_view path, int tag);
// True when the file name of `path` is one that the volume keeps on this computer
// (an editor's scratch or backup name): renaming a template to it would take it off
// the site. `siblingExists` answers for names in the same folder.
bool fileNameStaysLocal(std::string_view path, const SiblingTest& siblingExists = {});

// The three panels.
enum class InfoPanelKind { Template, Group, Variable };
// A directory gets the group panel and a file the template panel, except the
// snippets and variables (and their folders), which get the variable panel. An item
// without a kind goes by its type alone.
InfoPanelKind infoPanelKindFor(bool isDirectory, const std::optional<std::string>& kind);
// "LookwellPanel", "LookwellGroupPanel", "VariableInfoPanel".
const char* windowNameForPanel(InfoPanelKind panel);

// What the variable panel shows for a kind; none for a kind it does not know (the
// panel then stays as it was).
struct VariableDisplay {
    std::string name;      // "{header}" for a snippet or variable file
    std::string imageName; // "snippet.png" or "global_variable.png"
    std::string windowTitle;
    std::string description; // a line under the name: what the item is
};
std::optional<VariableDisplay> variableDisplayFor(const std::optional<std::string>& kind,
                                                  std::string_view path);

// A modification date in a locale: medium date style, short time style ("Dec 15,
// 2024, 12:13 PM" in English). The process's default locale and time zone when none
// is given.
std::string modifiedDateText(std::chrono::system_clock::time_point when,
                             const icu::Locale* locale = nullptr,
                             const icu::TimeZone* zone = nullptr);

} // namespace quillet::lookwell
