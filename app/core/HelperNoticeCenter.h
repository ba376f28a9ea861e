#pragma once

#include "HelperNotifications.h"

#include <QObject>
#include <functional>
#include <memory>

namespace quillet {

class DBusNoticeObserver;

// Observes every helper notice on the session bus (sender "Quillet Helper") for all
// profiles at once; each profile applies its own matching rule.
class HelperNoticeCenter : public QObject {
    Q_OBJECT
  public:
    explicit HelperNoticeCenter(QObject* parent = nullptr);
    ~HelperNoticeCenter() override;

    bool isConnected() const;
    // Runs `then` on this thread once every notice that reached the bus before this
    // call has been delivered: a round trip to the bus on the observing connection,
    // whose answer comes behind them.
    void afterPendingNotices(std::function<void()> then);

  signals:
    void notice(const QString& name, const quillet::SiteIdentity& userInfo);

  private:
    std::unique_ptr<DBusNoticeObserver> observer_;
};

} // namespace quillet
