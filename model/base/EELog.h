#pragma once

#include <functional>
#include <string>

namespace quillet {

// One call writes one line. The programs install a sink that writes to syslog and
// standard error; until then lines go to standard error. There are no levels.
// No line may carry a password, the host details or a request body.
using LogSink = std::function<void(const std::string& line)>;

void EELog(const std::string& line);
// Installs a sink and returns the previous one (tests capture lines this way).
LogSink setLogSink(LogSink sink);

} // namespace quillet
