#include "model/site/SiteLink.h"

#include "model/base/EELog.h"

namespace quillet {

namespace {
void logBackgroundFailure(const Failure& failure) {
    EELog(std::string("A request no one waited for failed (") + failureKindName(failure.kind) +
          "): " + failure.detail);
}
} // namespace

void SiteLink::reportBackgroundFailure(const Failure& failure) const {
    logBackgroundFailure(failure);
    events().tellFailure(failure);
}

void SiteLink::reloadIfStale(EECacheExpiry& expiry, const std::function<Done()>& reload) const {
    if (caching() || !expiry.noticeStale()) {
        return;
    }
    if (Done reloaded = reload(); !reloaded) {
        reportBackgroundFailure(reloaded.failure());
    }
    expiry.markReloaded();
}

void SiteMember::reportBackgroundFailure(const Failure& failure) const {
    if (link_) {
        link_->reportBackgroundFailure(failure);
    } else {
        logBackgroundFailure(failure);
    }
}

} // namespace quillet
