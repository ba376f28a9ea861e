/*
 * Shows desktop notifications through asynchronous calls to the session's notification server and
 * routes button presses back to the caller. A notice's action handler is filed under the id in the
 * server's reply, looked up when an action signal names that id, and dropped when the notice
 * closes. Calls, replies and signals all meet in that one map, which is used on this object's
 * thread.
 */
#include "platform/DesktopNotifications.h"

#include "model/base/EELog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace quillet {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifications::DesktopNotifications(QString appName, QString iconName, QString desktopEntry,
                                           QObject* parent)
    : QObject(parent), appName_(std::move(appName)), iconName_(std::move(iconName)),
      desktopEntry_(std::move(desktopEntry)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only the notification server's own signals count (Qt follows the name's owner).
    if (bus.isConnected()) {
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }
}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::notify(const Notice& notice) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        EELog("Notification dropped (no session bus): " + notice.summary.toStdString());
        return false;
    }
    QStringList actions;
    // The protocol wants one flat list of alternating keys and labels: the pairs (open, Open) and
    // (later, Later) become open, Open, later, Later.
    for (const auto& [key, label] : notice.actions) {
        actions << key << label;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The order is fixed by the Notify method. The 0 asks for a new notification instead of
    // replacing an earlier one, and the -1 leaves the expiry time to the server.
    call << appName_ << uint(0) << iconName_ << notice.summary << notice.body << actions << hints
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // Copied because the reply arrives after this method has returned, when the caller's notice
    // may be gone.
    const std::string summary = notice.summary.toStdString();
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, onAction = notice.onAction, summary] {
                QDBusPendingReply<uint> reply = *watcher;
                watcher->deleteLater();
                if (reply.isError()) {
                    EELog("Notification not shown (" + reply.error().message().toStdString() +
                          "): " + summary);
                    return;
                }
                // The id exists only from this reply on, so the handler cannot be filed earlier.
                // Notices without a handler take no entry.
                if (onAction) {
                    handlers_[reply.value()] = onAction;
                }
            });
    // True says only that the call was sent; a refusal by the server shows up later, in the log.
    return true;
}

void DesktopNotifications::actionInvoked(uint id, const QString& actionKey) {
    // Ids without an entry are ignored, such as those of notices sent without a handler.
    auto found = handlers_.find(id);
    if (found == handlers_.end()) {
        return;
    }
    // Runs a copy, so the handler survives even if its entry is erased while it is running.
    auto handler = found->second;
    handler(actionKey);
}

void DesktopNotifications::notificationClosed(uint id, uint) {
    handlers_.erase(id);
}

} // namespace quillet
