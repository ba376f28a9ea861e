#pragma once

#include <string>

namespace quillet {

// Sends every log line to syslog (ident = the program's name) and to standard error.
void installSystemLog(const std::string& programName);

} // namespace quillet
