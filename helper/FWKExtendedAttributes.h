#pragma once

#include "model/base/VolumeAttributes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quillet {
class EEFileProtocol;
class EEFolderProtocol;
class EESite;
} // namespace quillet

namespace quillet::helper {

// Owns the extended attributes of the volume's items, the names in the "com.fernwick."
// namespace through which the info panels read and change a site's settings: "class"
// (the kind of every item), "php", "caching" and "hits" (a template's settings, asked of
// the file itself), "sitedefault" (a template group), "quillet" (the root). The names
// of the "security." and "system." namespaces are not supported (EOPNOTSUPP, so tools
// stop asking); any other name is taken and not kept.
class FWKExtendedAttributes {
  public:
    explicit FWKExtendedAttributes(EESite& site) : site_(site) {}

    std::vector<std::string> list(const std::string& path,
                                  const std::shared_ptr<EEFolderProtocol>& folder,
                                  const std::shared_ptr<EEFileProtocol>& item) const;
    int get(const std::string& path, const std::shared_ptr<EEFolderProtocol>& folder,
            const std::shared_ptr<EEFileProtocol>& item, const std::string& name,
            std::string& value) const;
    // Changes go to the site; -EIO when it refused.
    int set(const std::string& path, const std::shared_ptr<EEFolderProtocol>& folder,
            const std::shared_ptr<EEFileProtocol>& item, const std::string& name, const char* value,
            std::size_t size);

    static constexpr const char* kClassAttribute = quillet::kClassAttribute;

  private:
    EESite& site_;
};

} // namespace quillet::helper
