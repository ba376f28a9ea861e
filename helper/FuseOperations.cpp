// The libfuse callbacks: each converts one high-level (path-based) request into a call
// of the operations object, and its answer into what the kernel takes. Nothing here
// decides what a request means. Every answer goes through kernelResult, so an answer
// out of range becomes EIO in one place.

#include "helper/FuseFilesystemImpl.h"

#include "model/base/EELog.h"
#include "model/site/EEPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::helper {

long kernelResult(long result, const char* operation, std::size_t largestCount) {
    const std::size_t largest = std::min<std::size_t>(largestCount, INT_MAX);
    if (result == 0 || (result > 0 && static_cast<std::size_t>(result) <= largest) ||
        (result < 0 && result >= -4095)) {
        return result;
    }
    EELog(std::string("the ") + operation + " operation answered " + std::to_string(result) +
          ", which is no answer for the kernel; it gets EIO");
    return -EIO;
}

namespace {

// In caching mode the tree changes only through our own operations, each of which
// tells the kernel what it made wrong: names and attributes may stay for an hour.
constexpr double kCachingModeTimeout = 3600.0;

// A FLUSH request carries no open flags, only the handle: open and create note in the
// handle whether the file was opened for writing.
constexpr std::uint64_t kWritableHandle = 1;

bool isWritable(const struct fuse_file_info* info) {
    return info != nullptr && info->fh == kWritableHandle;
}

void* opInit(struct fuse_conn_info* connection, struct fuse_config* config) {
    Turn turn;
    Impl& self = turn.self();
    config->use_ino = 0; // st_ino is libfuse's node id (the invalidator relies on it)
    config->nullpath_ok = 0;
    config->hard_remove = 1;
    config->kernel_cache = 0;
    config->auto_cache = 0;
    config->negative_timeout = 0;
    config->entry_timeout = self.liveMode ? 1.0 : kCachingModeTimeout;
    config->attr_timeout = self.liveMode ? 1.0 : kCachingModeTimeout;
    // Writes must reach us at once, so that close() can report a failed save.
    connection->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    // Every listing carries the attributes of its entries (not only the first one of a
    // folder, as the kernel's automatic choice would have it).
    if ((connection->capable & FUSE_CAP_READDIRPLUS) != 0) {
        connection->want |= FUSE_CAP_READDIRPLUS;
        connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    }
    self.delegate.setInvalidator([&self](const std::string& path, FWKKernelCache what) {
        self.listedWithAttributes.erase(path);
        self.listedWithAttributes.erase(parentOfVolumePath(path));
        self.enqueue(path, what);
    });
    self.delegate.setRemovalScheduler(
        [&self](EEClock::time_point due) { self.scheduleRemoval(due); });
    const QString path = QString::fromStdString(self.mountPath);
    QMetaObject::invokeMethod(
        self.owner, [o = self.owner, path] { emit o->didMount(path); }, Qt::QueuedConnection);
    return &self;
}

// The attributes of a path as the kernel takes them; 0 or a negative errno.
int fillAttributes(Impl& self, const char* path, struct stat* st, struct fuse_file_info* info) {
    std::memset(st, 0, sizeof *st);
    st->st_uid = self.uid;
    st->st_gid = self.gid;
    st->st_blksize = 4096;
    if (path == nullptr) {
        if (info == nullptr) {
            return -ESTALE;
        }
        st->st_mode = S_IFREG | 0600; // removed while open
        st->st_nlink = 0;
        return 0;
    }
    if (std::strcmp(path, "/") == 0) {
        self.fillDirectory(st);
        return 0;
    }
    FWKItemAttributes attributes;
    if (const int result = self.delegate.getattr(path, attributes, info != nullptr); result != 0) {
        return result;
    }
    if (attributes.directory) {
        self.fillDirectory(st);
        return 0;
    }
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(attributes.size);
    st->st_blocks = static_cast<blkcnt_t>((attributes.size + 511) / 512);
    if (attributes.modified) {
        const auto since = attributes.modified->time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        st->st_mtim.tv_sec = static_cast<time_t>(seconds.count());
        st->st_mtim.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    } else {
        st->st_mtim = self.mountTime;
    }
    st->st_ctim = st->st_atim = st->st_mtim;
    return 0;
}

int opGetattr(const char* path, struct stat* st, struct fuse_file_info* info) {
    Turn turn;
    Impl& self = turn.self();
    if (path != nullptr && !self.listedWithAttributes.empty()) {
        self.listedWithAttributes.erase(parentOfVolumePath(path));
    }
    return static_cast<int>(kernelResult(fillAttributes(self, path, st, info), "getattr"));
}

// Entries are handed over with their offsets (their place in the listing, "." and ".."
// first), so libfuse answers a long listing in several requests and, for READDIRPLUS,
// sends each entry's node and attributes; the kernel then asks no LOOKUP per file. (Filled
// all at once, without offsets, libfuse 3.14 sends READDIRPLUS entries without a node,
// which the kernel ignores.)
int opReaddir(const char* path, void* buffer, fuse_fill_dir_t filler, off_t offset,
              struct fuse_file_info*, enum fuse_readdir_flags flags) {
    Turn turn;
    Impl& self = turn.self();
    if (path == nullptr) {
        return -ESTALE;
    }
    std::optional<std::vector<std::string>> listed = self.delegate.readdir(path);
    if (!listed) {
        return -ENOENT;
    }
    std::vector<std::string> names = {".", ".."};
    for (std::string& name : *listed) {
        // A site name that no directory entry can carry is left out.
        if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos) {
            names.push_back(std::move(name));
        }
    }
    const auto noFlags = static_cast<enum fuse_fill_dir_flags>(0);
    const bool withAttributes = (flags & FUSE_READDIR_PLUS) != 0 &&
                                (self.liveMode || !self.listedWithAttributes.contains(path));
    for (std::size_t i = offset < 0 ? 0 : static_cast<std::size_t>(offset); i < names.size(); ++i) {
        struct stat st {};
        const bool plus =
            withAttributes && i >= 2 &&
            fillAttributes(self, childOfVolumePath(path, names[i]).c_str(), &st, nullptr) == 0;
        if (filler(buffer, names[i].c_str(), plus ? &st : nullptr, static_cast<off_t>(i + 1),
                   plus ? FUSE_FILL_DIR_PLUS : noFlags) != 0) {
            return 0; // the request's buffer is full; the next one starts here
        }
    }
    if (withAttributes && !self.liveMode) {
        self.listedWithAttributes.insert(path);
    }
    return 0;
}

