#pragma once

#include "platform/Subprocess.h"

#include <QObject>
#include <QString>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace quillet {

// A started program whose end the event loop learns of (through its pidfd), and whose
// standard error, when piped, is read line by line as it comes. Signals run on the
// thread of the object.
class WatchedProcess : public QObject {
    Q_OBJECT
  public:
    // Nullptr, with the reason in `error`, when the program cannot be started.
    // `forwardStandardError`: piped lines are also written to this program's own
    // standard error, so they are not lost.
    static std::unique_ptr<WatchedProcess> start(const Subprocess::Options& options,
                                                 std::string* error = nullptr,
                                                 bool forwardStandardError = false);
    ~WatchedProcess() override;

    Subprocess& process() { return *process_; }
    pid_t pid() const { return process_->pid(); }
    bool running() const { return !finished_; }
    // The last line of standard error that was not blank; empty when none.
    const QString& lastErrorLine() const { return lastErrorLine_; }
    // SIGTERM while it runs.
    bool terminate();

  signals:
    void standardErrorLine(const QString& line);
    // The wait status; the process has been reaped, its standard error read to the end.
    void finished(int waitStatus);

  private:
    WatchedProcess() = default;
    void readStandardError(bool toEnd);
    void checkExit();

    std::unique_ptr<Subprocess> process_;
    QSocketNotifier* exitNotifier_ = nullptr;
    QSocketNotifier* errorNotifier_ = nullptr;
    QTimer* exitPoll_ = nullptr;
    std::string pendingError_;
    QString lastErrorLine_;
    bool forward_ = false;
    bool finished_ = false;
};

} // namespace quillet
