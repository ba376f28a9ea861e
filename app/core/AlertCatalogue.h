#pragma once

#include "platform/Alert.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillet::manager {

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
    // The maker's page: base address + path (+ "?" + query); empty without a base.
    QString makerPage(const QString& path, const QString& query = {}) const;
};

// The alerts of the start-up checks and of the window: exact titles, texts, buttons and
// kinds. A site's problems are in SiteProblems' table.
class AlertCatalogue {
    Q_DECLARE_TR_FUNCTIONS(AlertCatalogue)

  public:
    explicit AlertCatalogue(Deployment deployment) : deployment_(std::move(deployment)) {}

    // The help page installed with Quillet ("help/<page>" among the resources), as a
    // file URL.
    static QString helpPage(const QString& page);

    // Start-up and window alerts.
    Alert kernelTooOld(int major, int minor, int patch) const;
    Alert fuseMissing() const;
    Alert fuseOutdated() const;
    Alert installFailed(const QString& reason) const;
    // The installer ran and FUSE 3 is still not in place (`problem` says why); offers to
    // try again.
    Alert installDidNotWork(bool upgrade, const QString& problem) const;
    static Alert removeSite(const QString& profileName);
    // After `site` was removed: whether to delete the files of its volume that stayed on
    // this computer, in `folder`.
    static Alert deleteLocalFiles(const QString& site, const QString& folder);
    // `site` is one of the sites of its multi-site install: whether to add the others the
    // member may use (their labels), one site each.
    static Alert addInstallSites(const QString& site, const QStringList& others);
    // Before Keep Mine sends the user's kept copy of `file` ("about.html", at `place`,
    // "site/about.html") over the text a colleague saved on `site`.
    static Alert keepMine(const QString& file, const QString& place, const QString& site);
    static Alert quitWithMountedSites(long count);
    static Alert keyringUnavailable(const QString& reason);
    // A site to connect at login whose password is in a keyring that stayed locked.
    static Alert keyringLockedAtLogin(const QString& siteName, const QString& reason);
    // The sites file could not be used: moved to `aside`, or left at `path`.
    // The desktop had nothing to open `url` with: where a file or folder is, to open it
    // some other way; the host of a web page only (it may be a one-time login address).
    static Alert nothingToOpenWith(const QUrl& url);
    // Log In to Control Panel opened nothing.
    static Alert controlPanelLoginFailed(const QString& reason);
    static Alert sitesFileSetAside(const QString& aside, const QString& problem);
    static Alert sitesFileLeftAlone(const QString& path, const QString& problem);

    static constexpr const char* kFuseComponentName = "FUSE 3";

    const Deployment& deployment() const { return deployment_; }
    QString makerPage(const QString& path, const QString& query = {}) const {
        return deployment_.makerPage(path, query);
    }

  private:
    Deployment deployment_;
};

} // namespace quillet::manager