int opStatfs(const char*, struct statvfs* st) {
    std::memset(st, 0, sizeof *st);
    st->f_bsize = 4096;
    st->f_frsize = 4096;
    st->f_namemax = 255;
    return 0;
}

void configureOpen(const Impl& self, struct fuse_file_info* info) {
    const bool writable = (info->flags & O_ACCMODE) != O_RDONLY;
    info->fh = writable ? kWritableHandle : 0;
    info->direct_io = self.liveMode ? 1 : 0;
    info->keep_cache = self.liveMode ? 0 : 1;
    // A reader's close has nothing to send and no error to report.
    info->noflush = writable ? 0 : 1;
}

int opOpen(const char* path, struct fuse_file_info* info) {
    Turn turn;
    Impl& self = turn.self();
    const int result =
        static_cast<int>(kernelResult(self.delegate.open(path, info->flags), "open"));
    configureOpen(self, info);
    return result;
}

int opCreate(const char* path, mode_t, struct fuse_file_info* info) {
    Turn turn;
    Impl& self = turn.self();
    const int result = static_cast<int>(kernelResult(self.delegate.create(path), "create"));
    configureOpen(self, info);
    return result;
}

int opRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    if (path == nullptr) {
        return -ESTALE;
    }
    return static_cast<int>(
        kernelResult(Turn().delegate().read(path, buffer, size, static_cast<std::uint64_t>(offset)),
                     "read", size));
}

int opWrite(const char* path, const char* bytes, size_t size, off_t offset,
            struct fuse_file_info*) {
    if (path == nullptr) {
        return static_cast<int>(size); // the file was removed; its text goes with it
    }
    return static_cast<int>(
        kernelResult(Turn().delegate().write(path, bytes, size, static_cast<std::uint64_t>(offset)),
                     "write", size));
}

int opTruncate(const char* path, off_t size, struct fuse_file_info* info) {
    if (path == nullptr) {
        return 0;
    }
    if (size < 0) {
        return -EINVAL;
    }
    return static_cast<int>(kernelResult(
        Turn().delegate().truncate(path, static_cast<std::uint64_t>(size), info != nullptr),
        "truncate"));
}

// Whether process `pid` still has `file` (a full path) open under another descriptor.
// The links of /proc/<pid>/fd name each descriptor's file (reading them asks the volume
// nothing), and the descriptor being closed has left the table already. False when the
// table cannot be read (the process is gone, or not ours): a change is then sent rather
// than held back.
bool processKeepsFileOpen(pid_t pid, const std::string& file) {
    if (pid <= 0) {
        return false;
    }
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir(folder.c_str()), &::closedir);
    if (!descriptors) {
        return false;
    }
    char target[PATH_MAX];
    while (const struct dirent* entry = ::readdir(descriptors.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        if (length > 0 && static_cast<std::size_t>(length) == file.size() &&
            file.compare(0, file.size(), target, static_cast<std::size_t>(length)) == 0) {
            return true;
        }
    }
    return false;
}

