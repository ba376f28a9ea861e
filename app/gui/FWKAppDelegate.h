#pragma once

#include "app/core/AlertCatalogue.h"
#include "app/core/AutostartEntry.h"
#include "app/core/EESiteProfile.h"
#include "app/core/SiteProblems.h"
#include "app/core/SitesFile.h"

#include "app/gui/PreferenceController.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <functional>
#include <memory>

namespace quillet {
class DesktopNotifications;
class DesktopOpener;
class Keyring;
class KeyringLock;
} // namespace quillet

namespace quillet::manager {

class ConnectAtLogin;
class FileNotifications;
class HelperLauncher;
class HeldKeyring;
class HelperNoticeCenter;
class InfoServiceInstaller;
class LoginPage;
class MainWindow;
class MessageBoxPresenter;
class SiteEventRouter;
class PrivilegedRunner;
class SiteListController;
class SiteListModel;
class SiteReachability;
class StartupController;
class StatusIcon;
class SystemProbe;
class UsageStatistics;
class UserDefaults;

// What the application controller works with; every part is handed in, so tests can
// put a fake in place of what cannot run here. None of them is owned.
struct AppServices {
    UserDefaults* defaults = nullptr;
    Keyring* keyring = nullptr; // none: passwords stay in memory
    HelperLauncher* launcher = nullptr;
    AlertPresenter* presenter = nullptr; // none: message boxes
    DesktopOpener* opener = nullptr;
    SystemProbe* probe = nullptr;
    PrivilegedRunner* privileged = nullptr;
    InfoServiceInstaller* installer = nullptr; // none: nothing is installed
    UsageStatistics* statistics = nullptr;     // none: no counters are posted
    DesktopNotifications* notifications = nullptr;
    HelperNoticeCenter* notices = nullptr; // none: no helper notices arrive
    SitesFile sitesFile;
    Deployment deployment;
    // The diff viewer installed (meld, kompare or kdiff3), for "Show Differences"; none:
    // the action is not offered.
    std::function<std::optional<std::string>()> diffViewer;
    // The merge tool installed (meld or kdiff3), for "Merge…" on a save conflict; none:
    // the action is not offered.
    std::function<std::optional<std::string>()> mergeTool;
    // Starts a program of the desktop's (the diff viewer, the merge tool) and leaves it
    // running.
    std::function<bool(const std::vector<std::string>& command)> startProgram;
    bool fetchFavicons = true;
    bool watchMounts = true;
    // Ends the program at the next turn of the event loop; the default quits the
    // application's loop.
    std::function<void()> quit;
    // Whether the desktop has a status area for the status icon; the default asks Qt.
    std::function<bool()> statusAreaAvailable;
    // Started at login (--autostart): no window; the sites marked "Connect when I log
    // in" connect once the keyring is unlocked and the network is up.
    bool startedAtLogin = false;
    KeyringLock* keyringLock = nullptr;       // none: no keyring to wait for at login
    SiteReachability* reachability = nullptr; // none: sites connect at login at once
    // The entry that starts the site manager at login; written while a site connects
    // at login.
    AutostartEntry autostart;
};

// The site manager's application controller: start-up and its checks, the list of
// site profiles and its file, the window's commands, every problem a site reports told
// where the table of site problems says (an alert, a notification, the site's pane), and
// the question before quitting with sites mounted.
class FWKAppDelegate : public QObject {
    Q_OBJECT
  public:
    explicit FWKAppDelegate(AppServices services, QObject* parent = nullptr);
    ~FWKAppDelegate() override;

    // Start-up, part 1: reads the sites file, binds the selection, restores the frame.
    void mainWindowDidLoad();
    // Start-up, part 2: the kernel and FUSE checks, the info service, statistics.
    void applicationDidFinishLaunching();
    // The user activated the running program (another launch, the desktop).
    void applicationShouldHandleReopen();
    // Asks when sites are mounted; quits when the answer allows it.
    void requestQuit();
    // Ejects what still runs and writes the sites file.
    void applicationWillTerminate();

    // --- commands ---
    void addSite();
    void removeSite();
    void addRemove(int segment);
    void editMode(bool on);
    void toggleEdit();
    void save();
    void connectEject();
    void revealInFinder();
    // Shows a connected site's volume in the file manager.
    void revealSite(EESiteProfile* profile);
    void displayWindow();
    void showPreferencesPanel();
    // Opens a page of the maker's site (a path below its base address).
    void menuBarLinks(const QString& path);
    void loginToCP();
    // Adds a site (or updates the one with this URL and user name) and selects it;
    // the password, when given, is kept like a typed one.
    EESiteProfile* addSiteWithDetails(const QUrl& url, const QString& username,
                                      const std::optional<QString>& password);

