/*
 * Connects the marked sites after login in stages: it waits for the keyring, then for each site's
 * network, then is done. start() collects the sites, lockStateChanged moves on through
 * keyringReady, and connectWhenReachable does the connecting. The stage guards the steps, so late
 * lock signals have no effect. Sites are held by guarded pointers because they may be deleted
 * during a wait.
 */
#include "app/core/ConnectAtLogin.h"

#include "app/core/EESiteProfile.h"
#include "app/core/HeldKeyring.h"
#include "app/core/SiteReachability.h"
#include "model/base/EELog.h"

namespace quillet::manager {

ConnectAtLogin::ConnectAtLogin(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
    promptTimer_.setSingleShot(true);
    connect(&promptTimer_, &QTimer::timeout, this, [this] {
        if (stage_ == Stage::WaitingForKeyring && !prompted_) {
            prompted_ = true; // asked once; afterwards only an unlock moves on
            EELog("The keyring is still locked: asking to unlock it");
            parts_.lock->requestUnlock();
        }
    });
}

void ConnectAtLogin::setStage(Stage stage) {
    if (stage != stage_) {
        stage_ = stage;
        emit stageChanged(stage);
    }
}

void ConnectAtLogin::start(const std::vector<EESiteProfile*>& sites) {
    for (EESiteProfile* site : sites) {
        if (site->connectAtLogin()) {
            sites_.emplace_back(site);
        }
    }
    if (sites_.empty() || parts_.lock == nullptr) {
        keyringReady();
        return;
    }
    EELog("Connecting " + std::to_string(sites_.size()) +
          " site(s) at login once the keyring is unlocked");
    setStage(Stage::WaitingForKeyring);
    connect(parts_.lock, &KeyringLock::stateChanged, this, &ConnectAtLogin::lockStateChanged);
    // A refusal is reported for each site still idle, but the stage stays the same, so a later
    // unlock still connects them.
    connect(parts_.lock, &KeyringLock::unlockRefused, this, [this](const QString& reason) {
        if (stage_ != Stage::WaitingForKeyring) {
            return;
        }
        for (const QPointer<EESiteProfile>& site : sites_) {
            if (site && site->idle() && parts_.keyringStayedLocked) {
                parts_.keyringStayedLocked(site, reason);
            }
        }
    });
    promptTimer_.start(parts_.promptAfterMilliseconds);
    parts_.lock->watch();
    // The signal reports changes only, so a keyring that is unlocked already has to be noticed
    // here. The stage must be set by now, or this call would be ignored.
    lockStateChanged(parts_.lock->state());
}

void ConnectAtLogin::lockStateChanged(KeyringLock::State state) {
    if (stage_ != Stage::WaitingForKeyring) {
        return;
    }
    // No Secret Service at all: the lookups fail, and that is reported as always.
    if (state == KeyringLock::State::Unlocked || state == KeyringLock::State::Unavailable) {
        keyringReady();
    }
}

void ConnectAtLogin::keyringReady() {
    promptTimer_.stop();
    if (sites_.empty()) {
        setStage(Stage::Done);
        return;
    }
    // Leaving the keyring stage first keeps a further lock signal from starting the connections
    // twice.
    setStage(Stage::WaitingForNetwork);
    if (parts_.keyring == nullptr) {
        connectWhenReachable();
        return;
    }
    parts_.keyring->release();
    // The passwords the sites asked for while the keyring was held have come.
    parts_.keyring->whenAnswered([guard = QPointer<ConnectAtLogin>(this)] {
        if (guard) {
            guard->connectWhenReachable();
        }
    });
}

void ConnectAtLogin::connectWhenReachable() {
    // Counts the sites not yet dealt with, shared by the callbacks. It starts at the full number
    // so that immediate calls cannot end the run early: with three sites, one lacking an address,
    // it drops to 2 at once and reaches 0 after two callbacks.
    auto pending = std::make_shared<std::size_t>(sites_.size());
    auto connectOne = [this, pending](const QPointer<EESiteProfile>& site) {
        // Connected by hand meanwhile, removed, or no longer marked: left alone.
        if (site && site->idle() && site->connectAtLogin()) {
            parts_.connect(site);
        }
        if (--*pending == 0) {
            setStage(Stage::Done);
        }
    };
    for (const QPointer<EESiteProfile>& site : sites_) {
        if (!site || !site->cpURL() || parts_.reachability == nullptr) {
            connectOne(site);
            continue;
        }
        // The callback's flag is ignored: the site is tried whichever value arrives.
        parts_.reachability->whenReachable(
            *site->cpURL(), [guard = QPointer<ConnectAtLogin>(this), site, connectOne](bool) {
                if (guard) {
                    connectOne(site);
                }
            });
    }
}

} // namespace quillet::manager
