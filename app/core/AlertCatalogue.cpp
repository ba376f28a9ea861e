#include "app/core/AlertCatalogue.h"

#include "app/core/EESiteProfile.h"
#include "model/base/EESettings.h"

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

QString AlertCatalogue::makerPage(const QString& path, const QString& query) const {
    if (!deployment_.hasWebsite()) {
        return {};
    }
    QString base = deployment_.websiteBaseURL;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + path + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
}

std::optional<Alert> AlertCatalogue::alertForNotice(const QString& name,
                                                    const EESiteProfile& profile) const {
    const QString url = profile.cpURLText();
    const bool web = deployment_.hasWebsite();
    if (name == QLatin1String("FileSyncIsActive")) {
        // Without the maker's site the instructions are the help page installed with
        // Quillet.
        return dialog(QStringLiteral("File Sync is Not Supported"),
                      QStringLiteral("To use Quillet with this site you must synchronize your "
                                     "templates and turn off ExpressionEngine's built-in file "
                                     "sync.  \n\n Click below for detailed instructions") +
                          (web ? QStringLiteral(" on our website.") : QStringLiteral(".")),
                      {{QStringLiteral("Tell me how"), Role::Help},
                       {QStringLiteral("Never mind"), Role::Cancel}});
    }
    if (name == QLatin1String("RequestError")) {
        // Without a support address the sentence that would name it is left out.
        QString text = QStringLiteral("Please save your changes separately and then eject / "
                                      "reconnect your site.");
        if (!deployment_.supportEmail.isEmpty()) {
            text +=
                QStringLiteral("  Please let us know what happened at ") + deployment_.supportEmail;
        }
        return dialog(
            QStringLiteral("Quillet failed to complete a request correctly. "), text,
            deployment_.supportEmail.isEmpty()
                ? QList<Alert::Button>{{QStringLiteral("Ok"), Role::Accept}}
                : QList<Alert::Button>{{QStringLiteral("Ok"), Role::Accept},
                                       {QStringLiteral("Email Support"), Role::EmailSupport}});
    }
    if (name == QLatin1String("APIVersionMismatch")) {
        return dialog(
            QStringLiteral("Please update your Quillet Module"),
            QStringLiteral("Quillet connected successfully, but the Quillet "
                           "ExpressionEngine module on %1 may need to be updated.")
                .arg(url),
            web ? QList<Alert::Button>{{QStringLiteral("Download Module"), Role::Download},
                                       {QStringLiteral("Later"), Role::Cancel}}
                : QList<Alert::Button>{{QStringLiteral("How to Update"), Role::Help},
                                       {QStringLiteral("Later"), Role::Cancel}});
    }
    if (name == QLatin1String("NotAnAdmin")) {
        return dialog(QStringLiteral("User is not a Super Admin"),
                      QStringLiteral("You must use a super admin account to connect Quillet."),
                      {{QStringLiteral("Ok"), Role::Accept}});
    }
    if (name == QLatin1String("Recieved403")) {
        return dialog(
            QStringLiteral("Quillet was blocked by Apache"),
            QStringLiteral("A Quillet request returned a 403 Forbidden code from your web server "
                           "on %1.  Click 'How can I fix this?' for some suggestions on working "
                           "around this issue.")
                .arg(url),
            {{QStringLiteral("How can I fix this?"), Role::Help},
             {QStringLiteral("Never mind"), Role::Cancel}});
    }
    if (name == QLatin1String("NoSiteDefault")) {
        return dialog(QStringLiteral("No Site Default Template Group Set"),
                      QStringLiteral("Quillet connected successfully, but we noticed that this "
                                     "site does not have a default template group set.  You "
                                     "should set one using the Quillet Preferences panel or the "
                                     "ExpressionEngine control panel."),
                      {{QStringLiteral("Ok"), Role::Accept}});
    }
    if (name == QLatin1String("MountFailed")) {
        return dialog(QStringLiteral("Mount Failed"),
                      QStringLiteral("Check that you don't have another volume mounted with the "
                                     "same name.  If you do, eject it from your file manager and "
                                     "try again!"),
                      {{QStringLiteral("Ok"), Role::Accept}});
    }
    if (name == QLatin1String("LoginError")) {
        return sheet(QStringLiteral("Login Error"),
                     QStringLiteral("An error occurred when logging you into %1.  Please confirm "
                                    "that your Control Panel URL is correct.")
                         .arg(url),
                     {{QStringLiteral("Ok"), Role::Accept}});
    }
    if (name == QLatin1String("ConnectFailedInvalidDetails")) {
        QString text;
        if (!profile.cpURL()) {
            text = QStringLiteral("You have not entered a control panel URL for this site.");
        } else if (!profile.username()) {
            text = QStringLiteral("You have not entered a username for this site.");
        } else if (!profile.password()) {
            text = QStringLiteral("You have not entered a password for this site.");
        }
        return sheet(QStringLiteral("Invalid Login Details"), text,
                     {{QStringLiteral("Ok"), Role::Accept}});
    }
    if (name == QLatin1String("LoginDetailsWrong")) {
        return sheet(QStringLiteral("Login Problem"),
                     QStringLiteral("Quillet was not able to log you in to %1 with these login "
                                    "details.")
                         .arg(url),
                     {{QStringLiteral("Ok"), Role::Accept}});
    }
    if (name == QLatin1String("NoResponseFromModule")) {
        return sheet(
            QStringLiteral("No Response from Quillet Module"),
            QStringLiteral("Quillet was not able to communicate with the module.  Make "
                           "sure it is correctly installed and fully up to date."),
            {{QStringLiteral("Ok"), Role::Accept}, {QStringLiteral("How to Install"), Role::Help}});
    }
    if (name == QLatin1String(kHelperStopped)) {
        QString text = QStringLiteral("Quillet Helper for %1 stopped unexpectedly, so its volume "
                                      "was closed. A save made after that failed, and your editor "
                                      "still holds its text: connect again, then save it again.")
                           .arg(url.isEmpty() ? profile.displayName() : url);
        const QString line = profile.lastHelperErrorLine();
        if (!line.isEmpty()) {
            text += QStringLiteral("\n\nIts last message was: ") + line;
        }
        return sheet(QStringLiteral("Connection Ended"), text,
                     {{QStringLiteral("Ok"), Role::Accept}});
    }
    if (name == QLatin1String(kHelperEnded)) {
        QString text = QStringLiteral("Quillet Helper stopped before it could connect to %1.")
                           .arg(url.isEmpty() ? profile.displayName() : url);
        const QString line = profile.lastHelperErrorLine();
        if (!line.isEmpty()) {
            text += QStringLiteral("\n\nIts last message was: ") + line;
        }
        return sheet(QStringLiteral("Connection Failed"), text,
                     {{QStringLiteral("Ok"), Role::Accept}});
    }
    return std::nullopt;
}

