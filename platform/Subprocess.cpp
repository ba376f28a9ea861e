/*
 * Starts child programs with fork and exec, and feeds, reads, signals and reaps them.
 * Subprocess::start prepares streams, arguments and environment in the parent, forks, and learns
 * through a close-on-exec pipe whether the exec worked. The object then holds the parent's pipe
 * ends, the pid and, where the kernel gives one, a pidfd. The waiting methods all go through
 * poll(), which reaps the child once and keeps its status in status_; signal() sends nothing after
 * that. runProgram joins these steps into one call with a single time limit.
 */
#include "platform/Subprocess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quillet {

namespace {

// Setting the variable to -1 makes a second close harmless, which lets destructors run over
// descriptors already closed or handed on.
void closeFD(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Owns both ends, so every early return in start() releases them. Whoever takes an end over must
// leave -1 in its place.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        closeFD(read);
        closeFD(write);
    }
    bool open() {
        int fds[2];
        // Close-on-exec from the moment of creation: a child forked meanwhile by another thread
        // would otherwise keep an end open through its exec, and the reader would not see the end
        // of the data.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read = fds[0];
        write = fds[1];
        return true;
    }
};

// What the child does with one of its standard streams, prepared before fork.
struct StreamPlan {
    Subprocess::Stream kind = Subprocess::Stream::Inherit;
    Pipe pipe;
    int fileFD = -1;
    ~StreamPlan() { closeFD(fileFD); }

    // Runs in the parent, where opening files and building messages is still allowed. `error` is
    // written without a check and must not be null.
    bool prepare(Subprocess::Stream stream, const std::string& file, bool input,
                 std::string* error) {
        kind = stream;
        switch (stream) {
        case Subprocess::Stream::Inherit:
            return true;
        case Subprocess::Stream::Pipe:
            if (!pipe.open()) {
                *error = std::string("cannot make a pipe: ") + std::strerror(errno);
                return false;
            }
            return true;
        case Subprocess::Stream::Null:
            fileFD = ::open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
            break;
        case Subprocess::Stream::File:
            // Appending, so standard output and error may share one file.
            fileFD =
                ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
            break;
        }
        if (fileFD < 0) {
            *error = "cannot open " + (stream == Subprocess::Stream::Null ? "/dev/null" : file) +
                     ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // The descriptor the child puts in place of the stream; -1 to leave it.
    int childEnd(bool input) const {
        // The child reads its standard input and writes the other two, so the parent is left with
        // the opposite ends.
        if (kind == Subprocess::Stream::Pipe) {
            return input ? pipe.read : pipe.write;
        }
        return fileFD;
    }
};

// Copies the parent's entries except those unset or replaced, then appends the given ones. With
// LANG set to "C", an inherited "LANG=en" is dropped and "LANG=C" added, so the name appears once.
// A name both unset and given ends up set, because the second loop does not look at the unset
// list.
std::vector<std::string> childEnvironment(const Subprocess::Options& options) {
    std::vector<std::string> result;
    auto overridden = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool unset =
            std::find(options.unsetEnvironment.begin(), options.unsetEnvironment.end(), name) !=
            options.unsetEnvironment.end();
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const auto& pair) { return pair.first == name; });
        return unset || replaced;
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!overridden(*entry)) {
            result.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : options.environment) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers lead into the strings themselves, so `texts` must stay alive and unchanged while
// they are used. execve finds the end of the array by the closing null.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls from here to the exec: the parent may run other threads,
// whose locks (malloc's among them) the child inherits held.
[[noreturn]] void runChild(const char* path, char* const* argv, char* const* envp,
                           const int streams[3], int parentDeathSignal, pid_t parent,
                           const char* workingDirectory, int reportFD) {
    // The parent may end between fork and prctl, and then no signal would come. Comparing the
    // parent's pid with the one noted before fork catches that.
    if (parentDeathSignal != 0) {
        ::prctl(PR_SET_PDEATHSIG, parentDeathSignal);
        if (::getppid() != parent) {
            ::_exit(127); // the parent is already gone
        }
    }
    // Moved above 2 first, so that putting one in place cannot close another.
    int moved[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        if (streams[i] >= 0) {
            // F_DUPFD_CLOEXEC picks a free number from 3 up. If a pipe end had been given number
            // 1, putting another stream at 1 would otherwise destroy it. These copies close at
            // exec, while those made by dup2 at 0 to 2 stay open.
            moved[i] = ::fcntl(streams[i], F_DUPFD_CLOEXEC, 3);
        }
    }
    int failure = 0;
    for (int i = 0; i < 3 && failure == 0; ++i) {
        if (moved[i] >= 0 && ::dup2(moved[i], i) < 0) {
            failure = errno;
        }
    }
    // Files for the streams were opened before fork, so their relative names do not depend on this
    // folder.
    if (failure == 0 && workingDirectory != nullptr && ::chdir(workingDirectory) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        ::execve(path, argv, envp);
        // Reached only when execve failed, since a successful one does not return.
        failure = errno;
    }
    // Sends errno as one raw int. After a successful exec nothing is written: the pipe's end
    // closes by itself and the parent reads zero bytes.
    ssize_t ignored = ::write(reportFD, &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
}

} // namespace

