#pragma once

#include "Bytes.h"
#include "EEClock.h"
#include "EEInterfaceProtocol.h"
#include "EESite.h"
#include "RecoveredTexts.h"
#include "TemporaryItemsCache.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class EEFileProtocol;
class EEFolderProtocol;

// What a path reports to the kernel, before the FUSE glue adds owner and modes.
struct FWKItemAttributes {
    bool directory = false;
    std::uint64_t size = 0;
    // Absent: the glue uses the mount time.
    std::optional<std::chrono::system_clock::time_point> modified;
};

// What the kernel may hold that an operation has made wrong.
enum class FWKKernelCache {
    Attributes, // size, times and cached text of the item at the path
    Entry,      // the name itself (it went away or now names something else)
};

// The filesystem operations of a mounted site, by path. Every operation answers a
// value or a negative errno, so the FUSE glue only converts; nothing here knows FUSE,
// and it is driven directly (without a mount) by the tests.
//
// Calls arrive one at a time; nothing here takes a lock. A call that waits for the site
// may let others in meanwhile (reads, writes, listings: the FUSE glue's two lanes), but
// never another call that changes the tree, so code around a module request finds the
// tree as it left it; the write buffers, which writes change meanwhile, are looked up
// again after every request.
//
// Saving. Writes land in a buffer per path that starts as a copy of the item's text
// (or as the truncated text after O_TRUNC or a truncation) and takes each write at its
// offset, so appends, holes and rewrites give what POSIX promises. The buffer goes to
// the site when the writer can still be told the outcome: at fsync, and at a flush
// after new writes, whose EIO the kernel hands back to close(). The release, whose
// result nobody sees, only sends what is still unsent. Whenever a send fails the text
// is kept in the recovery folder, the path of the copy is logged and the failure is
// posted, so no text is ever dropped silently.
//
// Scratch files. Files and folders under the names that editors and tools use for
// their swap, lock, probe, backup and temporary files (the scratch rules of
// EEFileNameRules.h), and everything below a folder of such a name, stay here: they
// are held in memory, listed and read back, and never reach the site. A site object
// that happens to carry such a name stays a site object. Renaming a scratch file over
// an item is a save of that item: one update, nothing created or removed.
//
// Removals wait. An item whose name goes away (unlink, or a rename to a scratch name,
// which is how vim, emacs, gio and JetBrains move the original aside before writing
// it anew) disappears from the volume at once, and is removed on the site only when
// no file has been made under its name for `kRemovalGrace`. A file made under the name
// within that time (vim's and emacs' new file, `mv` from another filesystem, `git
// checkout`) takes the item back: it keeps its id and settings, and its new text is
// one update. A removal that the site then refuses is logged and posted, and the item
// shows again. Waiting removals are carried out before the volume goes away; a
// parked item's text is also kept in the recovery folder then, since its only other
// copy lives in memory under the scratch name.
class FWKExpressionEngineFilesystemDelegate {
  public:
    // Creates the site (which logs in and loads the tree) and an empty cache; null when
    // no site results (the login failure has been reported by then).
    static std::unique_ptr<FWKExpressionEngineFilesystemDelegate>
    initWithArgs(const HostDetails& hostDetails, long long dontCacheData = 0,
                 const EEInterfaceFactory& makeInterface = {});

    explicit FWKExpressionEngineFilesystemDelegate(std::shared_ptr<EESite> ee);

    const std::shared_ptr<EESite>& ee() const { return ee_; }
    TemporaryItemsCache& cache() { return cache_; }
    RecoveredTexts& recoveredTexts() { return recovered_; }

    // The site logs out and gives up its process-wide slot.
    bool logout();

    // Receives what the kernel must forget after an operation; the glue queues it for
    // a thread of its own (the kernel cannot be told from inside a request).
    using Invalidator = std::function<void(const std::string& path, FWKKernelCache what)>;
    void setInvalidator(Invalidator invalidator) { invalidator_ = std::move(invalidator); }

    // Counts the notices posted so far; a failed save that the module client did not
    // report itself is posted here, so that no failure goes unseen.
    void setNoticeCounter(std::function<std::uint64_t()> counter) {
        noticeCounter_ = std::move(counter);
    }

