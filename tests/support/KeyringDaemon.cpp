#include "KeyringDaemon.h"

#include "platform/XDGFolders.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace quillet::test {

bool busNameHasOwner(const std::string& name) {
    const std::optional<ProgramOutput> answer =
        runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                   std::chrono::seconds(5));
    return answer && answer->output.find("boolean true") != std::string::npos;
}

KeyringDaemon::KeyringDaemon(const std::string& folder) {
    const std::string runtime = folder + "/runtime";
    makeFolders(folder + "/data");
    makeFolders(runtime);
    Subprocess::Options options;
    options.arguments = {"gnome-keyring-daemon", "--foreground", "--unlock",
                         "--components=secrets"};
    // Its files and control socket stay in the folder, away from the user's own.
    options.environment = {
        {"HOME", folder}, {"XDG_DATA_HOME", folder + "/data"}, {"XDG_RUNTIME_DIR", runtime}};
    options.standardInput = Subprocess::Stream::Pipe;
    options.standardOutput = Subprocess::Stream::Null;
    options.standardError = Subprocess::Stream::Null;
    options.parentDeathSignal = SIGTERM;
    process_ = Subprocess::start(options, &error_);
    if (!process_) {
        return;
    }
    process_->writeToStandardInput("quillet-test-keyring");
    process_->closeStandardInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (busNameHasOwner("org.freedesktop.secrets")) {
            running_ = true;
            return;
        }
        if (process_->poll()) {
            error_ = "gnome-keyring-daemon ended at start";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "gnome-keyring-daemon did not take org.freedesktop.secrets";
}

KeyringDaemon::~KeyringDaemon() {
    if (process_) {
        process_->stop(std::chrono::seconds(5));
    }
}

} // namespace quillet::test
