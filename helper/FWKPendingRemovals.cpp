/*
 * Keeps waiting removals by path, so a path has at most one. schedule and restore put a removal in
 * and tell the scheduler its due time; take, takeDue and takeBelow erase what they hand out, so a
 * removal that the caller neither carries out nor restores is forgotten.
 */
#include "helper/FWKPendingRemovals.h"

#include "model/site/EEPath.h"

namespace quillet::helper {

// A second call for the same path replaces the first removal and starts the grace time anew.
void FWKPendingRemovals::schedule(const std::string& path, std::optional<std::string> parkedAs) {
    const EEClock::time_point due = clock_->now() + kGrace;
    removals_[path] = Removal{due, std::move(parkedAs)};
    if (scheduler_) {
        scheduler_(due);
    }
}

std::optional<FWKPendingRemovals::Removal> FWKPendingRemovals::take(const std::string& path) {
    const auto found = removals_.find(path);
    if (found == removals_.end()) {
        return std::nullopt;
    }
    Removal removal = found->second;
    removals_.erase(found);
    return removal;
}

// The due time is kept, not renewed, so it may already have passed when the scheduler hears of it.
void FWKPendingRemovals::restore(const std::string& path, const Removal& removal) {
    removals_[path] = removal;
    if (scheduler_) {
        scheduler_(removal.due);
    }
}

std::vector<std::pair<std::string, FWKPendingRemovals::Removal>>
FWKPendingRemovals::takeDue(bool all) {
    const EEClock::time_point now = clock_->now();
    std::vector<std::pair<std::string, Removal>> due;
    for (auto it = removals_.begin(); it != removals_.end();) {
        // The due moment itself counts: a removal scheduled at 5000 ms goes at 7000 ms, but not at
        // 6999.
        if (all || it->second.due <= now) {
            due.emplace_back(it->first, it->second);
            it = removals_.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

std::vector<std::pair<std::string, FWKPendingRemovals::Removal>>
FWKPendingRemovals::takeBelow(const std::string& folder) {
    std::vector<std::pair<std::string, Removal>> below;
    for (auto it = removals_.begin(); it != removals_.end();) {
        if (isBelowVolumePath(it->first, folder)) {
            below.emplace_back(it->first, it->second);
            it = removals_.erase(it);
        } else {
            ++it;
        }
    }
    return below;
}

// The map is ordered by path, not by time, so all removals are looked at.
std::optional<EEClock::time_point> FWKPendingRemovals::nextDue() const {
    std::optional<EEClock::time_point> next;
    for (const auto& [path, removal] : removals_) {
        if (!next || removal.due < *next) {
            next = removal.due;
        }
    }
    return next;
}

void FWKPendingRemovals::renameFolder(const std::string& from, const std::string& to) {
    const std::string prefix = from + "/";
    // Taken out first, so that putting entries back cannot disturb the walk. From /old to /new the
    // prefix /old/ has 5 characters, and /old/a becomes /new/a. Due times stay, so the scheduler
    // need not be told.
    std::vector<std::pair<std::string, Removal>> moving = takeBelow(from);
    for (auto& [path, removal] : moving) {
        if (removal.parkedAs && removal.parkedAs->starts_with(prefix)) {
            removal.parkedAs = to + "/" + removal.parkedAs->substr(prefix.size());
        }
        removals_[to + "/" + path.substr(prefix.size())] = removal;
    }
}

} // namespace quillet::helper
