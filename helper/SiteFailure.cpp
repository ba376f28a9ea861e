#include "helper/SiteFailure.h"

#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"

namespace quillet::helper {

int siteFailure(const Failure& failure, const std::string& what) {
    EELog(what + " (" + failureKindName(failure.kind) + "): " + loggableText(failure.detail));
    postFailureNotice(failure);
    return -errnoForFailure(failure.kind);
}

} // namespace quillet::helper
