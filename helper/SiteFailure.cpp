#include "SiteFailure.h"

#include "EELog.h"
#include "HelperNotifications.h"
#include "SharedUtilities.h"

namespace quillet {

int siteFailure(const Failure& failure, const std::string& what) {
    EELog(what + " (" + failureKindName(failure.kind) + "): " + loggableText(failure.detail));
    postFailureNotice(failure);
    return -errnoForFailure(failure.kind);
}

} // namespace quillet
