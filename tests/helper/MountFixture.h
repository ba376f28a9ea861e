#pragma once

// A devsite, a folder to mount it in, and helpers started against it (each stopped,
// its log checked for sanitizer reports and its volume detached when the test ends);
// the notices about this test's site as the session bus delivered them.

#include "HelperProcess.h"
#include "HelperTestSupport.h"

#include "model/base/HelperNotifications.h"
#include "platform/DBusNoticePoster.h"

#include <QDBusConnection>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quillet::test {

inline constexpr const char* kEncodedPassword = "s3cret%20pass";
inline constexpr const char* kVolume = "127.0.0.1";

struct Notice {
    std::string name;
    SiteIdentity identity;
};

class MountFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "run the tests inside dbus-run-session";
        std::vector<std::string> siteArguments = {"--username", kUser, "--password", kPassword};
        const std::vector<std::string> more = extraSiteArguments();
        siteArguments.insert(siteArguments.end(), more.begin(), more.end());
        site_ = std::make_unique<DevsiteProcess>(std::move(siteArguments));
        ASSERT_TRUE(site_->running());
        // Other test programs may share the bus: keep what names this test's site, and
        // the one notice that names no site at all.
        observer_ = std::make_unique<DBusNoticeObserver>(
            [this](const QString& name, const SiteIdentity& identity) {
                const auto url = identity.find("cp_url");
                const bool ours = url != identity.end()
                                      ? url->second == site_->cpURL()
                                      : name.toStdString() == FWKNotificationInvalidSiteDetails;
                if (ours) {
                    notices_.push_back({name.toStdString(), identity});
                }
            });
        ASSERT_TRUE(observer_->isConnected());
        ASSERT_FALSE(root_.path().empty());
        mountPath_ = root_.path() + "/" + kVolume;
    }

    // For a fixture whose site is another than the demo site (--groups ..., --seed ...).
    virtual std::vector<std::string> extraSiteArguments() const { return {}; }
    // For a fixture that runs another build of the helper than this tree's.
    virtual std::string helperProgram() const {
        return std::string(QUILLET_BIN_DIR) + "/quillet-fuse-helper";
    }

    void TearDown() override {
        for (auto& helper : helpers_) {
            expectNoSanitizerReport(*helper);
        }
        detachIfMounted(mountPath_);
        helpers_.clear();
    }

    HelperProcess& startHelper(std::optional<std::string> password = kEncodedPassword,
                               std::vector<std::string> arguments = {}) {
        std::vector<std::string> all = {"--args", "-admin_url", site_->cpURL(), "-username",
                                        kUser,    "-mountRoot", root_.path()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const std::string log = logs_.path() + "/helper" + std::to_string(helpers_.size()) + ".log";
        helpers_.push_back(std::make_unique<HelperProcess>(
            all, std::move(password), log,
            std::vector<std::string>{"XDG_DATA_HOME=" + data_.path()}, helperProgram()));
        return *helpers_.back();
    }

    // Starts a helper and waits until its volume serves requests.
    HelperProcess& mount(std::vector<std::string> arguments = {}) {
        HelperProcess& helper = startHelper(kEncodedPassword, std::move(arguments));
        EXPECT_TRUE(waitUntil([this] { return sawNotice(FWKNotificationDidMount); }))
            << helper.log();
        EXPECT_TRUE(mountedAt(mountPath_));
        return helper;
    }

    bool sawNotice(const std::string& name) const {
        return std::any_of(notices_.begin(), notices_.end(),
                           [&](const Notice& n) { return n.name == name; });
    }

    std::vector<std::string> noticeNames() const {
        std::vector<std::string> names;
        for (const Notice& n : notices_) {
            names.push_back(n.name);
        }
        return names;
    }

    std::string at(const std::string& relative) const { return mountPath_ + "/" + relative; }

    std::unique_ptr<DBusNoticeObserver> observer_;
    std::vector<Notice> notices_;
    std::unique_ptr<DevsiteProcess> site_;
    TemporaryFolder root_{"quillet-mount-"};
    TemporaryFolder data_{"quillet-data-"};
    TemporaryFolder logs_{"quillet-logs-"};
    std::string mountPath_;
    std::vector<std::unique_ptr<HelperProcess>> helpers_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// open, write, close as an in-place editor does; the errno of the first failing call.
inline int writeFile(const std::string& path, const std::string& text,
                     int flags = O_WRONLY | O_TRUNC, bool sync = false) {
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        return errno;
    }
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (sync && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

} // namespace quillet::test
