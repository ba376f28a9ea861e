#pragma once

#include "helper/FWKFilesystemOperations.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillet::helper {

// Owns, in live mode, what each folder's last listing showed: a listing reloaded from
// the site may have lost names or changed sizes and times, which the kernel still holds.
// Each new listing is compared with the last one; the entries that went away or changed
// are what the kernel must forget.
class FWKListingChanges {
  public:
    struct Entry {
        std::string name;
        std::uint64_t size = 0;
        std::chrono::system_clock::time_point modified{};
    };

    // The paths (with what to drop) that changed since the folder's last listing.
    std::vector<std::pair<std::string, FWKKernelCache>> notice(const std::string& folder,
                                                               const std::vector<Entry>& entries);
    void forget(const std::string& folder) { listings_.erase(folder); }

  private:
    struct Shown {
        std::uint64_t size = 0;
        std::chrono::system_clock::time_point modified{};
        bool operator==(const Shown&) const = default;
    };
    std::map<std::string, std::map<std::string, Shown>> listings_;
};

} // namespace quillet::helper
