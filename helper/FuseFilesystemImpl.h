#pragma once

// The FUSE glue's own state, shared by FuseFilesystem.cpp (mounting, the request loop,
// its threads) and FuseOperations.cpp (the callbacks that libfuse calls). Nothing else
// includes it.
//
// Threads, besides the main thread (the Qt event loop: mount, unmount, and finish(),
// which joins the others and then has the operations object to itself):
// - loop (serveRequests): reads the kernel's requests, answers those of the memory lane
//   itself and queues the others on `changes`.
// - changes (changesLoop): carries out the queued requests and due removals in order.
// - removals (removalLoop): sleeps until the next removal falls due, then queues it.
// - polls (pollLoop): sleeps until the next look at the site's changes is due, then
//   queues it (caching mode, when the site has a change feed).
// - invalidator (invalidateLoop): tells the kernel what to drop from its caches.
// Locks, in the order they may be taken (never the other way round):
//   libfuse's node locks (a callback runs with its path's nodes locked)
//   -> serving (loop and changes: one call at a time reaches the operations object)
//   -> ServingGate::network_ (whoever sends a request to the site)
//   -> one of changesMutex, removalMutex, pollMutex, queueMutex, gFuseLogMutex (leaves: nothing
//      is taken while one is held, and no thread waits for another while holding one).
// The changes thread lets go of `serving` while the site answers (ServingGate), so the
// loop can answer from memory meanwhile. The invalidator takes none of the first
// three: its stat(2) and notices on the mount wait for the loop, which may be waiting
// for `serving`.

#ifndef FUSE_USE_VERSION
#define FUSE_USE_VERSION 31
#endif

#include "helper/FWKFilesystemOperations.h"
#include "helper/FuseFilesystem.h"
#include "model/base/EEClock.h"
#include "model/base/EELog.h"
#include "model/module/EERequestGate.h"
#include "model/site/EEPath.h"

#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>
#include <utility>

namespace quillet::helper {

// Brackets the helper's requests to the site, which go one at a time whoever sends
// them. A thread that holds `serving` may lend its lock to the gate (Lend) for one call
// of the operations object; the gate lets go of it while each request that thread sends
// waits for the site, and takes it back before the model goes on. The changes thread
// does so, so that what memory can answer is answered meanwhile: the changes lane is one
// thread, so no other change starts in between, and the model's code around the request
// finds the tree as it left it. The model calls the gate without knowing of FUSE, so the
// gate tells the lender's calls (and a login or repeat inside a request) from others by
// the calling thread's id.
class ServingGate : public EERequestGate {
  public:
    // Lends `turn`, a held lock of `serving`, for this object's life.
    class Lend {
      public:
        Lend(ServingGate& gate, std::unique_lock<std::mutex>& turn) : gate_(gate) {
            gate_.lent_ = &turn;
            gate_.lender_ = std::this_thread::get_id();
        }
        ~Lend() {
            gate_.lender_ = std::thread::id();
            gate_.lent_ = nullptr;
        }
        Lend(const Lend&) = delete;
        Lend& operator=(const Lend&) = delete;

      private:
        ServingGate& gate_;
    };

    void willSendRequest() override {
        const std::thread::id caller = std::this_thread::get_id();
        if (sender_.load() == caller) {
            ++depth_; // a login or repeat inside a request
            return;
        }
        if (lender_.load() == caller && lent_->owns_lock()) {
            lent_->unlock();
        }
        network_.lock();
        sender_ = caller;
        depth_ = 1;
    }

    void didSendRequest() override {
        if (--depth_ > 0) {
            return;
        }
        sender_ = std::thread::id();
        network_.unlock();
        if (lender_.load() == std::this_thread::get_id() && !lent_->owns_lock()) {
            lent_->lock();
        }
    }

