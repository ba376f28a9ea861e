#pragma once

#include <QObject>

class QMenu;

namespace quillet::manager {

class EESiteProfile;
class FWKAppDelegate;
class FWKSourceList;
class SiteListModel;

// Serves the site list: keeps its selection and the controller's selected profile
// equal, builds the context menu, and turns double-clicks, the delete key and clicks
// on the eject icon into commands. Rows: 0 is the group, row k shows profile k - 1.
class SiteListController : public QObject {
    Q_OBJECT
  public:
    SiteListController(FWKAppDelegate& appDelegate, SiteListModel& sites,
                       FWKSourceList& sourceList);

    void reload();
    // Selects the profile's row and starts editing its name in place.
    void rename(EESiteProfile* profile);
    // The context menu of a row (empty for the group row).
    void fillMenuForRow(int row, QMenu* menu);
    // The controller's selected profile changed: select its row.
    void selectedProfileChanged();

    void rightSideIconClicked(int row);
    void doubleClick(int row);

  private:
    void listSelectionChanged();
    EESiteProfile* profileForRow(int row) const;

    FWKAppDelegate& appDelegate_;
    SiteListModel& sites_;
    FWKSourceList& sourceList_;
    bool selecting_ = false;
};

} // namespace quillet::manager
