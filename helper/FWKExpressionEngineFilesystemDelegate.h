#pragma once

#include "helper/FWKExtendedAttributes.h"
#include "helper/FWKFilesystemOperations.h"
#include "helper/FWKListingChanges.h"
#include "helper/FWKPendingRemovals.h"
#include "helper/FWKSaveBuffers.h"
#include "helper/FWKSaveSender.h"
#include "helper/FWKUnsettledChanges.h"
#include "helper/RecoveredTexts.h"
#include "model/base/Bytes.h"
#include "model/base/EEClock.h"
#include "model/base/HelperNotifications.h"
#include "model/module/EEInterfaceProtocol.h"
#include "model/site/EESite.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet {
class EEFileProtocol;
class EEFolderProtocol;
} // namespace quillet

namespace quillet::helper {

class FWKRenamer;

// The filesystem operations of a mounted site, by path: the facade that resolves each
// volume path to the site's folders and items and hands the work to its parts. Every
// operation answers a value or a negative errno, so the FUSE glue only converts; nothing
// here knows FUSE, and the tests drive it directly (without a mount).
//
// Its parts, each in a class of its own: the write buffers and scratch items
// (FWKSaveBuffers), the removals that wait (FWKPendingRemovals), what a rename means
// (FWKRenamer), the extended attributes (FWKExtendedAttributes), what a live listing
// changed (FWKListingChanges) and what an unanswered change may have done
// (FWKUnsettledChanges).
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
// after new writes or a truncation, whose EIO the kernel hands back to close(). The
// release, whose result nobody sees, only sends what is still unsent. Whenever a send
// fails the text is kept in the recovery folder, the path of the copy is logged and the
// failure is posted, so no text is ever dropped silently.
//
// Scratch files. Files and folders under the names that editors and tools use for
// their swap, lock, probe, backup and temporary files (the scratch rules of
// EEFileNameRules.h), and everything below a folder of such a name, stay here: they
// are held in memory, listed and read back, and never reach the site. A site object
// that happens to carry such a name stays a site object. Renaming a scratch file over
// an item is a save of that item: one update, nothing created or removed.
//
// Removals wait (FWKPendingRemovals). A file made under a removed item's name within
// the grace time (vim's and emacs' new file, `mv` from another filesystem, `git
// checkout`) takes the item back: it keeps its id and settings, and its new text is
// one update. A removal that the site then refuses is logged and posted, and the item
// shows again. Waiting removals are carried out before the volume goes away; a parked
// item's text is also kept in the recovery folder then, since its only other copy
// lives in memory under the scratch name.
class FWKExpressionEngineFilesystemDelegate : public FWKFilesystemOperations {
  public:
    // Creates the site (which logs in and loads the tree) and an empty cache; null when
    // no site results (the login failure has been reported by then).
    static std::unique_ptr<FWKExpressionEngineFilesystemDelegate>
    initWithArgs(const HostDetails& hostDetails, long long dontCacheData = 0,
                 const EEInterfaceFactory& makeInterface = {});

    explicit FWKExpressionEngineFilesystemDelegate(std::shared_ptr<EESite> ee);
    ~FWKExpressionEngineFilesystemDelegate() override;

    const std::shared_ptr<EESite>& ee() const { return ee_; }
    RecoveredTexts& recoveredTexts() { return recovered_; }
    // Where the files that never reach the site are kept (FWKLocalFiles).
    FWKLocalFiles& localFiles() { return buffers_.localFiles(); }
    // Keeps them in `root` (they are there again from an earlier mount); an item of the
    // site under the name of one of them takes the name (setAsideLocalFiles).
    void setLocalRoot(std::string root);
    // Whether a save to a module that cannot compare in the same step first reads the
    // site's text to make sure it still holds what this volume built on (on unless the
    // helper is told "-checkBeforeSave 0"). A module that can always compares.
    void setCheckBeforeSave(bool on) { saver_.setCheckBeforeSave(on); }
    bool checkBeforeSave() const { return saver_.checkBeforeSave(); }

    // How often the volume asks the site what changed there (caching mode; 0: never).
    void setPollInterval(std::chrono::seconds interval) { pollInterval_ = interval; }

    // The site logs out and gives up its process-wide slot.
    bool logout();

    void setInvalidator(Invalidator invalidator) override { invalidator_ = std::move(invalidator); }
    void setRemovalScheduler(RemovalScheduler scheduler) override {
        removals_.setScheduler(std::move(scheduler));
    }
    void setRequestGate(std::shared_ptr<EERequestGate> gate) override;

    static constexpr std::chrono::milliseconds kRemovalGrace = FWKPendingRemovals::kGrace;
    std::size_t carryOutDueRemovals(bool all = false) override;
    std::optional<EEClock::time_point> nextRemovalDue() const override {
        return removals_.nextDue();
    }

