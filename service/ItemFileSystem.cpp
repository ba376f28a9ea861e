/*
 * Carries out the panels' file operations with Linux system calls and hands failures back as an
 * empty optional or an errno value. Listing attribute names and fetching a value both go through
 * readSized, which takes the actual call as a lambda and handles the buffer size. Text writes
 * start in the base class, which converts to bytes and calls the virtual setter, so an
 * implementation supplies only the byte version. Nothing is kept between calls, so two calls on
 * one path may see different states of the item.
 */
#include "service/ItemFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace quillet::lookwell {

namespace {

// The size-then-read dance of listxattr and getxattr: asks for the size, reads, and
// asks again when the value grew in between (ERANGE).
template <typename Call> std::optional<Bytes> readSized(Call call) {
    // The limit keeps a value that grows on every round from holding the caller here for ever;
    // after four rounds it counts as unreadable.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        Bytes buffer(static_cast<std::size_t>(size));
        const ssize_t got = call(reinterpret_cast<char*>(buffer.data()), buffer.size());
        if (got >= 0) {
            // The value may also have shrunk since it was measured: with 10 bytes announced and 7
            // read, the 3 unused bytes at the end must go.
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        // Only a buffer that was too small is worth another round; ENODATA, for one, would just
        // come back.
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

int ItemFileSystem::setExtendedAttributeOfItemAtPathToString(const std::string& name,
                                                             const std::string& path,
                                                             const std::string& text) {
    return setExtendedAttributeOfItemAtPathToDataTraverseLink(name, path, bytesFromString(text),
                                                              true);
}

std::optional<ItemFileAttributes>
LocalItemFileSystem::attributesOfItemAtPath(const std::string& path, int* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // `error` is written on failure only, so a caller that looks at it afterwards must set it
        // first.
        if (error != nullptr) {
            *error = errno;
        }
        return std::nullopt;
    }
    ItemFileAttributes attributes;
    attributes.isDirectory = S_ISDIR(info.st_mode);
    attributes.size = static_cast<std::int64_t>(info.st_size);
    attributes.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return attributes;
}

std::optional<std::vector<std::string>>
LocalItemFileSystem::extendedAttributeNamesOfItemAtPath(const std::string& path) {
    const std::optional<Bytes> list = readSized(
        [&](char* buffer, std::size_t size) { return ::listxattr(path.c_str(), buffer, size); });
    if (!list) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::string name;
    // The list is one run of names, each ended by a zero byte: "user.a", 0, "user.b", 0 gives two
    // names.
    for (std::uint8_t byte : *list) {
        if (byte == 0) {
            if (!name.empty()) {
                names.push_back(std::move(name));
            }
            // A moved-from string has unspecified content, so it is emptied before the next name
            // is gathered.
            name.clear();
        } else {
            name.push_back(static_cast<char>(byte));
        }
    }
    if (!name.empty()) {
        names.push_back(std::move(name));
    }
    return names;
}

std::optional<Bytes> LocalItemFileSystem::extendedAttributeOfItemAtPath(const std::string& name,
                                                                        const std::string& path) {
    return readSized([&](char* buffer, std::size_t size) {
        return ::getxattr(path.c_str(), name.c_str(), buffer, size);
    });
}

int LocalItemFileSystem::setExtendedAttributeOfItemAtPathToDataTraverseLink(const std::string& name,
                                                                            const std::string& path,
                                                                            const Bytes& data,
                                                                            bool traverseLink) {
    const int result = traverseLink
                           ? ::setxattr(path.c_str(), name.c_str(), data.data(), data.size(), 0)
                           : ::lsetxattr(path.c_str(), name.c_str(), data.data(), data.size(), 0);
    return result == 0 ? 0 : errno;
}

int LocalItemFileSystem::moveItemAtPathToPath(const std::string& from, const std::string& to) {
    // The kernel checks the target and renames in one step here, so no other program can create
    // `to` in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These two can mean that the flag or the call is not supported; any other errno, EEXIST
    // included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A filesystem that cannot rename without replacing: look first. Another program
    // may still slip a file in between; nothing better exists there.
    struct stat info {};
    // lstat does not follow links, so a dangling link at `to` still counts as taken.
    if (::lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace quillet::lookwell