std::optional<std::string> findExecutable(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? std::optional<std::string>(name) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // "<=" lets an empty last element count, and an empty element means the current folder.
    // "/bin:" is 5 long: the first round tries "/bin", the second starts at 5 and tries ".", and
    // then start is 6 and the loop ends.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::unique_ptr<Subprocess> Subprocess::start(const Options& options, std::string* error) {
    std::string ignoredError;
    // Gives the code below one string to write to, whether or not the caller asked for the reason.
    std::string& why = error != nullptr ? *error : ignoredError;
    if (options.arguments.empty()) {
        why = "no program named";
        return nullptr;
    }
    const std::optional<std::string> path = findExecutable(options.arguments.front());
    if (!path) {
        why = options.arguments.front() + ": no such program";
        return nullptr;
    }
    StreamPlan streams[3];
    if (!streams[0].prepare(options.standardInput, {}, true, &why) ||
        !streams[1].prepare(options.standardOutput, options.standardOutputFile, false, &why) ||
        !streams[2].prepare(options.standardError, options.standardErrorFile, false, &why)) {
        return nullptr;
    }
    Pipe report;
    if (!report.open()) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }

    // Everything that allocates happens before fork. The copies are needed because execve takes
    // pointers to non-const characters.
    std::vector<std::string> arguments = options.arguments;
    std::vector<std::string> environment = childEnvironment(options);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    const int childStreams[3] = {streams[0].childEnd(true), streams[1].childEnd(false),
                                 streams[2].childEnd(false)};
    const char* workingDirectory =
        options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    // Taken before fork: in the child, getpid would give the child's own number.
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0) {
        why =
            std::string("cannot start ") + options.arguments.front() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (child == 0) {
        runChild(path->c_str(), argv.data(), envp.data(), childStreams, options.parentDeathSignal,
                 parent, workingDirectory, report.write);
    }

    std::unique_ptr<Subprocess> process(new Subprocess());
    process->pid_ = child;
    // The parent's copy of the writing end must go first, or the read below would wait for ever
    // after a successful exec.
    closeFD(report.write);
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report.read, &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    // A whole int means that the child failed before or at exec and is exiting. It is reaped here,
    // because the caller gets no object to do it with.
    if (got == static_cast<ssize_t>(sizeof childError)) {
        process->wait();
        why = "cannot start " + *path + ": " + std::strerror(childError);
        return nullptr;
    }
    // The child has not been reaped here yet, so the pid still stands for it. When the call fails,
    // pidfd_ is -1 and the waits fall back to short sleeps.
    const long pidfd = ::syscall(SYS_pidfd_open, child, 0);
    process->pidfd_ = pidfd >= 0 ? static_cast<int>(pidfd) : -1;
    if (process->pidfd_ >= 0) {
        ::fcntl(process->pidfd_, F_SETFD, FD_CLOEXEC);
    }
    // Moves the parent's end out of the plan; the -1 left behind stops the plan's destructor from
    // closing it. The child's ends stay in the plans and close when start() returns, which is what
    // lets a reader here see the end of the child's output.
    auto take = [](StreamPlan& plan, bool input) {
        if (plan.kind != Stream::Pipe) {
            return -1;
        }
        int& end = input ? plan.pipe.write : plan.pipe.read;
        const int fd = end;
        end = -1;
        return fd;
    };
    process->stdin_ = take(streams[0], true);
    process->stdout_ = take(streams[1], false);
    process->stderr_ = take(streams[2], false);
    return process;
}

Subprocess::~Subprocess() {
    closeFD(stdin_);
    closeFD(stdout_);
    closeFD(stderr_);
    poll(); // a child that has ended leaves no zombie
    closeFD(pidfd_);
}

