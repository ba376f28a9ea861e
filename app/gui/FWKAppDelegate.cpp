#include "app/gui/FWKAppDelegate.h"

#include "app/core/ConnectAtLogin.h"
#include "app/core/HeldKeyring.h"
#include "app/core/HelperLauncher.h"
#include "app/core/HelperNoticeCenter.h"
#include "app/core/LoginPage.h"
#include "app/core/SiteEventRouter.h"
#include "app/core/SiteListModel.h"
#include "app/core/StartupChecks.h"
#include "app/core/UserDefaults.h"
#include "app/core/VolumeAdoption.h"
#include "app/gui/FWKSourceList.h"
#include "app/gui/FileNotifications.h"
#include "app/gui/MainWindow.h"
#include "app/gui/MessageBoxPresenter.h"
#include "app/gui/PreferenceController.h"
#include "app/gui/ProfileViews.h"
#include "app/gui/SiteListController.h"
#include "app/gui/StartupController.h"
#include "app/gui/StatusIcon.h"
#include "model/base/EELog.h"
#include "model/base/URLText.h"
#include "platform/DesktopNotifications.h"
#include "platform/DesktopOpener.h"
#include "platform/MountTable.h"
#include "platform/XDGFolders.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace quillet::manager {

FWKAppDelegate::FWKAppDelegate(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), catalogue_(services_.deployment),
      problems_(services_.deployment), sites_(std::make_unique<SiteListModel>()) {
    if (!services_.quit) {
        services_.quit = [] { QCoreApplication::quit(); };
    }
    if (!services_.statusAreaAvailable) {
        services_.statusAreaAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    }
    if (services_.startedAtLogin && services_.keyring != nullptr) {
        // The passwords are read once the keyring is unlocked, not at once.
        heldKeyring_ = std::make_unique<HeldKeyring>(*services_.keyring);
        services_.keyring = heldKeyring_.get();
    }
    // Class set-up: the registered defaults, before any window.
    services_.defaults->registerSiteManagerDefaults(services_.deployment.fuseMinimumVersion);

    loginPage_ = std::make_unique<LoginPage>(*services_.opener);
    // Nothing to open a volume or a page with (no file manager, no browser): where it is.
    QPointer<FWKAppDelegate> guard(this);
    services_.opener->setFailureHandler([guard](const QUrl& url) {
        if (guard) {
            guard->present(AlertCatalogue::nothingToOpenWith(url), [](Alert::Role) {});
        }
    });
    connect(loginPage_.get(), &LoginPage::failed, this, [this](const QString& reason) {
        present(AlertCatalogue::controlPanelLoginFailed(reason), [](Alert::Role) {});
    });
    loginPage_->setSecondFactorQuestion(
        [this](const HostDetails& details, bool wrong, LoginPage::SecondFactorAnswer answer) {
            askSecondFactorForBrowser(details, wrong, std::move(answer));
        });
    window_ = std::make_unique<MainWindow>(*loginPage_);
    messageBoxes_ = std::make_unique<MessageBoxPresenter>(window_.get());
    siteListController_ =
        std::make_unique<SiteListController>(*this, *sites_, *window_->sourceList());
    StartupController::Parts startup;
    startup.defaults = services_.defaults;
    startup.probe = services_.probe;
    startup.privileged = services_.privileged;
    startup.catalogue = &catalogue_;
    startup.window = window_.get();
    startup.present = [this](const Alert& alert, AlertPresenter::Answer answer) {
        present(alert, std::move(answer));
    };
    startup.quit = [this] { quitSoon(); };
    startup.answered = [this] { siteListController_->reload(); };
    startup_ = std::make_unique<StartupController>(std::move(startup));
    FileNotifications::Parts files;
    files.notifications = services_.notifications;
    files.opener = services_.opener;
    files.diffViewer = services_.diffViewer;
    files.mergeTool = services_.mergeTool;
    files.startProgram = services_.startProgram;
    files.present = [this](const Alert& alert, AlertPresenter::Answer answer) {
        present(alert, std::move(answer));
    };
    files.problems = &problems_;
    files.siteName = [this](const EESiteProfile& profile) { return factsOf(profile).site; };
    fileNotifications_ = std::make_unique<FileNotifications>(std::move(files));

    MainWindow& w = *window_;
    connect(w.addButton(), &QToolButton::clicked, this, [this] { addRemove(0); });
    connect(w.removeButton(), &QToolButton::clicked, this, [this] { addRemove(1); });
    connect(w.editToggle(), &QPushButton::clicked, this, &FWKAppDelegate::toggleEdit);
    connect(w.connectButton(), &QPushButton::clicked, this, &FWKAppDelegate::connectEject);
    connect(w.profileEditView(), &ProfileEditView::saveRequested, this, &FWKAppDelegate::save);
    connect(w.newSiteAction, &QAction::triggered, this, &FWKAppDelegate::addSite);
    connect(w.removeSiteAction, &QAction::triggered, this, &FWKAppDelegate::removeSite);
    connect(w.connectAction, &QAction::triggered, this, &FWKAppDelegate::connectEject);
    connect(w.revealAction, &QAction::triggered, this, &FWKAppDelegate::revealInFinder);
    connect(w.loginAction, &QAction::triggered, this, &FWKAppDelegate::loginToCP);
    connect(w.editAction, &QAction::triggered, this, [this](bool on) { editMode(on); });
    connect(w.preferencesAction, &QAction::triggered, this, &FWKAppDelegate::showPreferencesPanel);
    connect(w.closeAction, &QAction::triggered, this, [this] { window_->close(); });
    connect(w.quitAction, &QAction::triggered, this, &FWKAppDelegate::requestQuit);
    connect(w.showWindowAction, &QAction::triggered, this, &FWKAppDelegate::displayWindow);
    connect(w.aboutAction, &QAction::triggered, this, [this] {
        QMessageBox::about(window_.get(), tr("About Quillet"),
                           tr("<b>Quillet</b><p>Edit the templates of your "
                              "ExpressionEngine sites as ordinary files.</p>"));
    });
    for (QAction* link : w.linkActions) {
        link->setVisible(catalogue_.deployment().hasWebsite());
        connect(link, &QAction::triggered, this,
                [this, link] { menuBarLinks(link->data().toString()); });
    }
    connect(&w, &MainWindow::windowWillClose, this, [this] {
        services_.defaults->setValue(QLatin1String(UserDefaults::kWindowFrame),
                                     window_->saveGeometry());
        windowClosed();
    });

    statusIcon_ = std::make_unique<StatusIcon>(*sites_);
    connect(statusIcon_.get(), &StatusIcon::openRequested, this, &FWKAppDelegate::revealSite);
    connect(statusIcon_.get(), &StatusIcon::showRequested, this,
            &FWKAppDelegate::applicationShouldHandleReopen);
    connect(statusIcon_.get(), &StatusIcon::quitRequested, this, &FWKAppDelegate::requestQuit);
    hasStatusArea_ = services_.statusAreaAvailable();
    if (hasStatusArea_) {
        statusIcon_->show();
    }

    siteEvents_ =
        std::make_unique<SiteEventRouter>(*sites_, services_.notices, services_.watchMounts);
    connect(sites_.get(), &SiteListModel::listChanged, this, &FWKAppDelegate::scheduleSave);
    updateCommands();
}

