#pragma once

#include "app/core/SaveConflict.h"
#include "model/base/HelperNotifications.h"
#include "platform/Alert.h"
#include "platform/DesktopNotifications.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet {
class DesktopOpener;
} // namespace quillet

namespace quillet::manager {

class EESiteProfile;

// What a helper says about one file of a volume (a save the site refused, a save that met
// a colleague's change, a delete refused, a copy not kept) or a lost connection, as a
// desktop notification naming the site and the file. Its actions open the folder where
// the text was kept and, for a conflict, show the site's text and the kept copy side by
// side, open a three-way merge whose saving is an ordinary save through the volume, or
// send the kept copy over the site's text (Keep Mine, after a question). None leads
// outside Quillet's own folders and mounted volumes, whatever the notice said, and none
// loses either text.
class FileNotifications : public QObject {
    Q_OBJECT
  public:
    struct Parts {
        DesktopNotifications* notifications = nullptr; // none: nothing is shown
        DesktopOpener* opener = nullptr;
        std::function<std::optional<std::string>()> diffViewer;
        // The merge tool installed (meld or kdiff3); none: no Merge….
        std::function<std::optional<std::string>()> mergeTool;
        std::function<bool(const std::vector<std::string>& command)> startProgram;
        // Asks the user (the application's alert presenter); none: no Keep Mine.
        std::function<void(const Alert& alert, AlertPresenter::Answer answer)> present;
    };
    explicit FileNotifications(Parts parts, QObject* parent = nullptr);

    void show(const EESiteProfile& profile, const QString& name, const SiteIdentity& userInfo);

  private:
    void showDifferences(const SaveConflict& conflict, const std::string& viewer);
    void merge(const SaveConflict& conflict, const std::string& tool);
    void askKeepMine(const SaveConflict& conflict, const QString& site);
    void keptMine(const SaveConflict& conflict, const QString& site,
                  const SaveConflict::KeepMineOutcome& outcome);

    Parts parts_;
    // The kept copies whose Keep Mine is being asked or sent: a second click waits.
    QSet<QString> keeping_;
};

} // namespace quillet::manager
