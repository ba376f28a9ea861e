#pragma once

#include "model/base/EEClock.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::helper {

// Owns the removals that wait. An item whose name goes away (unlink, or a rename to a
// scratch name, which is how vim, emacs, gio and JetBrains move the original aside) is
// removed on the site only when no file has been made under its name for `kGrace`; a
// file made under the name within that time takes the removal back. Knows nothing of
// the site: it keeps paths and times, and tells a scheduler when the next one is due.
class FWKPendingRemovals {
  public:
    // Long enough for any tool's unlink-then-create (milliseconds) on a loaded machine.
    static constexpr std::chrono::milliseconds kGrace{2000};

    struct Removal {
        EEClock::time_point due;
        std::optional<std::string> parkedAs; // the scratch name the item was renamed to
    };
    using Scheduler = std::function<void(EEClock::time_point due)>;

    explicit FWKPendingRemovals(std::shared_ptr<EEClock> clock) : clock_(std::move(clock)) {}

    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

    // The item at the path goes after the grace time.
    void schedule(const std::string& path, std::optional<std::string> parkedAs);
    // Takes a waiting removal back (the name is in use again); none when none waits.
    std::optional<Removal> take(const std::string& path);
    // Puts a removal that was taken back in place again, as it was.
    void restore(const std::string& path, const Removal& removal);
    bool waits(const std::string& path) const { return removals_.contains(path); }
    bool empty() const { return removals_.empty(); }

    // Takes the removals whose time has come (all of them with `all`).
    std::vector<std::pair<std::string, Removal>> takeDue(bool all);
    // Takes the removals below a folder ("/group").
    std::vector<std::pair<std::string, Removal>> takeBelow(const std::string& folder);
    std::optional<EEClock::time_point> nextDue() const;

    // The removals below a folder follow its new name (parked names too).
    void renameFolder(const std::string& from, const std::string& to);

  private:
    std::shared_ptr<EEClock> clock_;
    Scheduler scheduler_;
    std::map<std::string, Removal> removals_;
};

} // namespace quillet::helper