// The members go in reverse order: the list controller, then the window, then the
// list the window shows.
FWKAppDelegate::~FWKAppDelegate() = default;

std::unique_ptr<EESiteProfile> FWKAppDelegate::makeProfile() {
    ProfileServices profileServices;
    profileServices.keyring = services_.keyring;
    profileServices.launcher = services_.launcher;
    profileServices.defaults = services_.defaults;
    profileServices.fetchFavicons = services_.fetchFavicons;
    profileServices.volumeNameKept = [this](const QString& name, const EESiteProfile* asking) {
        for (const auto& other : sites_->sites()) {
            if (other.get() != asking && other->volumeName() == name) {
                return true;
            }
        }
        return false;
    };
    if (services_.notices != nullptr) {
        QPointer<HelperNoticeCenter> notices(services_.notices);
        profileServices.afterPendingNotices = [notices](std::function<void()> then) {
            if (notices) {
                notices->afterPendingNotices(std::move(then));
            } else {
                then();
            }
        };
    }
    auto profile = std::make_unique<EESiteProfile>(std::move(profileServices));
    EESiteProfile* p = profile.get();
    connect(p, &EESiteProfile::posted, this, [this](const QString& name) { profileNotice(name); });
    connect(p, &EESiteProfile::problemFound, this,
            [this, p](const ProblemReport& report) { siteProblem(p, report); });
    connect(
        p, &EESiteProfile::fileNotice, this,
        [this, p](const QString& name, const SiteIdentity& info) { fileNotice(p, name, info); });
    connect(p, &EESiteProfile::keyringUnavailable, this, &FWKAppDelegate::keyringUnavailable);
    connect(p, &EESiteProfile::archivedFieldChanged, this, &FWKAppDelegate::scheduleSave);
    connect(p, &EESiteProfile::connectAtLoginChanged, this, [this] {
        if (!readingSites_) {
            updateAutostartEntry();
        }
    });
    connect(p, &EESiteProfile::connectionChanged, this, [this, p] {
        if (p == selectedProfile_) {
            if (!p->idle()) {
                editMode(false);
            }
            updateCommands();
        }
    });
    return profile;
}

