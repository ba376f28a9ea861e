#include "platform/KeyringLock.h"

#include "model/base/EELog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace quillet {

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Services that say nothing when a collection is unlocked are still noticed this soon.
constexpr int kPollMilliseconds = 2000;

} // namespace

void KeyringLock::setState(State state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    emit stateChanged(state);
}

SecretServiceLock::SecretServiceLock(QDBusConnection bus, QObject* parent)
    : KeyringLock(parent), bus_(std::move(bus)) {
    poll_.setInterval(kPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &SecretServiceLock::check);
    // GNOME Keyring and KeePassXC announce a lock or an unlock both ways.
    bus_.connect(kService, kServicePath, kServiceInterface, QStringLiteral("CollectionChanged"),
                 this, SLOT(collectionChanged()));
    bus_.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(collectionChanged()));
}

void SecretServiceLock::watch() {
    if (state() != State::Unlocked && state() != State::Unavailable) {
        poll_.start();
    }
    check();
}

void SecretServiceLock::collectionChanged() {
    check();
}

void SecretServiceLock::check() {
    if (!bus_.isConnected()) {
        poll_.stop();
        setState(State::Unavailable);
        return;
    }
    if (checking_) {
        return; // the answer on its way is read anyway
    }
    checking_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            checking_ = false;
            EELog("The keyring does not answer: " + reply.error().message().toStdString());
            poll_.stop();
            setState(State::Unavailable);
            return;
        }
        const QString path = reply.value().path();
        if (path.isEmpty() || path == QLatin1String("/")) {
            // No default collection yet: the first password kept makes one.
            checking_ = false;
            collection_.clear();
            poll_.stop();
            setState(State::Unlocked);
            return;
        }
        collection_ = path;
        readLocked(path);
    });
}

void SecretServiceLock::readLocked(const QString& collection) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, collection, kProperties, QStringLiteral("Get"));
    get << kCollectionInterface << QStringLiteral("Locked");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        checking_ = false;
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            EELog("The keyring's collection does not answer: " +
                  reply.error().message().toStdString());
            poll_.stop();
            setState(State::Unavailable);
            return;
        }
        const bool locked = reply.value().variant().toBool();
        if (!locked) {
            poll_.stop();
        }
        setState(locked ? State::Locked : State::Unlocked);
    });
}

void SecretServiceLock::requestUnlock() {
    if (!prompt_.isEmpty()) {
        return; // one prompt at a time
    }
    if (collection_.isEmpty()) {
        finishPrompt(false, QCoreApplication::translate("KeyringLock",
                                                        "the keyring has no collection to unlock"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("Unlock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection_)});
    prompt_ = QStringLiteral("/");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            finishPrompt(false, reply.error().message());
            return;
        }
        const QString prompt = reply.argumentAt<1>().path();
        if (prompt.isEmpty() || prompt == QLatin1String("/")) {
            finishPrompt(true, {}); // unlocked without asking
            return;
        }
        prompt_ = prompt;
        bus_.connect(kService, prompt_, kPromptInterface, QStringLiteral("Completed"), this,
                     SLOT(promptCompleted(bool, QDBusVariant)));
        QDBusMessage show = QDBusMessage::createMethodCall(kService, prompt_, kPromptInterface,
                                                           QStringLiteral("Prompt"));
        show << QString(); // no window of ours to stack the prompt on
        auto* shown = new QDBusPendingCallWatcher(bus_.asyncCall(show), this);
        connect(shown, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* s) {
                    s->deleteLater();
                    if (s->isError()) {
                        finishPrompt(false, s->error().message());
                    }
                });
    });
}

void SecretServiceLock::promptCompleted(bool dismissed, const QDBusVariant&) {
    finishPrompt(!dismissed,
                 QCoreApplication::translate("KeyringLock", "the keyring's prompt was dismissed"));
}

void SecretServiceLock::finishPrompt(bool unlocked, const QString& reason) {
    if (!prompt_.isEmpty() && prompt_ != QLatin1String("/")) {
        bus_.disconnect(kService, prompt_, kPromptInterface, QStringLiteral("Completed"), this,
                        SLOT(promptCompleted(bool, QDBusVariant)));
    }
    prompt_.clear();
    if (unlocked) {
        check();
        return;
    }
    EELog("The keyring stays locked: " + reason.toStdString());
    emit unlockRefused(reason);
}

} // namespace quillet
