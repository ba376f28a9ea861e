#pragma once

#include "app/core/ConnectionHealth.h"
#include "app/core/SiteFavicon.h"
#include "app/core/SiteLabel.h"
#include "app/core/SiteProblems.h"
#include "model/base/HelperNotifications.h"
#include "model/module/EEInterfaceProtocol.h"
#include "platform/Keyring.h"
#include "platform/WatchedProcess.h"

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet::manager {

class EESiteProfile;
class HelperLauncher;
class ProfileKeyring;
class UserDefaults;

// What every profile shares, handed in by the application controller.
struct ProfileServices {
    Keyring* keyring = nullptr;         // none: passwords stay in memory
    HelperLauncher* launcher = nullptr; // none: connect fails as a helper that cannot start
    UserDefaults* defaults = nullptr;   // none: the registered defaults' values
    // Runs `then` once every helper notice already on its way has been handled; used
    // before a helper's exit is judged. None: `then` runs at once.
    std::function<void(std::function<void()> then)> afterPendingNotices;
    bool fetchFavicons = true;
    // Whether a profile other than `asking` keeps this volume name, mounted or not: a
    // profile's first connect names its volume apart from theirs. None: no other one does.
    std::function<bool(const QString& volumeName, const EESiteProfile* asking)> volumeNameKept;
};

// One saved site: its name, icon, control-panel URL, user name, password (in memory
// and the keyring only) and connection state. It connects by starting a helper and
// learns the rest from the helper's notices.
//
// In-process notices (`posted`) carry these names: "ConnectStarted", "SiteDisconnected",
// "SiteLabelWasUpdated" and "SiteIconWasUpdated". A problem with the site (one its helper
// told of, a detail missing, a helper that ended) is a `problemFound`, looked up in the
// table of site problems.
class EESiteProfile : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kNewSiteName = "Add New Site";
    static constexpr const char* kHiddenPassword =
        "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

    // A new profile with the creation values.
    explicit EESiteProfile(ProfileServices services, QObject* parent = nullptr);
    ~EESiteProfile() override;

    // A new profile, not new in the isNew sense, with the name, icon, user name,
    // password and connecting flag of `other` (not its URL nor `connected`).
    static std::unique_ptr<EESiteProfile> copyOf(const EESiteProfile& other,
                                                 QObject* parent = nullptr);

    // --- fields ---
    const std::optional<QString>& name() const { return name_; }
    void setName(std::optional<QString> name);
    // The name, or "" when it has none.
    QString displayName() const { return name_.value_or(QString()); }
    const ProfileIcon& icon() const { return icon_; }
    void setIcon(ProfileIcon icon);
    const std::optional<QUrl>& cpURL() const { return cpURL_; }
    void setCpURL(std::optional<QUrl> url);
    // The absolute text of the URL ("" without one); what the helper is given and
    // what its notices carry.
    QString cpURLText() const;
    const std::optional<QString>& username() const { return username_; }
    void setUsername(std::optional<QString> username);
    const std::optional<QString>& password() const { return password_; }
    void setPassword(std::optional<QString> password);
    // "Connect when I log in": the site manager started at login connects the site.
    bool connectAtLogin() const { return connectAtLogin_; }
    void setConnectAtLogin(bool on);
    // The name of the site's volume (its folder in the volume folder, and of its
    // Recovered and local files), chosen at the first connect and kept; none before.
    const std::optional<QString>& volumeName() const { return volumeName_; }
    void setVolumeName(std::optional<QString> name);
    // The site of a multi-site install this profile works on (its short name, the
    // helper's -site); none: the one the control panel's session starts on.
    const std::optional<QString>& site() const { return site_; }
    void setSite(std::optional<QString> site);
    // The sites of the install the member may use, as the last look at the site's label
    // found them (empty before one, or when it failed).
    const std::vector<InstallSite>& installSites() const { return installSites_; }
    // The short name of the site the last look at the label found the session on.
    const std::optional<QString>& lookedUpSite() const { return lookedUpSite_; }

    // Where the connection stands. LoggingInAgain: mounted, while the helper logs in
    // again (it said it is attempting a login after the volume was up).
    enum class ConnectionState { Idle, Connecting, Connected, LoggingInAgain };
    ConnectionState connectionState() const { return state_; }
    bool connected() const {
        return state_ == ConnectionState::Connected || state_ == ConnectionState::LoggingInAgain;
    }
    // Whether the connected site answers; it tells `changed` when that changes.
    ConnectionHealth& connectionHealth() { return health_; }
    const ConnectionHealth& connectionHealth() const { return health_; }
    bool connecting() const {
        return state_ == ConnectionState::Connecting || state_ == ConnectionState::LoggingInAgain;
    }
    bool isNew() const { return isNew_; }
    void setIsNew(bool isNew) { isNew_ = isNew; }
    bool idle() const { return state_ == ConnectionState::Idle; }

    // --- derived values ---
    bool hasInformation() const;
    QString hiddenPasswordString() const;
    QString connectionStatusDescription() const;
    HostDetails hostDetails() const;
    static const QStringList& mutableKeys();

    // --- operations ---
    // Whether the volume opens in the file manager once mounted: as the preferences say,
    // or never (a connect at login, when nobody asked to see it).
    enum class VolumeWindow { AsPreferred, Never };
    void connect(VolumeWindow window = VolumeWindow::AsPreferred);
    // Connects again after the site asked for the member's two-factor code: the helper
    // that asked (ending, or serving a volume whose login lapsed) is stopped, and a new
    // one started with the same arguments and the code as the line after the password.
    // The code goes to that helper and is kept nowhere.
    void connectWithSecondFactor(const QString& code);
    void eject();
    // The folder the volume is mounted at; empty until the helper has told it.
    const QString& mountPath() const { return mountPath_; }
    // Looks the site's label up on a thread of its own; the name changes on this
    // thread. `done` (optional) runs here when the lookup has ended.
    void updateSiteLabel(std::function<void()> done = {});
    // Starts the favicon fetch (also done by the URL change handler).
    void fetchFavicon();

    // Who sent a helper notice, as this profile sees it: its running (or adopted)
    // helper, a helper it ejected that is still ending, or anyone else.
    // A sender is known by its process id, as the bus tells it; a sender the bus could
    // no longer tell about (it posted and ended) by the token its notices carry, bound to
    // the first connection that showed it.
    enum class NoticeSource { Helper, EjectedHelper, Stranger };
    NoticeSource noticeSource(qint64 senderPid, const QString& connection = {},
                              const SiteIdentity& userInfo = {});

    // The matching rule for helper notices.
    bool notificationIsAboutThisSite(const SiteIdentity& userInfo) const;
    // A helper notice; ignored unless it is about this site and its source may say it:
    // only the profile's own helper changes the connection, an ejected one may still
    // tell what went wrong, and no one else is heard.
    void helperNotice(const QString& name, const SiteIdentity& userInfo,
                      NoticeSource source = NoticeSource::Helper);
    // Takes over a volume of this site that a helper from an earlier run still serves
    // (the site manager was ended without ejecting it): shown connected, its helper's
    // notices heard, ejected by unmounting it.
    void adoptVolume(pid_t helper, const QString& mountPath);
    // The mount table changed: a volume unmounted from outside ends the connection.
    void mountsChanged();

    // Whether the volume is mounted: the helper said so, or it was taken over.
    bool mounted() const { return connected() && mounted_; }
    // A problem of the mounted site that its pane shows ("" for none); it goes with the
    // connection.
    const QString& paneProblem() const { return paneProblem_; }
    void showInPane(const QString& line);

    // What a problem of this site is told with: its name (its control panel's address
    // before it has one of its own), that address and the user name.
    ProblemFacts problemFacts() const;

    // The helper's last line on standard error (for the helper-ended alerts).
    const QString& lastHelperErrorLine() const { return lastHelperErrorLine_; }
    // The running helper's pid (or the adopted one's), or -1.
    pid_t helperPid() const;

    // The keyring attributes of this profile; nullopt without a host or user name.
    std::optional<KeyringAttributes> keyringAttributes() const;
    // The attributes of the keyring entry this profile holds, if any.
    std::optional<KeyringAttributes> heldKeyringEntry() const;

  signals:
    // An in-process notice; the profile is the sender.
    void posted(const QString& name);
    // A problem with the site, to be told as the table of site problems says.
    void problemFound(const quillet::manager::ProblemReport& report);
    // A helper notice about one file of the volume (a change the site did not carry out,
    // a conflict, a copy not kept, a file changed on the site or put in the trash) or the
    // lost connection, for a desktop notification.
    void fileNotice(const QString& name, const quillet::SiteIdentity& userInfo);
    // The keyring could not be used; the password stays in memory.
    void keyringUnavailable(const QString& reason);
    void nameChanged();
    void iconChanged();
    void cpURLChanged();
    void usernameChanged();
    // Also tells that hiddenPasswordString changed.
    void passwordChanged();
    // Also tells that connectionStatusDescription changed.
    void connectionChanged();
    // Any field of the sites file changed.
    void archivedFieldChanged();
    // Also tells archivedFieldChanged.
    void connectAtLoginChanged();

  private:
    static QString fromUTF8(const std::string& text);
    static std::string urlEncoded(const std::optional<QString>& text);
    void setState(ConnectionState state);
    // Logging in: from idle, connecting; from mounted, logging in again.
    void setLoggingIn() {
        setState(connected() ? ConnectionState::LoggingInAgain : ConnectionState::Connecting);
    }
    // No longer logging in: mounted or idle, as the volume stands.
    void setNotLoggingIn() {
        setState(connected() ? ConnectionState::Connected : ConnectionState::Idle);
    }
    // Starts the helper; the profile is connecting.
    void startHelper();
    void helperFinished(WatchedProcess* process);
    void stopHelper();
    void applySiteStatus(const SiteStatus& status);

    void reportKeyring(const std::string& error);
    void report(SiteProblem problem, const QString& said = {});

    ProfileServices services_;
    std::optional<QString> name_;
    ProfileIcon icon_;
    std::optional<QUrl> cpURL_;
    std::optional<QString> username_;
    std::optional<QString> password_;
    ConnectionState state_ = ConnectionState::Idle;
    ConnectionHealth health_;
    bool isNew_ = true;
    bool connectAtLogin_ = false;
    std::optional<QString> volumeName_;
    std::optional<QString> site_;
    std::vector<InstallSite> installSites_;
    std::optional<QString> lookedUpSite_;
    // The two-factor code for the next helper only; wiped once it has been handed over.
    std::optional<QString> secondFactor_;
    // A file that stays on this computer was told of this connection (once is enough).
    bool toldStaysLocal_ = false;

    std::unique_ptr<WatchedProcess> fuseTask_;
    // Helpers ejected but not yet ended; kept so they are reaped.
    std::vector<std::unique_ptr<WatchedProcess>> stoppingHelpers_;
    // A connect waits for the helpers still ending to end.
    bool connectQueued_ = false;
    VolumeWindow volumeWindow_ = VolumeWindow::AsPreferred;
    // Who may speak for this site: the helpers started (or adopted) and not yet done
    // with, each kept until the notices it posted before it ended have come in.
    struct HelperIdentity {
        enum class Role { Running, Ejected, Ended };
        pid_t pid = -1;
        std::string token;
        QString connection; // bound at its first notice
        Role role = Role::Running;
    };
    std::vector<HelperIdentity> helpers_;
    void setHelperRole(pid_t pid, HelperIdentity::Role role);
    void forgetHelperLater(pid_t pid);
    bool heardFromHelper_ = false;
    // An alert about this connection was asked for (no second one when its helper ends).
    bool reportedProblem_ = false;
    // The problems of this connection that asked the user to act (by name): each once.
    std::vector<std::string> toldThisConnection_;
    // The helper of an adopted volume (not our child), or -1.
    pid_t adoptedHelper_ = -1;
    QString lastHelperErrorLine_;
    QString mountPath_;
    bool mounted_ = false;
    // The site has no default group: told once the volume is mounted, never when the
    // mount fails.
    bool noDefaultToTell_ = false;
    QString paneProblem_;

    ProfileKeyring* keyring_ = nullptr; // a child of this profile
    bool applyingKeyringPassword_ = false;
    SiteFavicon favicon_;
};

} // namespace quillet::manager
