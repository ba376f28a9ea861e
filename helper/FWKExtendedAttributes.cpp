#include "helper/FWKExtendedAttributes.h"

#include "helper/SiteFailure.h"
#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"
#include "model/base/VolumeAttributes.h"
#include "model/site/EEFileNameRules.h"
#include "model/site/EEFileProtocol.h"
#include "model/site/EEFolderProtocol.h"
#include "model/site/EESite.h"

#include <cerrno>
#include <optional>

namespace quillet::helper {

namespace {

bool unsupportedNamespace(const std::string& name) {
    return name.starts_with("security.") || name.starts_with("system.");
}

// The key of a name in the "com.fernwick." namespace: its last "."-separated part, when
// its second part is exactly "fernwick".
std::optional<std::string> fernwickKey(const std::string& name) {
    const std::size_t first = name.find('.');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t second = name.find('.', first + 1);
    const std::string part = name.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (part != "fernwick") {
        return std::nullopt;
    }
    return name.substr(name.rfind('.') + 1);
}

// An attribute value as text; bytes outside ASCII make it unreadable (JSON null).
nlohmann::json attributeText(const char* value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(value[i]) >= 0x80) {
            return nullptr;
        }
    }
    return std::string(value, size);
}
} // namespace

std::vector<std::string>
FWKExtendedAttributes::list(const std::string& path,
                            const std::shared_ptr<EEFolderProtocol>& folder,
                            const std::shared_ptr<EEFileProtocol>& item) const {
    if (item) {
        std::vector<std::string> names = {kClassAttribute};
        for (const std::string& key : item->settingKeys()) {
            names.push_back(kAttributeNamespace + key);
        }
        return names;
    }
    if (folder) {
        if (folder->canBeSiteDefault()) {
            return {kClassAttribute, kSiteDefaultAttribute};
        }
        return {kClassAttribute};
    }
    if (isRootPath(path)) {
        return {kQuilletAttribute};
    }
    return {};
}

int FWKExtendedAttributes::get(const std::string&, const std::shared_ptr<EEFolderProtocol>& folder,
                               const std::shared_ptr<EEFileProtocol>& item, const std::string& name,
                               std::string& value) const {
    if (unsupportedNamespace(name)) {
        return -EOPNOTSUPP; // no labels or ACLs here: tools stop asking for this volume
    }
    const std::optional<std::string> key = fernwickKey(name);
    if (!key) {
        return -ENODATA;
    }
    std::optional<std::string> answer;
    if (*key == "class") {
        answer = item ? item->className() : folder ? folder->className() : "Unknown";
    } else if (*key == "quillet") {
        answer = "1";
    } else if (*key == "sitedefault") {
        // A template's path names its group too.
        if (folder && folder->canBeSiteDefault()) {
            answer = site_.isSiteDefault(*folder) ? "1" : "0";
        }
    } else if (item) {
        answer = item->setting(*key);
    }
    if (!answer) {
        return -ENODATA;
    }
    value = *answer;
    return 0;
}

int FWKExtendedAttributes::set(const std::string& path,
                               const std::shared_ptr<EEFolderProtocol>& folder,
                               const std::shared_ptr<EEFileProtocol>& item, const std::string& name,
                               const char* value, std::size_t size) {
    if (unsupportedNamespace(name)) {
        // As get says: mv and sed then set the mode instead, vim and emacs go on.
        return -EOPNOTSUPP;
    }
    const std::optional<std::string> key = fernwickKey(name);
    if (!key) {
        return 0; // other tools' attributes are taken and not kept
    }
    const nlohmann::json text = attributeText(value, size);
    if (*key == "sitedefault") {
        if (!truthValue(&text)) {
            return 0;
        }
        if (!folder || !folder->canBeSiteDefault()) {
            // A fixed folder has no group id to send, and no folder has none at all.
            EELog("not making " + path + " the site default: it is no template group");
            return -EINVAL;
        }
        if (Done set = site_.setSiteDefaultToGroupAtPath(path); !set) {
            return siteFailure(set.failure(), kOperationSetting, path,
                               "could not make " + path + " the site default");
        }
        return 0;
    }
    if (item) {
        if (const std::optional<Done> taken = item->changeSetting(*key, text); taken && !*taken) {
            return siteFailure(taken->failure(), kOperationSetting, path,
                               "could not change " + *key + " of " + path);
        }
    }
    return 0;
}

} // namespace quillet::helper