// --- start-up ---

void FWKAppDelegate::readSites() {
    std::vector<std::unique_ptr<EESiteProfile>> profiles;
    // The autostart entry is left as the user may have set it in the desktop's settings.
    readingSites_ = true;
    SitesFile::Contents contents = services_.sitesFile.read();
    sitesFileContents_ = contents.state;
    sitesFileProblem_ = contents.problem;
    sitesFileAside_ = contents.asidePath;
    for (const QJsonObject& object : contents.profiles) {
        std::unique_ptr<EESiteProfile> profile = makeProfile();
        SitesFile::decodeInto(*profile, object);
        profiles.push_back(std::move(profile));
    }
    readingSites_ = false;
    const bool fallback = profiles.empty();
    if (fallback) {
        std::unique_ptr<EESiteProfile> profile = makeProfile();
        // The first start's details, from older settings.
        if (contents.state == SitesFile::Contents::State::Missing ||
            contents.state == SitesFile::Contents::State::Read) {
            if (std::optional<QString> url =
                    services_.defaults->stringForKey(QLatin1String(UserDefaults::kAdminURL))) {
                profile->setCpURL(QUrl(*url));
            }
            if (std::optional<QString> user =
                    services_.defaults->stringForKey(QLatin1String(UserDefaults::kUsername))) {
                profile->setUsername(*user);
            }
        }
        profiles.push_back(std::move(profile));
    }
    sites_->replaceAll(std::move(profiles));
    setSelectedProfile(sites_->profileAt(0));
    if (fallback) {
        editMode(true);
        window_->profileEditView()->createNew();
    }
}

void FWKAppDelegate::reportSitesFile() {
    using State = SitesFile::Contents::State;
    if (sitesFileContents_ == State::SetAside) {
        const QString folder = QFileInfo(sitesFileAside_).absolutePath();
        present(AlertCatalogue::sitesFileSetAside(sitesFileAside_, sitesFileProblem_),
                [this, folder](Alert::Role answer) {
                    if (answer == Alert::Role::OpenFolder) {
                        services_.opener->openURL(QUrl::fromLocalFile(folder));
                    }
                });
    } else if (sitesFileContents_ == State::LeftAlone) {
        present(AlertCatalogue::sitesFileLeftAlone(services_.sitesFile.path(), sitesFileProblem_),
                [](Alert::Role) {});
    }
}

void FWKAppDelegate::mainWindowDidLoad() {
    // Pages with a password that a run ended before its time left behind.
    LoginPage::removeLeftoverPages();
    readSites();
    adoptLiveVolumes(*sites_);
    const QByteArray frame =
        services_.defaults->dataForKey(QLatin1String(UserDefaults::kWindowFrame));
    if (!frame.isEmpty()) {
        window_->restoreGeometry(frame);
    }
}

void FWKAppDelegate::applicationDidFinishLaunching() {
    reportSitesFile();
    startup_->checkKernel();
    startup_->checkFuse();
    if (services_.installer != nullptr) {
        services_.installer->install([](bool ok) {
            EELog(ok ? "Lookwell's file-manager entries are in place"
                     : "Lookwell's file-manager entries were not installed");
        });
    }
    siteListController_->reload();
    if (services_.startedAtLogin) {
        connectSitesAtLogin();
    }
    if (services_.statistics != nullptr) {
        services_.statistics->postCounter(QStringLiteral("Quillet Launched"), 1);
        if (services_.defaults->boolForKey(QLatin1String(UserDefaults::kFirstLaunch))) {
            services_.statistics->postCounter(QStringLiteral("First Launch"), 1);
            services_.defaults->setBool(QLatin1String(UserDefaults::kFirstLaunch), false);
        }
    }
}

