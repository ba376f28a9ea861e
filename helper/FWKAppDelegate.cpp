#include "helper/FWKAppDelegate.h"

#include "model/base/EELog.h"
#include "platform/DBusNoticePoster.h"
#include "platform/DesktopOpener.h"
#include <QUrl>

#include "QuilletVersion.h"
#include "helper/FWKExpressionEngineFilesystemDelegate.h"
#include "helper/FuseFilesystem.h"
#include "model/base/SharedUtilities.h"
#include "model/http/HTTPClient.h"
#include "model/module/EEWebInterface.h"
#include "model/site/EESite.h"
#include "model/site/VolumeNames.h"
#include "platform/MountTable.h"
#include "platform/Subprocess.h"
#include "platform/VolumeRecords.h"
#include "platform/XDGFolders.h"
#include <QDBusMessage>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillet::helper {

namespace {
constexpr const char* kSource = "Quillet Helper";

// Signals leave through the bus connection's own thread; a call that waits for the bus
// to answer has them written first, so a notice posted just before exit arrives.
void flushNotices() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus.Peer"),
                                                QStringLiteral("Ping")),
                 QDBus::Block, 2000);
    }
}

} // namespace

FWKAppDelegate::FWKAppDelegate(std::function<void(int)> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    if (!quit_) {
        quit_ = [](int status) { QCoreApplication::exit(status); };
    }
    desktop_ = std::make_unique<XdgDesktopOpener>();
    // Taken out of the environment, so no program we start sees it.
    if (const char* token = std::getenv(kNoticeTokenVariable); token != nullptr) {
        noticeToken_ = token;
        ::unsetenv(kNoticeTokenVariable);
    }
    setNoticePoster(std::make_shared<DBusNoticePoster>());
    // Not owned: the slot is emptied again before this object goes.
    setSiteIdentityProvider(
        std::shared_ptr<FWKSiteIdentityProtocol>(std::shared_ptr<void>(), this));
}

FWKAppDelegate::~FWKAppDelegate() {
    filesystem_.reset();
    if (recordWritten_) {
        removeVolumeRecord(::getpid());
    }
    setSiteIdentityProvider(nullptr);
}

SiteIdentity FWKAppDelegate::siteIdentity() const {
    SiteIdentity identity{{"source", kSource}};
    if (!noticeToken_.empty()) {
        identity[kNoticeTokenKey] = noticeToken_;
    }
    if (auto url = hostDetails_.find("adminURL"); url != hostDetails_.end()) {
        identity["cp_url"] = url->second;
    }
    if (auto user = hostDetails_.find("username"); user != hostDetails_.end()) {
        identity["username"] = user->second;
    }
    return identity;
}

std::string FWKAppDelegate::volumeNameFor(const std::string& adminURL,
                                          const std::optional<std::string>& siteShortName) {
    return describedVolumeName(adminURL, siteShortName);
}

std::string FWKAppDelegate::chooseVolumeName(const std::optional<std::string>& given,
                                             const std::string& described, const std::string& root,
                                             const std::string& adminURL,
                                             const std::string& member) {
    if (given) {
        return *given;
    }
    return volumeNameApart(described, adminURL, urlDecodedString(member),
                           [&](const std::string& name) {
                               const std::string path = root + "/" + name;
                               return isMountPoint(path) && !isDeadMount(path);
                           });
}

std::string FWKAppDelegate::defaultMountRoot() {
    return volumeRoot();
}

void FWKAppDelegate::quitAfter(int milliseconds, int status) {
    quitting_ = true;
    QTimer::singleShot(milliseconds, this, [this, status] {
        flushNotices();
        quit_(status);
    });
}

void FWKAppDelegate::applicationDidFinishLaunching(const std::vector<std::string>& arguments,
                                                   std::istream& standardInput) {
    parameters_ = FWKHelperParameters::parse(arguments, standardInput);
    standardInput_ = &standardInput;
    if (parameters_.helpRequested || parameters_.versionRequested) {
        if (parameters_.helpRequested) {
            std::fputs(kHelperUsage, stdout);
        } else {
            std::printf("quillet-fuse-helper %s\n", kQuilletVersion);
        }
        std::fflush(stdout);
        // Nothing was posted, so the session bus is left alone: these answer without one.
        quitting_ = true;
        QTimer::singleShot(0, this, [this] { quit_(0); });
        return;
    }
    if (!parameters_.complete()) {
        EELog("invalid parameters passed");
        for (const std::string& problem : parameters_.problems) {
            EELog(problem);
        }
        std::fputs(kHelperUsage, stderr);
        parameters_.wipePassword();
        postHelperNotification(FWKNotificationInvalidSiteDetails);
        quitAfter(0, 1);
        return;
    }
    hostDetails_ = {{"username", *parameters_.username},
                    {"password", *parameters_.password},
                    {"adminURL", *parameters_.adminURL}};
    if (parameters_.site) {
        hostDetails_[kSiteKey] = *parameters_.site;
    }
    parameters_.wipePassword();
    connectFileSystem();
    // The module client keeps the one copy it needs to log in again when the session
    // lapses; none stays here.
    if (auto password = hostDetails_.find("password"); password != hostDetails_.end()) {
        wipeSecret(password->second);
        hostDetails_.erase(password);
    }
}