    std::optional<std::chrono::milliseconds> firstPollDelay() const override;
    // A failed look is tried again later and later (doubling, up to kLongestPollDelay);
    // the first answer brings the interval back.
    std::optional<std::chrono::milliseconds> pollSiteChanges() override;
    static constexpr std::chrono::milliseconds kLongestPollDelay{300'000};

    // --- listing and attributes ---
    std::optional<std::vector<std::string>> readdir(const std::string& path) override;
    // A file the site removed or renamed while open here answers, for its open handles,
    // what it held (`ofOpenFile`); looked up by name it is gone.
    int getattr(const std::string& path, FWKItemAttributes& attributes,
                bool ofOpenFile = false) override;

    // --- contents ---
    int open(const std::string& path, int flags) override;
    long read(const std::string& path, char* buffer, std::size_t size,
              std::uint64_t offset) override;
    long write(const std::string& path, const char* bytes, std::size_t size,
               std::uint64_t offset) override;
    int truncate(const std::string& path, std::uint64_t size, bool fromOpenFile) override;
    // A change that only truncated (O_TRUNC, ftruncate, no write since) is sent at the
    // flush too, so a refusal reaches close(); but not while `writerKeepsFileOpen` says
    // the closing process still has the file open under another descriptor: a shell's
    // "> file" closes its first descriptor before the writes come through the second,
    // and must not empty the template on the site before its text arrives.
    int flush(const std::string& path, bool writable,
              const std::function<bool()>& writerKeepsFileOpen = {}) override;
    int fsync(const std::string& path) override;
    int release(const std::string& path, bool writable) override;
    bool holdsUnsentText() const override { return buffers_.anyUnsent(); }

    // --- namespace ---
    int create(const std::string& path) override;
    int mkdir(const std::string& path) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int rmdir(const std::string& path) override;
    int link(const std::string& from, const std::string& to) override;
    int symlink(const std::string& target, const std::string& path) override;
    int readlink(const std::string& path) override;

    // --- extended attributes ---
    std::vector<std::string> listxattr(const std::string& path) override;
    int getxattr(const std::string& path, const std::string& name, std::string& value) override;
    int setxattr(const std::string& path, const std::string& name, const char* value,
                 std::size_t size) override;
    int removexattr(const std::string& path, const std::string& name) override;

    // A failure for which the operations name no code: the module was not asked, the
    // request makes no sense on this volume.
    static constexpr int kRefused = EACCES;

  private:
    friend class FWKRenamer;

    // Where a request's path leads, worked out once at the delegate's entry and handed
    // down: the parts take this, not the path again.
    struct Resolved {
        std::optional<EEPath> location; // the folder and file names; none outside the site
        std::shared_ptr<EEFolderProtocol> folder;
        std::shared_ptr<EEFileProtocol> item;
        bool hasFilePart = false;
        bool isFolderOnly() const { return location && location->isFolderOnly(); }
    };
    // The names, folder and item of a path; an item whose removal waits is not found.
    Resolved resolve(const std::string& path) const;
    // Whether a file or folder about to be made at the path stays here (a scratch name).
    bool staysLocal(const std::string& path) const;
    // The scratch rules (EEFileNameRules.h): editors' and tools' own files.
    bool isScratchPath(const std::string& path) const;
    // A file of a group whose name has no type the site knows (notes.txt where the site
    // says it has no "unset" type): it cannot be a template there.
    bool lacksSiteType(const std::string& path) const;

    // Sends the path's buffer to its item (FWKSaveSender::sendBuffer) once the changes
    // left unanswered are settled.
    int sendBuffer(const std::string& path);

    // An item of the site is at each of these paths, where a local file stood too: the
    // site's wins, the local file goes to Recovered and the site manager hears of it.
    void setAsideLocalFiles(const std::vector<std::string>& paths);

    // Removes the item on the site now; false (logged, posted, shown again) if refused.
    bool carryOutRemoval(const std::string& path, const FWKPendingRemovals::Removal& removal);
    // Carries out the removals waiting below a folder (before it is removed itself).
    bool carryOutRemovalsIn(const std::string& folder);

    // Notes, when a call ends, whether a change of its went unanswered
    // (FWKUnsettledChanges); the folders it touched are read again before the next
    // change is sent (settleUncertainChanges).
    class ChangeScope {
      public:
        ChangeScope(FWKExpressionEngineFilesystemDelegate& delegate,
                    std::initializer_list<std::string> paths)
            : delegate_(delegate), paths_(paths) {}
        ~ChangeScope();
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

      private:
        FWKExpressionEngineFilesystemDelegate& delegate_;
        std::vector<std::string> paths_;
    };
    void settleUncertainChanges() { unsettled_.settle(invalidator_); }

    void invalidate(const std::string& path, FWKKernelCache what) const;
    // In live mode a listing may have been reloaded from the site: names that went
    // away and items whose size or time changed are dropped from the kernel's caches.
    void noticeListing(const std::string& path, const std::vector<std::string>& names);

    std::shared_ptr<EESite> ee_;
    FWKSaveBuffers buffers_;
    FWKPendingRemovals removals_;
    FWKExtendedAttributes attributes_;
    FWKListingChanges listings_;
    FWKUnsettledChanges unsettled_;
    std::unique_ptr<FWKRenamer> renamer_;
    RecoveredTexts recovered_;
    FWKSaveSender saver_{
        buffers_, recovered_,
        [this](const std::string& path, FWKKernelCache what) { invalidate(path, what); }};
    std::chrono::seconds pollInterval_{0};
    std::chrono::milliseconds pollDelay_{0};
    // How many handles of each path are open (open to release): a change on the site to
    // a file open here is told to the site manager.
    std::unordered_map<std::string, int> openHandles_;
    // The files that stay here for want of a type on the site, once told of.
    std::set<std::string> toldStaysLocal_;
    // Files that the site removed or renamed while open here, under the name they were
    // opened by, until their last handle is closed: their reads read what they held (the
    // name itself is gone: a lookup does not find it).
    std::unordered_map<std::string, std::shared_ptr<EEFileProtocol>> lingering_;
    Invalidator invalidator_;
};

} // namespace quillet::helper
