// quillet-screenshots OUTPUT_FOLDER DEMO_SITE_URL
//
// Renders the site manager's windows offscreen for the README: the main window with
// its sites idle, connecting and connected, the edit pane, an alert, Keep Mine's
// question, the preferences and the status icon's menu. The demo site gives the first
// site its label and favicon; the connection states are the ones the helper's notices
// bring.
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
#include "model/base/SharedUtilities.h"
#include "platform/DBusNoticePoster.h"
#include "platform/DesktopOpener.h"
#include "platform/XDGFolders.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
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
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString demoSite = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    setNoticePoster(std::make_shared<DBusNoticePoster>());
    setSiteIdentityProvider(std::make_shared<AppSiteIdentity>());

    const QString home =
        QDir::tempPath() + QStringLiteral("/quillet-screenshots-%1").arg(::getpid());
    QDir().mkpath(home);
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