void FWKAppDelegate::connectFileSystem() {
    std::istream* input = standardInput_;
    expressionEngineFilesystemDelegate_ = FWKExpressionEngineFilesystemDelegate::initWithArgs(
        hostDetails_, parameters_.dontCacheData,
        [input](const HostDetails& details) -> std::shared_ptr<EEInterfaceProtocol> {
            return EEWebInterface::initWithHostDetails(
                details,
                [input] {
                    return input ? FWKHelperParameters::readSecondFactorCode(*input) : std::nullopt;
                },
                SiteEvents::postingNotices());
        });
    if (!expressionEngineFilesystemDelegate_) {
        quitAfter(0, 1); // the login has told why it failed
        return;
    }
    FWKExpressionEngineFilesystemDelegate& operations = *expressionEngineFilesystemDelegate_;
    operations.setCheckBeforeSave(parameters_.checkBeforeSave != 0);
    operations.setPollInterval(std::chrono::seconds(parameters_.pollInterval));
    const std::shared_ptr<EESite>& site = operations.ee();
    if (site->EEInterface()->canSaveConditionally()) {
        EELog("The site compares every save with the text it built on as it writes it");
    } else if (parameters_.checkBeforeSave == 0) {
        EELog("Saves are sent without checking the site for changes first");
    } else {
        EELog("The site's add-on cannot compare a save as it writes it; each save reads the "
              "item first (update the add-on for saves in one request)");
    }
    const std::string root = parameters_.mountRoot.value_or(defaultMountRoot());
    const std::string volumeName = chooseVolumeName(
        parameters_.volumeName, volumeNameFor(*parameters_.adminURL, site->siteShortName()), root,
        *parameters_.adminURL, parameters_.username.value_or(""));
    // Texts kept and files that stay here go to folders named like the volume, so that
    // those of two sites never mix.
    operations.recoveredTexts().setVolumeName(volumeName);
    operations.setLocalRoot(FWKLocalFiles::defaultRoot(volumeName));

    filesystem_ = std::make_unique<FuseFilesystem>(operations, !site->caching());
    connect(filesystem_.get(), &FuseFilesystem::mountFailed, this, &FWKAppDelegate::mountFailed);
    connect(filesystem_.get(), &FuseFilesystem::didMount, this, &FWKAppDelegate::didMount);
    connect(filesystem_.get(), &FuseFilesystem::didUnmount, this, &FWKAppDelegate::didUnmount);

    // The volume is this user's alone: no "allow_other", and the kernel checks each
    // access against the modes the volume reports.
    const std::vector<std::string> options = {"fsname=quillet:" + volumeName, "subtype=quillet",
                                              "default_permissions"};
    if (!makeFolders(root)) {
        EELog("Could not make the mount root " + root + ": " + std::strerror(errno));
    }
    const std::string mountPoint = root + "/" + volumeName;
    // A volume whose helper was killed stays in the mount table, unusable, until it is
    // unmounted; ours only.
    if (isDeadMount(mountPoint) && isQuilletVolume(mountPoint)) {
        std::string error;
        if (unmountQuilletVolume(mountPoint, true, &error)) {
            EELog("Unmounted the dead volume left at " + mountPoint);
        } else {
            EELog("The dead volume at " + mountPoint + " could not be unmounted: " + error);
        }
    }
    filesystem_->mountAtPath(mountPoint, options);
}

void FWKAppDelegate::mountFailed(const QString& error, const QString& userInfo) {
    EELog("libfuse Error: " + error.toStdString() + ", userInfo=" + userInfo.toStdString());
    postHelperNotification(FWKNotificationMountFailed, NoticeDelivery::Immediate);
    quitAfter(1000, 1);
}

void FWKAppDelegate::didMount(const QString& mountPath) {
    EELog("Mounted " + mountPath.toStdString());
    if (parameters_.openFinderWindowOnConnect == 1) {
        desktop_->openURL(QUrl::fromLocalFile(mountPath));
    }
    postHelperNotification(FWKNotificationDidMount,
                           {{kNoticeMountPathKey, mountPath.toStdString()}},
                           NoticeDelivery::Immediate);
    // Only a mounted site's missing default is worth telling.
    if (expressionEngineFilesystemDelegate_ &&
        expressionEngineFilesystemDelegate_->ee()->hasNoDefault()) {
        postHelperNotification(FWKNotificationNoSiteDefault);
    }
    // For a site manager started after the one that started us.
    VolumeRecord record;
    record.helper = ::getpid();
    record.site = siteIdentity();
    record.site.erase(kNoticeTokenKey); // the record speaks for itself: its file is ours
    record.mountPath = mountPath.toStdString();
    recordWritten_ = writeVolumeRecord(record);
}

void FWKAppDelegate::didUnmount() {
    if (std::exchange(recordWritten_, false)) {
        removeVolumeRecord(::getpid());
    }
    if (expressionEngineFilesystemDelegate_) {
        expressionEngineFilesystemDelegate_->logout();
    }
    postHelperNotification(FWKNotificationDidUnmount, NoticeDelivery::Immediate);
    quitAfter(0, 0);
}

void FWKAppDelegate::terminationRequested() {
    if (filesystem_ && filesystem_->isMounted()) {
        filesystem_->unmount();
        return;
    }
    if (!quitting_) {
        quitAfter(0, 1); // nothing mounted yet, or the mount failed
    }
}

} // namespace quillet::helper
