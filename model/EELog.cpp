/*
 * Passes log lines to the installed sink, or to standard error while there is none.
 */
#include "EELog.h"

#include <cstdio>
#include <mutex>

namespace quillet {
namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& sinkSlot() {
    static LogSink sink;
    return sink;
}
} // namespace

void EELog(const std::string& line) {
    LogSink sink;
    {
        // Only the copy is made under the lock; the sink runs outside it, so it may itself log
        // without a deadlock. A sink just replaced may therefore still receive a line.
        std::lock_guard lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

} // namespace quillet
