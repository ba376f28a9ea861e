#pragma once

#include "platform/Alert.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillet::manager {

class EESiteProfile;

// What the maker's deployment fills in (from settings.plist); empty values switch the
// matching parts off.
struct Deployment {
    QString websiteBaseURL; // help pages; their buttons are left out when empty
    QString supportEmail;
    QString usageStatisticsEndpoint;
    QString usageStatisticsKey;
    QString fuseMinimumVersion = QStringLiteral("3.10");
    QString fuseInstallCommand = QStringLiteral("apt-get install -y fuse3");
    QString minimumKernelVersion = QStringLiteral("4.0");

    static Deployment fromSettings();
    bool hasWebsite() const { return !websiteBaseURL.isEmpty(); }
};

// The problems a site reports, turned into alerts: exact titles, texts, buttons and
// kinds. `name` is the in-process notice a profile posted.
class AlertCatalogue {
    Q_DECLARE_TR_FUNCTIONS(AlertCatalogue)

  public:
    explicit AlertCatalogue(Deployment deployment) : deployment_(std::move(deployment)) {}

    // Nullopt for a notice that has no alert.
    std::optional<Alert> alertForNotice(const QString& name, const EESiteProfile& profile) const;

    // The page an answer to a notice's alert opens; empty when it opens none. Without
    // the maker's site the help is a page installed with Quillet (a file URL).
    QString pageForAnswer(const QString& name, Alert::Role role) const;
    // The help page installed with Quillet ("help/<page>" among the resources), as a
    // file URL.
    static QString helpPage(const QString& page);
    // True when the profile is ejected once the alert has been answered.
    static bool ejectsAfterwards(const QString& name);

    // Start-up and window alerts.
    Alert kernelTooOld(int major, int minor, int patch) const;
    Alert fuseMissing() const;
    Alert fuseOutdated() const;
    Alert installFailed(const QString& reason) const;
    // The installer ran and FUSE 3 is still not in place (`problem` says why); offers to
    // try again.
    Alert installDidNotWork(bool upgrade, const QString& problem) const;
    static Alert removeSite(const QString& profileName);
    // Before Keep Mine sends the user's kept copy of `file` ("about.html", at `place`,
    // "site/about.html") over the text a colleague saved on `site`.
    static Alert keepMine(const QString& file, const QString& place, const QString& site);
    static Alert quitWithMountedSites(long count);
    static Alert keyringUnavailable(const QString& reason);
    // A site to connect at login whose password is in a keyring that stayed locked.
    static Alert keyringLockedAtLogin(const QString& siteName, const QString& reason);
    // The sites file could not be used: moved to `aside`, or left at `path`.
    // The desktop had nothing to open `url` with: where it is, to open it some other way.
    static Alert nothingToOpenWith(const QUrl& url);
    // Log In to Control Panel opened nothing.
    static Alert controlPanelLoginFailed(const QString& reason);
    static Alert sitesFileSetAside(const QString& aside, const QString& problem);
    static Alert sitesFileLeftAlone(const QString& path, const QString& problem);

    // The in-process notices of a helper that ended before it said anything about its
    // site.
    static constexpr const char* kHelperEnded = "HelperEnded";
    // The helper of a mounted volume ended without unmounting it (killed, crashed).
    static constexpr const char* kHelperStopped = "HelperStopped";
    static constexpr const char* kFuseComponentName = "FUSE 3";

    const Deployment& deployment() const { return deployment_; }
    // The maker's page: base address + path (+ "?" + query); empty without a base.
    QString makerPage(const QString& path, const QString& query = {}) const;

  private:
    Deployment deployment_;
};

} // namespace quillet::manager
