#pragma once

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quillet {

// Starts another program; the one way every program here does it. Safe in a process
// that runs other threads: everything the child needs (argument and environment
// arrays, the resolved program path) is made before fork, and the child makes only
// async-signal-safe calls before exec. A program that cannot be started is reported
// by start() itself (the child tells the parent the exec's errno through a pipe), not
// as a child that exits with 127.
//
// The object owns the child's pipes and its pid. Its destructor closes the pipes and
// reaps the child when it has ended; it never sends a signal: ending a child is the
// owner's decision (terminate(), kill()).
class Subprocess {
  public:
    enum class Stream {
        Inherit, // the parent's own
        Pipe,    // a pipe whose other end the object holds
        Null,    // /dev/null
        File,    // the file named in `...File`, made empty first (mode 0600)
    };

    struct Options {
        // arguments[0] is the program: a path, or a name looked up on PATH.
        std::vector<std::string> arguments;
        // Added to (or replacing in) the parent's environment.
        std::vector<std::pair<std::string, std::string>> environment;
        // Names removed from the child's environment.
        std::vector<std::string> unsetEnvironment;
        Stream standardInput = Stream::Null;
        Stream standardOutput = Stream::Inherit;
        Stream standardError = Stream::Inherit;
        std::string standardOutputFile;
        std::string standardErrorFile;
        // The child gets this signal when the thread that started it ends (Linux
        // PR_SET_PDEATHSIG); 0 for none. Tests use it so no child outlives a killed test.
        int parentDeathSignal = 0;
        // Working directory of the child; empty keeps the parent's.
        std::string workingDirectory;
    };

    // Nullptr, with the reason in `error`, when the program cannot be started.
    static std::unique_ptr<Subprocess> start(const Options& options, std::string* error = nullptr);

    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    pid_t pid() const { return pid_; }

    // The parent's ends of piped streams; -1 when not piped or closed.
    int standardInputFD() const { return stdin_; }
    int standardOutputFD() const { return stdout_; }
    int standardErrorFD() const { return stderr_; }

    // Writes all of `bytes` to the child's standard input (blocking); false when it
    // is not piped or the child has closed it.
    bool writeToStandardInput(std::string_view bytes);
    void closeStandardInput();
    // Closes our end of a piped standard error: the child's next write to it fails.
    void closeStandardError();

    // A descriptor that becomes readable when the child ends (a pidfd), for event
    // loops; -1 when the kernel offers none. Owned by the object.
    int exitNotifierFD() const { return pidfd_; }

    // Sends a signal to the child (only while it has not been reaped).
    bool terminate() { return signal(SIGTERM); }
    bool kill() { return signal(SIGKILL); }
    bool signal(int signalNumber);

    // The child's wait status once it has ended (reaping it), else nullopt.
    std::optional<int> poll();
    // Waits at most `timeout` for the child to end; its wait status, or nullopt.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    // Waits for the child to end, however long it takes.
    int wait();
    // SIGTERM, then SIGKILL when it has not ended within `grace`; the wait status.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    bool running() { return !poll().has_value(); }
    std::optional<int> exitStatus() const { return status_; }

    // Reads everything the child writes to a piped standard output until it closes
    // it or `timeout` passes.
    std::string readStandardOutput(std::chrono::milliseconds timeout);

  private:
    Subprocess() = default;

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::optional<int> status_;
};

// The program's full path, found as exec would (a name with "/" is taken as it is);
// nullopt when there is none that this user may run.
std::optional<std::string> findExecutable(const std::string& name);

// Runs a program to its end and collects its standard output (standard error is
// dropped, standard input is empty). Nullopt when it cannot start or does not end
// within `timeout` (it is then killed).
struct ProgramOutput {
    int status = 0; // wait status
    std::string output;
    bool exitedWith(int code) const;
};
std::optional<ProgramOutput> runProgram(const std::vector<std::string>& arguments,
                                        std::chrono::milliseconds timeout);

} // namespace quillet
