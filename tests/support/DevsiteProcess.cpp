#include "DevsiteProcess.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(5);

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
    Subprocess::Options options;
    options.arguments = {program, "--port", "0"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.standardOutput = Subprocess::Stream::Pipe;
    options.parentDeathSignal = SIGTERM;
    std::string error;
    process_ = Subprocess::start(options, &error);
    if (!process_) {
        ADD_FAILURE() << error;
        return;
    }

    std::string line = readFirstLine(process_->standardOutputFD());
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
    if (!process_) {
        return;
    }
    // A sanitizer report or a crash in the site shows up as an unclean exit.
    int status = stop();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "quillet-devsite ended with wait status " << status;
    }
}

pid_t DevsiteProcess::pid() const {
    return process_ ? process_->pid() : -1;
}

int DevsiteProcess::stop() {
    if (!process_) {
        return -1;
    }
    std::unique_ptr<Subprocess> process = std::move(process_);
    port_ = 0;
    process->terminate();
    if (std::optional<int> status = process->waitFor(kStopTimeout)) {
        return *status;
    }
    ADD_FAILURE() << "quillet-devsite did not stop within 5 seconds of SIGTERM";
    return process->stop(std::chrono::milliseconds(0));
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
