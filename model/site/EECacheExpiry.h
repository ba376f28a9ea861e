#pragma once

#include "model/base/EEClock.h"

#include <atomic>
#include <memory>

namespace quillet {

// The stale flag of a list held in memory (the site's folders, a group's templates,
// a fixed folder's items), with its 30-second expiry.
//
// Instead of a repeating timer per object, staleness is worked out from the object's
// creation time: tick n falls n * 30 s after creation, and the list is stale when a
// tick has fallen since its last reload. The flag is stale at creation, a reload makes
// it fresh until the next tick, and it is only looked at when the list is accessed,
// so a list reloads at most once per tick. Nothing runs while nobody looks, and
// objects that leave the tree need no timer to be stopped.
//
// The tick index of the last reload is an atomic, so expiries noticed on one thread
// and reloads on another need no lock.
class EECacheExpiry {
  public:
    static constexpr std::chrono::seconds kInterval{30};

    // `expiryLogLine` is logged when an expiry is noticed on a fresh list (null: none).
    explicit EECacheExpiry(const char* expiryLogLine,
                           std::shared_ptr<EEClock> clock = modelClock());

    // True when the list must be reloaded; notices an expiry (and logs it once).
    bool noticeStale();
    // The flag as it stands, without logging.
    bool cacheIsDirty() const;
    // Sets the flag now (an expiry tick from outside, or a change that the next access
    // must fetch). Logs like a tick when the list was fresh and `logIfFresh` is true.
    void markStale(bool logIfFresh = false);
    // Clears the flag until the next tick.
    void markReloaded();

  private:
    long long currentTick() const;

    std::shared_ptr<EEClock> clock_;
    EEClock::time_point created_;
    const char* expiryLogLine_;
    // Tick index at the last reload; kStale when stale.
    static constexpr long long kStale = -1;
    std::atomic<long long> freshTick_{kStale};
};

} // namespace quillet
