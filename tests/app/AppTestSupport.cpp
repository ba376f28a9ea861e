#include "AppTestSupport.h"

#include "app/core/SiteListModel.h"

#include <QThreadPool>
#include <fstream>
#include <sys/stat.h>

namespace quillet::test {

using namespace quillet::manager;

std::string writeFakeHelper(const std::string& folder, const std::string& body) {
    const std::string path = folder + "/fake-helper.sh";
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "printf '%s\\n' \"$@\" > '" << folder << "/args'\n"
           << "cat > '" << folder << "/stdin'\n"
           << body << "\n";
    script.close();
    ::chmod(path.c_str(), 0700);
    return path;
}

void AppFixture::SetUp() {
    folder_ = makeTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    defaults_ = std::make_unique<UserDefaults>(QString::fromStdString(folder_ + "/Quillet.conf"));
    // A test never opens a file manager by itself.
    defaults_->setBool(QLatin1String(UserDefaults::kOpenFinderWindowOnConnect), false);
    launcher_ = std::make_unique<ProgramHelperLauncher>(std::string(QUILLET_BIN_DIR) +
                                                        "/quillet-fuse-helper");
    notices_ = std::make_unique<HelperNoticeCenter>();
    ::setenv("QUILLET_MOUNT_ROOT", (folder_ + "/Volumes").c_str(), 1);
}

void AppFixture::TearDown() {
    if (app_) {
        app_->applicationWillTerminate();
        // Helpers that were ejected end and are reaped before the next test.
        waitFor(
            [this] {
                for (const auto& profile : app_->sites().sites()) {
                    if (profile->connection().helperPid() > 0) {
                        return false;
                    }
                }
                return true;
            },
            std::chrono::seconds(15));
    }
    app_.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ::unsetenv("QUILLET_MOUNT_ROOT");
}

void AppFixture::useNotifications() {
    notificationServer_ = std::make_unique<FakeNotificationServer>();
    ASSERT_TRUE(notificationServer_->registered());
    notifications_ = std::make_unique<DesktopNotifications>(QStringLiteral("Quillet"),
                                                            QStringLiteral("com.fernwick.Quillet"),
                                                            QStringLiteral("com.fernwick.Quillet"));
}

void AppFixture::makeApp() {
    if (useRealKeyring_) {
        realKeyring_ = std::make_unique<SecretServiceKeyring>();
        keyring_ = realKeyring_.get();
    }
    AppServices services;
    services.defaults = defaults_.get();
    services.keyring = keyring_;
    services.launcher = launcher_.get();
    services.presenter = &presenter_;
    services.opener = &opener_;
    services.probe = &probe_;
    services.privileged = &privileged_;
    services.installer = &installer_;
    services.statistics = withStatistics_ ? &statistics_ : nullptr;
    services.notices = notices_.get();
    services.notifications = notifications_.get();
    services.diffViewer = [this] { return diffViewer_; };
    services.mergeTool = [this] { return mergeTool_; };
    services.startProgram = [this](const std::vector<std::string>& command) {
        startedPrograms_.push_back(command);
        return true;
    };
    services.sitesFile = SitesFile(QString::fromStdString(folder_ + "/sites.json"));
    services.fetchFavicons = fetchFavicons_;
    services.quit = [this] { ++quits_; };
    services.statusAreaAvailable = [this] { return statusArea_; };
    services.autostart = AutostartEntry(QString::fromStdString(folder_ + "/autostart/") +
                                            QLatin1String(AutostartEntry::kFileName),
                                        QStringLiteral("/usr/bin/quillet"));
    if (moreServices_) {
        moreServices_(services);
    }
    app_ = std::make_unique<FWKAppDelegate>(std::move(services));
}

void AppFixture::launchApp() {
    makeApp();
    app_->mainWindowDidLoad();
    app_->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
}

EESiteProfile* AppFixture::addProfile(const QString& url, const QString& username,
                                      const std::optional<QString>& password, const QString& name) {
    std::unique_ptr<EESiteProfile> profile = app_->makeProfile();
    if (!name.isEmpty()) {
        profile->setName(name);
    }
    profile->setUsername(username);
    profile->setCpURL(QUrl(url));
    if (password) {
        profile->setPassword(password);
    }
    return app_->sites().append(std::move(profile));
}

} // namespace quillet::test
