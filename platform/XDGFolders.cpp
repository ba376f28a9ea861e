/*
 * Finds the user's folders from the environment, with fallbacks, and provides the file operations
 * used on them. absoluteVariable() filters each XDG variable, and dataHome() feeds
 * applicationSupportFolder(), which heads the list from recoveredFolders(). The path functions
 * create nothing. writeFileAtomically() needs its target folder to exist, so makeFolders() has to
 * come first.
 */
#include "platform/XDGFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

std::optional<std::string> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, its first character being the terminating null.
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::string(value);
}

// write() may take fewer bytes than asked: if 4 of 10 go out, the loop continues with the other 6.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::string homeFolder() {
    if (auto home = absoluteVariable("HOME")) {
        return *home;
    }
    const struct passwd* user = ::getpwuid(::getuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') {
        return user->pw_dir;
    }
    return "/tmp";
}

std::string dataHome() {
    return absoluteVariable("XDG_DATA_HOME").value_or(homeFolder() + "/.local/share");
}

std::string configHome() {
    return absoluteVariable("XDG_CONFIG_HOME").value_or(homeFolder() + "/.config");
}

std::optional<std::string> runtimeFolder() {
    std::optional<std::string> folder = absoluteVariable("XDG_RUNTIME_DIR");
    struct stat info {};
    // The mask 077 covers group and other permissions: 0700 passes, while 0750 leaves 050 and is
    // refused.
    if (!folder || ::stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return folder;
}

std::string applicationSupportFolder() {
    return dataHome() + "/Quillet";
}

bool makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    // The search starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b".
    std::size_t slash = path.find('/', 1);
    while (true) {
        const std::string partial = path.substr(0, slash);
        // EEXIST also covers a plain file of that name, so the stat below decides whether the
        // result is a folder.
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
        slash = path.find('/', slash + 1);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        // stat succeeded, so errno has to be set by hand to give a reason.
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    const std::size_t slash = path.rfind('/');
    // The temporary file shares the target's folder because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temporary = folder + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // fchmod sets the exact mode, whatever the umask. Syncing before the rename keeps a crash from
    // leaving the new name on incomplete data.
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // A failed write reports the errno saved before close; a failed rename reports its own,
        // taken before unlink can change it.
        const int failure = written && closed ? errno : savedErrno;
        ::unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    // The rename reaches the disk with the folder's own entry.
    const int folderFD = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure here is not reported, since the new file is already in place.
    if (folderFD >= 0) {
        ::fsync(folderFD);
        ::close(folderFD);
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // An empty file gives an empty string, not nullopt: inserting nothing sets failbit on
    // `contents`, which is not tested.
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return contents.str();
}

std::vector<std::string> recoveredFolders() {
    std::vector<std::string> folders = {applicationSupportFolder() + "/Recovered"};
    if (std::optional<std::string> runtime = runtimeFolder()) {
        folders.push_back(*runtime + "/Quillet/Recovered");
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    // The uid keeps users apart in a shared "/tmp": uid 1000 gets "/tmp/quillet-recovered-1000".
    folders.push_back(base + "/quillet-recovered-" + std::to_string(::getuid()));
    return folders;
}

} // namespace quillet
