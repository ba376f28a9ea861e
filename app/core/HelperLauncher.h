#pragma once

#include "platform/WatchedProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace quillet::manager {

// Starts quillet-fuse-helper for a profile: the arguments after the program, and
// `input` written to its standard input, which is then closed; `noticeToken`, when not
// empty, goes in its environment for its notices to carry. Its standard error is
// piped (and passed on to ours), so the last line it wrote can be shown.
class HelperLauncher {
  public:
    virtual ~HelperLauncher() = default;
    virtual std::unique_ptr<WatchedProcess> launch(const std::vector<std::string>& arguments,
                                                   const std::string& input,
                                                   const std::string& noticeToken,
                                                   std::string* error) = 0;
};

// The helper program beside our own executable (or another program, for tests).
class ProgramHelperLauncher : public HelperLauncher {
  public:
    // The default: "quillet-fuse-helper" in the folder of the running executable.
    ProgramHelperLauncher();
    explicit ProgramHelperLauncher(std::string program) : program_(std::move(program)) {}

    std::unique_ptr<WatchedProcess> launch(const std::vector<std::string>& arguments,
                                           const std::string& input, const std::string& noticeToken,
                                           std::string* error) override;
    const std::string& program() const { return program_; }

    // The folder that holds the running executable.
    static std::string executableFolder();

  private:
    std::string program_;
};

} // namespace quillet::manager
