#include "app/core/SiteEventRouter.h"

#include "app/core/EESiteProfile.h"
#include "app/core/HelperNoticeCenter.h"
#include "app/core/SiteListModel.h"
#include "platform/MountTable.h"

#include <QPointer>
#include <vector>

namespace quillet::manager {

SiteEventRouter::SiteEventRouter(SiteListModel& sites, HelperNoticeCenter* notices,
                                 bool watchMounts, QObject* parent)
    : QObject(parent), sites_(sites) {
    if (notices != nullptr) {
        connect(notices, &HelperNoticeCenter::notice, this,
                [this](const QString& name, const SiteIdentity& userInfo, qint64 senderPid,
                       const QString& connection) {
                    // Copied first: a handler may change the list.
                    std::vector<QPointer<EESiteProfile>> profiles;
                    for (const auto& profile : sites_.sites()) {
                        profiles.emplace_back(profile.get());
                    }
                    for (const auto& profile : profiles) {
                        if (profile) {
                            profile->helperNotice(
                                name, userInfo,
                                profile->noticeSource(senderPid, connection, userInfo));
                        }
                    }
                });
    }
    if (watchMounts) {
        mountWatcher_ = std::make_unique<MountWatcher>();
        connect(mountWatcher_.get(), &MountWatcher::mountsChanged, this, [this] {
            for (const auto& profile : sites_.sites()) {
                profile->mountsChanged();
            }
        });
    }
}

SiteEventRouter::~SiteEventRouter() = default;

} // namespace quillet::manager
