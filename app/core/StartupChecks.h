#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {
class WatchedProcess;
} // namespace quillet

namespace quillet::manager {

// Compares version texts by their runs of digits as numbers ("3.9" < "3.10"); a
// missing part counts as 0. Negative, zero or positive.
int compareVersions(const QString& a, const QString& b);

// What the start-up checks ask of the system.
class SystemProbe {
  public:
    virtual ~SystemProbe() = default;
    // major, minor, patch of the running kernel.
    virtual std::array<int, 3> kernelVersion() const;
    // The full path of fusermount3 on the PATH, or nullopt.
    virtual std::optional<std::string> fusermountPath() const;
    virtual bool fuseDeviceExists() const;
    // The version "fusermount3 --version" reports ("3.14.0"), or nullopt.
    virtual std::optional<QString> fusermountVersion() const;
};

// The version fusermount3 --version prints ("fusermount3 version: 3.14.0" gives
// "3.14.0"); none when it prints none.
std::optional<QString> fuseVersionFromOutput(const QString& output);

struct FuseComponent {
    bool installed = false;
    QString version; // when installed and readable
};
FuseComponent detectFuse(const SystemProbe& probe);

// Runs a command with administrator rights (after the user authenticates) and tells
// when it has ended.
class PrivilegedRunner {
  public:
    // The wait status, and the last line the command wrote to standard error ("" when
    // none): what the user is told when it failed.
    using Ended = std::function<void(int waitStatus, const QString& lastErrorLine)>;
    virtual ~PrivilegedRunner() = default;
    // False (with the reason) when it could not be started; `ended` is called otherwise.
    virtual bool run(const std::vector<std::string>& command, Ended ended, std::string* error) = 0;
};

// pkexec, which asks for the administrator's password through the desktop's agent.
// It ends with 126 when the user dismissed that prompt, with 127 when they could not be
// authorised, and otherwise with the command's own status.
class PkexecRunner : public PrivilegedRunner {
  public:
    static constexpr int kDismissed = 126;
    static constexpr int kNotAuthorized = 127;
    // `program`: pkexec, or a stand-in that ends as it would.
    explicit PkexecRunner(std::string program = "pkexec") : program_(std::move(program)) {}
    ~PkexecRunner() override;
    bool run(const std::vector<std::string>& command, Ended ended, std::string* error) override;

  private:
    std::string program_;
    std::vector<std::unique_ptr<WatchedProcess>> running_;
};

// Installs the info service's file-manager entries; `done` tells whether it worked.
class InfoServiceInstaller {
  public:
    virtual ~InfoServiceInstaller() = default;
    virtual void install(std::function<void(bool ok)> done) = 0;
};

// "lookwell --install-file-manager-entries", lookwell found beside our executable. A
// missing lookwell is logged and the start-up goes on.
class LookwellInstaller : public InfoServiceInstaller {
  public:
    LookwellInstaller();
    explicit LookwellInstaller(std::string program) : program_(std::move(program)) {}
    ~LookwellInstaller() override;
    void install(std::function<void(bool ok)> done) override;

  private:
    std::string program_;
    std::unique_ptr<WatchedProcess> running_;
};

// Posts named counters to the maker's usage-statistics endpoint; nothing waits for
// or reads the answer.
class UsageStatistics {
  public:
    virtual ~UsageStatistics() = default;
    virtual void postCounter(const QString& counter, int count) = 0;
};

// A form POST ("key", "counter", "count") to the endpoint, on a pool thread.
class HTTPUsageStatistics : public UsageStatistics {
  public:
    HTTPUsageStatistics(QString endpoint, QString key)
        : endpoint_(std::move(endpoint)), key_(std::move(key)) {}
    void postCounter(const QString& counter, int count) override;

  private:
    QString endpoint_;
    QString key_;
};

} // namespace quillet::manager
