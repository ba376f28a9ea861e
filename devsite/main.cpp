// quillet-devsite: a local stand-in for an ExpressionEngine control panel with the
// quillet module installed, for tests, benchmarks and the demo. It binds 127.0.0.1
// only, prints its control-panel URL as the first line of standard output and
// serves until SIGTERM or SIGINT. Nothing else goes to standard output.

#include "DevsiteServer.h"
#include "DevsiteSite.h"
#include "model/base/EESettings.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace quillet;
using namespace quillet::devsite;

namespace {

// Turns the command line into a DevsiteSite, binds a DevsiteServer to a port and serves it until a
// signal ends the process. parseArguments and loadSite report failure by an empty optional and an
// error text, and main turns that into the exit status: 2 for bad arguments or an unusable seed, 1
// when binding or serving fails, 0 for help and a normal stop. The stop signals are blocked before
// the server is made, and the URL is printed after bind has given the port and before listen
// starts.
const char* const kUsage =
    "usage: quillet-devsite [--port N] [--seed FILE.json]\n"
    "                       [--groups N --templates-per-group N --template-bytes N]\n"
    "                       [--ee-version 1|2] [--username U --password P]\n"
    "  --port N            port on 127.0.0.1 (0, the default: any free port)\n"
    "  --seed FILE         the site to serve (default: the bundled demo site)\n"
    "  --groups, --templates-per-group, --template-bytes\n"
    "                      replace the seed's groups by a generated site of that size\n"
    "  --ee-version 1|2    the ExpressionEngine generation to play\n"
    "  --username, --password\n"
    "                      the one administrator who may log in (instead of the seed's users)\n";

// The optionals let loadSite tell a given 0 from no flag at all: --template-bytes 0 still asks for
// generated groups.
struct Options {
    int port = 0;
    std::string seedPath;
    std::optional<int> groups;
    std::optional<int> templatesPerGroup;
    std::optional<int> templateBytes;
    std::optional<int> eeVersion;
    std::optional<std::string> username;
    std::optional<std::string> password;
};

// stol stops at the first character it cannot use, so the used count is compared with the length:
// "80x" uses 2 of 3 characters and is refused. Empty or far too large text makes stol throw, which
// also ends in false.
bool parseNumber(const std::string& text, int low, int high, int& out) {
    try {
        std::size_t used = 0;
        long value = std::stol(text, &used);
        if (used != text.size() || value < low || value > high) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An empty result has two meanings: with an error text the arguments are wrong, without one help
// was asked for. A repeated flag keeps its last value.
std::optional<Options> parseArguments(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            error.clear();
            return std::nullopt;
        }
        // Each flag but help takes the next argument whatever it looks like, so "--port --help" is
        // a bad number and not a request for help.
        if (i + 1 >= argc) {
            error = "missing value after " + flag;
            return std::nullopt;
        }
        std::string value = argv[++i];
        int number = 0;
        auto numeric = [&](int low, int high) {
            if (!parseNumber(value, low, high, number)) {
                error = flag + " needs a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not \"" + value + "\"";
                return false;
            }
            return true;
        };
        if (flag == "--port") {
            if (!numeric(0, 65535)) {
                return std::nullopt;
            }
            options.port = number;
        } else if (flag == "--seed") {
            options.seedPath = value;
        } else if (flag == "--groups") {
            if (!numeric(1, 100000)) {
                return std::nullopt;
            }
            options.groups = number;
        } else if (flag == "--templates-per-group") {
            if (!numeric(0, 100000)) {
                return std::nullopt;
            }
            options.templatesPerGroup = number;
        } else if (flag == "--template-bytes") {
            if (!numeric(0, 64 * 1024 * 1024)) {
                return std::nullopt;
            }
            options.templateBytes = number;
        } else if (flag == "--ee-version") {
            if (!numeric(1, 2)) {
                return std::nullopt;
            }
            options.eeVersion = number;
        } else if (flag == "--username") {
            options.username = value;
        } else if (flag == "--password") {
            options.password = value;
        } else {
            error = "unknown option " + flag;
            return std::nullopt;
        }
    }
    // Both or neither, because loadSite reads the password whenever a username is set. An empty
    // password is allowed.
    if (options.username.has_value() != options.password.has_value()) {
        error = "--username and --password go together";
        return std::nullopt;
    }
    if (options.username && options.username->empty()) {
        error = "--username must not be empty";
        return std::nullopt;
    }
    return options;
}

std::optional<DevsiteSite> loadSite(const Options& options, std::string& error) {
    std::string path =
        options.seedPath.empty() ? resourcePath("devsite/demo-site.json") : options.seedPath;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open the seed " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions switched off, bad JSON comes back as a discarded value; an empty file ends
    // up there too.
    nlohmann::json seed = nlohmann::json::parse(text.str(), nullptr, false);
    if (seed.is_discarded()) {
        error = "the seed " + path + " is not JSON";
        return std::nullopt;
    }
    auto site = DevsiteSite::fromSeed(seed, error);
    if (!site) {
        error = path + ": " + error;
        return std::nullopt;
    }
    // One size flag is enough to replace the groups, and the others fall back to 50, 100 and 2048.
    // --groups 5 alone asks for 5 groups of 100 templates, 500 in all, at 2048 bytes each.
    if (options.groups || options.templatesPerGroup || options.templateBytes) {
        site->generateGroups(options.groups.value_or(50), options.templatesPerGroup.value_or(100),
                             options.templateBytes.value_or(2048));
    }
    if (options.eeVersion) {
        site->setEEVersion(*options.eeVersion);
    }
    if (options.username) {
        site->replaceUsers({DevsiteUser{*options.username, *options.password, true}});
    }
    return site;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = parseArguments(argc, argv, error);
    if (!options) {
        if (error.empty()) {
            std::cout << kUsage;
            return 0;
        }
        std::cerr << "quillet-devsite: " << error << "\n" << kUsage;
        return 2;
    }
    auto site = loadSite(*options, error);
    if (!site) {
        std::cerr << "quillet-devsite: " << error << "\n";
        return 2;
    }

    // Writes to a client that has gone away must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT are taken by one thread with sigwait, so no handler runs in
    // the middle of a request; the worker threads inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A signal that comes before the thread below reaches sigwait stays pending and is taken then,
    // so an early stop is not lost.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DevsiteServer server(std::move(*site));
    int port = server.bind(options->port);
    if (port < 0) {
        std::cerr << "quillet-devsite: cannot listen on 127.0.0.1:" << options->port << "\n";
        return 1;
    }

    std::thread([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
        // Idle kept-alive connections hold their workers until their time-out; do not
        // keep the caller waiting for them.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Ends the process without running destructors or waiting for other threads, so a busy
        // worker cannot hold up the stop. The status is 0 because a requested stop counts as
        // success.
        _exit(0);
    }).detach();

    // std::endl flushes, so a caller reading a pipe gets the URL before listen takes over this
    // thread. The port is the one bind returned, since the option may be 0.
    std::cout << "http://127.0.0.1:" << port << "/admin.php" << std::endl;
    if (!server.listen()) {
        std::cerr << "quillet-devsite: serving stopped with an error\n";
        return 1;
    }
    return 0;
}
