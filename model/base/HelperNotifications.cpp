#include "model/base/HelperNotifications.h"

#include "model/base/EELog.h"

#include <mutex>

namespace quillet {
namespace {
struct Slots {
    std::mutex mutex;
    std::shared_ptr<NoticePoster> poster;
    std::shared_ptr<FWKSiteIdentityProtocol> identity;
};
Slots& slots() {
    static Slots s;
    return s;
}
} // namespace

void setNoticePoster(std::shared_ptr<NoticePoster> poster) {
    std::lock_guard lock(slots().mutex);
    slots().poster = std::move(poster);
}

void setSiteIdentityProvider(std::shared_ptr<FWKSiteIdentityProtocol> provider) {
    std::lock_guard lock(slots().mutex);
    slots().identity = std::move(provider);
}

SiteIdentity currentSiteIdentity() {
    std::shared_ptr<FWKSiteIdentityProtocol> identity;
    {
        std::lock_guard lock(slots().mutex);
        identity = slots().identity;
    }
    SiteIdentity result = identity ? identity->siteIdentity() : SiteIdentity{};
    // A key without a value is left out.
    std::erase_if(result, [](const auto& entry) { return entry.second.empty(); });
    return result;
}

void postHelperNotification(const std::string& name, NoticeDelivery delivery) {
    postHelperNotification(name, SiteIdentity{}, delivery);
}

void postHelperNotification(const std::string& name, const SiteIdentity& details,
                            NoticeDelivery delivery) {
    std::shared_ptr<NoticePoster> poster;
    {
        std::lock_guard lock(slots().mutex);
        poster = slots().poster;
    }
    if (!poster) {
        EELog("Notice " + name + " dropped: no notification carrier");
        return;
    }
    SiteIdentity userInfo = currentSiteIdentity();
    for (const auto& [key, value] : details) {
        if (!value.empty()) {
            userInfo.emplace(key, value); // the identity's own keys stay
        }
    }
    poster->post(name, kNotificationSender, userInfo, delivery);
}

} // namespace quillet
