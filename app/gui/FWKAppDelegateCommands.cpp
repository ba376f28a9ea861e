// The site manager's commands: what is selected and whether it is being edited, and
// what the window's buttons and menus do with it.
#include "app/gui/FWKAppDelegate.h"

#include "app/core/ConnectAtLogin.h"
#include "app/core/HeldKeyring.h"
#include "app/core/HelperLauncher.h"
#include "app/core/HelperNoticeCenter.h"
#include "app/core/LoginPage.h"
#include "app/core/SiteListModel.h"
#include "app/core/StartupChecks.h"
#include "app/core/UserDefaults.h"
#include "app/core/VolumeAdoption.h"
#include "app/gui/FWKSourceList.h"
#include "app/gui/FileNotifications.h"
#include "app/gui/MainWindow.h"
#include "app/gui/MessageBoxPresenter.h"
#include "app/gui/PreferenceController.h"
#include "app/gui/ProfileViews.h"
#include "app/gui/SiteListController.h"
#include "app/gui/StartupController.h"
#include "app/gui/StatusIcon.h"
#include "model/base/EELog.h"
#include "platform/DesktopNotifications.h"
#include "platform/DesktopOpener.h"
#include "platform/MountTable.h"
#include "platform/XDGFolders.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

namespace quillet::manager {

// --- selection and modes ---

void FWKAppDelegate::setSelectedProfile(EESiteProfile* profile) {
    if (selectedProfile_ == profile) {
        siteListController_->selectedProfileChanged();
        return;
    }
    if (selectedProfile_ && editing_) {
        window_->profileEditView()->commitFields();
    }
    selectedProfile_ = profile;
    window_->profileView()->setSite(profile);
    window_->profileEditView()->setSite(profile);
    siteListController_->selectedProfileChanged();
    updateCommands();
}

void FWKAppDelegate::updateCommands() {
    EESiteProfile* profile = selectedProfile_;
    MainWindow& w = *window_;
    QString title =
        profile != nullptr ? profile->connectionStatusDescription() : QStringLiteral("Connect");
    w.connectButton()->setText(title);
    w.connectButton()->setEnabled(profile != nullptr && !profile->connecting());
    w.connectAction->setText(profile != nullptr && profile->connected()
                                 ? QStringLiteral("&Eject")
                                 : QStringLiteral("&Connect"));
    w.connectAction->setEnabled(profile != nullptr && !profile->connecting());
    w.revealAction->setEnabled(profile != nullptr && profile->connected());
    w.loginAction->setEnabled(profile != nullptr && profile->cpURL().has_value());
    w.removeButton()->setEnabled(profile != nullptr);
    w.removeSiteAction->setEnabled(profile != nullptr);
    w.editToggle()->setEnabled(profile != nullptr);
}

void FWKAppDelegate::editMode(bool on) {
    MainWindow& w = *window_;
    if (!on && editing_) {
        w.profileEditView()->commitFields();
    }
    editing_ = on;
    w.editToggle()->setChecked(on);
    w.editAction->setChecked(on);
    w.panes()->setCurrentWidget(on ? static_cast<QWidget*>(w.profileEditView())
                                   : static_cast<QWidget*>(w.profileView()));
}

void FWKAppDelegate::toggleEdit() {
    editMode(window_->editToggle()->isChecked());
}

// --- commands ---

void FWKAppDelegate::addSite() {
    editMode(true);
    window_->profileEditView()->createNew();
    for (const auto& profile : sites_->sites()) {
        if (!profile->hasInformation()) {
            setSelectedProfile(profile.get());
            window_->profileEditView()->createNew();
            return;
        }
    }
    EESiteProfile* added = sites_->append(makeProfile());
    setSelectedProfile(added);
    window_->profileEditView()->createNew();
}

void FWKAppDelegate::removeSite() {
    if (sites_->count() == 1 && !sites_->profileAt(0)->hasInformation()) {
        return;
    }
    EESiteProfile* profile = selectedProfile_;
    if (profile == nullptr) {
        return;
    }
    QPointer<EESiteProfile> guard(profile);
    present(AlertCatalogue::removeSite(profile->displayName()), [this, guard](Alert::Role answer) {
        if (answer != Alert::Role::Accept || !guard) {
            return;
        }
        EESiteProfile* removed = guard;
        const int index = sites_->indexOf(removed);
        if (sites_->count() == 1) {
            addSite(); // the list is never empty
        }
        if (!removed->idle()) {
            removed->eject();
        }
        sites_->remove(removed);
        updateAutostartEntry();
        if (selectedProfile_ == removed || selectedProfile_ == nullptr) {
            setSelectedProfile(sites_->profileAt(std::min(index, sites_->count() - 1)));
        }
        siteListController_->reload();
    });
}

void FWKAppDelegate::addRemove(int segment) {
    if (segment == 0) {
        addSite();
    } else {
        removeSite();
    }
}

void FWKAppDelegate::save() {
    if (!window_->profileEditView()->commitFields()) {
        return; // the pane says what to mend
    }
    editMode(false);
    if (EESiteProfile* profile = selectedProfile_) {
        profile->updateSiteLabel();
    }
}

void FWKAppDelegate::connectEject() {
    EESiteProfile* profile = selectedProfile_;
    if (profile == nullptr || profile->connecting()) {
        return;
    }
    editMode(false);
    if (profile->connected()) {
        profile->eject();
        return;
    }
    EELog("Connecting: " + profile->cpURLText().toStdString());
    window_->connectButton()->setText(QStringLiteral("Connecting..."));
    profile->connect();
    updateCommands();
}

void FWKAppDelegate::revealInFinder() {
    revealSite(selectedProfile_);
}

void FWKAppDelegate::revealSite(EESiteProfile* profile) {
    if (profile == nullptr || !profile->connected()) {
        return;
    }
    QString path = profile->mountPath();
    if (path.isEmpty()) {
        // Not told yet: where the helper mounts a site by default.
        path = QString::fromStdString(volumeRoot()) + QLatin1Char('/') + profile->cpURL()->host();
    }
    // Only a volume of ours is opened, whatever a notice said.
    if (!isInsideVolumeRoot(path.toStdString()) || !isQuilletVolume(path.toStdString())) {
        EELog("Not opened: " + path.toStdString() + " is not a mounted Quillet volume");
        return;
    }
    services_.opener->openURL(QUrl::fromLocalFile(path));
}

void FWKAppDelegate::displayWindow() {
    if (window_->isVisible()) {
        window_->close();
    } else {
        applicationShouldHandleReopen();
    }
}

void FWKAppDelegate::showPreferencesPanel() {
    if (!preferenceController_) {
        preferenceController_ = new PreferenceController(*services_.defaults, window_.get());
        preferenceController_->setWindowFlag(Qt::Window);
    }
    preferenceController_->show();
    preferenceController_->raise();
    preferenceController_->activateWindow();
}

void FWKAppDelegate::menuBarLinks(const QString& path) {
    const QString page = catalogue_.makerPage(path);
    if (!page.isEmpty()) {
        services_.opener->openURL(QUrl(page));
    }
}

EESiteProfile* FWKAppDelegate::addSiteWithDetails(const QUrl& url, const QString& username,
                                                  const std::optional<QString>& password) {
    EESiteProfile* profile = nullptr;
    for (const auto& existing : sites_->sites()) {
        if (existing->cpURL() == url && existing->username() == username) {
            profile = existing.get();
            break;
        }
    }
    if (profile == nullptr) {
        // A blank profile (the first start's) takes the site instead of a second row.
        for (const auto& existing : sites_->sites()) {
            if (!existing->hasInformation()) {
                profile = existing.get();
                break;
            }
        }
    }
    if (profile == nullptr) {
        profile = sites_->append(makeProfile());
    }
    profile->setUsername(username);
    profile->setCpURL(url);
    if (password) {
        profile->setPassword(password);
    }
    setSelectedProfile(profile);
    editMode(false);
    profile->updateSiteLabel();
    return profile;
}

void FWKAppDelegate::loginToCP() {
    window_->profileView()->loginToCP();
}

} // namespace quillet::manager
