#pragma once

#include "app/core/SiteConnection.h"
#include "app/core/SiteFavicon.h"
#include "app/core/SiteLabel.h"
#include "app/core/SiteProblems.h"
#include "model/base/HelperNotifications.h"
#include "model/module/EEInterfaceProtocol.h"
#include "platform/Keyring.h"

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
// and the keyring only), volume name and site of a multi-site install, and its
// connection (SiteConnection), which starts a helper and learns the rest from the
// helper's notices. The connection's state, notices and problems are the profile's.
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

    bool isNew() const { return isNew_; }
    void setIsNew(bool isNew) { isNew_ = isNew; }

    // --- the connection ---
    SiteConnection& connection() { return *connection_; }
    const SiteConnection& connection() const { return *connection_; }
    bool connected() const { return connection_->connected(); }
    bool connecting() const { return connection_->connecting(); }
    bool idle() const { return connection_->idle(); }
    // Whether the connected site answers; it tells `changed` when that changes.
    ConnectionHealth& connectionHealth() { return connection_->health(); }
    const ConnectionHealth& connectionHealth() const { return connection_->health(); }

    // --- derived values ---
    bool hasInformation() const;
    QString hiddenPasswordString() const;
    QString connectionStatusDescription() const;
    HostDetails hostDetails() const;
    static const QStringList& mutableKeys();

    // --- operations ---
    using VolumeWindow = SiteConnection::VolumeWindow;
    void connect(VolumeWindow window = VolumeWindow::AsPreferred) { connection_->connect(window); }
    void connectWithSecondFactor(const QString& code) {
        connection_->connectWithSecondFactor(code);
    }
    void eject() { connection_->eject(); }
    const QString& mountPath() const { return connection_->mountPath(); }
    // Looks the site's label up on a thread of its own; the name changes on this
    // thread. `done` (optional) runs here when the lookup has ended.
    void updateSiteLabel(std::function<void()> done = {});
    // Starts the favicon fetch (also done by the URL change handler).
    void fetchFavicon();

    // The matching rule for helper notices.
    bool notificationIsAboutThisSite(const SiteIdentity& userInfo) const;
    // A notice of this site's own helper.
    void helperNotice(const QString& name, const SiteIdentity& userInfo) {
        connection_->helperNotice(name, userInfo);
    }
    // Takes over a volume of this site that a helper from an earlier run still serves;
    // the volume's name is the profile's from then on.
    void adoptVolume(pid_t helper, const QString& mountPath);

    // Whether the volume is mounted: the helper said so, or it was taken over.
    bool mounted() const { return connection_->mounted(); }
    // A problem of the mounted site that its pane shows ("" for none).
    const QString& paneProblem() const { return connection_->paneProblem(); }
    void showInPane(const QString& line) { connection_->showInPane(line); }

    // What a problem of this site is told with: its name (its control panel's address
    // before it has one of its own), that address and the user name.
    ProblemFacts problemFacts() const;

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
    void applySiteStatus(const SiteStatus& status);
    // The first detail a connection needs that the profile lacks.
    std::optional<ConnectionProblem> missingDetail() const;
    // The volume's name, chosen at the first connect.
    QString nameVolume();

    void reportKeyring(const std::string& error);

    ProfileServices services_;
    std::optional<QString> name_;
    ProfileIcon icon_;
    std::optional<QUrl> cpURL_;
    std::optional<QString> username_;
    std::optional<QString> password_;
    bool isNew_ = true;
    bool connectAtLogin_ = false;
    std::optional<QString> volumeName_;
    std::optional<QString> site_;
    std::vector<InstallSite> installSites_;
    std::optional<QString> lookedUpSite_;

    ProfileKeyring* keyring_ = nullptr; // a child of this profile
    bool applyingKeyringPassword_ = false;
    SiteFavicon favicon_;
    // Last, so that it goes first: while it ends, the fields it asks for are still there.
    std::unique_ptr<SiteConnection> connection_;
};

} // namespace quillet::manager
