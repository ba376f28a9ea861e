/*
 * Sends notices as session-bus signals and hands matching incoming ones to a callback. Posting
 * packs the sender and the identity map into one signal; an observer subscribes to the same object
 * path and interface, then unpacks those two arguments in the same order. Both sides register the
 * map type before they touch the bus. Posting uses the shared session connection, while observers
 * share a separately named one.
 */
#include "platform/DBusNoticePoster.h"

#include "model/base/EELog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>

namespace quillet {

namespace {
using StringMap = QMap<QString, QString>;

void registerTypes() {
    // A function-local static is initialised once even when threads race, so both the poster and
    // the observers can call this freely. QtDBus cannot marshal the map inside a QVariant until
    // its type is registered.
    static const bool registered = [] {
        qDBusRegisterMetaType<StringMap>();
        return true;
    }();
    (void)registered;
}
} // namespace

void DBusNoticePoster::post(const std::string& name, const std::string& sender,
                            const SiteIdentity& userInfo, NoticeDelivery) {
    registerTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        EELog("Notice " + name + " dropped: no session bus");
        return;
    }
    StringMap info;
    for (const auto& [key, value] : userInfo) {
        info.insert(QString::fromStdString(key), QString::fromStdString(value));
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kNoticeObjectPath),
                                                     QString::fromLatin1(kNoticeInterface),
                                                     QString::fromStdString(name));
    signal << QString::fromStdString(sender) << QVariant::fromValue(info);
    // Success here means the signal was queued for the bus, not that anyone received it.
    if (!bus.send(signal)) {
        EELog("Notice " + name + " dropped: " + bus.lastError().message().toStdString());
    }
}

// Observers listen on a session-bus connection of their own. Signals that this process
// posts itself then come back like anyone else's, in the order the bus carried them;
// on the posting connection Qt may hand them over out of order.
static QDBusConnection observerBus() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QString::fromLatin1(kNoticeObserverConnection));
}

// Wraps the two-argument handler in one that discards the connection name, so that only the other
// constructor has to subscribe.
DBusNoticeObserver::DBusNoticeObserver(Handler handler, const QString& name, QObject* parent)
    : DBusNoticeObserver(SenderHandler([handler = std::move(handler)](
                                           const QString& notice, const SiteIdentity& userInfo,
                                           const QString&) { handler(notice, userInfo); }),
                         name, parent) {}

DBusNoticeObserver::DBusNoticeObserver(SenderHandler handler, const QString& name, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), name_(name) {
    registerTypes();
    QDBusConnection bus = observerBus();
    // The sender filter matches arg0 on the bus, so other senders never wake us.
    connected_ =
        bus.isConnected() && bus.connect(QString(), QString::fromLatin1(kNoticeObjectPath),
                                         QString::fromLatin1(kNoticeInterface), name_,
                                         QStringList{QString::fromLatin1(kNotificationSender)},
                                         QString(), this, SLOT(onNotice(QDBusMessage)));
}

// Disconnecting has to repeat the arguments of the connect call, since Qt finds the subscription
// by comparing them. Looking the connection up by name again yields the one already open.
DBusNoticeObserver::~DBusNoticeObserver() {
    if (connected_) {
        observerBus().disconnect(QString(), QString::fromLatin1(kNoticeObjectPath),
                                 QString::fromLatin1(kNoticeInterface), name_,
                                 QStringList{QString::fromLatin1(kNotificationSender)}, QString(),
                                 this, SLOT(onNotice(QDBusMessage)));
    }
}

void DBusNoticeObserver::onNotice(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The size test comes first because both arguments are indexed below; a signal carrying only a
    // sender is ignored.
    if (arguments.size() < 2 || arguments[0].toString() != QLatin1String(kNotificationSender)) {
        return;
    }
    SiteIdentity identity;
    // A map arrives as a still-marshalled QDBusArgument, which qdbus_cast unpacks.
    const StringMap info = qdbus_cast<StringMap>(arguments[1]);
    for (auto it = info.begin(); it != info.end(); ++it) {
        identity[it.key().toStdString()] = it.value().toStdString();
    }
    handler_(message.member(), identity, message.service());
}

} // namespace quillet
