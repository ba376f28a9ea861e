#include "helper/SiteFailure.h"

#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"
#include "model/base/SiteEvents.h"

namespace quillet::helper {

namespace {
void logFailure(const Failure& failure, const std::string& what) {
    EELog(what + " (" + failureKindName(failure.kind) + "): " + loggableText(failure.detail));
}
} // namespace

int siteFailure(const Failure& failure, const char* operation, const std::string& path,
                const std::string& what) {
    logFailure(failure, what);
    if (failure.kind != FailureKind::Cancelled) {
        postHelperNotification(FWKNotificationOperationFailed,
                               {{kNoticeOperationKey, operation},
                                {kNoticePathKey, path},
                                {kNoticeFailureKey, failureKindName(failure.kind)},
                                {kNoticeReasonKey, loggableText(failure.detail)}});
    }
    return -errnoForFailure(failure.kind);
}

int siteReadFailure(const Failure& failure, const std::string& what) {
    logFailure(failure, what);
    if (std::optional<SiteNotice> notice = noticeForFailure(failure)) {
        postHelperNotification(notice->name, notice->details);
    }
    return -errnoForFailure(failure.kind);
}

} // namespace quillet::helper
