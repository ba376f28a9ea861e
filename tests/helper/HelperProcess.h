#pragma once

// Runs build/bin/quillet-fuse-helper for one test: the password goes to its standard
// input, its output to a log file, and it is stopped by its pid (SIGTERM, then
// SIGKILL) when the object goes away. The helper is told to get SIGTERM should the
// test program die first, so no mount outlives a killed test.

#include "platform/Subprocess.h"
#include "platform/XDGFolders.h"

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace quillet::test {

// Runs the event loop (D-Bus notices arrive through it) until `done` holds or the time
// is up; the last answer of `done`.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// True when a filesystem is mounted exactly at `path` (per /proc/self/mountinfo); the
// line's type and source are returned.
inline bool mountedAt(const std::string& path, std::string* type = nullptr,
                      std::string* source = nullptr, std::string* options = nullptr) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, mountOptions;
        fields >> id >> parent >> device >> root >> mountPoint >> mountOptions;
        std::string unescaped;
        for (std::size_t i = 0; i < mountPoint.size(); ++i) {
            if (mountPoint[i] == '\\' && i + 3 < mountPoint.size()) {
                unescaped += static_cast<char>(std::stoi(mountPoint.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                unescaped += mountPoint[i];
            }
        }
        if (unescaped != path) {
            continue;
        }
        std::string field;
        while (fields >> field && field != "-") {
        }
        std::string fsType, fsSource, superOptions;
        fields >> fsType >> fsSource >> superOptions;
        if (type) {
            *type = fsType;
        }
        if (source) {
            *source = fsSource;
        }
        if (options) {
            *options = mountOptions + "," + superOptions;
        }
        return true;
    }
    return false;
}

class HelperProcess {
  public:
    // `password`: the line for standard input; none closes it at once. `environment`:
    // "NAME=value" entries added to the helper's environment. `program`: another build
    // of the helper than this tree's.
    HelperProcess(const std::vector<std::string>& arguments, std::optional<std::string> password,
                  const std::string& logPath, const std::vector<std::string>& environment = {},
                  const std::string& program = std::string(QUILLET_BIN_DIR) +
                                               "/quillet-fuse-helper")
        : logPath_(logPath) {
        Subprocess::Options options;
        options.arguments = {program};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        for (const std::string& variable : environment) {
            const std::size_t eq = variable.find('=');
            options.environment.emplace_back(
                variable.substr(0, eq), eq == std::string::npos ? "" : variable.substr(eq + 1));
        }
        options.standardInput = Subprocess::Stream::Pipe;
        options.standardOutput = options.standardError = Subprocess::Stream::File;
        options.standardOutputFile = options.standardErrorFile = logPath;
        options.parentDeathSignal = SIGTERM;
        std::string error;
        process_ = Subprocess::start(options, &error);
        if (!process_) {
            ADD_FAILURE() << error;
            return;
        }
        if (password) {
            process_->writeToStandardInput(*password + "\n");
        }
        process_->closeStandardInput();
    }

    ~HelperProcess() {
        if (running()) {
            process_->terminate();
            if (!waitForExit(std::chrono::seconds(10))) {
                process_->kill();
                waitForExit(std::chrono::seconds(5));
            }
        }
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t pid() const { return process_ ? process_->pid() : -1; }
    bool running() const { return process_ && !process_->exitStatus(); }

    // Waits (running the event loop) for the process to end; its wait status.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        if (!process_) {
            return std::nullopt;
        }
        waitUntil([this] { return process_->poll().has_value(); }, timeout);
        return process_->exitStatus();
    }

    // The exit code, or -1 while running or after a signal.
    int exitCode() const {
        const std::optional<int> status = process_ ? process_->exitStatus() : std::nullopt;
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    std::string log() const { return readWholeFile(logPath_).value_or(std::string()); }

  private:
    std::unique_ptr<Subprocess> process_;
    std::string logPath_;
};

// Neither sanitizer reported anything in a helper's log.
inline void expectNoSanitizerReport(const HelperProcess& helper) {
    const std::string log = helper.log();
    EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
}

// Detaches a volume that a test left mounted at `path`.
inline void detachIfMounted(const std::string& path) {
    if (mountedAt(path)) {
        std::system(("fusermount3 -u -z '" + path + "'").c_str());
    }
}

} // namespace quillet::test
