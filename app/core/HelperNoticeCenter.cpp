/*
 * Pairs each helper notice from the bus with its sender's process id before emitting it. A new
 * connection (nameOwnerChanged) or a first notice (received) starts a lookup; until the answer
 * comes, notices queue in the connection's entry in senders_, and resolved() then emits them in
 * order. lookups_ counts the questions still open, and runWhenSettled() holds back the callbacks
 * of afterPendingNotices() until it is zero.
 */
#include "app/core/HelperNoticeCenter.h"

#include "model/base/EELog.h"
#include "platform/DBusNoticePoster.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace quillet::manager {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

QDBusConnection observerBus() {
    // Refers to a connection already opened under this name and opens none itself. The calls here
    // must share it with the observer, since messages keep their order only within one connection.
    return QDBusConnection(QString::fromLatin1(kNoticeObserverConnection));
}

} // namespace

HelperNoticeCenter::HelperNoticeCenter(QObject* parent) : QObject(parent) {
    observer_ = std::make_unique<DBusNoticeObserver>(DBusNoticeObserver::SenderHandler(
        [this](const QString& name, const SiteIdentity& userInfo, const QString& connection) {
            received(name, userInfo, connection);
        }));
    QDBusConnection bus = observerBus();
    if (bus.isConnected()) {
        bus.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                    SLOT(nameOwnerChanged(QString, QString, QString)));
    }
}

// Defined here because unique_ptr needs the complete DBusNoticeObserver, which the header only
// declares.
HelperNoticeCenter::~HelperNoticeCenter() = default;

bool HelperNoticeCenter::isConnected() const {
    return observer_->isConnected();
}

void HelperNoticeCenter::nameOwnerChanged(const QString& name, const QString& oldOwner,
                                          const QString& newOwner) {
    if (!name.startsWith(QLatin1Char(':'))) {
        return; // a well-known name changing hands
    }
    if (oldOwner.isEmpty() && !newOwner.isEmpty()) {
        lookUp(name);
    } else if (newOwner.isEmpty()) {
        // Its notices came before this on the same connection; a unique name is never
        // given out again.
        auto found = senders_.find(name);
        // An entry still unanswered stays, because its queued notices have yet to be emitted.
        if (found != senders_.end() && found->second.resolved) {
            senders_.erase(found);
        }
    }
}

void HelperNoticeCenter::received(const QString& name, const SiteIdentity& userInfo,
                                  const QString& connection) {
    auto found = senders_.find(connection);
    if (found == senders_.end()) {
        lookUp(connection);
        // lookUp leaves an entry in every case, so this find succeeds. Without a bus connection
        // the entry is already resolved, as kUnknownSender.
        found = senders_.find(connection);
    }
    if (found->second.resolved) {
        emit notice(name, userInfo, found->second.pid, connection);
        return;
    }
    found->second.waiting.push_back({name, userInfo});
}

void HelperNoticeCenter::lookUp(const QString& connection) {
    if (senders_.count(connection) != 0) {
        return;
    }
    // Entered before asking, so that the announcement and the first notice of one connection lead
    // to a single question.
    senders_[connection] = Sender{};
    QDBusConnection bus = observerBus();
    if (!bus.isConnected()) {
        resolved(connection, kUnknownSender);
        return;
    }
    ++lookups_;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kBusService, kBusPath, kBusService, QStringLiteral("GetConnectionUnixProcessID"));
    call << connection;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, connection] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        --lookups_;
        // An error, the 5 second timeout included, counts as an answer: the queued notices go out
        // with kUnknownSender instead of waiting on.
        resolved(connection, reply.isError() ? kUnknownSender : qint64(reply.value()));
        // Comes after resolved(), so the notices of the last answer are emitted before the waiting
        // callbacks are scheduled.
        runWhenSettled();
    });
}

void HelperNoticeCenter::resolved(const QString& connection, qint64 pid) {
    auto found = senders_.find(connection);
    if (found == senders_.end()) {
        return;
    }
    found->second.resolved = true;
    found->second.pid = pid;
    // Moved out, and the pid taken from the argument, so the loop does not depend on the entry
    // should a slot change senders_.
    std::vector<Queued> waiting = std::move(found->second.waiting);
    for (const Queued& queued : waiting) {
        emit notice(queued.name, queued.userInfo, pid, connection);
    }
}

void HelperNoticeCenter::runWhenSettled() {
    if (lookups_ != 0) {
        return;
    }
    std::vector<std::function<void()>> ready = std::move(whenSettled_);
    whenSettled_.clear();
    for (auto& then : ready) {
        QTimer::singleShot(0, this, std::move(then));
    }
}

void HelperNoticeCenter::afterPendingNotices(std::function<void()> then) {
    QDBusConnection bus = observerBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, this, std::move(then));
        return;
    }
    QDBusMessage ping = QDBusMessage::createMethodCall(
        kBusService, kBusPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ping, 2000), this);
    // finished also fires on an error or after the 2 second timeout, so `then` is not lost when
    // the ping fails.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, then] {
        watcher->deleteLater();
        // The signals that came before the answer are queued ahead of this turn; the
        // processes of their senders may still be on their way.
        QTimer::singleShot(0, this, [this, then] {
            whenSettled_.push_back(then);
            runWhenSettled();
        });
    });
}

} // namespace quillet::manager
