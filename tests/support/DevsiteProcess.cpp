#include "DevsiteProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillet::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(5);

// Closes a file descriptor when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The first line of the pipe, or empty when none arrives in time.
std::string readFirstLine(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return {};
        }
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return {};
        }
        char c = 0;
        ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

} // namespace

DevsiteProcess::DevsiteProcess(std::vector<std::string> arguments) {
    std::string program = std::string(QUILLET_BIN_DIR) + "/quillet-devsite";
    std::vector<std::string> args{program, "--port", "0"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int pipeFDs[2];
    if (pipe2(pipeFDs, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe for quillet-devsite";
        return;
    }
    FileDescriptor readEnd{pipeFDs[0]};
    FileDescriptor writeEnd{pipeFDs[1]};
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot start quillet-devsite";
        return;
    }
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(pipeFDs[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid_ = child;
    close(writeEnd.fd);
    writeEnd.fd = -1;

    std::string line = readFirstLine(readEnd.fd);
    const std::string prefix = "http://127.0.0.1:";
    const std::string suffix = "/admin.php";
    if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() + suffix.size() ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
        ADD_FAILURE() << "quillet-devsite (" << program << ") did not print its URL; got \"" << line
                      << "\"";
        return;
    }
    port_ = std::atoi(line.substr(prefix.size()).c_str());
    cpURL_ = line;
    baseURL_ = line.substr(0, line.size() - suffix.size());
}

DevsiteProcess::~DevsiteProcess() {
    if (pid_ <= 0) {
        return;
    }
    // A sanitizer report or a crash in the site shows up as an unclean exit.
    int status = stop();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "quillet-devsite ended with wait status " << status;
    }
}

int DevsiteProcess::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    pid_t pid = pid_;
    pid_ = -1;
    port_ = 0;
    kill(pid, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return done == pid ? status : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "quillet-devsite did not stop within 5 seconds of SIGTERM";
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

nlohmann::json DevsiteProcess::call(const std::string& method, const std::string& path,
                                    const std::string& body) const {
    if (!running()) {
        ADD_FAILURE() << "quillet-devsite is not running (" << method << " " << path << ")";
        return nullptr;
    }
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(60);
    httplib::Result result = method == "GET" ? client.Get(path.c_str())
                                             : client.Post(path.c_str(), body, "application/json");
    if (!result) {
        ADD_FAILURE() << method << " " << path << " failed: " << httplib::to_string(result.error());
        return nullptr;
    }
    nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    if (result->status != 200 || answer.is_discarded()) {
        ADD_FAILURE() << method << " " << path << " answered " << result->status << ": "
                      << result->body;
    }
    return answer.is_discarded() ? nlohmann::json(nullptr) : answer;
}

nlohmann::json DevsiteProcess::control(const nlohmann::json& settings) const {
    return call("POST", "/_devsite/control", settings.dump());
}

nlohmann::json DevsiteProcess::seed(const nlohmann::json& seed) const {
    return call("POST", "/_devsite/seed", seed.dump());
}

nlohmann::json DevsiteProcess::state() const {
    nlohmann::json answer = call("GET", "/_devsite/state", {});
    return answer.is_object() ? answer : nlohmann::json::object();
}

nlohmann::json DevsiteProcess::commandLog() const {
    nlohmann::json answer = call("GET", "/_devsite/log", {});
    return answer.is_array() ? answer : nlohmann::json::array();
}

void DevsiteProcess::clearCommandLog() const {
    call("POST", "/_devsite/log/clear", {});
}

} // namespace quillet::test
