#include "helper/RecoveredTexts.h"

#include "model/base/EELog.h"
#include "model/site/EEFileNameRules.h"
#include "platform/XDGFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillet::helper {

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

RecoveredTexts::RecoveredTexts() : root_(defaultRoot()), fallbacks_(defaultFallbackRoots()) {}

std::string RecoveredTexts::defaultRoot() {
    return recoveredFolders().front();
}

std::vector<std::string> RecoveredTexts::defaultFallbackRoots() {
    std::vector<std::string> roots = recoveredFolders();
    roots.erase(roots.begin());
    return roots;
}

std::string RecoveredTexts::copyName(const std::string& file, const std::string& stamp) {
    constexpr std::size_t kLongestName = 255;
    // The time stamp goes before the extension, so the copy opens like the original.
    std::string extension(pathExtension(file));
    std::string stem =
        extension.empty() ? file : file.substr(0, file.size() - extension.size() - 1);
    // Room for ".<stamp>-999" and ".<extension>".
    const std::size_t reserved = 1 + stamp.size() + 4;
    if (extension.size() + 1 + reserved > kLongestName / 2) {
        extension.clear(); // an absurd extension is not worth the room
        stem = file;
    }
    const std::size_t room =
        kLongestName - reserved - (extension.empty() ? 0 : extension.size() + 1);
    if (stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
            --cut; // never inside a character
        }
        stem.resize(cut);
    }
    return extension.empty() ? stem + "." + stamp : stem + "." + stamp + "." + extension;
}

std::optional<std::string> RecoveredTexts::keep(const std::string& volumePath, const Bytes& bytes,
                                                std::chrono::system_clock::time_point when) const {
    return keepStamped(volumePath, bytes, timeStamp(when));
}

std::optional<std::string>
RecoveredTexts::keepConflict(const std::string& volumePath, const Bytes& bytes,
                             std::chrono::system_clock::time_point when) const {
    return keepStamped(volumePath, bytes, "conflict " + timeStamp(when));
}

std::optional<std::string>
RecoveredTexts::keepBase(const std::string& volumePath, const Bytes& bytes,
                         std::chrono::system_clock::time_point when) const {
    return keepStamped(volumePath, bytes, "base " + timeStamp(when));
}

std::optional<std::string> RecoveredTexts::keepStamped(const std::string& volumePath,
                                                       const Bytes& bytes,
                                                       const std::string& stamp) const {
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
    if (auto kept = keepUnder(root_, folder, file, bytes, stamp, false)) {
        return kept;
    }
    for (const std::string& fallback : fallbacks_) {
        if (auto kept = keepUnder(fallback, folder, file, bytes, stamp, true)) {
            EELog("The recovery folder " + root_ + " could not take the copy; it went to " +
                  fallback);
            return kept;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RecoveredTexts::keepUnder(const std::string& root,
                                                     const std::string& folder,
                                                     const std::string& file, const Bytes& bytes,
                                                     const std::string& stamp,
                                                     bool sharedPlace) const {
    const std::string directory = root + "/" + safeComponent(volumeName_) + "/" + folder;
    if (!makeFolders(directory)) {
        EELog("Could not make the folder " + directory + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // A folder in a shared place (the temporary folder) must be ours alone.
    struct stat info {};
    if (sharedPlace && (::stat(root.c_str(), &info) != 0 || info.st_uid != ::getuid() ||
                        (info.st_mode & 077) != 0)) {
        EELog("Not keeping texts in " + root + ": it is not a folder of this user's alone");
        return std::nullopt;
    }
    const std::string name = copyName(file, stamp);
    const std::string extension(pathExtension(name));
    const std::string base =
        name.substr(0, name.size() - (extension.empty() ? 0 : extension.size() + 1));
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string candidate = base + (attempt > 1 ? "-" + std::to_string(attempt) : "");
        if (!extension.empty()) {
            candidate += "." + extension;
        }
        const std::string target = directory + "/" + candidate;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            EELog("Could not write " + target + ": " + std::strerror(errno));
            return std::nullopt;
        }
        const bool written = writeAll(fd, bytes);
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            EELog("Could not write " + target + ": " + std::strerror(writeError));
            ::unlink(target.c_str());
            return std::nullopt;
        }
        return target;
    }
    return std::nullopt;
}

} // namespace quillet::helper