QString AlertCatalogue::helpPage(const QString& page) {
    return QUrl::fromLocalFile(QString::fromStdString(resourcePath("help/" + page.toStdString())))
        .toString(QUrl::FullyEncoded);
}

QString AlertCatalogue::pageForAnswer(const QString& name, Alert::Role role) const {
    if (name == QLatin1String("FileSyncIsActive") && role == Role::Help) {
        return deployment_.hasWebsite()
                   ? makerPage(QStringLiteral("/support/file_sync/"),
                               QStringLiteral("utm_source=QuilletApp&utm_medium=AlertBox&utm_"
                                              "campaign=FileSyncOn"))
                   : helpPage(QStringLiteral("file-sync.html"));
    }
    if (name == QLatin1String("APIVersionMismatch") && role == Role::Download) {
        return makerPage(QStringLiteral("/download/"), QStringLiteral("url=QuilletModule.zip"));
    }
    if (name == QLatin1String("APIVersionMismatch") && role == Role::Help) {
        return helpPage(QStringLiteral("update-addon.html"));
    }
    if (name == QLatin1String("Recieved403") && role == Role::Help) {
        return deployment_.hasWebsite() ? makerPage(QStringLiteral("/support/mod_security/"))
                                        : helpPage(QStringLiteral("blocked-403.html"));
    }
    if (name == QLatin1String("NoResponseFromModule") && role == Role::Help) {
        return helpPage(QStringLiteral("install-addon.html"));
    }
    if (name == QLatin1String("RequestError") && role == Role::EmailSupport &&
        !deployment_.supportEmail.isEmpty()) {
        return QStringLiteral("mailto:") + deployment_.supportEmail +
               QStringLiteral("?subject=Quillet%20request%20failed");
    }
    return {};
}

