#include "service/InfoPanelRules.h"

#include <QCoreApplication>
#include <QString>
#include <array>
#include <cstdio>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace quillet::lookwell {

namespace {

struct FileType {
    int tag;
    std::string_view extension; // as the path ends
    std::string_view type;      // the type it stands for, and its image's base name
};

// In the order the extensions are tested.
constexpr std::array<FileType, 6> kFileTypes{{
    {kFileTypeJS, "js", "js"},
    {kFileTypeWebpage, "php", "webpage"},
    {kFileTypeFeed, "rss", "feed"},
    {kFileTypeCSS, "css", "css"},
    {kFileTypeStatic, "html", "static"},
    {kFileTypeXML, "xml", "xml"},
}};

constexpr std::array<std::pair<int, std::string_view>, 3> kPHPStages{{
    {kPHPStageOff, "off"},
    {kPHPStageInput, "input"},
    {kPHPStageOutput, "output"},
}};

// The texts keep their printf forms ("%1.1f KB"): the C library writes the number as the
// user's locale has it (LC_NUMERIC: "1,0 KB" in German). A translation keeps the forms of
// its source text, which the translation check holds it to.
template <typename... Arguments>
std::string formatted(const QString& format, Arguments... arguments) {
    const QByteArray form = format.toUtf8();
    char text[160];
    std::snprintf(text, sizeof text, form.constData(), arguments...);
    return text;
}

QString translated(const char* text, int count = -1) {
    return QCoreApplication::translate("InfoPanelRules", text, nullptr, count);
}

std::string translatedText(const char* text) {
    return translated(text).toStdString();
}

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

std::vector<std::string_view> componentsOf(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return components;
}

} // namespace

std::string stringFromFileSize(std::int64_t size) {
    if (size <= 1022) {
        // A count: the plural form its number takes in the user's language ("1 Byte").
        const int bytes = static_cast<int>(size);
        return formatted(QCoreApplication::translate("InfoPanelRules", "%i bytes", nullptr, bytes),
                         bytes);
    }
    float units = static_cast<float>(size) * 0.0009765625f;
    if (units < 1023.0f) {
        return formatted(translated(QT_TRANSLATE_NOOP("InfoPanelRules", "%1.1f KB")),
                         static_cast<double>(units));
    }
    units = units / 1024.0f;
    if (units < 1023.0f) {
        return formatted(translated(QT_TRANSLATE_NOOP("InfoPanelRules", "%1.1f MB")),
                         static_cast<double>(units));
    }
    return formatted(translated(QT_TRANSLATE_NOOP("InfoPanelRules", "%1.1f GB")),
                     static_cast<double>(units / 1024.0f));
}

std::string refreshTimeText(long minutes) {
    if (minutes == 0) {
        return translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "Off"));
    }
    return formatted(translated(QT_TRANSLATE_NOOP("InfoPanelRules", "%ld Hours %ld Mins")),
                     minutes / 60, minutes % 60);
}

int cacheControlValue(long long minutes) {
    if (minutes < 0 || minutes > kMaximumCacheRefresh) {
        return kMaximumCacheRefresh;
    }
    return static_cast<int>(minutes);
}

int fileTypeTagForPath(std::string_view path) {
    const std::string_view extension = pathExtension(path);
    for (const FileType& fileType : kFileTypes) {
        if (extension == fileType.extension) {
            return fileType.tag;
        }
    }
    return kFileTypeOther;
}

std::string typeNameForFileTypeTag(int tag) {
    for (const FileType& fileType : kFileTypes) {
        if (tag == fileType.tag) {
            return std::string(fileType.type);
        }
    }
    return kEETypeUnset;
}

std::string iconBaseNameForFileTypeTag(int tag) {
    return typeNameForFileTypeTag(tag);
}

std::optional<int> phpStageTagForValue(std::string_view value) {
    for (const auto& [tag, stage] : kPHPStages) {
        if (value == stage) {
            return tag;
        }
    }
    return std::nullopt;
}

std::string phpValueForTag(int tag) {
    for (const auto& [stageTag, stage] : kPHPStages) {
        if (tag == stageTag) {
            return std::string(stage);
        }
    }
    return {};
}

std::string imageNameForBaseName(std::string_view baseName) {
    return std::string(baseName) + ".png";
}

std::string lastPathComponent(std::string_view path) {
    path = withoutTrailingSlashes(path);
    if (path == "/") {
        return "/";
    }
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string groupNameForPath(std::string_view path) {
    const std::vector<std::string_view> components = componentsOf(path);
    return components.size() >= 2 ? std::string(components[components.size() - 2]) : "";
}

std::string pathForFileTypeChange(std::string_view path, int tag) {
    return stringByAppendingExtensionForEEType(stringByDeletingEEPathExtention(path),
                                               typeNameForFileTypeTag(tag));
}

bool fileNameStaysLocal(std::string_view path, const SiblingTest& siblingExists) {
    return isScratchName(lastPathComponent(path), siblingExists);
}

InfoPanelKind infoPanelKindFor(bool isDirectory, const std::optional<std::string>& kind) {
    if (isDirectory) {
        return kind == kKindSnippetFolder || kind == kKindGlobalVariableFolder
                   ? InfoPanelKind::Variable
                   : InfoPanelKind::Group;
    }
    return kind == kKindSnippet || kind == kKindGlobalVariable ? InfoPanelKind::Variable
                                                               : InfoPanelKind::Template;
}

const char* windowNameForPanel(InfoPanelKind panel) {
    switch (panel) {
    case InfoPanelKind::Template:
        return "LookwellPanel";
    case InfoPanelKind::Group:
        return "LookwellGroupPanel";
    case InfoPanelKind::Variable:
        return "VariableInfoPanel";
    }
    return "";
}

std::optional<VariableDisplay> variableDisplayFor(const std::optional<std::string>& kind,
                                                  std::string_view path) {
    if (!kind) {
        return std::nullopt;
    }
    // Braces: the name as a template refers to it. Whatever follows the last "." of
    // the file name goes, as with a template's type extension.
    auto referenceName = [&] {
        const std::string name = lastPathComponent(path);
        const std::string_view extension = pathExtension(name);
        return "{" +
               name.substr(0,
                           extension.empty() ? name.size() : name.size() - extension.size() - 1) +
               "}";
    };
    // The folders' names are the names the volume gives them, in every language; what
    // the panel says of them is the user's.
    if (*kind == kKindSnippet) {
        return VariableDisplay{
            referenceName(), "snippet.png",
            translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "Snippet Preferences")),
            translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "Snippet"))};
    }
    if (*kind == kKindGlobalVariable) {
        return VariableDisplay{
            referenceName(), "global_variable.png",
            translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "Variable Preferences")),
            translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "Global variable"))};
    }
    if (*kind == kKindSnippetFolder) {
        return VariableDisplay{
            "Snippets", "snippet.png",
            translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "Snippet Folder")),
            translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "The site's snippets"))};
    }
    if (*kind == kKindGlobalVariableFolder) {
        return VariableDisplay{
            "Global Variables", "global_variable.png",
            translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "Global Variables")),
            translatedText(QT_TRANSLATE_NOOP("InfoPanelRules", "The site's global variables"))};
    }
    return std::nullopt;
}

std::string modifiedDateText(std::chrono::system_clock::time_point when, const icu::Locale* locale,
                             const icu::TimeZone* zone) {
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort,
        locale != nullptr ? *locale : icu::Locale::getDefault()));
    if (!format) {
        return {};
    }
    if (zone != nullptr) {
        format->setTimeZone(*zone);
    }
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace quillet::lookwell
