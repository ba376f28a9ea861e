#include "model/base/EESettings.h"

#include "model/base/SharedUtilities.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

namespace quillet {
namespace {

struct DocumentCloser {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentCloser>;

// No network (the DOCTYPE names Apple's DTD by URL), no entity expansion, and
// nothing printed: an unreadable file simply reads as absent.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool isNamed(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* nextElement(const xmlNode* node) {
    while (node && node->type != XML_ELEMENT_NODE) {
        node = node->next;
    }
    return node;
}

std::string textContent(const xmlNode* node) {
    std::string text;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content) {
            text += reinterpret_cast<const char*>(child->content);
        }
    }
    return text;
}

std::optional<nlohmann::json> valueOf(const xmlNode* node);

std::optional<nlohmann::json> dictionaryOf(const xmlNode* node) {
    nlohmann::json dictionary = nlohmann::json::object();
    for (const xmlNode* key = nextElement(node->children); key; key = nextElement(key->next)) {
        if (!isNamed(key, "key")) {
            return std::nullopt;
        }
        const xmlNode* valueNode = nextElement(key->next);
        if (!valueNode) {
            return std::nullopt; // a key without its value
        }
        auto value = valueOf(valueNode);
        if (!value) {
            return std::nullopt;
        }
        dictionary[textContent(key)] = std::move(*value);
        key = valueNode;
    }
    return dictionary;
}

std::optional<nlohmann::json> valueOf(const xmlNode* node) {
    if (isNamed(node, "dict")) {
        return dictionaryOf(node);
    }
    if (isNamed(node, "array")) {
        nlohmann::json array = nlohmann::json::array();
        for (const xmlNode* item = nextElement(node->children); item;
             item = nextElement(item->next)) {
            auto value = valueOf(item);
            if (!value) {
                return std::nullopt;
            }
            array.push_back(std::move(*value));
        }
        return array;
    }
    if (isNamed(node, "string")) {
        return nlohmann::json(textContent(node));
    }
    if (isNamed(node, "integer")) {
        const std::string text = std::string(trimmedText(textContent(node)));
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        long long value = 0;
        if (auto [ptr, ec] = std::from_chars(begin, end, value); ec == std::errc() && ptr == end) {
            return nlohmann::json(value);
        }
        unsigned long long large = 0;
        if (auto [ptr, ec] = std::from_chars(begin, end, large); ec == std::errc() && ptr == end) {
            return nlohmann::json(large);
        }
        return std::nullopt;
    }
    if (isNamed(node, "real")) {
        const std::string text = std::string(trimmedText(textContent(node)));
        double value = 0.0;
        const char* end = text.data() + text.size();
        if (auto [ptr, ec] = std::from_chars(text.data(), end, value);
            ec == std::errc() && ptr == end) {
            return nlohmann::json(value);
        }
        return std::nullopt;
    }
    if (isNamed(node, "true")) {
        return nlohmann::json(true);
    }
    if (isNamed(node, "false")) {
        return nlohmann::json(false);
    }
    if (isNamed(node, "data")) {
        // Base64 text, possibly broken into indented lines.
        std::string text;
        for (const char c : textContent(node)) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                text += c;
            }
        }
        return nlohmann::json(std::move(text));
    }
    if (isNamed(node, "date")) {
        return nlohmann::json(std::string(trimmedText(textContent(node))));
    }
    return std::nullopt;
}

// libxml2 2.9 sets its globals up on first use, which is not safe on two threads at
// once; the programs parse on several.
void initialiseParserOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::optional<nlohmann::json> propertyListOf(const Document& document) {
    if (!document) {
        return std::nullopt;
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || !isNamed(root, "plist")) {
        return std::nullopt;
    }
    const xmlNode* top = nextElement(root->children);
    if (!top || !isNamed(top, "dict") || nextElement(top->next)) {
        return std::nullopt;
    }
    return dictionaryOf(top);
}

std::shared_ptr<const nlohmann::json> holder(std::optional<nlohmann::json> settings) {
    if (!settings) {
        return nullptr;
    }
    return std::make_shared<const nlohmann::json>(std::move(*settings));
}

} // namespace

EESettings::EESettings() : settings_(holder(readPropertyList(resourcePath("settings.plist")))) {}

EESettings& EESettings::sharedSettings() {
    // Initialisation of a function-local static is the once-only guard: threads that
    // ask at the same time wait for the first one, and the file is read once.
    static EESettings shared;
    return shared;
}

std::optional<nlohmann::json> EESettings::appSettings() const {
    const auto settings = std::atomic_load(&settings_);
    if (!settings) {
        return std::nullopt;
    }
    return *settings;
}

void EESettings::setAppSettings(std::optional<nlohmann::json> settings) {
    std::atomic_store(&settings_, holder(std::move(settings)));
}

std::optional<nlohmann::json> EESettings::minimumModuleVersion(bool dcpAddresses) const {
    const auto settings = std::atomic_load(&settings_);
    if (!settings || !settings->is_object()) {
        return std::nullopt;
    }
    const auto it =
        settings->find(dcpAddresses ? "FWKMinQuilletAPIVersionEE2" : "FWKMinQuilletAPIVersionEE1");
    return it == settings->end() ? std::nullopt : std::optional<nlohmann::json>(*it);
}

std::string EESettings::stringSetting(const std::string& key) const {
    const auto settings = std::atomic_load(&settings_);
    if (!settings || !settings->is_object()) {
        return {};
    }
    const auto it = settings->find(key);
    if (it == settings->end() || !it->is_string()) {
        return {};
    }
    return it->get<std::string>();
}

std::optional<nlohmann::json> EESettings::readPropertyList(const std::string& path) {
    initialiseParserOnce();
    return propertyListOf(Document(xmlReadFile(path.c_str(), nullptr, kParseOptions)));
}

std::optional<nlohmann::json> EESettings::parsePropertyList(std::string_view xml) {
    if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    initialiseParserOnce();
    return propertyListOf(Document(xmlReadMemory(xml.data(), static_cast<int>(xml.size()),
                                                 "settings.plist", nullptr, kParseOptions)));
}

std::string resourcesDirectory() {
    if (const char* overridden = std::getenv("QUILLET_RESOURCES"); overridden && *overridden) {
        return overridden;
    }
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "../share/quillet"; // relative to the working folder: the best guess left
    }
    return (executable.parent_path() / ".." / "share" / "quillet").lexically_normal().string();
}

std::string resourcePath(const std::string& name) {
    return (std::filesystem::path(resourcesDirectory()) / name).string();
}

} // namespace quillet
