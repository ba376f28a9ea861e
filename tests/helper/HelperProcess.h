#pragma once

// Runs build/bin/quillet-fuse-helper for one test: the password goes to its standard
// input, its output to a log file, and it is stopped by its pid (SIGTERM, then
// SIGKILL) when the object goes away. The helper is told to get SIGTERM should the
// test program die first, so no mount outlives a killed test.

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
    // `password`: the line for standard input; none closes it at once.
    HelperProcess(const std::vector<std::string>& arguments, std::optional<std::string> password,
                  const std::string& logPath, const std::vector<std::string>& environment = {})
        : logPath_(logPath) {
        std::vector<std::string> args{std::string(QUILLET_BIN_DIR) + "/quillet-fuse-helper"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0) {
            return;
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) {
                ::_exit(126);
            }
            ::dup2(input[0], STDIN_FILENO);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            for (const std::string& variable : environment) {
                ::putenv(const_cast<char*>(variable.c_str()));
            }
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        if (password) {
            const std::string line = *password + "\n";
            [[maybe_unused]] ssize_t written = ::write(input[1], line.data(), line.size());
        }
        ::close(input[1]);
    }

    ~HelperProcess() {
        if (running()) {
            ::kill(pid_, SIGTERM);
            if (!waitForExit(std::chrono::seconds(10))) {
                ::kill(pid_, SIGKILL);
                waitForExit(std::chrono::seconds(5));
            }
        }
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !status_; }

    // Waits (running the event loop) for the process to end; its wait status.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        waitUntil(
            [this] {
                if (status_ || pid_ <= 0) {
                    return true;
                }
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    status_ = status;
                }
                return status_.has_value();
            },
            timeout);
        return status_;
    }

    // The exit code, or -1 while running or after a signal.
    int exitCode() const { return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1; }

    std::string log() const {
        std::ifstream file(logPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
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
