#include "app/core/AlertCatalogue.h"

#include "model/base/EESettings.h"

#include <QLocale>

namespace quillet::manager {

namespace {
QString setting(const char* key, const QString& fallback = {}) {
    const std::string value = EESettings::sharedSettings().stringSetting(key);
    return value.empty() ? fallback : QString::fromStdString(value);
}

using Role = Alert::Role;

Alert dialog(QString title, QString text, QList<Alert::Button> buttons) {
    return Alert{Alert::Kind::Dialog, std::move(title), std::move(text), std::move(buttons), {}};
}
Alert sheet(QString title, QString text, QList<Alert::Button> buttons) {
    return Alert{Alert::Kind::Sheet, std::move(title), std::move(text), std::move(buttons), {}};
}
} // namespace

Deployment Deployment::fromSettings() {
    Deployment deployment;
    deployment.websiteBaseURL = setting("FWKWebsiteBaseURL");
    deployment.supportEmail = setting("FWKSupportEmail");
    deployment.usageStatisticsEndpoint = setting("FWKUsageStatisticsEndpoint");
    deployment.usageStatisticsKey = setting("FWKUsageStatisticsKey");
    deployment.fuseMinimumVersion = setting("FWKFuseMinimumVersion", deployment.fuseMinimumVersion);
    deployment.fuseInstallCommand = setting("FWKFuseInstallCommand", deployment.fuseInstallCommand);
    deployment.minimumKernelVersion =
        setting("FWKMinimumKernelVersion", deployment.minimumKernelVersion);
    return deployment;
}

QString Deployment::makerPage(const QString& path, const QString& query) const {
    if (!hasWebsite()) {
        return {};
    }
    QString base = websiteBaseURL;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + path + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
}

QString AlertCatalogue::helpPage(const QString& page) {
    return QUrl::fromLocalFile(QString::fromStdString(resourcePath("help/" + page.toStdString())))
        .toString(QUrl::FullyEncoded);
}

Alert AlertCatalogue::kernelTooOld(int major, int minor, int patch) const {
    const QString minimum = deployment_.minimumKernelVersion;
    return dialog(tr("Quillet requires Linux %1 or higher").arg(minimum),
                  tr("Quillet requires Linux %1 or higher.  You are running %2.%3.%4.")
                      .arg(minimum)
                      .arg(major)
                      .arg(minor)
                      .arg(patch),
                  {{tr("Ok"), Role::Accept}});
}

Alert AlertCatalogue::fuseMissing() const {
    const QString component = QLatin1String(kFuseComponentName);
    return sheet(
        tr("Quillet requires %1.").arg(component),
        tr("Quillet relies on a component called %1 to create the ExpressionEngine filesystem.  "
           "Quillet can automatically install this for you.")
            .arg(component),
        {{tr("Install Now"), Role::Accept}, {tr("Quit"), Role::Refuse}});
}

Alert AlertCatalogue::fuseOutdated() const {
    const QString component = QLatin1String(kFuseComponentName);
    Alert alert =
        sheet(tr("You have an older version of %1.").arg(component),
              tr("Quillet has detected that you are running an older version of %1. Would you "
                 "like to upgrade now?")
                  .arg(component),
              {{tr("Upgrade Now"), Role::Accept},
               {tr("Don't Ask Again"), Role::Refuse},
               {tr("Later"), Role::Cancel}});
    alert.context = QStringLiteral("UPGRADE");
    return alert;
}

Alert AlertCatalogue::installFailed(const QString& reason) const {
    return sheet(tr("The installation did not start"),
                 tr("Quillet could not run the installer for %1: %2")
                     .arg(QLatin1String(kFuseComponentName), reason),
                 {{tr("Ok"), Role::Accept}});
}

Alert AlertCatalogue::installDidNotWork(bool upgrade, const QString& problem) const {
    const QString component = QLatin1String(kFuseComponentName);
    const QString text =
        upgrade ? tr("%1\n\nQuillet cannot mount a site without %2 %3 or later. Try again, or "
                     "run \u201csudo %4\u201d in a terminal.")
                      .arg(problem, component, deployment_.fuseMinimumVersion,
                           deployment_.fuseInstallCommand)
                : tr("%1\n\nQuillet cannot mount a site without %2. Try again, or run "
                     "\u201csudo %3\u201d in a terminal.")
                      .arg(problem, component, deployment_.fuseInstallCommand);
    return sheet((upgrade ? tr("%1 Was Not Upgraded") : tr("%1 Was Not Installed")).arg(component),
                 text, {{tr("Try Again"), Role::Accept}, {tr("Later"), Role::Cancel}});
}

Alert AlertCatalogue::removeSite(const QString& profileName) {
    return sheet(tr("Are you sure you wish to remove this site?"),
                 tr("This will remove \"%1\" from Quillet.").arg(profileName),
                 {{tr("Remove It"), Role::Accept}, {tr("Keep It"), Role::Cancel}});
}

Alert AlertCatalogue::deleteLocalFiles(const QString& site, const QString& folder) {
    return sheet(tr("Delete the files of “%1” kept on this computer?").arg(site),
                 tr("Files of its volume that never went to the site (notes, an editor's "
                    "backups, a .git folder) are kept in “%1”. Deleted, they are gone for "
                    "good; kept, they are there for you to open or move.")
                     .arg(folder),
                 {{tr("Delete Them"), Role::Accept}, {tr("Keep Them"), Role::Cancel}});
}

Alert AlertCatalogue::addInstallSites(const QString& site, const QStringList& others) {
    const auto count = static_cast<int>(others.size());
    return sheet(
        tr("“%1” is one of the sites of its ExpressionEngine install").arg(site),
        tr("You may also use %1. Quillet can add each as a site of its own, with "
           "its own volume.",
           nullptr, count)
            .arg(QLocale().createSeparatedList([&others] {
                QStringList quoted;
                for (const QString& other : others) {
                    quoted << tr("“%1”", "a site's name, quoted").arg(other);
                }
                return quoted;
            }())),
        {{tr("Add Them", nullptr, count), Role::Accept}, {tr("Only This One"), Role::Cancel}});
}

Alert AlertCatalogue::keepMine(const QString& file, const QString& place, const QString& site) {
    return sheet(tr("Replace “%1” on %2 with your version?").arg(file, site),
                 tr("Someone saved another version of %1 on the site after you opened it. Keep "
                    "Mine sends your version over theirs; their text is kept in the Recovered "
                    "folder first, beside yours.")
                     .arg(place),
                 {{tr("Keep Mine"), Role::Accept}, {tr("Cancel"), Role::Cancel}});
}

Alert AlertCatalogue::quitWithMountedSites(long count) {
    return sheet(count == 1 ? tr("You still have an ExpressionEngine site mounted.")
                            : tr("You still have %n ExpressionEngine sites mounted.", nullptr,
                                 static_cast<int>(count)),
                 tr("If you quit now, any unsaved changes will be lost."),
                 {{tr("Quit Now"), Role::Accept}, {tr("Stay Open"), Role::Cancel}});
}

Alert AlertCatalogue::keyringUnavailable(const QString& reason) {
    return sheet(tr("Passwords Are Not Being Saved"),
                 tr("Quillet could not reach your keyring (%1). The passwords you "
                    "enter are kept only until Quillet quits; they are not written "
                    "anywhere else.")
                     .arg(reason),
                 {{tr("Ok"), Role::Accept}});
}

Alert AlertCatalogue::keyringLockedAtLogin(const QString& siteName, const QString& reason) {
    return sheet(tr("\u201c%1\u201d Was Not Connected").arg(siteName),
                 tr("Quillet was to connect this site when you logged in, but its "
                    "password is in your keyring, which stayed locked (%1). Unlock "
                    "your keyring and Quillet connects the site then; or connect it "
                    "yourself and type its password.")
                     .arg(reason),
                 {{tr("Ok"), Role::Accept}});
}

Alert AlertCatalogue::sitesFileSetAside(const QString& aside, const QString& problem) {
    return sheet(tr("Your List of Sites Could Not Be Read"),
                 tr("Quillet could not read its list of sites (%1). The file is kept "
                    "unchanged as \u201c%2\u201d, and Quillet starts with an empty "
                    "list. Passwords stay in your keyring.")
                     .arg(problem, aside),
                 {{tr("Ok"), Role::Accept}, {tr("Open Folder"), Role::OpenFolder}});
}

Alert AlertCatalogue::sitesFileLeftAlone(const QString& path, const QString& problem) {
    return sheet(tr("Your List of Sites Could Not Be Read"),
                 tr("Quillet could not read its list of sites at \u201c%1\u201d (%2) "
                    "and could not set it aside, so it is left as it is. Changes to "
                    "the list are not saved until Quillet can read it: make sure the "
                    "file belongs to you (it may belong to root after Quillet was "
                    "run with sudo), then open Quillet again.")
                     .arg(path, problem),
                 {{tr("Ok"), Role::Accept}});
}

Alert AlertCatalogue::controlPanelLoginFailed(const QString& reason) {
    return sheet(tr("Could Not Log In to the Control Panel"), reason, {{tr("Ok"), Role::Accept}});
}

Alert AlertCatalogue::nothingToOpenWith(const QUrl& url) {
    if (url.isLocalFile()) {
        return sheet(tr("No File Manager Opened"),
                     tr("Your desktop has no file manager to open \u201c%1\u201d with. "
                        "The volume is there: open it from a terminal or any program's "
                        "Open dialog, or install a file manager (for example "
                        "nautilus, dolphin, thunar or pcmanfm).")
                         .arg(url.toLocalFile()),
                     {{tr("Ok"), Role::Accept}});
    }
    // Only the site's host: the address may be a one-time login, good for one browser.
    const QString site =
        url.port() < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
    return sheet(tr("No Web Browser Opened"),
                 tr("Your desktop has no web browser to open a page of %1 with. Set a default "
                    "browser, then try again.")
                     .arg(site),
                 {{tr("Ok"), Role::Accept}});
}

} // namespace quillet::manager
