#pragma once

#include "helper/FWKFilesystemOperations.h"

#include <set>
#include <string>
#include <vector>

namespace quillet {
class EESite;
} // namespace quillet

namespace quillet::helper {

// Owns what the site may hold differently from the tree: a change that went out and got
// no answer (a time-out, a dropped connection) may or may not have been carried out. The
// folders it touched (the group list, for a folder of the root) are read again from the
// site before the next change is sent, so that the volume shows what the site holds and
// the next change starts from it; what the kernel holds of them is dropped.
class FWKUnsettledChanges {
  public:
    explicit FWKUnsettledChanges(EESite& site) : site_(site) {}

    // A change to these paths went unanswered.
    void note(const std::vector<std::string>& paths);
    // Reads the noted folders again; those the site still does not answer stay noted.
    void settle(const FWKFilesystemOperations::Invalidator& invalidate);
    bool empty() const { return !groups_ && folders_.empty(); }

  private:
    EESite& site_;
    std::set<std::string> folders_; // "/group" paths
    bool groups_ = false;
};

} // namespace quillet::helper
