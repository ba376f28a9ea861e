#include "platform/SystemLog.h"

#include "model/base/EELog.h"

#include <cstdio>
#include <syslog.h>

namespace quillet {

void installSystemLog(const std::string& programName) {
    // openlog keeps the pointer, so the ident must live as long as the process.
    static std::string ident;
    ident = programName;
    openlog(ident.c_str(), LOG_PID, LOG_USER);
    setLogSink([](const std::string& line) {
        syslog(LOG_NOTICE, "%s", line.c_str());
        std::fprintf(stderr, "%s: %s\n", ident.c_str(), line.c_str());
    });
}

} // namespace quillet