    // How long a removed item may be taken back by a file made under its name. Long
    // enough for any tool's unlink-then-create (milliseconds) on a loaded machine.
    static constexpr std::chrono::milliseconds kRemovalGrace{2000};
    // Told the time at which the next waiting removal falls due, whenever one is added;
    // the glue then calls carryOutDueRemovals at that time.
    using RemovalScheduler = std::function<void(EEClock::time_point due)>;
    void setRemovalScheduler(RemovalScheduler scheduler) {
        removalScheduler_ = std::move(scheduler);
    }
    // Removes on the site the items whose time has come (all of them with `all`);
    // answers how many removals the site refused.
    std::size_t carryOutDueRemovals(bool all = false);
    // When the next waiting removal falls due; none when nothing waits.
    std::optional<EEClock::time_point> nextRemovalDue() const;

    // --- listing and attributes ---
    // Names of a folder (the root lists the folders); absent when the path is none.
    std::optional<std::vector<std::string>> readdir(const std::string& path);
    int getattr(const std::string& path, FWKItemAttributes& attributes);

    // --- contents ---
    int open(const std::string& path, int flags);
    // Bytes placed in `buffer`, or a negative errno.
    long read(const std::string& path, char* buffer, std::size_t size, std::uint64_t offset);
    long write(const std::string& path, const char* bytes, std::size_t size, std::uint64_t offset);
    // `fromOpenFile` is false for a truncation by path, which no release follows, so
    // it is sent at once.
    int truncate(const std::string& path, std::uint64_t size, bool fromOpenFile);
    // `writable`: the handle was opened for writing; other handles never send. A change
    // that only truncated (O_TRUNC, ftruncate, no write since) is sent here too, so a
    // refusal reaches close(); but not while `writerKeepsFileOpen` says the closing
    // process still has the file open under another descriptor: a shell's "> file"
    // closes its first descriptor before the writes come through the second, and must
    // not empty the template on the site before its text arrives.
    int flush(const std::string& path, bool writable,
              const std::function<bool()>& writerKeepsFileOpen = {});
    int fsync(const std::string& path);
    int release(const std::string& path, bool writable);

    // --- namespace ---
    int create(const std::string& path);
    int mkdir(const std::string& path);
    int rename(const std::string& from, const std::string& to);
    int unlink(const std::string& path);
    int rmdir(const std::string& path);
    int link(const std::string& from, const std::string& to);
    int symlink(const std::string& target, const std::string& path);
    int readlink(const std::string& path);

    // --- extended attributes ---
    std::vector<std::string> listxattr(const std::string& path);
    int getxattr(const std::string& path, const std::string& name, std::string& value);
    int setxattr(const std::string& path, const std::string& name, const char* value,
                 std::size_t size);
    int removexattr(const std::string& path, const std::string& name);

    // A failure for which the operations name no code: the module was not asked, the
    // request makes no sense on this volume.
    static constexpr int kRefused = EACCES;

  private:
    struct Resolved {
        std::shared_ptr<EEFolderProtocol> folder;
        std::shared_ptr<EEFileProtocol> item;
        bool hasFilePart = false;
    };
    // The folder and item of a path; an item whose removal waits is not found.
    Resolved resolve(const std::string& path) const;

    // Per-path state beside the bytes that the cache holds.
    struct BufferState {
        bool unsent = false;             // differs from what the site was last sent
        bool writtenSinceSend = false;   // a flush sends after new writes
        bool truncatedSinceSend = false; // ... and after a truncation (see flush)
        bool local = false;              // a scratch file: never sent anywhere
        std::chrono::system_clock::time_point modified{};
        // Stamped anew (from changeCount_) by every write, truncation and fresh start: a
        // send that took these bytes while others kept writing (another handle of the
        // file) leaves what came since unsent.
        std::uint64_t changes = 0;
    };
    bool hasBuffer(const std::string& path) const { return cache_.hasFile(path); }
    // A scratch file or folder held here.
    bool isLocal(const std::string& path) const;
    // Whether a file or folder about to be made at the path stays here.
    bool staysLocal(const std::string& path) const;
    void addLocalFile(const std::string& path, const Bytes& bytes);
    // The scratch files and folders directly in a folder.
    std::vector<std::string> localNamesIn(const std::string& folder) const;
    // Replaces the path's bytes (a fresh start also forgets the recorded encoding); a
    // scratch file stays one.
    bool startBuffer(const std::string& path, const Bytes& bytes);
    void dropBuffer(const std::string& path);
    void moveBuffer(const std::string& from, const std::string& to);
    Bytes bufferBytes(const std::string& path) const;
    std::size_t bufferSize(const std::string& path) const;
    int truncateBuffer(const std::string& path, std::uint64_t size);

