/*
 * Finds the helper program next to the running executable and starts it with its input piped in.
 * The constructor settles the program's path once; each launch() builds the options, starts the
 * process, writes the input and closes the pipe before handing the process to the caller.
 */
#include "app/core/HelperLauncher.h"

#include "model/base/HelperNotifications.h"

#include <cstdlib>
#include <unistd.h>

namespace quillet::manager {

std::string ProgramHelperLauncher::executableFolder() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return ".";
    }
    // readlink adds no terminating zero, so the length bounds the text. "/opt/q/bin/quillet" ends
    // up as "/opt/q/bin".
    std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

ProgramHelperLauncher::ProgramHelperLauncher()
    : program_(executableFolder() + "/quillet-fuse-helper") {}

std::unique_ptr<WatchedProcess>
ProgramHelperLauncher::launch(const std::vector<std::string>& arguments, const std::string& input,
                              const std::string& noticeToken, std::string* error) {
    Subprocess::Options options;
    options.arguments.push_back(program_);
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    if (!noticeToken.empty()) {
        options.environment.emplace_back(kNoticeTokenVariable, noticeToken);
    }
    options.standardInput = Subprocess::Stream::Pipe;
    options.standardError = Subprocess::Stream::Pipe;
    std::unique_ptr<WatchedProcess> process = WatchedProcess::start(options, error, true);
    if (!process) {
        return nullptr;
    }
    // A helper that ends before reading it leaves a closed pipe; the site manager
    // ignores SIGPIPE, so that is a failed write, not the end of the program.
    process->process().writeToStandardInput(input);
    // Closing gives the helper an end of file, so one that reads its input to the end does not
    // wait for more.
    process->process().closeStandardInput();
    return process;
}

} // namespace quillet::manager