void FWKAppDelegate::applicationShouldHandleReopen() {
    if (heldKeyring_ && heldKeyring_->held()) {
        // The user is here to answer the keyring's prompt, should a password need it.
        heldKeyring_->release();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void FWKAppDelegate::quitSoon() {
    quitting_ = true;
    QTimer::singleShot(0, this, [this] { services_.quit(); });
}

void FWKAppDelegate::requestQuit() {
    long connected = 0;
    for (const auto& profile : sites_->sites()) {
        connected += profile->connected() ? 1 : 0;
    }
    if (connected == 0) {
        quitSoon();
        return;
    }
    window_->show();
    present(AlertCatalogue::quitWithMountedSites(connected), [this](Alert::Role answer) {
        if (answer == Alert::Role::Accept) {
            quitSoon();
        }
    });
}

void FWKAppDelegate::windowClosed() {
    if (hasStatusArea_ || stillRunningNoticeShown_ || quitting_) {
        return;
    }
    long active = 0;
    for (const auto& profile : sites_->sites()) {
        active += profile->idle() ? 0 : 1;
    }
    if (active == 0 || services_.notifications == nullptr) {
        return;
    }
    stillRunningNoticeShown_ = true;
    DesktopNotifications::Notice notice;
    notice.summary = tr("Quillet Is Still Running");
    notice.body = active == 1 ? tr("Your site stays connected. Open Quillet again to "
                                   "eject it or to quit.")
                              : tr("Your %n sites stay connected. Open Quillet again "
                                   "to eject them or to quit.",
                                   nullptr, static_cast<int>(active));
    notice.actions = {{QStringLiteral("show"), tr("Show Quillet")}};
    QPointer<FWKAppDelegate> guard(this);
    notice.onAction = [guard](const QString&) {
        if (guard) {
            guard->applicationShouldHandleReopen();
        }
    };
    services_.notifications->notify(notice);
}

void FWKAppDelegate::updateAutostartEntry() {
    bool wanted = false;
    for (const auto& profile : sites_->sites()) {
        wanted = wanted || profile->connectAtLogin();
    }
    if (wanted != services_.autostart.exists()) {
        services_.autostart.setWanted(wanted);
    }
}

void FWKAppDelegate::connectSitesAtLogin() {
    ConnectAtLogin::Parts parts;
    parts.lock = services_.keyringLock;
    parts.keyring = heldKeyring_.get();
    parts.reachability = services_.reachability;
    parts.connect = [this](EESiteProfile* profile) {
        EELog("Connecting at login: " + profile->cpURLText().toStdString());
        profile->connect(EESiteProfile::VolumeWindow::Never);
    };
    parts.keyringStayedLocked = [this](EESiteProfile* profile, const QString& reason) {
        present(AlertCatalogue::keyringLockedAtLogin(profile->displayName(), reason),
                [](Alert::Role) {});
    };
    connectAtLogin_ = std::make_unique<ConnectAtLogin>(std::move(parts));
    std::vector<EESiteProfile*> profiles;
    for (const auto& profile : sites_->sites()) {
        profiles.push_back(profile.get());
    }
    connectAtLogin_->start(profiles);
}

void FWKAppDelegate::applicationWillTerminate() {
    for (const auto& profile : sites_->sites()) {
        if (!profile->idle()) {
            profile->eject();
        }
    }
    // Removed after the walk, not during it.
    std::vector<EESiteProfile*> empty;
    for (const auto& profile : sites_->sites()) {
        if (!profile->hasInformation()) {
            empty.push_back(profile.get());
        }
    }
    for (EESiteProfile* profile : empty) {
        sites_->remove(profile);
    }
    writeSitesFile();
    savePending_ = false;
}

// --- the sites file ---

bool FWKAppDelegate::writeSitesFile() {
    if (sitesFileContents_ == SitesFile::Contents::State::LeftAlone) {
        EELog("The list of sites is not saved: the sites file that could not be read is kept");
        return false;
    }
    std::vector<const EESiteProfile*> profiles;
    for (const auto& profile : sites_->sites()) {
        if (profile->hasInformation()) {
            profiles.push_back(profile.get());
        }
    }
    return services_.sitesFile.write(profiles);
}

void FWKAppDelegate::scheduleSave() {
    // Every change reaches the file, so a crash loses nothing; changes made in one
    // turn of the loop are written together.
    if (savePending_) {
        return;
    }
    savePending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (savePending_) {
            savePending_ = false;
            writeSitesFile();
        }
    });
}

// --- alerts ---

void FWKAppDelegate::present(const Alert& alert, AlertPresenter::Answer answer) {
    AlertPresenter& presenter =
        services_.presenter != nullptr ? *services_.presenter : *messageBoxes_;
    presenter.present(alert, std::move(answer));
}

void FWKAppDelegate::profileNotice(const QString& name) {
    if (name == QLatin1String("SiteLabelWasUpdated") ||
        name == QLatin1String("SiteIconWasUpdated") || name == QLatin1String("SiteDisconnected") ||
        name == QLatin1String("ConnectStarted")) {
        siteListController_->reload();
        updateCommands();
        emit noticeHandled(name);
        return;
    }
    emit noticeHandled(name);
}

