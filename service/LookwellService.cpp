#include "service/LookwellService.h"

#include "model/base/EELog.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <unistd.h>

namespace quillet::lookwell {

namespace {

// Long enough for a Lookwell that is busy with a modal alert: it still answers from
// the alert's event loop.
constexpr int kOpenTimeoutMilliseconds = 25000;
constexpr int kAttempts = 5;

} // namespace

LookwellService::LookwellService(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {}

LookwellService::~LookwellService() {
    stopServing();
    if (registered_) {
        connection_.unregisterObject(kLookwellObjectPath);
    }
}

LookwellService::Start LookwellService::startOrHandOff(const QStringList& fileURLs) {
    lastError_.clear();
    if (!connection_.isConnected()) {
        lastError_ = QStringLiteral("no session bus");
        return Start::Alone;
    }
    if (!registered_) {
        registered_ =
            connection_.registerObject(kLookwellObjectPath, this, QDBusConnection::ExportAllSlots);
        if (!registered_) {
            lastError_ = QStringLiteral("cannot export ") + kLookwellObjectPath;
            return Start::Alone;
        }
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (connection_.registerService(kLookwellServiceName)) {
            serving_ = true;
            return Start::Serving;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            kLookwellServiceName, kLookwellObjectPath, kApplicationInterface, "Open");
        call << fileURLs << QVariantMap();
        const QDBusMessage reply = connection_.call(call, QDBus::Block, kOpenTimeoutMilliseconds);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return Start::HandedOff;
        }
        // The holder quit between our two calls: the name is free again.
        const QString error = reply.errorName();
        const bool holderLeft =
            error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
            !connection_.interface()->isServiceRegistered(kLookwellServiceName).value();
        if (!holderLeft) {
            lastError_ = reply.errorMessage().isEmpty() ? error : reply.errorMessage();
            return Start::Alone;
        }
    }
    lastError_ = QStringLiteral("the name ") + kLookwellServiceName + " kept changing hands";
    return Start::Alone;
}

void LookwellService::stopServing() {
    if (serving_) {
        connection_.unregisterService(kLookwellServiceName);
        serving_ = false;
    }
}

bool LookwellService::callerIsThisUser() {
    if (!calledFromDBus()) {
        return true;
    }
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::getuid()) {
        return true;
    }
    EELog("refused a request from " + message().service().toStdString() +
          ": it is not this user's");
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Lookwell answers its own user only"));
    return false;
}

void LookwellService::Activate(const QVariantMap&) {
    if (callerIsThisUser()) {
        emit activateRequested();
    }
}

void LookwellService::Open(const QStringList& uris, const QVariantMap&) {
    if (!callerIsThisUser()) {
        return;
    }
    if (calledFromDBus() && !serving_) {
        // Quitting: a call that came in just before the name was given back. The caller
        // finds the name free and serves the items itself.
        sendErrorReply(QDBusError::ServiceUnknown, QStringLiteral("Lookwell is quitting"));
        return;
    }
    emit openRequested(uris);
}

void LookwellService::ActivateAction(const QString& actionName, const QVariantList&,
                                     const QVariantMap&) {
    if (callerIsThisUser()) {
        sendErrorReply(QDBusError::NotSupported,
                       QStringLiteral("Lookwell has no action \"%1\"").arg(actionName));
    }
}

} // namespace quillet::lookwell
