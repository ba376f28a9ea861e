#include "FWKAppDelegate.h"

#include "CountingNoticePoster.h"
#include "DBusNoticePoster.h"
#include "DesktopOpener.h"
#include "EELog.h"
#include <QUrl>

#include "EESettings.h"
#include "EESite.h"
#include "FWKExpressionEngineFilesystemDelegate.h"
#include "FuseFilesystem.h"
#include "HTTPClient.h"
#include "Subprocess.h"
#include "XDGFolders.h"
#include <QDBusMessage>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {
constexpr const char* kSource = "Quillet Helper";

long long integerParameter(const std::string& text) {
    const nlohmann::json value = text;
    return integerValue(&value);
}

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

FWKHelperParameters FWKHelperParameters::parse(const std::vector<std::string>& arguments,
                                               std::istream& standardInput) {
    FWKHelperParameters parameters;
    std::size_t i = 1;
    if (i < arguments.size() && arguments[i] == "--args") {
        ++i;
    }
    while (i + 1 < arguments.size()) {
        const std::string& name = arguments[i];
        if (name.size() < 2 || name[0] != '-') {
            ++i;
            continue;
        }
        const std::string& value = arguments[i + 1];
        if (name == "-admin_url") {
            parameters.adminURL = value;
        } else if (name == "-username") {
            parameters.username = value;
        } else if (name == "-openFinderWindowOnConnect") {
            parameters.openFinderWindowOnConnect = integerParameter(value);
        } else if (name == "-dontCacheData") {
            parameters.dontCacheData = EESite::dontCacheDataValue(value);
        } else if (name == "-mountRoot") {
            parameters.mountRoot = value;
        }
        i += 2;
    }
    // An empty URL or user name cannot reach any site: as good as missing.
    if (parameters.adminURL && parameters.adminURL->empty()) {
        parameters.adminURL.reset();
    }
    if (parameters.username && parameters.username->empty()) {
        parameters.username.reset();
    }
    // One line; its line feed is not part of it. Input that ends before any character
    // means no password; an empty line is an empty one.
    std::string line;
    if (std::getline(standardInput, line)) {
        parameters.password = line;
    }
    return parameters;
}

FWKAppDelegate::FWKAppDelegate(std::function<void(int)> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    if (!quit_) {
        quit_ = [](int status) { QCoreApplication::exit(status); };
    }
    desktop_ = std::make_unique<XdgDesktopOpener>();
    notices_ = std::make_shared<CountingNoticePoster>(std::make_shared<DBusNoticePoster>());
    setNoticePoster(notices_);
    // Not owned: the slot is emptied again before this object goes.
    setSiteIdentityProvider(
        std::shared_ptr<FWKSiteIdentityProtocol>(std::shared_ptr<void>(), this));
}

FWKAppDelegate::~FWKAppDelegate() {
    filesystem_.reset();
    setSiteIdentityProvider(nullptr);
}

SiteIdentity FWKAppDelegate::siteIdentity() const {
    SiteIdentity identity{{"source", kSource}};
    if (auto url = hostDetails_.find("adminURL"); url != hostDetails_.end()) {
        identity["cp_url"] = url->second;
    }
    if (auto user = hostDetails_.find("username"); user != hostDetails_.end()) {
        identity["username"] = user->second;
    }
    return identity;
}

bool FWKAppDelegate::checkFusePermissions() {
    const struct passwd* user = ::getpwuid(::getuid());
    const struct group* admin = ::getgrnam("admin");
    if (user == nullptr || admin == nullptr) {
        return false;
    }
    for (char** member = admin->gr_mem; *member != nullptr; ++member) {
        if (std::strcmp(*member, user->pw_name) == 0) {
            return true;
        }
    }
    return false;
}

std::string FWKAppDelegate::volumeNameFor(const std::string& adminURL,
                                          const std::optional<std::string>& siteShortName) {
    std::string name = hostOfURL(adminURL);
    if (name.empty()) {
        name = "Quillet";
    }
    if (siteShortName && *siteShortName != "default_site") {
        name += " " + *siteShortName;
    }
    // The name is one folder of the mount root.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

std::string FWKAppDelegate::defaultMountRoot() {
    struct stat info {};
    if (::stat("/Volumes", &info) == 0 && S_ISDIR(info.st_mode) &&
        ::access("/Volumes", W_OK) == 0) {
        return "/Volumes";
    }
    return homeFolder() + "/Volumes";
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
    if (!parameters_.complete()) {
        EELog("invalid parameters passed");
        postHelperNotification(FWKNotificationInvalidSiteDetails);
        quitAfter(0, 1);
        return;
    }
    hostDetails_ = {{"username", *parameters_.username},
                    {"password", *parameters_.password},
                    {"adminURL", *parameters_.adminURL}};
    runKernelModuleLoader();
    connectFileSystem();
}

void FWKAppDelegate::runKernelModuleLoader() {
    // Linux needs no loader for /dev/fuse; a deployment may still name one.
    const std::string loader =
        EESettings::sharedSettings().stringSetting("FWKFuseKernelModuleLoader");
    if (loader.empty()) {
        return;
    }
    Subprocess::Options options;
    options.arguments = {loader};
    std::unique_ptr<Subprocess> process = Subprocess::start(options);
    if (!process || process->waitFor(std::chrono::seconds(5))) {
        return; // missing, or it ended in time: either way go on
    }
    EELog("Waited 5 seconds for FUSE (" + loader + ") to load, stop waiting.");
}

void FWKAppDelegate::connectFileSystem() {
    expressionEngineFilesystemDelegate_ = FWKExpressionEngineFilesystemDelegate::initWithArgs(
        hostDetails_, parameters_.dontCacheData);
    if (!expressionEngineFilesystemDelegate_) {
        quitAfter(0, 1); // the login failure has been posted by the module client
        return;
    }
    FWKExpressionEngineFilesystemDelegate& operations = *expressionEngineFilesystemDelegate_;
    operations.setNoticeCounter([notices = notices_] { return notices->count(); });
    const std::shared_ptr<EESite>& site = operations.ee();
    const std::string volumeName = volumeNameFor(*parameters_.adminURL, site->siteShortName());
    operations.recoveredTexts().setVolumeName(volumeName);

    filesystem_ = std::make_unique<FuseFilesystem>(operations, !site->caching());
    connect(filesystem_.get(), &FuseFilesystem::mountFailed, this, &FWKAppDelegate::mountFailed);
    connect(filesystem_.get(), &FuseFilesystem::didMount, this, &FWKAppDelegate::didMount);
    connect(filesystem_.get(), &FuseFilesystem::didUnmount, this, &FWKAppDelegate::didUnmount);

    std::vector<std::string> options = {"fsname=quillet:" + volumeName, "subtype=quillet",
                                        "default_permissions"};
    if (checkFusePermissions()) {
        options.emplace_back("allow_other");
    }
    const std::string root = parameters_.mountRoot.value_or(defaultMountRoot());
    if (!makeFolders(root)) {
        EELog("Could not make the mount root " + root + ": " + std::strerror(errno));
    }
    filesystem_->mountAtPath(root + "/" + volumeName, options);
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
}

void FWKAppDelegate::didUnmount() {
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

} // namespace quillet
