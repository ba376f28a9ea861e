#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QTimer>

namespace quillet {

// Whether the keyring's default collection (where the passwords are kept) is locked,
// and the one prompt that unlocks it. At login the session's keyring is often still
// locked when programs start: it is unlocked by the login itself a moment later, or
// stays locked until the user types its password into the keyring's prompt.
class KeyringLock : public QObject {
    Q_OBJECT
  public:
    enum class State {
        Unknown,     // not asked yet, or the answer has not come
        Unlocked,    // passwords can be read without a prompt
        Locked,      // reading one would prompt
        Unavailable, // no Secret Service answers: there is nothing to wait for
    };
    using QObject::QObject;

    State state() const { return state_; }
    // Asks again; `stateChanged` follows when the answer differs.
    virtual void check() = 0;
    // Keeps asking until the keyring is unlocked (or there is none).
    virtual void watch() = 0;
    // Asks the user once, through the keyring's own unlock prompt; `stateChanged`
    // follows an unlock, `unlockRefused` a dismissed or failed prompt.
    virtual void requestUnlock() = 0;

  signals:
    void stateChanged(quillet::KeyringLock::State state);
    void unlockRefused(const QString& reason);

  protected:
    void setState(State state);

  private:
    State state_ = State::Unknown;
};

// The Secret Service's default collection over D-Bus: its Locked property, read when
// the service says a collection changed and, for services that do not say so, every
// few seconds while `watch` runs.
class SecretServiceLock : public KeyringLock {
    Q_OBJECT
  public:
    explicit SecretServiceLock(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

    void check() override;
    void requestUnlock() override;
    void watch() override;

  private slots:
    void collectionChanged();
    void promptCompleted(bool dismissed, const QDBusVariant& result);

  private:
    void readLocked(const QString& collection);
    void finishPrompt(bool unlocked, const QString& reason);

    QDBusConnection bus_;
    QTimer poll_;
    QString collection_; // the default alias's object path, once known
    QString prompt_;     // the prompt being shown, if any
    bool checking_ = false;
};

} // namespace quillet
