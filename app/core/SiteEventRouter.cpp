#include "app/core/SiteEventRouter.h"

#include "app/core/EESiteProfile.h"
#include "app/core/HelperNoticeCenter.h"
#include "app/core/SiteConnection.h"
#include "app/core/SiteListModel.h"
#include "model/base/EELog.h"
#include "platform/MountTable.h"

#include <string>

namespace quillet::manager {

SiteEventRouter::SiteEventRouter(SiteListModel& sites, HelperNoticeCenter* notices,
                                 bool watchMounts, QObject* parent)
    : QObject(parent), sites_(sites) {
    if (notices != nullptr) {
        connect(notices, &HelperNoticeCenter::notice, this,
                [this](const QString& name, const SiteIdentity& userInfo, qint64 senderPid,
                       const QString& busConnection) {
                    deliver(name, userInfo, senderPid, busConnection);
                });
    }
    if (watchMounts) {
        mountWatcher_ = std::make_unique<MountWatcher>();
        connect(mountWatcher_.get(), &MountWatcher::mountsChanged, this, [this] {
            for (const auto& profile : sites_.sites()) {
                profile->connection().mountsChanged();
            }
        });
    }
}

SiteEventRouter::~SiteEventRouter() = default;

void SiteEventRouter::deliver(const QString& name, const SiteIdentity& userInfo, qint64 senderPid,
                              const QString& busConnection) {
    // A helper belongs to one connection: the one that started (or took over) it. Its
    // running helper is looked for first, then one it ejected that is still ending.
    SiteConnection* receiver = nullptr;
    SiteConnection::NoticeSource source = SiteConnection::NoticeSource::Stranger;
    for (const auto& profile : sites_.sites()) {
        SiteConnection& connection = profile->connection();
        const SiteConnection::NoticeSource found =
            connection.noticeSource(senderPid, busConnection, userInfo);
        if (found == SiteConnection::NoticeSource::Helper) {
            receiver = &connection;
            source = found;
            break;
        }
        if (found == SiteConnection::NoticeSource::EjectedHelper && receiver == nullptr) {
            receiver = &connection;
            source = found;
        }
    }
    if (receiver == nullptr) {
        EELog("Ignored " + name.toStdString() + " from process " + std::to_string(senderPid) +
              ": not a helper of any site's connection");
        return;
    }
    receiver->helperNotice(name, userInfo, source);
}

} // namespace quillet::manager
