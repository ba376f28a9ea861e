// quillet, the site manager: keeps the list of saved sites, connects each through
// quillet-fuse-helper and ejects it, and turns every problem into an alert.
//
//   quillet [--add-site URL --username NAME [--password-stdin]]
//   quillet --autostart      (at login: no window; connects the sites marked so)
//   quillet --help | --version
//
// A second start brings the running window forward (and hands it the site to add).
#include "QuilletVersion.h"
#include "app/core/AlertCatalogue.h"
#include "app/core/AppSiteIdentity.h"
#include "app/core/HelperLauncher.h"
#include "app/core/HelperNoticeCenter.h"
#include "app/core/SiteReachability.h"
#include "app/core/SitesFile.h"
#include "app/core/StartupChecks.h"
#include "app/core/UserDefaults.h"
#include "app/core/ValueTransformers.h"
#include "app/gui/FWKAppDelegate.h"
#include "app/gui/MainWindow.h"
#include "app/gui/SingleInstance.h"
#include "model/base/EELog.h"
#include "model/base/EESettings.h"
#include "platform/DBusNoticePoster.h"
#include "platform/DesktopNotifications.h"
#include "platform/DesktopOpener.h"
#include "platform/Keyring.h"
#include "platform/KeyringLock.h"
#include "platform/SystemLog.h"
#include "platform/Translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace quillet;
using namespace quillet::manager;

namespace {

// --add-site and its companions as the running instance receives them.
QVariantMap siteToAdd(const QCommandLineParser& parser) {
    QVariantMap site;
    if (!parser.isSet(QStringLiteral("add-site"))) {
        return site;
    }
    site.insert(QStringLiteral("add-site"), parser.value(QStringLiteral("add-site")));
    site.insert(QStringLiteral("username"), parser.value(QStringLiteral("username")));
    if (parser.isSet(QStringLiteral("password-stdin"))) {
        std::string line;
        if (std::getline(std::cin, line)) {
            site.insert(QStringLiteral("password"), QString::fromStdString(line));
        }
    }
    return site;
}

void addSite(FWKAppDelegate& delegate, const QVariantMap& site) {
    const QString url = site.value(QStringLiteral("add-site")).toString();
    if (url.isEmpty()) {
        return;
    }
    std::optional<QString> password;
    if (site.contains(QStringLiteral("password"))) {
        password = site.value(QStringLiteral("password")).toString();
    }
    delegate.addSiteWithDetails(QUrl(url), site.value(QStringLiteral("username")).toString(),
                                password);
}

} // namespace