    // --- state ---
    SiteListModel& sites() const { return *sites_; }
    EESiteProfile* selectedProfile() const { return selectedProfile_; }
    void setSelectedProfile(EESiteProfile* profile);
    bool isEditing() const { return editing_; }
    MainWindow* window() const { return window_.get(); }
    SiteListController& siteListController() const { return *siteListController_; }
    PreferenceController* preferenceController() const { return preferenceController_; }
    LoginPage& loginPage() const { return *loginPage_; }
    const AlertCatalogue& catalogue() const { return catalogue_; }
    const SiteProblems& problems() const { return problems_; }
    StatusIcon& statusIcon() const { return *statusIcon_; }
    // The connections made at login, while they are being made (started at login only).
    ConnectAtLogin* connectAtLogin() const { return connectAtLogin_.get(); }
    // A new profile wired to this controller (not yet in the list).
    std::unique_ptr<EESiteProfile> makeProfile();
    // Writes the sites file now (profiles without information are left out).
    bool writeSitesFile();
    // What a site's problems and notifications are told with: its facts, its name being
    // the one that tells it from another of its name.
    ProblemFacts factsOf(const EESiteProfile& profile) const;

  signals:
    // An in-process notice of a profile was handled (shown or skipped); for tests and
    // the log.
    void noticeHandled(const QString& name);
    // A problem of a site was told (or left untold, as the preferences say), with where.
    void problemHandled(const quillet::manager::ProblemReport& report,
                        quillet::manager::ProblemDisplay shownAs);

  private:
    void readSites();
    // The alert about a sites file that could not be used, if there was one.
    void reportSitesFile();
    void profileNotice(const QString& name);
    void siteProblem(EESiteProfile* profile, const ProblemReport& report);
    void fileNotice(EESiteProfile* profile, const QString& name, const SiteIdentity& userInfo);
    void keyringUnavailable(const QString& reason);
    // After a site's label was looked up: a site of a multi-site install is offered the
    // install's other sites, one profile each, and becomes the one it was looked up as.
    void offerInstallSites(EESiteProfile* profile);
    // Log In to Control Panel for a member whose login asks for a two-factor code.
    void askSecondFactorForBrowser(const HostDetails& hostDetails, bool wrong,
                                   std::function<void(const std::optional<QString>&)> answer);
    // After a site was removed: its files that stayed on this computer, when it has any,
    // are deleted once the user says so.
    void offerToDeleteLocalFiles(const QString& siteName, const QString& volumeName);
    void scheduleSave();
    void updateCommands();
    void present(const Alert& alert, AlertPresenter::Answer answer);
    void quitSoon();
    // The window closed: with sites connected and no status icon to come back by, a
    // notice says (once a run) that they stay connected.
    void windowClosed();
    // The autostart entry exists while a site connects at login.
    void updateAutostartEntry();
    void connectSitesAtLogin();

    AppServices services_;
    AlertCatalogue catalogue_;
    SiteProblems problems_;
    std::unique_ptr<SiteListModel> sites_;
    std::unique_ptr<LoginPage> loginPage_;
    std::unique_ptr<MessageBoxPresenter> messageBoxes_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<SiteListController> siteListController_;
    std::unique_ptr<SiteEventRouter> siteEvents_;
    std::unique_ptr<StartupController> startup_;
    std::unique_ptr<FileNotifications> fileNotifications_;
    std::unique_ptr<StatusIcon> statusIcon_;
    std::unique_ptr<HeldKeyring> heldKeyring_; // started at login: the passwords wait
    std::unique_ptr<ConnectAtLogin> connectAtLogin_;
    QPointer<PreferenceController> preferenceController_;
    QPointer<EESiteProfile> selectedProfile_;
    SitesFile::Contents::State sitesFileContents_ = SitesFile::Contents::State::Missing;
    QString sitesFileProblem_;
    QString sitesFileAside_;
    bool editing_ = false;
    bool keyringAlertShown_ = false;
    bool savePending_ = false;
    bool quitting_ = false;
    bool hasStatusArea_ = false;
    bool stillRunningNoticeShown_ = false;
    bool readingSites_ = false;
};

} // namespace quillet::manager