int opFlush(const char* path, struct fuse_file_info* info) {
    if (path == nullptr) {
        return 0;
    }
    Turn turn;
    const pid_t pid = fuse_get_context()->pid;
    const std::string file = turn.self().canonicalMountPath + path;
    return static_cast<int>(
        kernelResult(turn.delegate().flush(path, isWritable(info),
                                           [pid, file] { return processKeepsFileOpen(pid, file); }),
                     "flush"));
}

int opFsync(const char* path, int, struct fuse_file_info*) {
    return path == nullptr ? 0
                           : static_cast<int>(kernelResult(Turn().delegate().fsync(path), "fsync"));
}

int opRelease(const char* path, struct fuse_file_info* info) {
    return path == nullptr ? 0
                           : static_cast<int>(kernelResult(
                                 Turn().delegate().release(path, isWritable(info)), "release"));
}

int opMkdir(const char* path, mode_t) {
    return static_cast<int>(kernelResult(Turn().delegate().mkdir(path), "mkdir"));
}

int opUnlink(const char* path) {
    return static_cast<int>(kernelResult(Turn().delegate().unlink(path), "unlink"));
}

int opRmdir(const char* path) {
    return static_cast<int>(kernelResult(Turn().delegate().rmdir(path), "rmdir"));
}

int opRename(const char* from, const char* to, unsigned int flags) {
    Turn turn;
    Impl& self = turn.self();
    if ((flags & ~static_cast<unsigned int>(RENAME_NOREPLACE)) != 0) {
        return -EINVAL; // exchange and whiteout have no meaning for templates
    }
    if ((flags & RENAME_NOREPLACE) != 0) {
        FWKItemAttributes attributes;
        if (self.delegate.getattr(to, attributes) == 0) {
            return -EEXIST;
        }
    }
    return static_cast<int>(kernelResult(self.delegate.rename(from, to), "rename"));
}

int opLink(const char* from, const char* to) {
    return static_cast<int>(kernelResult(Turn().delegate().link(from, to), "link"));
}

int opSymlink(const char* target, const char* path) {
    return static_cast<int>(kernelResult(Turn().delegate().symlink(target, path), "symlink"));
}

int opReadlink(const char* path, char*, size_t) {
    return static_cast<int>(kernelResult(Turn().delegate().readlink(path), "readlink"));
}

// Permissions, owners and times are fixed; changing them succeeds and changes nothing
// (editors chmod the files they save).
int opChmod(const char*, mode_t, struct fuse_file_info*) {
    return 0;
}

int opChown(const char*, uid_t, gid_t, struct fuse_file_info*) {
    return 0;
}

int opUtimens(const char*, const struct timespec[2], struct fuse_file_info*) {
    return 0;
}

int opSetxattr(const char* path, const char* name, const char* value, size_t size, int) {
    return static_cast<int>(
        kernelResult(Turn().delegate().setxattr(path, name, value, size), "setxattr"));
}

int opGetxattr(const char* path, const char* name, char* value, size_t size) {
    std::string answer;
    if (const int result = Turn().delegate().getxattr(path, name, answer); result != 0) {
        return static_cast<int>(kernelResult(result, "getxattr"));
    }
    if (size == 0) {
        return static_cast<int>(answer.size());
    }
    if (size < answer.size()) {
        return -ERANGE;
    }
    std::memcpy(value, answer.data(), answer.size());
    return static_cast<int>(answer.size());
}

int opListxattr(const char* path, char* list, size_t size) {
    std::string names;
    for (const std::string& name : Turn().delegate().listxattr(path)) {
        names += name;
        names += '\0';
    }
    if (size == 0) {
        return static_cast<int>(names.size());
    }
    if (size < names.size()) {
        return -ERANGE;
    }
    std::memcpy(list, names.data(), names.size());
    return static_cast<int>(names.size());
}

int opRemovexattr(const char* path, const char* name) {
    return static_cast<int>(kernelResult(Turn().delegate().removexattr(path, name), "removexattr"));
}

} // namespace

struct fuse_operations makeOperations() {
    struct fuse_operations ops {};
    ops.init = opInit;
    ops.getattr = opGetattr;
    ops.readdir = opReaddir;
    ops.statfs = opStatfs;
    ops.open = opOpen;
    ops.create = opCreate;
    ops.read = opRead;
    ops.write = opWrite;
    ops.truncate = opTruncate;
    ops.flush = opFlush;
    ops.fsync = opFsync;
    ops.release = opRelease;
    ops.mkdir = opMkdir;
    ops.unlink = opUnlink;
    ops.rmdir = opRmdir;
    ops.rename = opRename;
    ops.link = opLink;
    ops.symlink = opSymlink;
    ops.readlink = opReadlink;
    ops.chmod = opChmod;
    ops.chown = opChown;
    ops.utimens = opUtimens;
    ops.setxattr = opSetxattr;
    ops.getxattr = opGetxattr;
    ops.listxattr = opListxattr;
    ops.removexattr = opRemovexattr;
    return ops;
}

} // namespace quillet::helper
