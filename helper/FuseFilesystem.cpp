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
// Why the high-level API with a loop of our own, and not the low-level one (as libfuse's
// passthrough_hp.cc has it). The low-level API would choose the lane in each callback
// (it is handed the setattr mask and the release's handle) and could answer from the
// changes thread later (fuse_reply_* after the callback returned), so this loop would
// not read the kernel's headers (laneOf). But it hands out inodes, not paths: the
// path-to-inode table, the lookup counts that FORGET takes back, renames and removals
// of names that are still looked up, and the node locks that keep a rename from racing
// a lookup are what the high-level library does for us, and the operations object,
// whose every call is by path (so are the site's items and the write buffers), would
// sit behind a table we keep ourselves. That is more code than this loop and the
// lending of `serving`, and code of the kind that goes wrong only under load. What the
// loop reads of a request is the header and three fields (FuseLane.h), each checked
// against the request's length; everything else is libfuse's.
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

#include "helper/FuseFilesystemImpl.h"
#include "helper/FuseLane.h"

#include "model/base/EELog.h"
#include "model/site/EEPath.h"
#include "platform/Subprocess.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::helper {

namespace {
// libfuse reports its errors through this; the last one explains a failed mount.
// gFuseLogMutex guards gLastFuseMessage. Taken by any thread libfuse logs on and by the
// main thread (mountAtPath); a leaf (EELog is called after it is let go).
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

// The lane of a request as the kernel sent it. One whose bytes are still in a pipe
// (splice) or shorter than its header cannot be read here: the loop serves it itself.
Lane laneOf(const struct fuse_buf& buffer) {
    if ((buffer.flags & FUSE_BUF_IS_FD) != 0 || buffer.size < sizeof(fuse_in_header)) {
        return Lane::Memory;
    }
    const auto* header = static_cast<const fuse_in_header*>(buffer.mem);
    const std::size_t body = buffer.size - sizeof(fuse_in_header);
    LaneFields fields{.opcode = header->opcode};
    switch (header->opcode) {
    case FUSE_SETATTR:
        if (body >= sizeof(fuse_setattr_in)) {
            fields.setattrValid = reinterpret_cast<const fuse_setattr_in*>(header + 1)->valid;
        }
        break;
    case FUSE_RELEASE:
        if (body >= sizeof(fuse_release_in)) {
            fields.releaseHandle = reinterpret_cast<const fuse_release_in*>(header + 1)->fh;
        }
        break;
    case FUSE_OPEN:
        if (body >= sizeof(fuse_open_in)) {
            fields.openFlags = reinterpret_cast<const fuse_open_in*>(header + 1)->flags;
        }
        break;
    default:
        break;
    }
    return laneOf(fields);
}

// Whether the loop answers a request of this lane itself rather than queueing it.
bool answersAtOnce(FuseFilesystem::Impl& self, Lane lane) {
    if (lane == Lane::Memory) {
        return true;
    }
    if (lane == Lane::Changes || self.changesQueued.load() != 0 || self.changeRunning.load()) {
        return false;
    }
    if (lane == Lane::MemoryWhenIdleAndSent) {
        // No change is under way (only this loop starts them): the lock is not held long.
        std::lock_guard lock(self.serving);
        return !self.delegate.holdsUnsentText();
    }
    return true;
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
            // While the changes thread answers a request the writer waits for, its next
            // request (a write after the open, a release after the flush) follows the
            // answer closely: keep looking until shortly after the change is done, but
            // not for a change that waits for the site.
            const auto now = std::chrono::steady_clock::now();
            const bool changeUnderWay =
                spin && changeRunning.load() && now < changeStarted.load() + kLongestChangeSpin;
            const bool changeJustDone = spin && now < changeEnded.load() + kRequestSpin;
            if (now >= spinUntil && !changeUnderWay && !changeJustDone) {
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
        const Lane lane = liveMode ? Lane::Memory : laneOf(buffer);
        if (!answersAtOnce(*this, lane)) {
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

FuseFilesystem::FuseFilesystem(FWKFilesystemOperations& delegate, bool liveMode, QObject* parent)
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
    if (impl_->gate) {
        impl_->delegate.setRequestGate(nullptr); // its work ends with the volume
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
    self.gate = std::make_shared<ServingGate>();
    self.delegate.setRequestGate(self.gate);
    self.changesThread = std::thread([&self] { self.changesLoop(); });
    self.polls = std::thread([&self] { self.pollLoop(); });
    self.schedulePoll(self.delegate.firstPollDelay());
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

} // namespace quillet::helper
