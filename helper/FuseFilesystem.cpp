// The libfuse 3 glue: converts each high-level (path-based) request into a call of the
// operations object and its answer into what the kernel expects. Nothing here decides
// what a request means.
//
// Threads. A request loop (libfuse's, plus a short spin before each sleep: see
// serveRequests) runs on a thread of its own; the main thread keeps the Qt event loop
// (start-up, the mount events, delayed quits). The loop ends only when the kernel
// closes the connection, i.e. after an unmount from anywhere (fusermount3 -u, umount,
// or our own lazy detach on SIGTERM/SIGINT/SIGHUP); the did-unmount handling then runs
// on the main thread. A detach with files still open leaves the volume out of every
// path at once and keeps serving those files until they are closed, so an editor's
// last save still arrives.
//
// Two lanes (caching mode). A request that may change something or reach the site
// (open for writing, create, flush, fsync, release, truncate, rename, unlink, mkdir,
// rmdir, setxattr, ...) is handed to the changes thread, which carries such requests
// out one after another, in the order they came; everything else (lookups, listings,
// attributes, reads and writes, which the tree and the write buffers answer from
// memory) is served by the loop thread at once. Both take turns at the operations
// object through one mutex, `serving`, so it still sees one call at a time; but while
// the changes thread waits for the site, it lets go of `serving` (ServingGate), so a
// slow save does not freeze every `ls` and `cat` on the volume. Requests to the site
// still go one at a time: the gate holds a mutex of its own around each. Removals that
// have waited their grace time (an unlink is final only when no file came back under
// the name) are carried out on the changes thread too; those still waiting when the
// loop ends are carried out before the did-unmount handling logs out. In live mode
// nearly every request may reach the site, so the loop thread serves all of them.
//
// Kernel caches, chosen per mode:
// - Caching mode (the default): the tree changes only through our own operations, so
//   entries and attributes are kept for an hour and text pages are kept across opens
//   (keep_cache); whatever an operation changes behind the kernel's back (a save, a
//   refused save, a rename that did only half of what was asked, a removal the site
//   refused) is dropped explicitly: fuse_invalidate_path for attributes and text pages,
//   fuse_lowlevel_notify_inval_entry (plus the parent folder) for names. A refused save
//   drops the pages its writes left, so the site's text shows again. Once warm, stat
//   and reads of unchanged files cost no request but the open (and its release).
//   Folder listings are not kept: libfuse 3.14's high-level API drops cache_readdir
//   and keep_cache from opendir, so each listing asks again (five requests a folder).
// - Live mode ("dontCacheData" 1): others change the site while we are mounted, so the
//   time-outs are 1 s, nothing is kept across opens, and files are opened with
//   direct_io: every read reaches the site, and a size learnt from an older listing
//   cannot cut a read short.
// - Listings are READDIRPLUS, always: each entry carries its attributes, so a cold
//   ls -lR asks no LOOKUP per file. In caching mode a folder listed again with nothing
//   changed gets names only: the kernel holds those entries already, and attaching
//   them again costs it a dentry lookup and us a path lookup per entry (a quarter of
//   a warm ls -lR). See listedWithAttributes. A reader's handle is noflush: its close
//   sends no FLUSH. negative_timeout is 0: a name that is not there is asked again.
// - hard_remove is on: without it libfuse renames a removed-but-open file to
//   ".fuse_hidden…", which here would rename a template on the site and delete it
//   later (perl -pi, sed -i after an error). The price: a file removed while open
//   answers later requests without a path (reads fail with ESTALE, writes are
//   dropped as POSIX drops writes to an unlinked file).
//
// Caveats:
// - The kernel may not be told anything from inside a request (it holds the locks the
//   notice needs), so invalidations are queued to a thread of their own and run just
//   after the request has been answered; a stat racing that moment may still see the
//   old size for a few milliseconds.
// - Names of entries are dropped by parent inode, which the high-level API does not
//   expose; with use_ino off libfuse reports its node id as st_ino, so the parent is
//   found with stat(2) on the mount.
// - A FLUSH request carries no open flags, so open and create mark a handle opened
//   for writing in fi->fh; only such handles send a save at flush and release.
// - In live mode direct_io means no shared mmap of files (executables, some viewers).
// - Failures that name no code are EACCES; a refused or unreachable module call is
//   EIO; links and symbolic links are EPERM (the Linux answer for "not supported
//   here", on which gio falls back to a rename).
// - "security.*" and "system.*" attributes (SELinux labels, POSIX ACLs) are not
//   supported and say so with EOPNOTSUPP, never ENOSYS (which would switch off every
//   attribute, ours too): ls -l and other coreutils then stop asking for the rest of
//   the volume instead of sending two requests per file.

