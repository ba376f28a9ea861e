#pragma once

#include <QObject>
#include <memory>

namespace quillet {
class MountWatcher;
} // namespace quillet

namespace quillet::manager {

class HelperNoticeCenter;
class SiteListModel;

// Hands what happens outside the window to the sites it concerns: each helper notice
// (with its sender, so that a site takes only its own helper's) and each change of the
// mount table go to every saved site, which decides whether they are about it.
class SiteEventRouter : public QObject {
    Q_OBJECT

  public:
    // `notices` none: no helper notices arrive. `watchMounts`: follow the mount table.
    SiteEventRouter(SiteListModel& sites, HelperNoticeCenter* notices, bool watchMounts,
                    QObject* parent = nullptr);
    ~SiteEventRouter() override;

  private:
    SiteListModel& sites_;
    std::unique_ptr<MountWatcher> mountWatcher_;
};

} // namespace quillet::manager
