#pragma once

#include "platform/KeyringLock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

namespace quillet::manager {

class EESiteProfile;
class HeldKeyring;
class SiteReachability;

// Connects the sites marked "Connect when I log in" when the site manager was started
// at login: first it waits until the keyring is unlocked (the login usually unlocks it
// a moment later; when it is still locked after a while, the keyring's own prompt asks
// once), then the passwords are read, then each site is connected once its host can be
// reached. A keyring that stays locked is reported for each site, which then connects
// as soon as the keyring is unlocked after all.
class ConnectAtLogin : public QObject {
    Q_OBJECT
  public:
    enum class Stage { Idle, WaitingForKeyring, WaitingForNetwork, Done };

    struct Parts {
        KeyringLock* lock = nullptr;              // none: there is no keyring to wait for
        HeldKeyring* keyring = nullptr;           // released once the keyring is unlocked
        SiteReachability* reachability = nullptr; // none: the sites connect at once
        std::function<void(EESiteProfile*)> connect;
        // The keyring stayed locked (its prompt was dismissed): the alert for the site.
        std::function<void(EESiteProfile*, const QString& reason)> keyringStayedLocked;
        // How long the login has to unlock the keyring before its prompt asks.
        int promptAfterMilliseconds = 30000;
    };

    explicit ConnectAtLogin(Parts parts, QObject* parent = nullptr);

    // Starts with the sites to connect (those not marked are left out here).
    void start(const std::vector<EESiteProfile*>& sites);
    Stage stage() const { return stage_; }

  signals:
    void stageChanged(quillet::manager::ConnectAtLogin::Stage stage);

  private:
    void setStage(Stage stage);
    void lockStateChanged(KeyringLock::State state);
    void keyringReady();
    void connectWhenReachable();

    Parts parts_;
    Stage stage_ = Stage::Idle;
    std::vector<QPointer<EESiteProfile>> sites_;
    QTimer promptTimer_;
    bool prompted_ = false;
};

} // namespace quillet::manager
