#pragma once

#include "app/core/SaveConflict.h"
#include "app/core/SiteProblems.h"
#include "model/base/HelperNotifications.h"
#include "platform/Alert.h"
#include "platform/DesktopNotifications.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {
class DesktopOpener;
} // namespace quillet

namespace quillet::manager {

class EESiteProfile;

// What a helper says about one file of a volume (a change the site did not carry out, a
// save that met a colleague's change, a copy not kept, a file changed on the site while
// open here, one put in the trash) or a lost connection, as a desktop notification naming
// the site and the file. Why a change was not carried out is the site's own sentence and
// the table of site problems' advice; changes refused for one reason within a few seconds
// are told in one notification. Its actions open the folder where the text was kept, the
// problem's help page and, for a conflict, show the site's text and the kept copy side by
// side, open a three-way merge whose saving is an ordinary save through the volume, or
// send the kept copy over the site's text (Keep Mine, after a question). None leads
// outside Quillet's own folders, mounted volumes and help pages, whatever the notice
// said, and none loses either text.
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
        // The table of site problems, for the help pages of this deployment; none: no
        // help actions.
        const SiteProblems* problems = nullptr;
        // The name a site is told by (with what tells it from another of its name); none:
        // its own name.
        std::function<QString(const EESiteProfile& profile)> siteName;
        // Refusals of one kind are gathered while they come less than `gatherQuiet` apart,
        // for `gatherAtMost` at most after the first.
        std::chrono::milliseconds gatherQuiet{1500};
        std::chrono::milliseconds gatherAtMost{6000};
    };
    explicit FileNotifications(Parts parts, QObject* parent = nullptr);

    void show(const EESiteProfile& profile, const QString& name, const SiteIdentity& userInfo);

  private:
    // A change the site did not carry out, told with the others of its kind that follow.
    struct Refusal {
        QString path;
        QString said;
        QString recovered;
    };
    struct Gathering {
        const EESiteProfile* profile = nullptr; // only compared: the batch holds copies
        QString site, address, user, volumeName;
        std::string notice;
        QString operation;
        SiteProblem problem;
        std::vector<Refusal> refusals;
        std::chrono::steady_clock::time_point first;
        QTimer* timer = nullptr; // a child of the notifications, deleted once told
    };
    void gather(const EESiteProfile& profile, const std::string& notice,
                const SiteIdentity& userInfo);
    void tell(Gathering& gathering);
    // The folder the Open Recovered action opens ("" for none): beside the copy kept, else
    // the volume's own folder in Recovered, else Recovered itself.
    static QString recoveredFolder(const QString& recovered, const QString& volumeName);
    QString siteNameOf(const EESiteProfile& profile) const;
    void addOpenRecovered(DesktopNotifications::Notice& notice, const QString& folder,
                          const QString& label);

    void showDifferences(const SaveConflict& conflict, const std::string& viewer);
    void merge(const SaveConflict& conflict, const std::string& tool);
    void askKeepMine(const SaveConflict& conflict, const QString& site);
    void keptMine(const SaveConflict& conflict, const QString& site,
                  const SaveConflict::KeepMineOutcome& outcome);

    Parts parts_;
    std::vector<std::unique_ptr<Gathering>> gatherings_;
    // The kept copies whose Keep Mine is being asked or sent: a second click waits.
    QSet<QString> keeping_;
};

} // namespace quillet::manager
