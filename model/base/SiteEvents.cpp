#include "model/base/SiteEvents.h"

#include "model/base/EELog.h"
#include "model/base/PlainText.h"

namespace quillet {

void SiteEvents::tell(const std::string& notice, const SiteIdentity& details) const {
    if (!sink_) {
        EELog("Notice " + notice + " not told: the site has nobody to tell");
        return;
    }
    sink_(notice, details);
}

void SiteEvents::tellFailure(const Failure& failure) const {
    if (std::optional<SiteNotice> notice = noticeForFailure(failure)) {
        tell(notice->name, notice->details);
    }
}

std::shared_ptr<const SiteEvents> SiteEvents::postingNotices() {
    return std::make_shared<const SiteEvents>(
        [](const std::string& notice, const SiteIdentity& details) {
            postHelperNotification(notice, details);
        });
}

const std::shared_ptr<const SiteEvents>& SiteEvents::none() {
    static const std::shared_ptr<const SiteEvents> silent = std::make_shared<const SiteEvents>();
    return silent;
}

std::optional<SiteNotice> noticeForFailure(const Failure& failure) {
    // Each notice names the kind and what the site or the connection said.
    SiteIdentity why = {{kNoticeFailureKey, failureKindName(failure.kind)},
                        {kNoticeReasonKey, loggableText(failure.detail)}};
    switch (failure.kind) {
    case FailureKind::Cancelled:
    case FailureKind::Conflict:
        return std::nullopt;
    case FailureKind::Forbidden:
        return SiteNotice{FWKNotificationRecieved403, std::move(why)};
    case FailureKind::ServerError:
        return SiteNotice{FWKNotificationRecieved500, std::move(why)};
    case FailureKind::ModuleMissing:
    case FailureKind::WrongVersion:
        return SiteNotice{FWKNotificationLoginAPIVersionMismatch, std::move(why)};
    case FailureKind::LoginFailed:
        return SiteNotice{EENotificationLoginFailed, std::move(why)};
    case FailureKind::Banned:
    case FailureKind::NotAModuleUser:
        return SiteNotice{FWKNotificationLoginNotAnAdmin, std::move(why)};
    case FailureKind::ModuleNotInstalled:
        return SiteNotice{FWKNotificationNoModuleResponse, std::move(why)};
    case FailureKind::Unreachable:
    case FailureKind::TimedOut:
    case FailureKind::SessionLapsed:
    case FailureKind::Refused:
    case FailureKind::BadAnswer:
    case FailureKind::NotAllowed:
    case FailureKind::Invalid:
    case FailureKind::NotFound:
    case FailureKind::TooLarge:
    case FailureKind::MFARequired:
        return SiteNotice{FWKNotificationRequestFailed, std::move(why)};
    }
    return std::nullopt;
}

} // namespace quillet
