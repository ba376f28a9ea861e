#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quillet::manager {

class EESiteProfile;
class SiteListModel;

// The status icon's symbolic image: the icon theme's, else the sizes among the resources.
QIcon statusIconImage();

// The status icon (a StatusNotifierItem where the desktop has a status area) and its
// menu: each connected site, by its name and icon, with Open and Eject; then
// "Show Quillet" and "Quit". The menu follows the list: it is built again whenever a
// site connects, ejects, is renamed, added or removed. The menu exists with or without
// a status area, so that it can be looked at where there is none.
class StatusIcon : public QObject {
    Q_OBJECT
  public:
    explicit StatusIcon(SiteListModel& sites, QObject* parent = nullptr);
    ~StatusIcon() override;

    // Puts the icon into the status area (when there is one); true when it is there.
    bool show();
    bool visible() const;
    QMenu* menu() const { return menu_.get(); }
    QAction* showAction() const { return show_; }
    QAction* quitAction() const { return quit_; }
    // The Open and Eject items of a site the menu lists (null when it lists none).
    QAction* openAction(const EESiteProfile* site) const;
    QAction* ejectAction(const EESiteProfile* site) const;

  signals:
    void openRequested(quillet::manager::EESiteProfile* site);
    void showRequested();
    void quitRequested();

  private:
    void rebuild();
    QAction* findAction(const EESiteProfile* site, const char* role) const;

    SiteListModel& sites_;
    std::unique_ptr<QMenu> menu_;
    QAction* show_ = nullptr;
    QAction* quit_ = nullptr;
    QPointer<QSystemTrayIcon> tray_;
};

} // namespace quillet::manager
