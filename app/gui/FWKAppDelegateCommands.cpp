// The site manager's commands: what is selected and whether it is being edited, and
// what the window's buttons and menus do with it.
#include "app/gui/FWKAppDelegate.h"

#include "app/core/ConnectAtLogin.h"
#include "app/core/HeldKeyring.h"
#include "app/core/HelperLauncher.h"
#include "app/core/HelperNoticeCenter.h"
#include "app/core/LoginPage.h"
#include "app/core/SiteListModel.h"
#include "app/core/SiteVolume.h"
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
    QString title = profile != nullptr ? profile->connectionStatusDescription() : tr("Connect");
    w.connectButton()->setText(title);
    w.connectButton()->setEnabled(profile != nullptr && !profile->connecting());
    w.connectAction->setText(profile != nullptr && profile->connected() ? tr("&Eject")
                                                                        : tr("&Connect"));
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
    // The saved details decide what may be done with the site (Log In needs its URL).
    updateCommands();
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
    const Alert question = AlertCatalogue::removeSite(SiteListModel::shownName(*profile));
    present(question, [this, guard](Alert::Role answer) {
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
        const QString name = factsOf(*removed).site;
        const std::optional<QString> volume = removed->volumeName();
        sites_->remove(removed);
        updateAutostartEntry();
        if (selectedProfile_ == removed || selectedProfile_ == nullptr) {
            setSelectedProfile(sites_->profileAt(std::min(index, sites_->count() - 1)));
        }
        siteListController_->reload();
        if (volume) {
            offerToDeleteLocalFiles(name, *volume);
        }
    });
}

void FWKAppDelegate::offerToDeleteLocalFiles(const QString& siteName, const QString& volumeName) {
    if (!SiteVolume::hasLocalFiles(volumeName)) {
        return;
    }
    for (const auto& profile : sites_->sites()) {
        if (profile->volumeName() == volumeName) {
            return; // another site's volume of that name: not this one's to delete
        }
    }
    const QString folder = SiteVolume::localFilesFolder(volumeName);
    present(AlertCatalogue::deleteLocalFiles(siteName, folder),
            [this, volumeName](Alert::Role answer) {
                if (answer != Alert::Role::Accept) {
                    EELog("The local files of the removed site stay in " +
                          SiteVolume::localFilesFolder(volumeName).toStdString());
                    return;
                }
                // Once its helper has unmounted the volume, nothing writes there any more.
                auto attempts = std::make_shared<int>(0);
                auto deleteWhenUnmounted = std::make_shared<std::function<void()>>();
                *deleteWhenUnmounted = [this, volumeName, attempts, deleteWhenUnmounted] {
                    if (SiteVolume::mountedNow(volumeName) && ++*attempts < 300) {
                        QTimer::singleShot(100, this, *deleteWhenUnmounted);
                        return;
                    }
                    SiteVolume::deleteLocalFiles(volumeName);
                    *deleteWhenUnmounted = nullptr; // the cycle ends here
                };
                (*deleteWhenUnmounted)();
            });
}

void FWKAppDelegate::offerInstallSites(EESiteProfile* profile) {
    if (profile == nullptr || profile->site() || !profile->lookedUpSite() ||
        profile->installSites().size() < 2) {
        return;
    }
    const QString own = *profile->lookedUpSite();
    // The install's other sites that no profile of this member works on yet.
    std::vector<InstallSite> others;
    for (const InstallSite& site : profile->installSites()) {
        if (site.shortName == own) {
            continue;
        }
        const bool listed =
            std::any_of(sites_->sites().begin(), sites_->sites().end(), [&](const auto& other) {
                return other.get() != profile && other->cpURLText() == profile->cpURLText() &&
                       other->username() == profile->username() && other->site() == site.shortName;
            });
        if (!listed) {
            others.push_back(site);
        }
    }
    // This profile is the site it was looked up as, from now on.
    profile->setSite(own);
    if (others.empty()) {
        return;
    }
    QStringList labels;
    for (const InstallSite& site : others) {
        labels << site.label;
    }
    QPointer<EESiteProfile> guard(profile);
    present(AlertCatalogue::addInstallSites(factsOf(*profile).site, labels),
            [this, guard, others](Alert::Role answer) {
                if (answer != Alert::Role::Accept || !guard) {
                    return;
                }
                for (const InstallSite& site : others) {
                    std::unique_ptr<EESiteProfile> added = makeProfile();
                    added->setIsNew(false);
                    added->setName(site.label);
                    added->setSite(site.shortName);
                    added->setUsername(guard->username());
                    added->setCpURL(guard->cpURL());
                    if (guard->password()) {
                        added->setPassword(guard->password());
                    }
                    EELog("Added the site " + site.shortName.toStdString() + " of the install at " +
                          guard->cpURLText().toStdString());
                    sites_->append(std::move(added));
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
        // The look-up may answer after this delegate is gone (the program quitting).
        QPointer<EESiteProfile> guard(profile);
        QPointer<FWKAppDelegate> self(this);
        profile->updateSiteLabel([self, guard] {
            if (self) {
                self->offerInstallSites(guard);
            }
        });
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
    window_->connectButton()->setText(tr("Connecting..."));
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
        // Not told yet: where the helper mounts it.
        path = QString::fromStdString(volumeRoot()) + QLatin1Char('/') +
               profile->volumeName().value_or(profile->cpURL()->host());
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
    QPointer<EESiteProfile> guard(profile);
    profile->updateSiteLabel([this, guard] { offerInstallSites(guard); });
    return profile;
}

void FWKAppDelegate::loginToCP() {
    window_->profileView()->loginToCP();
}

} // namespace quillet::manager
