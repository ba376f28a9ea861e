#pragma once

#include "model/base/HelperNotifications.h"

#include <QObject>
#include <QString>
#include <memory>

namespace quillet {
class MountWatcher;
} // namespace quillet

namespace quillet::manager {

class HelperNoticeCenter;
class SiteListModel;

// Hands what happens outside the window to the sites it concerns. A helper notice goes to
// the one connection whose helper sent it, known by the sender's process as the bus tells
// it (or, when the bus could no longer tell, by the token the notice carries): a notice
// of one site's helper never reaches another site, even one of the same control panel and
// member, and a notice of no site's helper reaches none. Each change of the mount table
// goes to every site, whose connection looks whether its volume is still mounted.
class SiteEventRouter : public QObject {
    Q_OBJECT

  public:
    // `notices` none: no helper notices arrive. `watchMounts`: follow the mount table.
    SiteEventRouter(SiteListModel& sites, HelperNoticeCenter* notices, bool watchMounts,
                    QObject* parent = nullptr);
    ~SiteEventRouter() override;

  private:
    void deliver(const QString& name, const SiteIdentity& userInfo, qint64 senderPid,
                 const QString& busConnection);

    SiteListModel& sites_;
    std::unique_ptr<MountWatcher> mountWatcher_;
};

} // namespace quillet::manager
