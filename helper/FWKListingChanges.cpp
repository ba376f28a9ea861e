/*
 * Compares a folder's new listing with the one kept from before: a name that went away yields
 * Entry, a changed size or time yields Attributes, and the new listing then takes the old one's
 * place.
 */
#include "helper/FWKListingChanges.h"

#include "model/site/EEPath.h"

namespace quillet::helper {

std::vector<std::pair<std::string, FWKKernelCache>>
FWKListingChanges::notice(const std::string& folder, const std::vector<Entry>& entries) {
    std::map<std::string, Shown> listed;
    for (const Entry& entry : entries) {
        listed.emplace(entry.name, Shown{entry.size, entry.modified});
    }
    std::vector<std::pair<std::string, FWKKernelCache>> changed;
    // With no kept listing there is nothing to compare, so the answer is empty. Names found only
    // in the new listing are not reported either.
    if (const auto previous = listings_.find(folder); previous != listings_.end()) {
        for (const auto& [name, shown] : previous->second) {
            const auto now = listed.find(name);
            if (now == listed.end()) {
                changed.emplace_back(childOfVolumePath(folder, name), FWKKernelCache::Entry);
            } else if (!(now->second == shown)) {
                changed.emplace_back(childOfVolumePath(folder, name), FWKKernelCache::Attributes);
            }
        }
    }
    listings_[folder] = std::move(listed);
    return changed;
}

} // namespace quillet::helper