#define FUSE_USE_VERSION 31

#include "FuseFilesystem.h"

#include "EELog.h"
#include "EEPath.h"
#include "EERequestGate.h"
#include "EESite.h"
#include "FWKExpressionEngineFilesystemDelegate.h"
#include "Subprocess.h"

#include <QMetaObject>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <linux/fuse.h>
#include <mutex>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace quillet {

namespace {
// libfuse reports its errors through this; the last one explains a failed mount.
std::mutex gFuseLogMutex;
std::string gLastFuseMessage;

void fuseLog(enum fuse_log_level, const char* format, va_list arguments) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    {
        std::lock_guard lock(gFuseLogMutex);
        gLastFuseMessage = line;
    }
    EELog("libfuse: " + line);
}

std::string takeLastFuseMessage() {
    std::lock_guard lock(gFuseLogMutex);
    std::string message = std::move(gLastFuseMessage);
    gLastFuseMessage.clear();
    return message;
}

// Why the kernel or fusermount3 may have refused a mount when libfuse did not say
// (fusermount3 writes its reason to our standard error, which the log shows just
// before).
std::string likelyMountFailure() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return std::string("/dev/fuse cannot be opened (") + std::strerror(errno) +
               "): is the fuse module loaded, and may this user use it?";
    }
    if (::geteuid() != 0 && !findExecutable("fusermount3")) {
        return "fusermount3 is not installed (Debian: apt-get install fuse3)";
    }
    return "fusermount3 refused it; its reason is the line above";
}