  private:
    // Held around each request to the site (the outermost one, on the thread that sends
    // it): requests go one at a time. Taken by the loop (under `serving`), by the
    // changes thread (having let go of `serving`) and by the main thread once the others
    // are joined (finish() and after). Only the leaf locks may be taken while it is held;
    // `serving` never is.
    std::mutex network_;
    // The thread that holds network_, and how many requests deep it is (touched only by
    // that thread).
    std::atomic<std::thread::id> sender_{};
    int depth_ = 0;
    // The thread that lent its lock of `serving`, and that lock (used only on that
    // thread).
    std::atomic<std::thread::id> lender_{};
    std::unique_lock<std::mutex>* lent_ = nullptr;
};

struct FuseFilesystem::Impl {
    FuseFilesystem* owner = nullptr;
    FWKFilesystemOperations& delegate;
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

    // Guards the operations object and listedWithAttributes: one call at a time reaches
    // them. Taken by the loop (a memory-lane request, and the check of a writer's
    // release) and by the changes thread (a queued request, due removals), each time
    // with no lock of ours held; lent to the gate by the changes thread while the site
    // answers. The main thread calls the operations object without it only in finish(),
    // once both threads are joined. While it is held, only network_ and the leaf locks
    // may be taken.
    std::mutex serving;
    std::shared_ptr<ServingGate> gate;

    // The changes lane: copies of the requests that may change something, and the
    // removals that fell due, carried out in order by one thread.
    // changesMutex guards changes, changesThreadSleeps and stopChanges. Taken by the loop
    // and the removals thread (enqueueChange), the changes thread (changesLoop) and the
    // main thread (stopChangesThread), each with no other lock held; a leaf.
    std::mutex changesMutex;
    std::condition_variable changesWaiting;
    std::deque<std::function<void()>> changes;
    std::atomic<std::size_t> changesQueued{0}; // read without the mutex while spinning
    // When the change under way started and the last one ended, for the loop's spin.
    std::atomic<bool> changeRunning{false};
    std::atomic<std::chrono::steady_clock::time_point> changeStarted{};
    std::atomic<std::chrono::steady_clock::time_point> changeEnded{};
    static constexpr std::chrono::milliseconds kLongestChangeSpin{2};
    bool changesThreadSleeps = false;
    bool stopChanges = false;
    std::thread changesThread;

    // Caching mode: folders whose last listing gave the kernel every entry's attributes,
    // with nothing in them changed since and no entry asked for again. The kernel still
    // holds those entries, so the next listing sends names only (sparing it and us the
    // work for each entry). A change in the folder (everything we change goes through
    // the invalidator) or a lookup of one of its entries (the kernel has let go of it)
    // takes the folder out. Held under `serving`.
    std::unordered_set<std::string> listedWithAttributes;

    // Guards removalDue and stopRemovals. Taken by the removals thread, by the
    // operations object's removal scheduler (loop or changes thread, under `serving`),
    // by the changes thread after a removal (no lock held) and by the main thread
    // (stopRemovalThread); a leaf: the removals thread lets go of it before it queues.
    std::mutex removalMutex;
    std::condition_variable removalChanged;
    std::optional<EEClock::time_point> removalDue;
    bool stopRemovals = false;
    std::thread removals;

    // Guards pollDue and stopPolling. Taken by the polls thread and by the changes
    // thread after a poll (no lock held) and by the main thread (stopPollThread); a leaf.
    std::mutex pollMutex;
    std::condition_variable pollChanged;
    std::optional<std::chrono::steady_clock::time_point> pollDue;
    bool stopPolling = false;
    std::thread polls;

    // Guards queue and stopInvalidating. Taken by the invalidator, by the operations
    // object's invalidator (loop or changes thread, under `serving`) and by the main
    // thread (finish); a leaf: the invalidator lets go of it before it tells the kernel
    // anything.
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::pair<std::string, FWKKernelCache>> queue;
    bool stopInvalidating = false;
    std::thread invalidator;

