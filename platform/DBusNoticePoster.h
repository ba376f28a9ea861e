#pragma once

#include "model/base/HelperNotifications.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>

namespace quillet {

// Notices travel as broadcast signals on the session bus: object path
// "/com/fernwick/Quillet", interface "com.fernwick.Quillet.Notifications", member =
// the notice's name, arguments (s sender, a{ss} site identity). D-Bus delivers every
// signal at once, so normal and immediate delivery go out the same way.
inline constexpr const char* kNoticeObjectPath = "/com/fernwick/Quillet";
inline constexpr const char* kNoticeInterface = "com.fernwick.Quillet.Notifications";
// The name of the session-bus connection that observers listen on.
inline constexpr const char* kNoticeObserverConnection = "com.fernwick.Quillet.observer";

class DBusNoticePoster : public NoticePoster {
  public:
    void post(const std::string& name, const std::string& sender, const SiteIdentity& userInfo,
              NoticeDelivery delivery) override;
};

// Observes the notices of one name (or all, with an empty name) whose sender is
// "Quillet Helper"; the handler runs on the thread of the object's event loop.
class DBusNoticeObserver : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const QString& name, const SiteIdentity& userInfo)>;
    // Also told the sender's unique connection name (":1.42"), which anyone on the bus
    // can put "Quillet Helper" in front of: the one thing about a notice no other
    // process can forge.
    using SenderHandler = std::function<void(const QString& name, const SiteIdentity& userInfo,
                                             const QString& connection)>;
    explicit DBusNoticeObserver(Handler handler, const QString& name = {},
                                QObject* parent = nullptr);
    explicit DBusNoticeObserver(SenderHandler handler, const QString& name = {},
                                QObject* parent = nullptr);
    ~DBusNoticeObserver() override;
    bool isConnected() const { return connected_; }

  private slots:
    void onNotice(const QDBusMessage& message);

  private:
    SenderHandler handler_;
    QString name_;
    bool connected_ = false;
};

} // namespace quillet