// One "-o" value: libfuse splits at "," and reads "\" as an escape.
std::string escapeOption(const std::string& option) {
    std::string escaped;
    for (char c : option) {
        if (c == ',' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// In caching mode the tree changes only through our own operations, each of which
// tells the kernel what it made wrong: names and attributes may stay for an hour.
constexpr double kCachingModeTimeout = 3600.0;

// A FLUSH request carries no open flags, only the handle: open and create note in the
// handle whether the file was opened for writing.
constexpr std::uint64_t kWritableHandle = 1;

bool isWritable(const struct fuse_file_info* info) {
    return info != nullptr && info->fh == kWritableHandle;
}

// The request served on this thread holds `serving`; the changes thread may let go of
// it while the site answers (ServingGate).
thread_local bool tHoldsServing = false;
thread_local bool tServesChanges = false;
thread_local int tRequestDepth = 0;
thread_local bool tLetGoOfServing = false;

// Whether a request from the kernel may change something or wait for the site: those
// go to the changes thread. Reads, writes and everything about names and attributes
// are answered from memory.
bool goesToChangesLane(const struct fuse_buf& buffer) {
    if ((buffer.flags & FUSE_BUF_IS_FD) != 0 || buffer.size < sizeof(fuse_in_header)) {
        return false;
    }
    const auto* header = static_cast<const fuse_in_header*>(buffer.mem);
    switch (header->opcode) {
    case FUSE_SETATTR:
    case FUSE_SYMLINK:
    case FUSE_MKNOD:
    case FUSE_MKDIR:
    case FUSE_UNLINK:
    case FUSE_RMDIR:
    case FUSE_RENAME:
    case FUSE_RENAME2:
    case FUSE_LINK:
    case FUSE_CREATE:
    case FUSE_FLUSH:
    case FUSE_FSYNC:
    case FUSE_RELEASE:
    case FUSE_SETXATTR:
    case FUSE_REMOVEXATTR:
    case FUSE_FALLOCATE:
    case FUSE_COPY_FILE_RANGE:
        return true;
    case FUSE_OPEN: {
        // A reader's open is answered at once; a writer's may truncate.
        if (buffer.size < sizeof(fuse_in_header) + sizeof(fuse_open_in)) {
            return true;
        }
        const auto* open = reinterpret_cast<const fuse_open_in*>(header + 1);
        return (open->flags & O_ACCMODE) != O_RDONLY || (open->flags & O_TRUNC) != 0;
    }
    default:
        return false;
    }
}
} // namespace

struct FuseFilesystem::Impl {
    FuseFilesystem* owner = nullptr;
    FWKExpressionEngineFilesystemDelegate& delegate;
    bool liveMode = false;
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    struct timespec mountTime {};

    std::string mountPath;
    // The mount path with no symbolic link in it, as /proc names open files.
    std::string canonicalMountPath;
    bool createdMountPoint = false;
    struct fuse* fuse = nullptr;
    std::thread loop;
    std::atomic<bool> mounted{false};
    bool detachRequested = false;
    bool finished = false;

    // Held by every request (and every removal): one call at a time reaches the
    // operations object.
    std::mutex serving;
    std::shared_ptr<EERequestGate> gate;

    // The changes lane: copies of the requests that may change something, and the
    // removals that fell due, carried out in order by one thread.
    std::mutex changesMutex;
    std::condition_variable changesWaiting;
    std::deque<std::function<void()>> changes;
    bool stopChanges = false;
    std::thread changesThread;

    // Caching mode: folders whose last listing gave the kernel every entry's attributes,
    // with nothing in them changed since and no entry asked for again. The kernel still
    // holds those entries, so the next listing sends names only (sparing it and us the
    // work for each entry). A change in the folder (everything we change goes through
    // the invalidator) or a lookup of one of its entries (the kernel has let go of it)
    // takes the folder out. Held under `serving`.
    std::unordered_set<std::string> listedWithAttributes;

    std::mutex removalMutex;
    std::condition_variable removalChanged;
    std::optional<EEClock::time_point> removalDue;
    bool stopRemovals = false;
    std::thread removals;

    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::pair<std::string, FWKKernelCache>> queue;
    bool stopInvalidating = false;
    std::thread invalidator;

    Impl(FWKExpressionEngineFilesystemDelegate& d, bool live) : delegate(d), liveMode(live) {}

    static Impl& current() { return *static_cast<Impl*>(fuse_get_context()->private_data); }

    void fillDirectory(struct stat* st) const {
        st->st_mode = S_IFDIR | 0700;
        st->st_nlink = 2;
        st->st_mtim = st->st_ctim = st->st_atim = mountTime;
    }

    void enqueue(const std::string& path, FWKKernelCache what) {
        {
            std::lock_guard lock(queueMutex);
            queue.emplace_back(path, what);
        }
        queueChanged.notify_one();
    }

    void scheduleRemoval(EEClock::time_point due) {
        {
            std::lock_guard lock(removalMutex);
            if (removalDue && *removalDue <= due) {
                return;
            }
            removalDue = due;
        }
        removalChanged.notify_one();
    }

    void removalLoop() {
        std::unique_lock lock(removalMutex);
        while (!stopRemovals) {
            if (!removalDue) {
                removalChanged.wait(lock);
                continue;
            }
            const EEClock::time_point due = *removalDue;
            if (removalChanged.wait_until(
                    lock, due, [&] { return stopRemovals || !removalDue || *removalDue < due; })) {
                continue; // stopped, or an earlier removal came in
            }
            removalDue.reset();
            lock.unlock();
            enqueueChange([this] {
                std::optional<EEClock::time_point> next;
                {
                    std::lock_guard turn(serving);
                    tHoldsServing = true;
                    delegate.carryOutDueRemovals();
                    next = delegate.nextRemovalDue();
                    tHoldsServing = false;
                }
                if (next) {
                    scheduleRemoval(*next);
                }
            });
            lock.lock();
        }
    }

    void enqueueChange(std::function<void()> change) {
        {
            std::lock_guard lock(changesMutex);
            changes.push_back(std::move(change));
        }
        changesWaiting.notify_one();
    }

    // Carries out the changes in order; once told to stop, finishes what is queued (a
    // release queued just before the unmount still sends its text).
    void changesLoop() {
        tServesChanges = true;
        while (true) {
            std::function<void()> next;
            {
                std::unique_lock lock(changesMutex);
                changesWaiting.wait(lock, [this] { return stopChanges || !changes.empty(); });
                if (changes.empty()) {
                    return;
                }
                next = std::move(changes.front());
                changes.pop_front();
            }
            next();
        }
    }

    void stopChangesThread() {
        {
            std::lock_guard lock(changesMutex);
            stopChanges = true;
        }
        changesWaiting.notify_one();
        if (changesThread.joinable()) {
            changesThread.join();
        }
    }

    // libfuse's own loop (fuse_session_loop), except that the device is read without
    // blocking for kRequestSpin after each request, then waited on with poll(2), and
    // that in caching mode requests that may change something go to the changes lane.
    // With one processor there is nobody to spin for: the thread sleeps at once.
    void serveRequests();

    void stopRemovalThread() {
        {
            std::lock_guard lock(removalMutex);
            stopRemovals = true;
        }
        removalChanged.notify_one();
        if (removals.joinable()) {
            removals.join();
        }
    }

    void invalidateLoop() {
        while (true) {
            std::pair<std::string, FWKKernelCache> next;
            {
                std::unique_lock lock(queueMutex);
                queueChanged.wait(lock, [this] { return stopInvalidating || !queue.empty(); });
                if (stopInvalidating) {
                    return;
                }
                next = std::move(queue.front());
                queue.pop_front();
            }
            const auto& [path, what] = next;
            // Unknown paths are simply not in the kernel's cache: nothing to drop.
            if (what == FWKKernelCache::Entry) {
                const std::string parent = parentOfVolumePath(path);
                fuse_ino_t parentNode = FUSE_ROOT_ID;
                bool found = true;
                if (parent != "/") {
                    struct stat info {};
                    found = ::stat((mountPath + parent).c_str(), &info) == 0;
                    parentNode = info.st_ino;
                }
                const std::string name = lastComponentOfVolumePath(path);
                if (found) {
                    fuse_lowlevel_notify_inval_entry(fuse_get_session(fuse), parentNode,
                                                     name.c_str(), name.size());
                }
                // ... and the folder's cached listing, which names it (or lacks it).
                fuse_invalidate_path(fuse, parent.c_str());
            }
            fuse_invalidate_path(fuse, path.c_str());
        }
    }

    void reportMountFailure(const std::string& error) {
        const QString text = QString::fromStdString(error);
        const QString info =
            QStringLiteral("{mountPath = \"%1\"}").arg(QString::fromStdString(mountPath));
        if (createdMountPoint) {
            ::rmdir(mountPath.c_str());
            createdMountPoint = false;
        }
        QMetaObject::invokeMethod(
            owner, [o = owner, text, info] { emit o->mountFailed(text, info); },
            Qt::QueuedConnection);
    }

    void finish() {
        if (finished) {
            return;
        }
        finished = true;
        if (loop.joinable()) {
            loop.join();
        }
        stopRemovalThread();
        stopChangesThread();
        // The kernel has let go of the volume: there is nothing left to tell it.
        delegate.setInvalidator({});
        if (const std::size_t refused = delegate.carryOutDueRemovals(true); refused > 0) {
            EELog(std::to_string(refused) + " removed files stay on the site: it refused them");
        }
        delegate.setRemovalScheduler({});
        {
            std::lock_guard lock(queueMutex);
            stopInvalidating = true;
        }
        queueChanged.notify_one();
        if (invalidator.joinable()) {
            invalidator.join();
        }
        // The kernel has closed the connection by now; this only releases our side.
        fuse_unmount(fuse);
        fuse_destroy(fuse);
        fuse = nullptr;
        mounted = false;
        if (createdMountPoint) {
            ::rmdir(mountPath.c_str());
        }
        emit owner->didUnmount();
    }
};

namespace {
using Impl = FuseFilesystem::Impl;

// A request's turn at the operations object, held until the end of the full expression
// (or the scope) it is made in.
class Turn {
  public:
    Turn() : self_(Impl::current()), lock_(self_.serving) { tHoldsServing = true; }
    ~Turn() { tHoldsServing = false; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Impl& self() { return self_; }
    FWKExpressionEngineFilesystemDelegate& delegate() { return self_.delegate; }

  private:
    Impl& self_;
    std::lock_guard<std::mutex> lock_;
};

// Brackets the helper's requests to the site. On the changes thread the request's turn
// is lent out while the site answers, so that what memory can answer is answered
// meanwhile; the changes lane is one thread, so no other change starts in between, and
// the model's code around the request finds the tree as it left it. Requests to the
// site go one at a time whoever sends them.
class ServingGate : public EERequestGate {
  public:
    explicit ServingGate(std::mutex& serving) : serving_(serving) {}

    void willSendRequest() override {
        if (tRequestDepth++ > 0) {
            return; // a login or repeat inside a request
        }
        if (tServesChanges && tHoldsServing) {
            serving_.unlock();
            tLetGoOfServing = true;
        }
        network_.lock();
    }

    void didSendRequest() override {
        if (--tRequestDepth > 0) {
            return;
        }
        network_.unlock();
        if (tLetGoOfServing) {
            tLetGoOfServing = false;
            serving_.lock();
        }
    }

  private:
    std::mutex& serving_;
    std::mutex network_;
};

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
    if (const int result = self.delegate.getattr(path, attributes); result != 0) {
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
    return fillAttributes(self, path, st, info);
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
    const int result = self.delegate.open(path, info->flags);
    configureOpen(self, info);
    return result;
}

int opCreate(const char* path, mode_t, struct fuse_file_info* info) {
    Turn turn;
    Impl& self = turn.self();
    const int result = self.delegate.create(path);
    configureOpen(self, info);
    return result;
}

int opRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    if (path == nullptr) {
        return -ESTALE;
    }
    return static_cast<int>(
        Turn().delegate().read(path, buffer, size, static_cast<std::uint64_t>(offset)));
}

int opWrite(const char* path, const char* bytes, size_t size, off_t offset,
            struct fuse_file_info*) {
    if (path == nullptr) {
        return static_cast<int>(size); // the file was removed; its text goes with it
    }
    return static_cast<int>(
        Turn().delegate().write(path, bytes, size, static_cast<std::uint64_t>(offset)));
}

int opTruncate(const char* path, off_t size, struct fuse_file_info* info) {
    if (path == nullptr) {
        return 0;
    }
    if (size < 0) {
        return -EINVAL;
    }
    return Turn().delegate().truncate(path, static_cast<std::uint64_t>(size), info != nullptr);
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
    return turn.delegate().flush(path, isWritable(info),
                                 [pid, file] { return processKeepsFileOpen(pid, file); });
}

int opFsync(const char* path, int, struct fuse_file_info*) {
    return path == nullptr ? 0 : Turn().delegate().fsync(path);
}

int opRelease(const char* path, struct fuse_file_info* info) {
    return path == nullptr ? 0 : Turn().delegate().release(path, isWritable(info));
}

int opMkdir(const char* path, mode_t) {
    return Turn().delegate().mkdir(path);
}

int opUnlink(const char* path) {
    return Turn().delegate().unlink(path);
}

int opRmdir(const char* path) {
    return Turn().delegate().rmdir(path);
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
    return self.delegate.rename(from, to);
}

int opLink(const char* from, const char* to) {
    return Turn().delegate().link(from, to);
}

int opSymlink(const char* target, const char* path) {
    return Turn().delegate().symlink(target, path);
}

int opReadlink(const char* path, char*, size_t) {
    return Turn().delegate().readlink(path);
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
    return Turn().delegate().setxattr(path, name, value, size);
}

int opGetxattr(const char* path, const char* name, char* value, size_t size) {
    std::string answer;
    if (const int result = Turn().delegate().getxattr(path, name, answer); result != 0) {
        return result;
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
    return Turn().delegate().removexattr(path, name);
}

// How long the request thread keeps asking for the next request before it sleeps.
// Requests come in bursts (open, then release; one file after another), and on a
// virtual machine waking a sleeping thread on another processor costs more than the
// request itself: a reader that opens one small file after another waits half as long
// when the thread is still awake. An idle volume costs nothing; a burst costs at most
// this much processor time beyond its requests.
constexpr std::chrono::microseconds kRequestSpin{100};

} // namespace

void FuseFilesystem::Impl::serveRequests() {
    struct fuse_session* session = fuse_get_session(fuse);
    const int fd = fuse_session_fd(session);
    const bool spin = ::sysconf(_SC_NPROCESSORS_ONLN) > 1 &&
                      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
    struct fuse_buf buffer {};
    auto spinUntil = std::chrono::steady_clock::now();
    while (fuse_session_exited(session) == 0) {
        const int received = fuse_session_receive_buf(session, &buffer);
        if (received == -EAGAIN) {
            if (std::chrono::steady_clock::now() >= spinUntil) {
                struct pollfd device = {fd, POLLIN, 0};
                ::poll(&device, 1, -1); // an unmount wakes it too (the next read says so)
            }
            continue;
        }
        if (received == -EINTR) {
            continue;
        }
        if (received <= 0) {
            break; // 0: the kernel closed the connection (unmounted)
        }
        if (!liveMode && goesToChangesLane(buffer)) {
            // The request's bytes are copied: the loop's buffer takes the next request.
            auto copy = std::make_shared<std::vector<char>>(static_cast<const char*>(buffer.mem),
                                                            static_cast<const char*>(buffer.mem) +
                                                                static_cast<std::size_t>(received));
            enqueueChange([session, copy] {
                struct fuse_buf request {};
                request.size = copy->size();
                request.mem = copy->data();
                fuse_session_process_buf(session, &request);
            });
        } else {
            fuse_session_process_buf(session, &buffer);
        }
        if (spin) {
            spinUntil = std::chrono::steady_clock::now() + kRequestSpin;
        }
    }
    std::free(buffer.mem);
}

namespace {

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
} // namespace

FuseFilesystem::FuseFilesystem(FWKExpressionEngineFilesystemDelegate& delegate, bool liveMode,
                               QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(delegate, liveMode)) {
    impl_->owner = this;
    fuse_set_log_func(fuseLog);
}

FuseFilesystem::~FuseFilesystem() {
    if (impl_->mounted && !impl_->finished) {
        // Leaving without the event loop: detach, then wait for the loop to see it.
        unmount();
        impl_->finish();
    }
    impl_->delegate.setInvalidator({});
    if (impl_->gate && impl_->delegate.ee()) {
        impl_->delegate.ee()->EEInterface()->setRequestGate(nullptr); // it names our mutex
    }
}

bool FuseFilesystem::isMounted() const {
    return impl_->mounted;
}

const std::string& FuseFilesystem::mountPath() const {
    return impl_->mountPath;
}

void FuseFilesystem::mountAtPath(const std::string& path, const std::vector<std::string>& options) {
    Impl& self = *impl_;
    self.mountPath = path;
    ::clock_gettime(CLOCK_REALTIME, &self.mountTime);

    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOTCONN) {
            self.reportMountFailure("a volume whose helper has gone is still mounted at " + path);
            return;
        }
        if (errno != ENOENT || ::mkdir(path.c_str(), 0700) != 0) {
            self.reportMountFailure("cannot make the mount point " + path + ": " +
                                    std::strerror(errno));
            return;
        }
        self.createdMountPoint = true;
    } else {
        struct stat parent {};
        if (!S_ISDIR(info.st_mode)) {
            self.reportMountFailure(path + " is not a folder");
            return;
        }
        // A folder on another device than its parent is a mount point already: a
        // volume of that name is mounted.
        if (::stat(parentOfVolumePath(path).c_str(), &parent) == 0 &&
            parent.st_dev != info.st_dev) {
            self.reportMountFailure("a volume is already mounted at " + path);
            return;
        }
    }

    {
        char resolved[PATH_MAX];
        self.canonicalMountPath = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    }

    std::string joined;
    for (const std::string& option : options) {
        joined += (joined.empty() ? "" : ",") + escapeOption(option);
    }
    std::vector<std::string> arguments = {"quillet-fuse-helper"};
    if (!joined.empty()) {
        arguments.push_back("-o");
        arguments.push_back(joined);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    struct fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    static const struct fuse_operations operations = makeOperations();
    takeLastFuseMessage();
    self.fuse = fuse_new(&args, &operations, sizeof operations, &self);
    fuse_opt_free_args(&args);
    if (self.fuse == nullptr) {
        self.reportMountFailure("fuse_new failed: " + takeLastFuseMessage());
        return;
    }
    if (fuse_mount(self.fuse, path.c_str()) != 0) {
        fuse_destroy(self.fuse);
        self.fuse = nullptr;
        std::string reason = takeLastFuseMessage();
        if (reason.empty()) {
            reason = likelyMountFailure();
        }
        self.reportMountFailure("fuse_mount failed: " + reason);
        return;
    }
    self.mounted = true;
    self.invalidator = std::thread([&self] { self.invalidateLoop(); });
    self.removals = std::thread([&self] { self.removalLoop(); });
    self.gate = std::make_shared<ServingGate>(self.serving);
    if (const auto& client = self.delegate.ee() ? self.delegate.ee()->EEInterface() : nullptr) {
        client->setRequestGate(self.gate);
    }
    self.changesThread = std::thread([&self] { self.changesLoop(); });
    self.loop = std::thread([&self] {
        self.serveRequests();
        QMetaObject::invokeMethod(
            self.owner, [&self] { self.finish(); }, Qt::QueuedConnection);
    });
}

void FuseFilesystem::unmount() {
    Impl& self = *impl_;
    if (!self.mounted || self.detachRequested) {
        return;
    }
    self.detachRequested = true;
    EELog("Unmounting " + self.mountPath);
    // A file or folder closed just before this has its release queued in the kernel;
    // a detach that ends the connection now would drop it unread (and libfuse would
    // never free the folder's listing). Let the request thread take what is queued
    // first, for half a second at most.
    const int device = fuse_session_fd(fuse_get_session(self.fuse));
    for (int wait = 0; wait < 100; ++wait) {
        struct pollfd queued = {device, POLLIN, 0};
        if (::poll(&queued, 1, 0) <= 0 || (queued.revents & POLLIN) == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (::geteuid() == 0 && ::umount2(self.mountPath.c_str(), MNT_DETACH) == 0) {
        return;
    }
    // As the mounting user: fusermount3 is set-uid and knows the mount is ours.
    const std::optional<ProgramOutput> result =
        runProgram({"fusermount3", "-u", "-z", "--", self.mountPath}, std::chrono::seconds(30));
    if (!result || !result->exitedWith(0)) {
        EELog("fusermount3 could not unmount " + self.mountPath);
    }
}

} // namespace quillet