    Impl(FWKFilesystemOperations& d, bool live) : delegate(d), liveMode(live) {}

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
                    std::unique_lock turn(serving);
                    const ServingGate::Lend lent(*gate, turn);
                    delegate.carryOutDueRemovals();
                    next = delegate.nextRemovalDue();
                }
                if (next) {
                    scheduleRemoval(*next);
                }
            });
            lock.lock();
        }
    }

    void schedulePoll(std::optional<std::chrono::milliseconds> delay) {
        {
            std::lock_guard lock(pollMutex);
            pollDue =
                delay ? std::optional(std::chrono::steady_clock::now() + *delay) : std::nullopt;
        }
        pollChanged.notify_one();
    }

    // A look at the site's changes is a change like any other: it waits for the changes
    // lane, so the tree never changes under a request that is under way.
    void pollLoop() {
        std::unique_lock lock(pollMutex);
        while (!stopPolling) {
            if (!pollDue) {
                pollChanged.wait(lock);
                continue;
            }
            const auto due = *pollDue;
            if (pollChanged.wait_until(lock, due, [&] { return stopPolling || pollDue != due; })) {
                continue;
            }
            pollDue.reset();
            lock.unlock();
            enqueueChange([this] {
                std::optional<std::chrono::milliseconds> next;
                {
                    std::unique_lock turn(serving);
                    const ServingGate::Lend lent(*gate, turn);
                    next = delegate.pollSiteChanges();
                }
                schedulePoll(next);
            });
            lock.lock();
        }
    }

    void stopPollThread() {
        {
            std::lock_guard lock(pollMutex);
            stopPolling = true;
        }
        pollChanged.notify_one();
        if (polls.joinable()) {
            polls.join();
        }
    }

    void enqueueChange(std::function<void()> change) {
        bool wake = false;
        {
            std::lock_guard lock(changesMutex);
            changes.push_back(std::move(change));
            changesQueued.fetch_add(1);
            wake = changesThreadSleeps;
        }
        if (wake) {
            changesWaiting.notify_one();
        }
    }

    // How long the changes thread looks for the next change before it sleeps: a save is
    // open, writes, flush and release within microseconds, and waking a sleeping thread
    // costs more than each of them (see kRequestSpin).
    static constexpr std::chrono::microseconds kChangesSpin{200};

    // Carries out the changes in order; once told to stop, finishes what is queued (a
    // release queued just before the unmount still sends its text).
    void changesLoop() {
        while (true) {
            const auto spinUntil = std::chrono::steady_clock::now() + kChangesSpin;
            while (changesQueued.load() == 0 && std::chrono::steady_clock::now() < spinUntil) {
                std::this_thread::yield();
            }
            std::function<void()> next;
            {
                std::unique_lock lock(changesMutex);
                changesThreadSleeps = true;
                changesWaiting.wait(lock, [this] { return stopChanges || !changes.empty(); });
                changesThreadSleeps = false;
                if (changes.empty()) {
                    return;
                }
                next = std::move(changes.front());
                changes.pop_front();
                // Marked running before it leaves the count: the loop never sees the
                // lane idle while a change is taken but not yet done.
                changeStarted = std::chrono::steady_clock::now();
                changeRunning = true;
                changesQueued.fetch_sub(1);
            }
            next();
            changeEnded = std::chrono::steady_clock::now();
            changeRunning = false;
        }
    }

    void stopChangesThread() {
        {
            std::lock_guard lock(changesMutex);
            stopChanges = true;
            changesThreadSleeps = false;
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
        stopPollThread();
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

// The libfuse callbacks (FuseOperations.cpp).
struct fuse_operations makeOperations();

using Impl = FuseFilesystem::Impl;

// A request's turn at the operations object, held until the end of the full expression
// (or the scope) it is made in. On the changes thread it is lent to the gate, which lets
// go of it while the site answers.
class Turn {
  public:
    Turn() : self_(Impl::current()), lock_(self_.serving) {
        if (std::this_thread::get_id() == self_.changesThread.get_id()) {
            lent_.emplace(*self_.gate, lock_);
        }
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Impl& self() { return self_; }
    FWKFilesystemOperations& delegate() { return self_.delegate; }

  private:
    Impl& self_;
    std::unique_lock<std::mutex> lock_;
    std::optional<ServingGate::Lend> lent_; // given back before lock_ unlocks
};

} // namespace quillet::helper