    // Sends the path's buffer to its item; on failure keeps the text and answers EIO.
    int sendBuffer(const std::string& path);
    // The path's buffer took writes or truncations since its count stood at `changes`.
    bool changedSince(const std::string& path, std::uint64_t changes) const;
    // Sends bytes recorded in `encoding` to `item` (null: nowhere to send them).
    int saveBytes(const Bytes& raw, TextEncoding encoding,
                  const std::shared_ptr<EEFileProtocol>& item, const std::string& path);
    void reportLostSave(const std::string& path, const Bytes& raw,
                        std::optional<std::uint64_t> noticesBefore);

    struct PendingRemoval {
        EEClock::time_point due;
        std::optional<std::string> parkedAs; // the scratch name the item was renamed to
    };
    void scheduleRemoval(const std::string& path, std::optional<std::string> parkedAs);
    // Takes a waiting removal back (the name is in use again); none when none waits.
    std::optional<PendingRemoval> takePendingRemoval(const std::string& path);
    // Removes the item on the site now; false (logged, posted, shown again) if refused.
    bool carryOutRemoval(const std::string& path, const PendingRemoval& pending);
    // Carries out the removals waiting below a folder (before it is removed itself).
    bool carryOutRemovalsIn(const std::string& folder);

    int renameItem(const std::string& from, const std::string& to, bool revived);
    // Renames or moves what the site holds at `from` (a group, or an item within its
    // folder or between groups); buffers are the caller's.
    int renameSiteItem(const std::string& from, const std::string& to);
    int renameLocalFolder(const std::string& from, const std::string& to);
    int parkItem(const Resolved& source, const std::string& from, const std::string& to);
    int renameFolder(const std::string& from, const std::string& to);
    int renameBuffered(const std::string& from, const std::string& to, bool revived);
    int renameWithinFolder(const Resolved& source, const Resolved& destination,
                           const std::string& from, const std::string& to);
    int moveBetweenGroups(const Resolved& source, const Resolved& destination,
                          const std::string& from, const std::string& to);
    int replaceItem(const std::shared_ptr<EEFileProtocol>& source,
                    const std::shared_ptr<EEFolderProtocol>& sourceFolder,
                    const std::shared_ptr<EEFileProtocol>& destination);

    // A change that went out and got no answer (a time-out) may or may not have been
    // carried out: the folders it touched (the group list, for a folder of the root) are
    // read again from the site before the next change is sent (settleUncertainChanges),
    // so that the volume shows what the site holds and the next change starts from it.
    // ChangeScope notes, when a call ends, whether a change of its went unanswered.
    class ChangeScope {
      public:
        ChangeScope(FWKExpressionEngineFilesystemDelegate& delegate,
                    std::initializer_list<std::string> paths);
        ~ChangeScope();
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

      private:
        FWKExpressionEngineFilesystemDelegate& delegate_;
        std::vector<std::string> paths_;
    };
    void settleUncertainChanges();
    void noteUncertainChange(const std::vector<std::string>& paths);

    void invalidate(const std::string& path, FWKKernelCache what) const;
    // In live mode a listing may have been reloaded from the site: names that went
    // away and items whose size or time changed are dropped from the kernel's caches.
    void noticeListing(const std::string& path, const std::vector<std::string>& names);
    std::uint64_t noticesPosted() const { return noticeCounter_ ? noticeCounter_() : 0; }

    std::shared_ptr<EESite> ee_;
    TemporaryItemsCache cache_;
    RecoveredTexts recovered_;
    std::map<std::string, BufferState> buffers_;
    std::uint64_t changeCount_ = 0;
    Invalidator invalidator_;
    std::function<std::uint64_t()> noticeCounter_;
    std::shared_ptr<EEClock> clock_ = modelClock();
    std::map<std::string, PendingRemoval> pendingRemovals_;
    std::set<std::string> unsettledFolders_; // "/group" paths to read again
    bool unsettledGroups_ = false;
    RemovalScheduler removalScheduler_;

    struct ListedItem {
        std::uint64_t size = 0;
        std::chrono::system_clock::time_point modified{};
        bool operator==(const ListedItem&) const = default;
    };
    std::map<std::string, std::map<std::string, ListedItem>> listings_;
};

} // namespace quillet
