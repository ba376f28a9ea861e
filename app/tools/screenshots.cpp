// quillet-screenshots OUTPUT_FOLDER DEMO_SITE_URL
//
// Renders the site manager's windows offscreen for the README: the main window with
// its sites idle, connecting and connected, the edit pane, a new site whose control
// panel was found, alerts, Keep Mine's question, a problem in the site's pane, the
// preferences, the status icon's menu, and desktop notifications as a notification
// server on the session bus received them. The demo site gives the first site its label
// and favicon and has its control panel found; the connection states and the problems
// are the ones the helper's notices bring.
#include "app/core/AlertCatalogue.h"
#include "app/core/AppSiteIdentity.h"
#include "app/core/HelperLauncher.h"
#include "app/core/SiteListModel.h"
#include "app/core/StartupChecks.h"
#include "app/core/UserDefaults.h"
#include "app/gui/FWKAppDelegate.h"
#include "app/gui/FWKSourceList.h"
#include "app/gui/MainWindow.h"
#include "app/gui/MessageBoxPresenter.h"
#include "app/gui/PreferenceController.h"
#include "app/gui/ProfileViews.h"
#include "app/gui/StatusIcon.h"
#include "model/base/EESettings.h"
#include "model/base/SharedUtilities.h"
#include "platform/DBusNoticePoster.h"
#include "platform/DesktopNotifications.h"
#include "platform/DesktopOpener.h"
#include "platform/Translations.h"
#include "platform/XDGFolders.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace quillet;
using namespace quillet::manager;

namespace {

class NoOpener : public DesktopOpener {
  public:
    bool openURL(const QUrl&) override { return true; }
};

// The desktop's notification server, on the tool's own session bus: what it is asked to
// show is drawn as a bubble.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    NotificationServer()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("screenshot-notifications"))) {
        registered_ = bus_.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
                      bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                          QDBusConnection::ExportAllSlots);
    }
    bool registered() const { return registered_; }

    struct Shown {
        QString summary;
        QString body; // as sent: markup-escaped text
        QStringList actions;
    };
    QList<Shown> shown;

  public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        shown.append({summary, body, actions});
        return static_cast<uint>(shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint) {}

  private:
    QDBusConnection bus_;
    bool registered_ = false;
};

// A notification as a desktop shows it: the program's icon, the summary, the body and a
// button per action.
bool saveNotification(const NotificationServer::Shown& shown, const QString& path) {
    QWidget bubble;
    bubble.setAttribute(Qt::WA_StyledBackground);
    bubble.setObjectName(QStringLiteral("bubble"));
    bubble.setStyleSheet(QStringLiteral(
        "#bubble { background: #2b2d31; border-radius: 10px; } QLabel { color: #eceff3; } "
        "QPushButton { color: #eceff3; background: #3b3e44; border: none; border-radius: 6px; "
        "padding: 6px 14px; }"));
    bubble.setFixedWidth(420);
    auto* layout = new QHBoxLayout(&bubble);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    auto* icon = new QLabel(&bubble);
    icon->setPixmap(
        QPixmap(QString::fromStdString(resourcePath("icons/48x48/com.fernwick.Quillet.png"))));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* summary = new QLabel(shown.summary, &bubble);
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    QFont bold = summary->font();
    bold.setBold(true);
    summary->setFont(bold);
    column->addWidget(summary);
    // The body is sent escaped, as servers that read markup want it; shown, it is text.
    auto* body =
        new QLabel(QString(shown.body).replace(QLatin1Char('\n'), QStringLiteral("<br>")), &bubble);
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    column->addWidget(body);
    if (shown.actions.size() >= 2) {
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        for (qsizetype i = 1; i < shown.actions.size(); i += 2) {
            buttons->addWidget(new QPushButton(shown.actions.at(i), &bubble));
        }
        column->addSpacing(4);
        column->addLayout(buttons);
    }
    layout->addLayout(column, 1);
    bubble.adjustSize();
    QPixmap canvas(bubble.width() + 32, bubble.height() + 32);
    canvas.fill(QColor(0xd9, 0xde, 0xe4));
    {
        QPainter painter(&canvas);
        painter.drawPixmap(16, 16, bubble.grab());
    }
    const bool ok = canvas.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    std::printf("  %s\n  %s\n", shown.summary.toLocal8Bit().constData(),
                shown.body.toLocal8Bit().constData());
    return ok;
}