bool AlertCatalogue::ejectsAfterwards(const QString& name) {
    static const QStringList ejecting = {
        QStringLiteral("APIVersionMismatch"), QStringLiteral("MountFailed"),
        QStringLiteral("LoginError"),         QStringLiteral("ConnectFailedInvalidDetails"),
        QStringLiteral("LoginDetailsWrong"),  QStringLiteral("NoResponseFromModule"),
    };
    return ejecting.contains(name);
}

Alert AlertCatalogue::kernelTooOld(int major, int minor, int patch) const {
    const QString minimum = deployment_.minimumKernelVersion;
    return dialog(QStringLiteral("Quillet requires Linux %1 or higher").arg(minimum),
                  QStringLiteral("Quillet requires Linux %1 or higher.  You are running %2.%3.%4.")
                      .arg(minimum)
                      .arg(major)
                      .arg(minor)
                      .arg(patch),
                  {{QStringLiteral("Ok"), Role::Accept}});
}

Alert AlertCatalogue::fuseMissing() const {
    const QString component = QLatin1String(kFuseComponentName);
    return sheet(
        QStringLiteral("Quillet requires ") + component + QLatin1Char('.'),
        QStringLiteral("Quillet relies on a component called ") + component +
            QStringLiteral(" to create the ExpressionEngine filesystem.  Quillet can "
                           "automatically install this for you."),
        {{QStringLiteral("Install Now"), Role::Accept}, {QStringLiteral("Quit"), Role::Refuse}});
}

Alert AlertCatalogue::fuseOutdated() const {
    const QString component = QLatin1String(kFuseComponentName);
    Alert alert =
        sheet(QStringLiteral("You have an older version of ") + component + QLatin1Char('.'),
              QStringLiteral("Quillet has detected that you are running an older "
                             "version of ") +
                  component + QStringLiteral(". Would you like to upgrade now?"),
              {{QStringLiteral("Upgrade Now"), Role::Accept},
               {QStringLiteral("Don't Ask Again"), Role::Refuse},
               {QStringLiteral("Later"), Role::Cancel}});
    alert.context = QStringLiteral("UPGRADE");
    return alert;
}

Alert AlertCatalogue::installFailed(const QString& reason) const {
    return sheet(QStringLiteral("The installation did not start"),
                 QStringLiteral("Quillet could not run the installer for %1: %2")
                     .arg(QLatin1String(kFuseComponentName), reason),
                 {{QStringLiteral("Ok"), Role::Accept}});
}

Alert AlertCatalogue::installDidNotWork(bool upgrade, const QString& problem) const {
    const QString component = QLatin1String(kFuseComponentName);
    return sheet(
        (upgrade ? QStringLiteral("%1 Was Not Upgraded") : QStringLiteral("%1 Was Not Installed"))
            .arg(component),
        problem + QStringLiteral("\n\nQuillet cannot mount a site without %1%2. Try again, or "
                                 "run \u201csudo %3\u201d in a terminal.")
                      .arg(component,
                           upgrade
                               ? QStringLiteral(" %1 or later").arg(deployment_.fuseMinimumVersion)
                               : QString(),
                           deployment_.fuseInstallCommand),
        {{QStringLiteral("Try Again"), Role::Accept}, {QStringLiteral("Later"), Role::Cancel}});
}