void FWKAppDelegate::siteProblem(EESiteProfile* profile, const ProblemReport& report) {
    const ProblemRow row = SiteProblems::row(report.problem);
    if (report.problem == SiteProblem(ConnectionProblem::NoSiteDefault) &&
        !services_.defaults->boolForKey(QLatin1String(UserDefaults::kWarnWhenNoDefaultGroupSet))) {
        emit problemHandled(report, ProblemDisplay::Log);
        return;
    }
    ProblemFacts facts = factsOf(*profile);
    facts.said = report.said;
    // While the volume is mounted, what nobody must decide goes to the site's pane; before,
    // the connection ends with it, and the alert says why.
    ProblemDisplay shown = row.display;
    if (shown == ProblemDisplay::Notification) {
        shown = ProblemDisplay::Pane; // about the site, not a file
    }
    if (shown == ProblemDisplay::Pane && !(report.mounted && profile->mounted())) {
        shown = ProblemDisplay::Alert;
    }
    if (shown == ProblemDisplay::Pane && !profile->connectionHealth().reachable()) {
        // The pane says the site does not answer already; what failed meanwhile is that.
        shown = ProblemDisplay::Log;
    }
    switch (shown) {
    case ProblemDisplay::Log:
    case ProblemDisplay::Notification:
        break;
    case ProblemDisplay::Pane:
        profile->showInPane(tr("%1: %2")
                                .arg(QTime::currentTime().toString(QStringLiteral("HH:mm")),
                                     SiteProblems::cause(report.problem, facts) + QLatin1Char(' ') +
                                         SiteProblems::advice(report.problem, facts))
                                .trimmed());
        break;
    case ProblemDisplay::Alert: {
        QPointer<EESiteProfile> guard(profile);
        const ProblemReport asked = report;
        present(problems_.alert(report.problem, facts),
                [this, guard, asked](Alert::Role answer, const QString& typed) {
                    const SiteProblem problem = asked.problem;
                    const ProblemRow row = SiteProblems::row(problem);
                    const QString page = problems_.pageFor(problem, answer);
                    if (!page.isEmpty()) {
                        services_.opener->openURL(QUrl(page));
                    }
                    if (row.field != nullptr && answer == Alert::Role::Accept && guard) {
                        // The two-factor code: a new helper gets it; nothing typed is asked
                        // for again.
                        if (typed.trimmed().isEmpty()) {
                            siteProblem(guard, asked);
                        } else {
                            guard->connectWithSecondFactor(typed);
                        }
                        return;
                    }
                    if (row.ejects && guard) {
                        guard->eject();
                    }
                });
        break;
    }
    }
    emit problemHandled(report, shown);
}

ProblemFacts FWKAppDelegate::factsOf(const EESiteProfile& profile) const {
    ProblemFacts facts = profile.problemFacts();
    if (const QString detail = sites_->detailOf(profile); !detail.isEmpty()) {
        facts.site += QStringLiteral(" (") + detail + QLatin1Char(')');
    }
    return facts;
}

void FWKAppDelegate::askSecondFactorForBrowser(
    const HostDetails& hostDetails, bool wrong,
    std::function<void(const std::optional<QString>&)> answer) {
    auto detail = [&](const char* key) {
        const auto found = hostDetails.find(key);
        return found == hostDetails.end() ? std::string() : found->second;
    };
    ProblemFacts facts;
    facts.address = QString::fromStdString(detail("adminURL"));
    facts.site = facts.address;
    facts.user = QString::fromStdString(urlDecodedString(detail("username")));
    for (const auto& profile : sites_->sites()) {
        if (profile->cpURLText() == facts.address && profile->username() == facts.user) {
            facts = factsOf(*profile);
            break;
        }
    }
    const SiteProblem problem = wrong ? SiteProblem(ConnectionProblem::SecondFactorWrong)
                                      : SiteProblem(FailureKind::MFARequired);
    present(problems_.alert(problem, facts),
            [answer = std::move(answer)](Alert::Role role, const QString& typed) {
                answer(role == Alert::Role::Accept ? std::optional<QString>(typed) : std::nullopt);
            });
}

void FWKAppDelegate::keyringUnavailable(const QString& reason) {
    if (keyringAlertShown_) {
        return;
    }
    keyringAlertShown_ = true;
    present(AlertCatalogue::keyringUnavailable(reason), [](Alert::Role) {});
}

void FWKAppDelegate::fileNotice(EESiteProfile* profile, const QString& name,
                                const SiteIdentity& userInfo) {
    fileNotifications_->show(*profile, name, userInfo);
}

} // namespace quillet::manager
