#include "app/gui/SiteListController.h"

#include "app/core/EESiteProfile.h"
#include "app/core/SiteListModel.h"
#include "app/gui/FWKAppDelegate.h"
#include "app/gui/FWKSourceList.h"

#include <QItemSelectionModel>
#include <QMenu>

namespace quillet::manager {

SiteListController::SiteListController(FWKAppDelegate& appDelegate, SiteListModel& sites,
                                       FWKSourceList& sourceList)
    : appDelegate_(appDelegate), sites_(sites), sourceList_(sourceList) {
    sourceList_.setModel(&sites_);
    sourceList_.expandAll();
    connect(sourceList_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SiteListController::listSelectionChanged);
    connect(&sourceList_, &FWKSourceList::rightSideIconWasClicked, this,
            &SiteListController::rightSideIconClicked);
    connect(&sourceList_, &FWKSourceList::rowDoubleClicked, this, &SiteListController::doubleClick);
    connect(&sourceList_, &FWKSourceList::contextMenuRequested, this,
            &SiteListController::fillMenuForRow);
    connect(&sourceList_, &FWKSourceList::deletePressed, &appDelegate_,
            &FWKAppDelegate::removeSite);
    connect(&sites_, &SiteListModel::listChanged, this, &SiteListController::reload);
}

EESiteProfile* SiteListController::profileForRow(int row) const {
    return row > 0 ? sites_.profileAt(row - 1) : nullptr;
}

void SiteListController::reload() {
    if (sites_.count() == 0) {
        sourceList_.setSelectionMode(QAbstractItemView::SingleSelection);
        return;
    }
    sourceList_.expandAll();
    sourceList_.viewport()->update();
    selectedProfileChanged();
}

void SiteListController::listSelectionChanged() {
    if (selecting_) {
        return;
    }
    const QModelIndexList selected = sourceList_.selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        // The list never goes without a selection while it has profiles.
        selectedProfileChanged();
        return;
    }
    EESiteProfile* profile = SiteListModel::profileForIndex(selected.front());
    if (profile == nullptr) {
        selectedProfileChanged(); // the group row: the selection stays where it was
        return;
    }
    if (!profile->idle()) {
        appDelegate_.editMode(false);
    }
    appDelegate_.setSelectedProfile(profile);
}

void SiteListController::selectedProfileChanged() {
    EESiteProfile* profile = appDelegate_.selectedProfile();
    const QModelIndex index = sites_.indexForProfile(profile);
    QItemSelectionModel* selection = sourceList_.selectionModel();
    if (!index.isValid() || selection->isSelected(index)) {
        return;
    }
    selecting_ = true;
    selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selecting_ = false;
}

void SiteListController::rename(EESiteProfile* profile) {
    const QModelIndex index = sites_.indexForProfile(profile);
    if (!index.isValid()) {
        return;
    }
    appDelegate_.setSelectedProfile(profile);
    sourceList_.setCurrentIndex(index);
    sourceList_.edit(index); // the editor starts with the whole name selected
}

void SiteListController::fillMenuForRow(int row, QMenu* menu) {
    EESiteProfile* profile = profileForRow(row);
    if (profile == nullptr) {
        return;
    }
    // A name of the site's own: an ampersand in it is no accelerator.
    QString escapedName = SiteListModel::shownName(*profile);
    escapedName.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QPointer<EESiteProfile> guard(profile);
    if (profile->connecting()) {
        // A connection that never ends can always be called off.
        QAction* cancel = menu->addAction(tr("Cancel Connecting"));
        connect(cancel, &QAction::triggered, profile, [guard] {
            if (guard) {
                guard->eject();
            }
        });
    } else if (profile->connected()) {
        QAction* eject = menu->addAction(tr("Eject '%1'").arg(escapedName));
        connect(eject, &QAction::triggered, profile, [guard] {
            if (guard) {
                guard->eject();
            }
        });
        menu->addSeparator();
        QAction* reveal = menu->addAction(tr("Show in File Manager"));
        connect(reveal, &QAction::triggered, this, [this, guard] {
            if (guard) {
                appDelegate_.setSelectedProfile(guard);
                appDelegate_.revealInFinder();
            }
        });
    } else {
        QAction* connectAction = menu->addAction(tr("Connect '%1'").arg(escapedName));
        connect(connectAction, &QAction::triggered, this, [this, guard] {
            if (guard) {
                appDelegate_.setSelectedProfile(guard);
                appDelegate_.editMode(false);
                guard->connect();
            }
        });
    }
    menu->addSeparator();
    QAction* atLogin = menu->addAction(tr("Connect When I Log In"));
    atLogin->setCheckable(true);
    atLogin->setChecked(profile->connectAtLogin());
    connect(atLogin, &QAction::toggled, profile, [guard](bool on) {
        if (guard) {
            guard->setConnectAtLogin(on);
        }
    });
    QAction* renameAction = menu->addAction(tr("Rename"));
    renameAction->setData(QVariant::fromValue(profile));
    connect(renameAction, &QAction::triggered, this, [this, guard] {
        if (guard) {
            rename(guard);
        }
    });
}

void SiteListController::rightSideIconClicked(int row) {
    EESiteProfile* profile = profileForRow(row);
    if (profile != nullptr && (profile->connected() || profile->connecting())) {
        profile->eject();
    }
}

void SiteListController::doubleClick(int row) {
    EESiteProfile* profile = profileForRow(row);
    if (profile == nullptr || profile->connecting()) {
        return;
    }
    appDelegate_.setSelectedProfile(profile);
    if (profile->connected()) {
        appDelegate_.revealInFinder();
    } else {
        appDelegate_.editMode(false);
        profile->connect();
    }
}

} // namespace quillet::manager
