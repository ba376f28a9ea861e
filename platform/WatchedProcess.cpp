/*
 * Runs a child program under the Qt event loop. start() launches it through Subprocess and ties
 * its descriptors to notifiers, so readStandardError() runs as output arrives and checkExit() when
 * the process may have ended. Bytes gather in pendingError_ until a line is whole. checkExit()
 * drains the pipe before it emits finished, so the last standardErrorLine signals come first.
 */
#include "platform/WatchedProcess.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillet {

std::unique_ptr<WatchedProcess> WatchedProcess::start(const Subprocess::Options& options,
                                                      std::string* error,
                                                      bool forwardStandardError) {
    std::unique_ptr<Subprocess> process = Subprocess::start(options, error);
    if (!process) {
        return nullptr;
    }
    std::unique_ptr<WatchedProcess> watched(new WatchedProcess());
    watched->process_ = std::move(process);
    watched->forward_ = forwardStandardError;
    WatchedProcess* self = watched.get();
    // Non-blocking mode is required: readStandardError() reads until nothing is left, and a
    // blocking read on an empty pipe would stall the event loop.
    if (const int fd = self->process_->standardErrorFD(); fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        self->errorNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, self);
        connect(self->errorNotifier_, &QSocketNotifier::activated, self,
                [self] { self->readStandardError(false); });
    }
    if (const int fd = self->process_->exitNotifierFD(); fd >= 0) {
        self->exitNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, self);
        connect(self->exitNotifier_, &QSocketNotifier::activated, self,
                [self] { self->checkExit(); });
    } else {
        // A kernel without pidfds: look now and then.
        self->exitPoll_ = new QTimer(self);
        connect(self->exitPoll_, &QTimer::timeout, self, [self] { self->checkExit(); });
        self->exitPoll_->start(100);
    }
    return watched;
}

WatchedProcess::~WatchedProcess() = default;

// finished_ is tested first because the system may give a reaped child's pid to another process.
bool WatchedProcess::terminate() {
    return !finished_ && process_->terminate();
}

void WatchedProcess::readStandardError(bool toEnd) {
    const int fd = process_->standardErrorFD();
    if (fd < 0) {
        return;
    }
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A negative result, such as EAGAIN on an empty pipe, ends this round but leaves the
        // notifier enabled unless toEnd is set.
        if (got <= 0) {
            // At the end (got == 0) the pipe stays open: its notifier goes quiet.
            if (got == 0 || toEnd) {
                if (errorNotifier_ != nullptr) {
                    errorNotifier_->setEnabled(false);
                }
            }
            break;
        }
        pendingError_.append(buffer, static_cast<std::size_t>(got));
    }
    // With "a\nb" pending, "a" is emitted and "b" waits for its line break; toEnd emits "b" as it
    // stands.
    std::size_t newline = 0;
    while ((newline = pendingError_.find('\n')) != std::string::npos ||
           (toEnd && !pendingError_.empty())) {
        const std::string line =
            newline == std::string::npos ? pendingError_ : pendingError_.substr(0, newline);
        pendingError_.erase(0, newline == std::string::npos ? std::string::npos : newline + 1);
        if (forward_) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        // Decoding whole lines keeps a UTF-8 character split between two reads intact.
        const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        if (!text.trimmed().isEmpty()) {
            lastErrorLine_ = text.trimmed();
        }
        emit standardErrorLine(text);
    }
}

void WatchedProcess::checkExit() {
    if (finished_) {
        return;
    }
    const std::optional<int> status = process_->poll();
    if (!status) {
        return;
    }
    // Set before the final drain, so slots for the last lines already see running() as false and a
    // nested checkExit() returns at once.
    finished_ = true;
    if (exitNotifier_ != nullptr) {
        exitNotifier_->setEnabled(false);
    }
    if (exitPoll_ != nullptr) {
        exitPoll_->stop();
    }
    // Whatever the program wrote before it ended is in the pipe now.
    readStandardError(true);
    emit finished(*status);
}

} // namespace quillet
