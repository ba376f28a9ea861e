#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The settings file "settings.plist" among the resources: an XML property list whose
// top-level dictionary is held as a JSON object (dict, array, string, integer, real,
// true/false map onto their JSON counterparts; data and date are held as text).
class EESettings {
  public:
    static EESettings& sharedSettings();

    // Absent when the file is missing or not a readable property-list dictionary.
    std::optional<nlohmann::json> appSettings() const;
    void setAppSettings(std::optional<nlohmann::json> settings);

    // The module version a login demands (a number or a numeric text): one for sites
    // whose control panel addresses modules with "D=cp" ("FWKMinQuilletAPIVersionEE2"),
    // one for every other (ExpressionEngine 1, 6 and 7: "FWKMinQuilletAPIVersionEE1").
    std::optional<nlohmann::json> minimumModuleVersion(bool dcpAddresses) const;
    // A text setting, or "" when missing or not text.
    std::string stringSetting(const std::string& key) const;

    // Reads a property-list file; absent when unreadable or not a dictionary.
    static std::optional<nlohmann::json> readPropertyList(const std::string& path);
    // The same for property-list text held in memory.
    static std::optional<nlohmann::json> parsePropertyList(std::string_view xml);

  private:
    EESettings();
    std::shared_ptr<const nlohmann::json> settings_; // read and replaced atomically
};

// The resources folder: $QUILLET_RESOURCES when set, otherwise ../share/quillet
// beside the running executable.
std::string resourcesDirectory();
std::string resourcePath(const std::string& name);

} // namespace quillet
