#pragma once

// Starts build/bin/quillet-devsite on a free port of 127.0.0.1 for one test or
// benchmark and stops it again (SIGTERM, then SIGKILL after 5 seconds) when the
// object goes away. The site is told to die with the thread that started it, so a
// test program killed by its time-out leaves no site behind; start it on a thread
// that lives as long as the object.
//
// The steering calls report a failure to GoogleTest when the site cannot be reached
// or refuses the request, so a test does not go on against a site in an unknown state.

#include "platform/Subprocess.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillet::test {

class DevsiteProcess {
  public:
    // The arguments go to quillet-devsite after "--port 0".
    explicit DevsiteProcess(std::vector<std::string> arguments = {});
    ~DevsiteProcess();
    DevsiteProcess(const DevsiteProcess&) = delete;
    DevsiteProcess& operator=(const DevsiteProcess&) = delete;

    // True once the site has printed its URL.
    bool running() const { return port_ > 0; }
    // "http://127.0.0.1:<port>/admin.php"; empty when the site did not start.
    const std::string& cpURL() const { return cpURL_; }
    // "http://127.0.0.1:<port>"
    const std::string& baseURL() const { return baseURL_; }
    int port() const { return port_; }
    pid_t pid() const;

    // POST /_devsite/control; the site's answer ({"success", "settings"}).
    nlohmann::json control(const nlohmann::json& settings) const;
    // POST /_devsite/seed: replaces the whole site.
    nlohmann::json seed(const nlohmann::json& seed) const;
    // GET /_devsite/state: the site with plain-text data, sessions and settings.
    nlohmann::json state() const;
    // GET /_devsite/log: the module commands received, oldest first.
    nlohmann::json commandLog() const;
    // POST /_devsite/log/clear.
    void clearCommandLog() const;

    // Stops the site and returns its exit status (as waitpid reports it); -1 when it
    // was not running. The destructor stops it when this was not called.
    int stop();

  private:
    nlohmann::json call(const std::string& method, const std::string& path,
                        const std::string& body) const;

    std::unique_ptr<Subprocess> process_;
    int port_ = 0;
    std::string cpURL_;
    std::string baseURL_;
};

} // namespace quillet::test
