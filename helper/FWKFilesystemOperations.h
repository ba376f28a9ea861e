#pragma once

#include "model/base/EEClock.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {
class EERequestGate;
} // namespace quillet

namespace quillet::helper {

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

// The filesystem operations as the FUSE glue sees them: each takes volume paths and
// answers a value or a negative errno; the glue only converts arguments and results.
// FWKExpressionEngineFilesystemDelegate is the one for a site; the glue's tests mount
// one of their own.
class FWKFilesystemOperations {
  public:
    virtual ~FWKFilesystemOperations() = default;

    // --- listing and attributes ---
    // Names of a folder (the root lists the folders); absent when the path is none.
    virtual std::optional<std::vector<std::string>> readdir(const std::string& path) = 0;
    // `ofOpenFile`: asked of an open file (fstat, a read that checks the size first).
    virtual int getattr(const std::string& path, FWKItemAttributes& attributes,
                        bool ofOpenFile = false) = 0;

    // --- contents ---
    virtual int open(const std::string& path, int flags) = 0;
    // Bytes placed in `buffer`, or a negative errno.
    virtual long read(const std::string& path, char* buffer, std::size_t size,
                      std::uint64_t offset) = 0;
    virtual long write(const std::string& path, const char* bytes, std::size_t size,
                       std::uint64_t offset) = 0;
    // `fromOpenFile` is false for a truncation by path, which no release follows.
    virtual int truncate(const std::string& path, std::uint64_t size, bool fromOpenFile) = 0;
    // `writable`: the handle was opened for writing. `writerKeepsFileOpen` answers
    // whether the closing process still has the file open under another descriptor.
    virtual int flush(const std::string& path, bool writable,
                      const std::function<bool()>& writerKeepsFileOpen = {}) = 0;
    virtual int fsync(const std::string& path) = 0;
    virtual int release(const std::string& path, bool writable) = 0;
    // Whether some file's text is written but not yet sent: a writer's release may then
    // have to reach the site. False lets the FUSE loop answer a release at once, while
    // no change is under way.
    virtual bool holdsUnsentText() const { return true; }

    // --- namespace ---
    virtual int create(const std::string& path) = 0;
    virtual int mkdir(const std::string& path) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    virtual int rmdir(const std::string& path) = 0;
    virtual int link(const std::string& from, const std::string& to) = 0;
    virtual int symlink(const std::string& target, const std::string& path) = 0;
    virtual int readlink(const std::string& path) = 0;

    // --- extended attributes ---
    virtual std::vector<std::string> listxattr(const std::string& path) = 0;
    virtual int getxattr(const std::string& path, const std::string& name, std::string& value) = 0;
    virtual int setxattr(const std::string& path, const std::string& name, const char* value,
                         std::size_t size) = 0;
    virtual int removexattr(const std::string& path, const std::string& name) = 0;

    // --- what the glue hands in ---
    // Receives what the kernel must forget after an operation; the glue queues it for
    // a thread of its own (the kernel cannot be told from inside a request).
    using Invalidator = std::function<void(const std::string& path, FWKKernelCache what)>;
    virtual void setInvalidator(Invalidator invalidator) = 0;
    // Told the time at which the next waiting removal falls due, whenever one is added;
    // the glue then calls carryOutDueRemovals at that time.
    using RemovalScheduler = std::function<void(EEClock::time_point due)>;
    virtual void setRemovalScheduler(RemovalScheduler scheduler) = 0;
    // Brackets every request to the site (none: nothing does).
    virtual void setRequestGate(std::shared_ptr<EERequestGate> gate) = 0;

    // The site's changes. When the first look at what changed on the site is due; none:
    // the volume never looks (live mode, a site without a change feed, looking off).
    virtual std::optional<std::chrono::milliseconds> firstPollDelay() const { return std::nullopt; }
    // Asks the site what changed there and shows it on the volume (the kernel told what
    // to drop of what it holds); the delay until the next look, none to stop looking.
    virtual std::optional<std::chrono::milliseconds> pollSiteChanges() { return std::nullopt; }

    // Removes on the site the items whose time has come (all of them with `all`);
    // answers how many removals the site refused.
    virtual std::size_t carryOutDueRemovals(bool all = false) = 0;
    // When the next waiting removal falls due; none when nothing waits.
    virtual std::optional<EEClock::time_point> nextRemovalDue() const = 0;
};

// A result as the kernel may take it: 0, a negative errno from 1 to 4095, or for a read
// or write a count up to `largestCount` bytes. Anything else (a positive number where
// none is counted, a count beyond the request, a code out of range) is a fault of the
// operations: it becomes EIO, and is logged.
long kernelResult(long result, const char* operation, std::size_t largestCount = 0);

} // namespace quillet::helper
