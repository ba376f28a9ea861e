#include "HelperNoticeCenter.h"

#include "DBusNoticePoster.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

namespace quillet {

HelperNoticeCenter::HelperNoticeCenter(QObject* parent) : QObject(parent) {
    observer_ = std::make_unique<DBusNoticeObserver>(
        [this](const QString& name, const SiteIdentity& userInfo) { emit notice(name, userInfo); });
}

HelperNoticeCenter::~HelperNoticeCenter() = default;

bool HelperNoticeCenter::isConnected() const {
    return observer_->isConnected();
}

void HelperNoticeCenter::afterPendingNotices(std::function<void()> then) {
    QDBusConnection bus(QString::fromLatin1(kNoticeObserverConnection));
    if (!bus.isConnected()) {
        QTimer::singleShot(0, this, std::move(then));
        return;
    }
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ping, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, then] {
        watcher->deleteLater();
        // The signals that came before the answer are queued ahead of this turn.
        QTimer::singleShot(0, this, then);
    });
}

} // namespace quillet
