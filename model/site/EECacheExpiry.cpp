#include "model/site/EECacheExpiry.h"

#include "model/base/EELog.h"

namespace quillet {

EECacheExpiry::EECacheExpiry(const char* expiryLogLine, std::shared_ptr<EEClock> clock)
    : clock_(clock ? std::move(clock) : modelClock()), created_(clock_->now()),
      expiryLogLine_(expiryLogLine) {}

long long EECacheExpiry::currentTick() const {
    const auto elapsed = clock_->now() - created_;
    if (elapsed.count() < 0) {
        return 0;
    }
    return static_cast<long long>(elapsed / kInterval);
}

bool EECacheExpiry::noticeStale() {
    long long fresh = freshTick_.load();
    if (fresh == kStale) {
        return true;
    }
    if (currentTick() <= fresh) {
        return false;
    }
    // Only the caller that turns the flag from fresh to stale logs the expiry.
    if (freshTick_.compare_exchange_strong(fresh, kStale) && expiryLogLine_ != nullptr) {
        EELog(expiryLogLine_);
    }
    return true;
}

bool EECacheExpiry::cacheIsDirty() const {
    const long long fresh = freshTick_.load();
    return fresh == kStale || currentTick() > fresh;
}

void EECacheExpiry::markStale(bool logIfFresh) {
    const long long previous = freshTick_.exchange(kStale);
    // A list whose expiry had fallen but was not yet noticed counts as stale already.
    if (logIfFresh && previous != kStale && currentTick() <= previous &&
        expiryLogLine_ != nullptr) {
        EELog(expiryLogLine_);
    }
}

void EECacheExpiry::markReloaded() {
    freshTick_.store(currentTick());
}

} // namespace quillet
