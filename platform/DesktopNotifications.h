#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace quillet {

// Desktop notifications (org.freedesktop.Notifications on the session bus): a bubble
// with a summary, a body and buttons. `onAction` runs on this object's thread with the
// key of the button the user chose.
class DesktopNotifications : public QObject {
    Q_OBJECT
  public:
    struct Notice {
        QString summary;
        QString body;
        // Pairs of (key, label), shown as buttons where the server offers them.
        QList<std::pair<QString, QString>> actions;
        std::function<void(const QString& actionKey)> onAction;
    };

    // `appName` and `iconName` go with every notice; `desktopEntry` names the
    // program's desktop file (without ".desktop").
    DesktopNotifications(QString appName, QString iconName, QString desktopEntry,
                         QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Sends the notice; false when no notification server can be reached (the notice
    // is then logged).
    bool notify(const Notice& notice);

  private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

  private:
    QString appName_;
    QString iconName_;
    QString desktopEntry_;
    std::map<uint, std::function<void(const QString&)>> handlers_;
};

} // namespace quillet
