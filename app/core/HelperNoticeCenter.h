#pragma once

#include "model/base/HelperNotifications.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quillet {
class DBusNoticeObserver;
} // namespace quillet

namespace quillet::manager {

// Observes every helper notice on the session bus (sender "Quillet Helper") for all
// sites at once, and tells with each one which process sent it: the bus's own answer
// for the sending connection (GetConnectionUnixProcessID), which no other process can
// forge. The site event router hands each to the one connection whose helper sent it.
//
// A connection's process is asked for as soon as the bus announces the connection; a
// notice whose sender is not known yet waits for the answer, and notices keep their
// order. A sender that posted and ended before the bus could answer comes with an
// unknown process; its notices then count only by the token they carry.
class HelperNoticeCenter : public QObject {
    Q_OBJECT
  public:
    // The process of a sender the bus could not name.
    static constexpr qint64 kUnknownSender = -1;

    explicit HelperNoticeCenter(QObject* parent = nullptr);
    ~HelperNoticeCenter() override;

    bool isConnected() const;
    // Runs `then` on this thread once every notice that reached the bus before this
    // call has been delivered: a round trip to the bus on the observing connection,
    // whose answer comes behind them, and the senders' processes asked for meanwhile.
    void afterPendingNotices(std::function<void()> then);

  signals:
    // `senderPid` is kUnknownSender when the bus could not say (the sender had already
    // gone); `connection` is the sender's unique bus name.
    void notice(const QString& name, const quillet::SiteIdentity& userInfo, qint64 senderPid,
                const QString& connection);

  private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

  private:
    struct Queued {
        QString name;
        SiteIdentity userInfo;
    };
    struct Sender {
        bool resolved = false;
        qint64 pid = kUnknownSender;
        std::vector<Queued> waiting;
    };

    void received(const QString& name, const SiteIdentity& userInfo, const QString& connection);
    void lookUp(const QString& connection);
    void resolved(const QString& connection, qint64 pid);
    void runWhenSettled();

    std::unique_ptr<DBusNoticeObserver> observer_;
    std::map<QString, Sender> senders_;
    int lookups_ = 0;
    std::vector<std::function<void()>> whenSettled_;
};

} // namespace quillet::manager
