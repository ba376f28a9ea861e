#include "model/base/SystemVersion.h"

#include "model/base/EELog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/utsname.h>

namespace quillet {

// --- System version ---

bool systemVersionFromRelease(std::string_view release, int& major, int& minor, int& bugFix) {
    std::array<int, 3> parts{0, 0, 0};
    std::size_t i = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        const char* begin = release.data() + i;
        const char* end = release.data() + release.size();
        int value = 0;
        const auto result = std::from_chars(begin, end, value);
        if (result.ec != std::errc() || value < 0) {
            if (part == 0) {
                return false; // no leading number at all
            }
            break;
        }
        parts[part] = value;
        i = static_cast<std::size_t>(result.ptr - release.data());
        if (i >= release.size() || release[i] != '.') {
            break;
        }
        ++i;
    }
    major = parts[0];
    minor = parts[1];
    bugFix = parts[2];
    return true;
}

void systemVersionMajorMinorBugFix(int* major, int* minor, int* bugFix) {
    int versionMajor = 10;
    int versionMinor = 0;
    int versionBugFix = 0;
    struct utsname names {};
    long error = 0;
    if (uname(&names) != 0) {
        error = errno;
    } else if (!systemVersionFromRelease(names.release, versionMajor, versionMinor,
                                         versionBugFix)) {
        error = EINVAL;
    }
    if (error != 0) {
        EELog("Unable to obtain system version: " + std::to_string(error));
        versionMajor = 10;
        versionMinor = 0;
        versionBugFix = 0;
    }
    if (major) {
        *major = versionMajor;
    }
    if (minor) {
        *minor = versionMinor;
    }
    if (bugFix) {
        *bugFix = versionBugFix;
    }
}

} // namespace quillet
