#include "helper/FWKLocalFiles.h"

#include "model/site/EEPath.h"
#include "platform/XDGFolders.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::helper {

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // close(2)'s own answer: a delayed write error shows here.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : -errno;
    }

  private:
    int fd_;
};

std::string topComponent(const std::string& path) {
    const std::size_t end = path.find('/', 1);
    return path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

bool writeAll(int fd, const char* bytes, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

} // namespace

FWKLocalFiles::FWKLocalFiles(std::string root) : root_(std::move(root)) {}

std::string FWKLocalFiles::defaultRoot(const std::string& volumeName) {
    std::string name = volumeName;
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        name = "Quillet";
    }
    return applicationSupportFolder() + "/Local/" + name;
}

std::string FWKLocalFiles::onDisk(const std::string& path) const {
    if (root_.empty()) {
        return {}; // names nothing: every call on it fails
    }
    return path == "/" ? root_ : root_ + path;
}

int FWKLocalFiles::noRoot() {
    return -EROFS;
}

bool FWKLocalFiles::counts(const std::string& path) const {
    if (root_.empty() || path.empty() || path == "/") {
        return false;
    }
    return !topNameRule_ || topNameRule_(topComponent(path)) ||
           path.find('/', 1) != std::string::npos;
}

bool FWKLocalFiles::hasFile(const std::string& path) const {
    struct stat info {};
    return counts(path) && ::lstat(onDisk(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FWKLocalFiles::hasFolder(const std::string& path) const {
    struct stat info {};
    if (path.find('/', 1) == std::string::npos && topNameRule_ &&
        !topNameRule_(topComponent(path))) {
        return false; // a group's mirror, not a folder of its own
    }
    return counts(path) && ::lstat(onDisk(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<FWKLocalFiles::Attributes> FWKLocalFiles::attributes(const std::string& path) const {
    struct stat info {};
    if (!counts(path) || ::lstat(onDisk(path).c_str(), &info) != 0) {
        return std::nullopt;
    }
    Attributes attributes;
    attributes.directory = S_ISDIR(info.st_mode);
    attributes.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    attributes.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return attributes;
}

int FWKLocalFiles::makeParents(const std::string& path) {
    if (root_.empty()) {
        return noRoot();
    }
    // The root and every folder on the way, the user's alone where they are made.
    const std::string target = onDisk(parentOfVolumePath(path));
    for (std::size_t at = 1; at <= target.size(); ++at) {
        if (at == target.size() || target[at] == '/') {
            if (::mkdir(target.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) {
                return -errno;
            }
        }
    }
    return 0;
}

int FWKLocalFiles::create(const std::string& path, const Bytes& bytes) {
    if (const int made = makeParents(path); made != 0) {
        return made;
    }
    Descriptor fd(
        ::open(onDisk(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        return -errno;
    }
    if (!writeAll(fd.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0)) {
        return -errno;
    }
    return fd.close();
}

long FWKLocalFiles::write(const std::string& path, const char* bytes, std::size_t size,
                          std::uint64_t offset) {
    Descriptor fd(::open(onDisk(path).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        return -errno;
    }
    if (!writeAll(fd.get(), bytes, size, offset)) {
        return -errno;
    }
    if (const int closed = fd.close(); closed != 0) {
        return closed;
    }
    return static_cast<long>(size);
}

long FWKLocalFiles::read(const std::string& path, char* buffer, std::size_t size,
                         std::uint64_t offset) const {
    Descriptor fd(::open(onDisk(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        return -errno;
    }
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read =
            ::pread(fd.get(), buffer + got, size - got, static_cast<off_t>(offset + got));
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return static_cast<long>(got);
}

int FWKLocalFiles::truncate(const std::string& path, std::uint64_t size) {
    return ::truncate(onDisk(path).c_str(), static_cast<off_t>(size)) == 0 ? 0 : -errno;
}

std::optional<Bytes> FWKLocalFiles::bytes(const std::string& path) const {
    const std::optional<Attributes> about = attributes(path);
    if (!about || about->directory) {
        return std::nullopt;
    }
    Bytes content(about->size);
    const long got = read(path, reinterpret_cast<char*>(content.data()), content.size(), 0);
    if (got < 0) {
        return std::nullopt;
    }
    content.resize(static_cast<std::size_t>(got));
    return content;
}

int FWKLocalFiles::removeFile(const std::string& path) {
    return ::unlink(onDisk(path).c_str()) == 0 ? 0 : -errno;
}

int FWKLocalFiles::makeFolder(const std::string& path) {
    if (const int made = makeParents(path); made != 0) {
        return made;
    }
    if (::mkdir(onDisk(path).c_str(), 0700) != 0 && errno != EEXIST) {
        return -errno;
    }
    return 0;
}

int FWKLocalFiles::removeFolder(const std::string& path) {
    return ::rmdir(onDisk(path).c_str()) == 0 ? 0 : -errno;
}

int FWKLocalFiles::move(const std::string& from, const std::string& to) {
    if (const int made = makeParents(to); made != 0) {
        return made;
    }
    return ::rename(onDisk(from).c_str(), onDisk(to).c_str()) == 0 ? 0 : -errno;
}

std::vector<std::string> FWKLocalFiles::namesIn(const std::string& folder) const {
    std::vector<std::string> names;
    DIR* directory = ::opendir(onDisk(folder).c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = childOfVolumePath(folder, name);
        if (hasFile(path) || hasFolder(path)) {
            names.push_back(name);
        }
    }
    ::closedir(directory);
    return names;
}

std::vector<std::string> FWKLocalFiles::filesBelow(const std::string& folder) const {
    std::vector<std::string> files;
    std::vector<std::string> pending = {folder};
    while (!pending.empty()) {
        const std::string at = pending.back();
        pending.pop_back();
        DIR* directory = ::opendir(onDisk(at).c_str());
        if (directory == nullptr) {
            continue;
        }
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = childOfVolumePath(at, name);
            struct stat info {};
            if (::lstat(onDisk(path).c_str(), &info) != 0) {
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                pending.push_back(path);
            } else if (S_ISREG(info.st_mode)) {
                files.push_back(path);
            }
        }
        ::closedir(directory);
    }
    return files;
}

} // namespace quillet::helper