int main(int argc, char** argv) {
    // A helper that ends before reading its password must not end us with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The session's end (SIGTERM) and Ctrl-C eject the sites and save the list.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    sigaddset(&termination, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    const int signalFd = signalfd(-1, &termination, SFD_NONBLOCK | SFD_CLOEXEC);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillet: edit the templates of ExpressionEngine sites as files."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption({QStringLiteral("add-site"),
                      QStringLiteral("Add the site whose control panel is at URL."),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("username"), QStringLiteral("The user name for --add-site."),
                      QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("password-stdin"),
         QStringLiteral("Read the password for --add-site as one line of standard input.")});
    parser.addOption({QStringLiteral("autostart"),
                      QStringLiteral("Start without a window and connect the sites marked "
                                     "\"Connect when I log in\" (the autostart entry does).")});
    // --help and --version are answered before QApplication, which needs a display. The
    // arguments still hold Qt's own options here (-platform NAME, …), which this parser
    // does not know: their errors are left to the parse after QApplication took them out.
    // Read as words, not letters, "-stylesheet" holds no -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) {
            arguments.append(QString::fromLocal8Bit(argv[i]));
        }
        parser.parse(arguments);
        if (parser.isSet(help)) {
            const QCoreApplication textOnly(argc, argv); // the usage line names the program
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        if (parser.isSet(version)) {
            std::printf("quillet %s\n", kQuilletVersion);
            return 0;
        }
    }

    installSystemLog("quillet");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet"));
    QApplication::setApplicationVersion(QString::fromLatin1(kQuilletVersion));
    QApplication::setDesktopFileName(QStringLiteral("com.fernwick.Quillet"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("com.fernwick.Quillet"),
                         QIcon(QString::fromStdString(resourcePath("com.fernwick.Quillet.svg")))));
    QApplication::setQuitOnLastWindowClosed(false);
    installTranslations(application, QStringLiteral("quillet"));

    parser.process(application);
    if (parser.isSet(QStringLiteral("add-site")) &&
        carriesCredentials(QUrl(parser.value(QStringLiteral("add-site"))))) {
        std::cerr << "quillet: --add-site: the URL must not hold a user name or password; give "
                     "the user name with --username and the password with --password-stdin\n";
        return 2;
    }
    const QVariantMap site = siteToAdd(parser);

    QSocketNotifier terminationNotifier(signalFd, QSocketNotifier::Read);

    const bool atLogin = parser.isSet(QStringLiteral("autostart"));
    SingleInstance instance;
    if (!instance.claim()) {
        if (atLogin) {
            EELog("Quillet is already running: nothing to start at login");
            return 0;
        }
        if (SingleInstance::activateRunningInstance(site)) {
            EELog("Quillet is already running: its window was brought forward");
            return 0;
        }
        EELog("Another Quillet owns the session's name but does not answer");
        return 1;
    }

    // One site manager per sites file, also across session buses (or with none).
    const SitesFileLock sitesLock(SitesFile().path());
    if (!sitesLock.held()) {
        const QString why =
            sitesLock.error().isEmpty()
                ? (sitesLock.holder() > 0
                       ? QCoreApplication::translate(
                             "main", "Another Quillet (process %1) is already open with your "
                                     "list of sites, in another session of yours. Quit that "
                                     "one first, then open Quillet here again.")
                             .arg(sitesLock.holder())
                       : QCoreApplication::translate(
                             "main", "Another Quillet is already open with your list of sites, "
                                     "in another session of yours. Quit that one first, then "
                                     "open Quillet here again."))
                : QCoreApplication::translate("main",
                                              "Quillet could not lock its list of sites (%1), so "
                                              "it cannot tell whether another Quillet is using it.")
                      .arg(sitesLock.error());
        EELog("Quillet is already open elsewhere: " + why.toStdString());
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillet"),
                        QCoreApplication::translate("main", "Quillet Is Already Open"),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(why);
        QObject::connect(&terminationNotifier, &QSocketNotifier::activated, &box,
                         [&box] { box.reject(); });
        box.exec();
        return 1;
    }

    setNoticePoster(std::make_shared<DBusNoticePoster>());
    setSiteIdentityProvider(std::make_shared<AppSiteIdentity>());

    const Deployment deployment = Deployment::fromSettings();
    UserDefaults defaults;
    SecretServiceKeyring keyring;
    ProgramHelperLauncher launcher;
    XdgDesktopOpener opener;
    SystemProbe probe;
    PkexecRunner privileged;
    LookwellInstaller installer;
    DesktopNotifications notifications(QStringLiteral("Quillet"),
                                       QStringLiteral("com.fernwick.Quillet"),
                                       QStringLiteral("com.fernwick.Quillet"));
    HelperNoticeCenter notices;
    std::unique_ptr<HTTPUsageStatistics> statistics;
    if (!deployment.usageStatisticsEndpoint.isEmpty() && !deployment.usageStatisticsKey.isEmpty()) {
        statistics = std::make_unique<HTTPUsageStatistics>(deployment.usageStatisticsEndpoint,
                                                           deployment.usageStatisticsKey);
    }

    AppServices services;
    services.defaults = &defaults;
    services.keyring = &keyring;
    services.launcher = &launcher;
    services.opener = &opener;
    services.probe = &probe;
    services.privileged = &privileged;
    services.installer = &installer;
    services.statistics = statistics.get();
    services.notifications = &notifications;
    services.notices = &notices;
    services.diffViewer = [] { return findDiffViewer(); };
    services.mergeTool = [] { return findMergeTool(); };
    services.startProgram = [&opener](const std::vector<std::string>& command) {
        return opener.startProgram(command);
    };
    services.deployment = deployment;
    std::unique_ptr<SecretServiceLock> keyringLock;
    std::unique_ptr<NetworkReachability> reachability;
    if (atLogin) {
        keyringLock = std::make_unique<SecretServiceLock>();
        reachability = std::make_unique<NetworkReachability>();
        services.startedAtLogin = true;
        services.keyringLock = keyringLock.get();
        services.reachability = reachability.get();
    }
    FWKAppDelegate delegate(std::move(services));

    QObject::connect(&instance, &SingleInstance::activated, &delegate,
                     [&delegate](const QVariantMap& platformData) {
                         delegate.applicationShouldHandleReopen();
                         addSite(delegate, platformData);
                     });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    QObject::connect(&terminationNotifier, &QSocketNotifier::activated, &delegate, [signalFd] {
        signalfd_siginfo info{};
        while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        QCoreApplication::quit();
    });

    delegate.mainWindowDidLoad();
    // At login only the status icon shows; the window comes when asked for.
    if (!atLogin) {
        delegate.window()->show();
    }
    QTimer::singleShot(0, &delegate, [&delegate, site] {
        delegate.applicationDidFinishLaunching();
        addSite(delegate, site);
    });
    const int status = QApplication::exec();
    // Label lookups and favicon downloads end within their time-outs.
    QThreadPool::globalInstance()->waitForDone();
    ::close(signalFd);
    return status;
}