Alert AlertCatalogue::removeSite(const QString& profileName) {
    return sheet(
        QStringLiteral("Are you sure you wish to remove this site?"),
        QStringLiteral("This will remove \"%1\" from Quillet.").arg(profileName),
        {{QStringLiteral("Remove It"), Role::Accept}, {QStringLiteral("Keep It"), Role::Cancel}});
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
    return sheet(
        count == 1 ? QStringLiteral("You still have an ExpressionEngine site mounted.")
                   : QStringLiteral("You still have %1 ExpressionEngine sites mounted.").arg(count),
        QStringLiteral("If you quit now, any unsaved changes will be lost."),
        {{QStringLiteral("Quit Now"), Role::Accept}, {QStringLiteral("Stay Open"), Role::Cancel}});
}

Alert AlertCatalogue::keyringUnavailable(const QString& reason) {
    return sheet(QStringLiteral("Passwords Are Not Being Saved"),
                 QStringLiteral("Quillet could not reach your keyring (%1). The passwords you "
                                "enter are kept only until Quillet quits; they are not written "
                                "anywhere else.")
                     .arg(reason),
                 {{QStringLiteral("Ok"), Role::Accept}});
}

Alert AlertCatalogue::keyringLockedAtLogin(const QString& siteName, const QString& reason) {
    return sheet(QStringLiteral("\u201c%1\u201d Was Not Connected").arg(siteName),
                 QStringLiteral("Quillet was to connect this site when you logged in, but its "
                                "password is in your keyring, which stayed locked (%1). Unlock "
                                "your keyring and Quillet connects the site then; or connect it "
                                "yourself and type its password.")
                     .arg(reason),
                 {{QStringLiteral("Ok"), Role::Accept}});
}

Alert AlertCatalogue::sitesFileSetAside(const QString& aside, const QString& problem) {
    return sheet(
        QStringLiteral("Your List of Sites Could Not Be Read"),
        QStringLiteral("Quillet could not read its list of sites (%1). The file is kept "
                       "unchanged as \u201c%2\u201d, and Quillet starts with an empty "
                       "list. Passwords stay in your keyring.")
            .arg(problem, aside),
        {{QStringLiteral("Ok"), Role::Accept}, {QStringLiteral("Open Folder"), Role::OpenFolder}});
}

Alert AlertCatalogue::sitesFileLeftAlone(const QString& path, const QString& problem) {
    return sheet(QStringLiteral("Your List of Sites Could Not Be Read"),
                 QStringLiteral("Quillet could not read its list of sites at \u201c%1\u201d (%2) "
                                "and could not set it aside, so it is left as it is. Changes to "
                                "the list are not saved until Quillet can read it: make sure the "
                                "file belongs to you (it may belong to root after Quillet was "
                                "run with sudo), then open Quillet again.")
                     .arg(path, problem),
                 {{QStringLiteral("Ok"), Role::Accept}});
}

Alert AlertCatalogue::controlPanelLoginFailed(const QString& reason) {
    return sheet(QStringLiteral("Could Not Log In to the Control Panel"), reason,
                 {{QStringLiteral("Ok"), Role::Accept}});
}

Alert AlertCatalogue::nothingToOpenWith(const QUrl& url) {
    if (url.isLocalFile()) {
        return sheet(QStringLiteral("No File Manager Opened"),
                     QStringLiteral("Your desktop has no file manager to open \u201c%1\u201d with. "
                                    "The volume is there: open it from a terminal or any program's "
                                    "Open dialog, or install a file manager (for example "
                                    "nautilus, dolphin, thunar or pcmanfm).")
                         .arg(url.toLocalFile()),
                     {{QStringLiteral("Ok"), Role::Accept}});
    }
    return sheet(QStringLiteral("No Web Browser Opened"),
                 QStringLiteral("Your desktop has no web browser to open %1 with. Open it in a "
                                "browser yourself, or set a default browser.")
                     .arg(url.toString()),
                 {{QStringLiteral("Ok"), Role::Accept}});
}

} // namespace quillet::manager