void settle(int milliseconds = 150) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool waitUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool save(QWidget& widget, const QString& path) {
    const QPixmap shot = widget.grab();
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return ok;
}

// The sheet open over the window, drawn where it hangs, then closed.
bool saveSheet(QWidget& window, const QString& path) {
    auto* sheet = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (sheet == nullptr) {
        std::fprintf(stderr, "no alert was shown for %s\n", path.toLocal8Bit().constData());
        return false;
    }
    QPixmap canvas = window.grab();
    const QPixmap box = sheet->grab();
    {
        QPainter painter(&canvas);
        painter.drawPixmap((canvas.width() - box.width()) / 2, 40, box);
    }
    const bool ok = canvas.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    sheet->done(0);
    return ok;
}

// The sheet open over the window, with `typed` in its field (a secret one shows dots).
bool saveSheetTyped(QWidget& window, const QString& typed, const QString& path) {
    if (auto* sheet = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (auto* field = sheet->findChild<QLineEdit*>()) {
            field->setText(typed);
            field->setFocus();
        }
        settle();
    }
    return saveSheet(window, path);
}

SiteIdentity about(const EESiteProfile& profile) {
    return {{"cp_url", profile.cpURLText().toStdString()},
            {"username", urlEncodedString(profile.username().value_or(QString()).toStdString())},
            {"source", "Quillet Helper"}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillet-screenshots OUTPUT_FOLDER DEMO_SITE_URL\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // In the language of LANG, as the site manager itself shows it.
    installTranslations(application, QStringLiteral("quillet"));
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString demoSite = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    setNoticePoster(std::make_shared<DBusNoticePoster>());
    setSiteIdentityProvider(std::make_shared<AppSiteIdentity>());

    const QString home =
        QDir::tempPath() + QStringLiteral("/quillet-screenshots-%1").arg(::getpid());
    QDir().mkpath(home);
    // Recovered copies and the rest of the user's data go to the tool's own folder.
    ::setenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
    NotificationServer server;
    if (!server.registered()) {
        std::fprintf(stderr, "no notification server could be registered on the session bus\n");
    }
    DesktopNotifications notifications(QStringLiteral("Quillet"),
                                       QStringLiteral("com.fernwick.Quillet"),
                                       QStringLiteral("com.fernwick.Quillet"));
    UserDefaults defaults(home + QStringLiteral("/Quillet.conf"));
    NoOpener opener;
    SystemProbe probe;
    PkexecRunner privileged;
    ProgramHelperLauncher launcher;
    MessageBoxPresenter presenter;
    AppServices services;
    services.defaults = &defaults;
    services.launcher = &launcher;
    services.opener = &opener;
    services.probe = &probe;
    services.privileged = &privileged;
    services.presenter = &presenter;
    services.notifications = &notifications;
    services.sitesFile = SitesFile(home + QStringLiteral("/sites.json"));
    services.watchMounts = false;
    int status = 0;
    {
        FWKAppDelegate app(std::move(services));
        presenter.setWindow(app.window());
        app.mainWindowDidLoad();
        MainWindow& window = *app.window();
        window.resize(660, 460);
        window.show();
        QApplication::setActiveWindow(&window);

        SiteListModel& sites = app.sites();
        EESiteProfile* demo = sites.profileAt(0);
        demo->setUsername(QStringLiteral("demo"));
        demo->setCpURL(QUrl(demoSite));
        demo->setPassword(QStringLiteral("demo-password"));
        demo->setName(QStringLiteral("Fernwick Gardens"));
        auto add = [&](const char* name, const char* url, const char* user) {
            std::unique_ptr<EESiteProfile> profile = app.makeProfile();
            profile->setName(QString::fromLatin1(name));
            profile->setUsername(QString::fromLatin1(user));
            profile->setCpURL(QUrl(QString::fromLatin1(url)));
            profile->setPassword(QStringLiteral("secret"));
            return sites.append(std::move(profile));
        };
        add("Harbour Bakery", "http://harbourbakery.localhost:1/system", "editor");
        add("Studio Nine", "https://studionine.localhost:1/admin.php", "jo");
        app.setSelectedProfile(demo);
        app.editMode(false);
        // The demo site's favicon, drawn onto the list icon's background.
        waitUntil([&] { return demo->icon().size() == 2 && demo->icon()[1].width() == 16; }, 10);
        settle();
        status |= save(window, out + QStringLiteral("/main-idle.png")) ? 0 : 1;

        demo->helperNotice(QStringLiteral("FWKNotificationAttemptingLogin"), about(*demo));
        settle(400); // the spinner turns a little
        status |= save(window, out + QStringLiteral("/main-connecting.png")) ? 0 : 1;

        demo->helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"), about(*demo));
        settle();
        status |= save(window, out + QStringLiteral("/main-connected.png")) ? 0 : 1;

        // Connected, but the site stopped answering: a mark on its icon, a line in its pane.
        SiteIdentity lost = about(*demo);
        lost["reason"] = "Failed to connect to 127.0.0.1 port 8080: Connection refused";
        demo->helperNotice(QStringLiteral("FWKNotificationConnectionLost"), lost);
        settle();
        status |= save(window, out + QStringLiteral("/main-unreachable.png")) ? 0 : 1;
        demo->helperNotice(QStringLiteral("FWKNotificationConnectionRestored"), about(*demo));
        settle();

        app.setSelectedProfile(sites.profileAt(1));
        app.editMode(true);
        settle();
        status |= save(window, out + QStringLiteral("/edit-pane.png")) ? 0 : 1;

        // An alert as the user meets it: a sheet over the main window.
        app.editMode(false);
        sites.profileAt(1)->helperNotice(QStringLiteral("EENotificationLoginFailed"),
                                         about(*sites.profileAt(1)));
        settle();
        status |= saveSheet(window, out + QStringLiteral("/alert.png")) ? 0 : 1;
        settle();

        // A member whose login asks for a two-factor code: the code asked for in the alert,
        // and asked again when the site did not take it.
        SiteIdentity twoFactor = about(*sites.profileAt(1));
        twoFactor[kNoticeSecondFactorKey] = kSecondFactorMissing;
        sites.profileAt(1)->helperNotice(QStringLiteral("FWKNotificationAttemptingLogin"),
                                         about(*sites.profileAt(1)));
        sites.profileAt(1)->helperNotice(QStringLiteral("FWKNotificationMFARequired"), twoFactor);
        settle();
        status |= saveSheetTyped(window, QStringLiteral("2468"),
                                 out + QStringLiteral("/alert-two-factor.png"))
                      ? 0
                      : 1;
        settle();
        emit sites.profileAt(1)->problemFound(
            ProblemReport{ConnectionProblem::SecondFactorWrong, {}, false});
        settle();
        status |=
            saveSheetTyped(window, QString(), out + QStringLiteral("/alert-two-factor-wrong.png"))
                ? 0
                : 1;
        sites.profileAt(1)->eject();
        settle();

        // Keep Mine's question, from a save conflict's notification.
        app.setSelectedProfile(demo);
        settle();
        presenter.present(AlertCatalogue::keepMine(QStringLiteral("about.html"),
                                                   QStringLiteral("site/about.html"),
                                                   demo->displayName()),
                          {});
        settle();
        status |= saveSheet(window, out + QStringLiteral("/keep-mine.png")) ? 0 : 1;
        settle();

        // A new site: its web address typed, and its control panel found there.
        {
            app.addSite();
            ProfileEditView& edit = *window.profileEditView();
            edit.urlField()->setText(
                QUrl(demoSite).adjusted(QUrl::RemovePath).toString(QUrl::StripTrailingSlash));
            edit.urlWasEntered();
            waitUntil([&] { return !edit.finding(); }, 40);
            settle();
            status |= save(window, out + QStringLiteral("/add-site.png")) ? 0 : 1;
            EESiteProfile* added = app.selectedProfile();
            app.editMode(false);
            app.setSelectedProfile(demo);
            sites.remove(added);
            settle();
            // An address where nothing answers: what was asked, and the field left to type.
            app.addSite();
            edit.urlField()->setText(QStringLiteral("http://127.0.0.1:1"));
            edit.urlWasEntered();
            waitUntil([&] { return !edit.finding(); }, 40);
            edit.cpURLField()->setFocus();
            settle();
            status |= save(window, out + QStringLiteral("/add-site-not-found.png")) ? 0 : 1;
            added = app.selectedProfile();
            app.editMode(false);
            app.setSelectedProfile(demo);
            sites.remove(added);
            settle();
        }

        // A site whose install has another site the member may use, once it is added.
        presenter.present(AlertCatalogue::addInstallSites(QStringLiteral("Fernwick Gardens"),
                                                          {QStringLiteral("Fernwick Shop")}),
                          {});
        settle();
        status |= saveSheet(window, out + QStringLiteral("/alert-install-sites.png")) ? 0 : 1;
        settle();

        // Removing a site whose volume kept files on this computer.
        presenter.present(
            AlertCatalogue::deleteLocalFiles(QStringLiteral("Studio Nine"),
                                             QStringLiteral("/home/jo/.local/share/Quillet/Local/"
                                                            "studionine.localhost")),
            {});
        settle();
        status |= saveSheet(window, out + QStringLiteral("/alert-delete-local-files.png")) ? 0 : 1;
        settle();

        // Sites of one label side by side: two sites on one host, two members of one.
        {
            std::vector<EESiteProfile*> namesakes;
            auto namesake = [&](const QString& url, const char* user) {
                std::unique_ptr<EESiteProfile> profile = app.makeProfile();
                profile->setName(QStringLiteral("Default Site"));
                profile->setUsername(QString::fromLatin1(user));
                profile->setCpURL(QUrl(url));
                profile->setIcon(demo->icon());
                namesakes.push_back(sites.append(std::move(profile)));
            };
            const QUrl site(demoSite);
            QUrl other = site;
            other.setPort(site.port() + 1);
            namesake(site.toString(), "admin");
            namesake(site.toString(), "editor");
            namesake(other.toString(), "admin");
            namesakes[0]->helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"),
                                       about(*namesakes[0]));
            namesakes[2]->helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"),
                                       about(*namesakes[2]));
            app.setSelectedProfile(namesakes[1]);
            settle();
            status |= save(window, out + QStringLiteral("/main-side-by-side.png")) ? 0 : 1;
            for (EESiteProfile* profile : namesakes) {
                profile->eject();
                sites.remove(profile);
            }
            app.setSelectedProfile(demo);
            settle();
        }

        // A site whose add-on was copied but not installed, as connecting to it says.
        emit demo->problemFound(ProblemReport{FailureKind::ModuleNotInstalled, {}, false});
        settle();
        status |= saveSheet(window, out + QStringLiteral("/alert-addon-not-installed.png")) ? 0 : 1;
        settle();

        // Mounted, and a look at the site that failed: a line in its pane.
        demo->helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"), about(*demo));
        demo->helperNotice(QStringLiteral("FWKNotificationDidMount"), about(*demo));
        SiteIdentity failed = about(*demo);
        failed["reason"] = "HTTP status 500";
        demo->helperNotice(QStringLiteral("FWKNotificationRecieved500"), failed);
        settle();
        status |= save(window, out + QStringLiteral("/main-pane-problem.png")) ? 0 : 1;

        // Desktop notifications: a folder the site refused, three refused together, a file
        // changed on the site while open in an editor, one put in the trash.
        auto notify = [&](const char* name, SiteIdentity details, const QString& file) {
            SiteIdentity info = about(*demo);
            info.insert(details.begin(), details.end());
            const qsizetype before = server.shown.size();
            demo->helperNotice(QLatin1String(name), info);
            if (!waitUntil([&] { return server.shown.size() > before; }, 10)) {
                std::fprintf(stderr, "no notification for %s\n", name);
                status |= 1;
                return;
            }
            status |= saveNotification(server.shown.back(), out + file) ? 0 : 1;
        };
        notify("FWKNotificationOperationFailed",
               {{"operation", "create folder"},
                {"path", "/my group"},
                {"failure", "invalid"},
                {"reason", "the module did not succeed: The template group name contains illegal "
                           "characters."}},
               QStringLiteral("/notification-refused.png"));
        for (const char* folder : {"/drafts", "/archive", "/landing"}) {
            SiteIdentity info = about(*demo);
            info.insert({{"operation", "create folder"},
                         {"path", folder},
                         {"failure", "not allowed"},
                         {"reason", "Your role may not create template groups."}});
            if (folder == std::string("/landing")) {
                notify("FWKNotificationOperationFailed", info,
                       QStringLiteral("/notification-gathered.png"));
            } else {
                demo->helperNotice(QStringLiteral("FWKNotificationOperationFailed"), info);
            }
        }
        notify("FWKNotificationChangedOnSite", {{"path", "/news/index.php"}, {"author", "Ann"}},
               QStringLiteral("/notification-changed.png"));
        notify("FWKNotificationStaysLocal", {{"path", "/site/notes.txt"}},
               QStringLiteral("/notification-stays-local.png"));
        {
            const std::string aside = recoveredFolders().front() + "/127.0.0.1/site";
            makeFolders(aside);
            writeFileAtomically(aside + "/4913 2027-01-03 10.00.00", "vim's probe\n");
            notify("FWKNotificationLocalFileSetAside",
                   {{"path", "/site/4913"}, {"recovered", aside + "/4913 2027-01-03 10.00.00"}},
                   QStringLiteral("/notification-set-aside.png"));
        }
        const std::string kept = recoveredFolders().front() + "/127.0.0.1/news";
        makeFolders(kept);
        writeFileAtomically(kept + "/old.php 2027-01-03 10.00.00.php", "old\n");
        notify(
            "FWKNotificationMovedToTrash",
            {{"path", "/news/old.php"}, {"recovered", kept + "/old.php 2027-01-03 10.00.00.php"}},
            QStringLiteral("/notification-trash.png"));
        demo->eject();
        settle();

        app.showPreferencesPanel();
        settle();
        status |=
            save(*app.preferenceController(), out + QStringLiteral("/preferences.png")) ? 0 : 1;

        // The status icon's menu with two sites connected, below its icon in a panel.
        EESiteProfile* bakery = sites.profileAt(1);
        bakery->helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"), about(*bakery));
        settle();
        {
            QMenu& menu = *app.statusIcon().menu();
            menu.ensurePolished();
            menu.adjustSize();
            const QPixmap items = menu.grab();
            constexpr int kPanel = 28;
            constexpr int kMargin = 16;
            QPixmap canvas(items.width() + 2 * kMargin + 60, kPanel + items.height() + kMargin);
            canvas.fill(QColor(0xd9, 0xde, 0xe4));
            {
                QPainter painter(&canvas);
                painter.fillRect(0, 0, canvas.width(), kPanel, QColor(0x24, 0x24, 0x24));
                const int iconX = canvas.width() - kMargin - 22 - 40;
                painter.fillRect(iconX - 4, 0, 30, kPanel, QColor(0x45, 0x45, 0x45));
                painter.drawPixmap(iconX, (kPanel - 22) / 2, statusIconImage().pixmap(22, 22));
                painter.setPen(QColor(0xe8, 0xe8, 0xe8));
                painter.drawText(QRect(iconX + 30, 0, canvas.width() - iconX - 30, kPanel),
                                 Qt::AlignCenter, QStringLiteral("9:41"));
                painter.drawPixmap(iconX + 26 - items.width(), kPanel, items);
            }
            const QString path = out + QStringLiteral("/status-menu.png");
            const bool ok = canvas.save(path);
            std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
            status |= ok ? 0 : 1;
        }
        QThreadPool::globalInstance()->waitForDone();
    }
    QDir(home).removeRecursively();
    return status;
}

#include "screenshots.moc"