bool Subprocess::writeToStandardInput(std::string_view bytes) {
    // A child that has closed its end (or ended) must not end this process with SIGPIPE:
    // the signal is held back for this thread during the write, and one the write
    // raised is taken off again, so the caller just sees the failure.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    // A SIGPIPE that was already waiting is not ours to remove, so it is noted before the write
    // can add one.
    const bool alreadyPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    bool broken = false;
    while (!bytes.empty()) {
        // Checked inside the loop, so writing no bytes succeeds even without a pipe.
        if (stdin_ < 0) {
            ok = false;
            break;
        }
        const ssize_t written = ::write(stdin_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            broken = errno == EPIPE;
            ok = false;
            break;
        }
        // A pipe may take only part of the bytes; the rest goes in the next round.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The signal must be taken off before the old mask returns, or it would be delivered at that
    // moment. The zero timeout keeps this from blocking when none is pending.
    if (broken && !alreadyPending) {
        const struct timespec noWait {};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

void Subprocess::closeStandardInput() {
    closeFD(stdin_);
}

void Subprocess::closeStandardError() {
    closeFD(stderr_);
}

bool Subprocess::signal(int signalNumber) {
    // Once the child is reaped, the kernel may give its pid to another process, which must not get
    // the signal.
    if (pid_ <= 0 || status_) {
        return false;
    }
    return ::kill(pid_, signalNumber) == 0;
}

std::optional<int> Subprocess::poll() {
    // waitpid hands out a status only once, so later calls answer from the kept value.
    if (status_ || pid_ <= 0) {
        return status_;
    }
    int status = 0;
    pid_t done = 0;
    do {
        // WNOHANG gives 0 while the child runs; status_ then stays empty and the caller gets
        // nullopt.
        done = ::waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid_) {
        status_ = status;
    } else if (done < 0) {
        status_ = -1; // reaped elsewhere: nothing more can be learnt
    }
    return status_;
}

std::optional<int> Subprocess::waitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls before looking at the clock, so a zero timeout still reports a child that has ended.
    while (!poll()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        if (pidfd_ >= 0) {
            // The result of this wait is not needed, as the loop asks poll() again anyway. One
            // wait lasts at most 1000 ms: a limit of 2500 ms is spent as 1000, 1000 and 500.
            pollfd ready{pidfd_, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    return status_;
}

int Subprocess::wait() {
    while (!poll()) {
        if (pidfd_ >= 0) {
            pollfd ready{pidfd_, POLLIN, 0};
            ::poll(&ready, 1, 1000);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return *status_;
}

int Subprocess::stop(std::chrono::milliseconds grace) {
    // Each step is skipped if the child has already ended. The final wait() reaps it after SIGKILL
    // as well, so no zombie is left.
    if (!poll()) {
        terminate();
        if (!waitFor(grace)) {
            kill();
        }
    }
    return wait();
}

std::string Subprocess::readStandardOutput(std::chrono::milliseconds timeout) {
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    // Without a pipe the loop does not run and the result is empty. On a timeout the pipe stays
    // open and what was read so far is returned, so a later call can go on from there.
    while (stdout_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{stdout_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        const ssize_t got = ::read(stdout_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // End of data or a read error: closing sets stdout_ to -1, and later calls return at
            // once.
            closeFD(stdout_);
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
    return output;
}

bool ProgramOutput::exitedWith(int code) const {
    // An exit with code 3 is the wait status 0x0300. The -1 kept for a child reaped elsewhere does
    // not count as a normal exit, so it matches no code.
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

std::optional<ProgramOutput> runProgram(const std::vector<std::string>& arguments,
                                        std::chrono::milliseconds timeout) {
    Subprocess::Options options;
    options.arguments = arguments;
    options.standardOutput = Subprocess::Stream::Pipe;
    options.standardError = Subprocess::Stream::Null;
    std::unique_ptr<Subprocess> process = Subprocess::start(options);
    if (!process) {
        return std::nullopt;
    }
    const auto started = std::chrono::steady_clock::now();
    ProgramOutput result;
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
    // would not end.
    result.output = process->readStandardOutput(timeout);
    // Both steps share one limit. Of 5000 ms, a read that took 1200 leaves 3800 for the wait; an
    // overrun is raised to 0, which still checks once.
    const auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started);
    std::optional<int> status = process->waitFor(std::max(left, std::chrono::milliseconds(0)));
    if (!status) {
        // SIGTERM, then SIGKILL after 100 ms. The output collected so far is dropped with the
        // nullopt.
        process->stop(std::chrono::milliseconds(100));
        return std::nullopt;
    }
    result.status = *status;
    return result;
}

} // namespace quillet
