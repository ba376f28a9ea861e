#include "app/gui/StatusIcon.h"

#include "app/core/EESiteProfile.h"
#include "app/core/SiteListModel.h"
#include "model/base/EESettings.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quillet::manager {

namespace {

constexpr const char* kRoleProperty = "quilletRole";

QIcon siteIcon(const EESiteProfile& site) {
    QIcon icon;
    for (const QImage& image : site.icon()) {
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

} // namespace

QIcon statusIconImage() {
    QIcon fallback;
    for (int size : {16, 22, 24, 32, 48}) {
        fallback.addFile(QString::fromStdString(resourcePath("icons/" + std::to_string(size) + "x" +
                                                             std::to_string(size) +
                                                             "/com.fernwick.Quillet-symbolic.png")),
                         QSize(size, size));
    }
    return QIcon::fromTheme(QStringLiteral("com.fernwick.Quillet-symbolic"), fallback);
}

StatusIcon::StatusIcon(SiteListModel& sites, QObject* parent)
    : QObject(parent), sites_(sites), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("statusMenu"));
    menu_->setTitle(QStringLiteral("Quillet"));
    show_ = new QAction(tr("&Show Quillet"), this);
    quit_ = new QAction(tr("&Quit"), this);
    connect(show_, &QAction::triggered, this, &StatusIcon::showRequested);
    connect(quit_, &QAction::triggered, this, &StatusIcon::quitRequested);
    connect(&sites_, &QAbstractItemModel::rowsInserted, this, &StatusIcon::rebuild);
    connect(&sites_, &QAbstractItemModel::rowsRemoved, this, &StatusIcon::rebuild);
    connect(&sites_, &QAbstractItemModel::rowsMoved, this, &StatusIcon::rebuild);
    connect(&sites_, &QAbstractItemModel::modelReset, this, &StatusIcon::rebuild);
    connect(&sites_, &QAbstractItemModel::dataChanged, this, &StatusIcon::rebuild);
    rebuild();
}

StatusIcon::~StatusIcon() {
    delete tray_;
}

bool StatusIcon::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    if (!tray_) {
        tray_ = new QSystemTrayIcon(statusIconImage());
        tray_->setToolTip(QStringLiteral("Quillet"));
        tray_->setContextMenu(menu_.get());
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A click brings the window; the menu is the desktop's other click.
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick) {
                        emit showRequested();
                    }
                });
    }
    tray_->show();
    return true;
}

bool StatusIcon::visible() const {
    return tray_ && tray_->isVisible();
}

void StatusIcon::rebuild() {
    // Removed now, deleted later: an Eject item is still sending its signal when the
    // ejection it started has the menu built again.
    for (QAction* action : menu_->actions()) {
        menu_->removeAction(action);
        if (action->parent() == menu_.get()) {
            action->deleteLater();
        }
    }
    int listed = 0;
    for (const auto& profile : sites_.sites()) {
        if (!profile->connected()) {
            continue;
        }
        EESiteProfile* site = profile.get();
        QPointer<EESiteProfile> guard(site);
        if (listed++ > 0) {
            menu_->addSeparator();
        }
        // The site's name heads its two items, with what tells it from another of its name.
        QString name = sites_.distinctNameOf(*site);
        QAction* heading =
            menu_->addAction(siteIcon(*site), name.replace(QLatin1Char('&'), QStringLiteral("&&")));
        heading->setEnabled(false);
        QAction* open = menu_->addAction(tr("Open"));
        open->setProperty(kRoleProperty, QStringLiteral("open"));
        open->setData(QVariant::fromValue(site));
        connect(open, &QAction::triggered, this, [this, guard] {
            if (guard) {
                emit openRequested(guard);
            }
        });
        QAction* eject = menu_->addAction(tr("Eject"));
        eject->setProperty(kRoleProperty, QStringLiteral("eject"));
        eject->setData(QVariant::fromValue(site));
        connect(eject, &QAction::triggered, this, [guard] {
            if (guard && !guard->idle()) {
                guard->eject();
            }
        });
    }
    if (listed == 0) {
        menu_->addAction(tr("No Sites Connected"))->setEnabled(false);
    }
    menu_->addSeparator();
    menu_->addAction(show_);
    menu_->addAction(quit_);
}

QAction* StatusIcon::findAction(const EESiteProfile* site, const char* role) const {
    for (QAction* action : menu_->actions()) {
        if (action->property(kRoleProperty).toString() == QLatin1String(role) &&
            action->data().value<EESiteProfile*>() == site) {
            return action;
        }
    }
    return nullptr;
}

QAction* StatusIcon::openAction(const EESiteProfile* site) const {
    return findAction(site, "open");
}

QAction* StatusIcon::ejectAction(const EESiteProfile* site) const {
    return findAction(site, "eject");
}

} // namespace quillet::manager
