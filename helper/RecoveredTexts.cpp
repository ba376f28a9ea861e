#include "RecoveredTexts.h"

#include "EEFileNameRules.h"
#include "EELog.h"
#include "XDGFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillet {

namespace {
// A path component that cannot climb out of the folder or name a hidden one by accident.
std::string safeComponent(std::string text) {
    for (char& c : text) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    if (text.empty() || text == "." || text == "..") {
        return "_";
    }
    return text;
}

std::string timeStamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool writeAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return ::fsync(fd) == 0;
}
} // namespace

RecoveredTexts::RecoveredTexts() : root_(defaultRoot()) {}

std::string RecoveredTexts::defaultRoot() {
    return applicationSupportFolder() + "/Recovered";
}

std::optional<std::string> RecoveredTexts::keep(const std::string& volumePath, const Bytes& bytes,
                                                std::chrono::system_clock::time_point when) const {
    // "/folder/file" as the volume shows it; deeper paths keep their last name.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < volumePath.size()) {
        const std::size_t slash = volumePath.find('/', start);
        const std::size_t end = slash == std::string::npos ? volumePath.size() : slash;
        if (end > start) {
            parts.push_back(volumePath.substr(start, end - start));
        }
        start = end + 1;
    }
    const std::string file = safeComponent(parts.empty() ? std::string() : parts.back());
    const std::string folder = safeComponent(parts.size() >= 2 ? parts[parts.size() - 2] : "");
    const std::string directory = root_ + "/" + safeComponent(volumeName_) + "/" + folder;
    if (!makeFolders(directory)) {
        EELog("Could not make the folder " + directory + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // The time stamp goes before the extension, so the copy opens like the original.
    const std::string extension(pathExtension(file));
    const std::string stem =
        extension.empty() ? file : file.substr(0, file.size() - extension.size() - 1);
    const std::string stamped = stem + "." + timeStamp(when);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string name = stamped + (attempt > 1 ? "-" + std::to_string(attempt) : "");
        if (!extension.empty()) {
            name += "." + extension;
        }
        const std::string target = directory + "/" + name;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            EELog("Could not write " + target + ": " + std::strerror(errno));
            return std::nullopt;
        }
        const bool written = writeAll(fd, bytes);
        ::close(fd);
        if (!written) {
            EELog("Could not write " + target + ": " + std::strerror(errno));
            ::unlink(target.c_str());
            return std::nullopt;
        }
        return target;
    }
    return std::nullopt;
}

} // namespace quillet
