/*
 * Decides over the session bus which process owns the site manager's name and lets a later one
 * call Activate on that owner. All three D-Bus slots end in the same activated signal, carrying
 * the platform data alone: URIs, action names and parameters are dropped.
 */
#include "app/gui/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quillet::manager {

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

bool SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return true; // nobody to share the session with
    }
    // Registering fails while another process holds the name, and that refusal is the whole test;
    // the object is exported only after it succeeds.
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        return false;
    }
    bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAllSlots);
    return true;
}

bool SingleInstance::activateRunningInstance(const QVariantMap& platformData) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    call << platformData;
    // Blocks for up to 10 seconds; an error reply or a timeout counts as no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QVariantMap& platformData) {
    emit activated(platformData);
}

void SingleInstance::Open(const QStringList&, const QVariantMap& platformData) {
    emit activated(platformData);
}

void SingleInstance::ActivateAction(const QString&, const QVariantList&,
                                    const QVariantMap& platformData) {
    emit activated(platformData);
}

} // namespace quillet::manager
