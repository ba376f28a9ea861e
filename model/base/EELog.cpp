#include "model/base/EELog.h"

#include "model/base/SharedUtilities.h"

#include <algorithm>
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

void EELog(const std::string& text) {
    // One call is one line, whatever the text holds: a name or an answer from a site
    // cannot start a line of its own (or steer a terminal), nor make one without end.
    constexpr std::size_t kLongestLine = 4096;
    const bool plain =
        text.size() <= kLongestLine && std::none_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        });
    const std::string line = plain ? text : loggableText(text, kLongestLine);
    LogSink sink;
    {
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
