#pragma once

// A real GNOME Keyring for one test program: gnome-keyring-daemon (secrets component
// only) on the test's private session bus, with its keyring files in a temporary
// folder and the login keyring unlocked by a password on its standard input. Stopped by
// its pid when the object goes away.

#include "platform/Subprocess.h"

#include <memory>
#include <string>

namespace quillet::test {

class KeyringDaemon {
  public:
    // `folder`: where the keyrings live (its "keyrings" subfolder); made when missing.
    explicit KeyringDaemon(const std::string& folder);
    ~KeyringDaemon();
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    // True once org.freedesktop.secrets has an owner on the session bus.
    bool running() const { return running_; }
    const std::string& error() const { return error_; }

  private:
    std::unique_ptr<Subprocess> process_;
    bool running_ = false;
    std::string error_;
};

// True when the session bus has an owner for the name.
bool busNameHasOwner(const std::string& name);

} // namespace quillet::test
