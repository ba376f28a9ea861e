#pragma once

#include "helper/FWKLocalFiles.h"
#include "model/base/Bytes.h"
#include "model/base/SharedUtilities.h"
#include "model/base/TemporaryItemsCache.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillet::helper {

// Owns what is written to the volume before it goes anywhere: the buffer of each path
// being saved (its bytes, the text encoding recorded for it, what of it the site has
// been sent), and the scratch files and folders that never leave this computer (kept on
// disk by FWKLocalFiles, there again at the next mount). Knows nothing of the site.
//
// Every write, truncation and fresh start stamps the buffer anew: a send that took the
// bytes of one stamp marks only that stamp sent, so writes that came while the site
// answered (another handle of the file) are not lost.
class FWKSaveBuffers {
  public:
    struct State {
        bool unsent = false;             // differs from what the site was last sent
        bool writtenSinceSend = false;   // a flush sends after new writes
        bool truncatedSinceSend = false; // ... and after a truncation
        bool local = false;              // a scratch file: never sent anywhere
        std::chrono::system_clock::time_point modified{};
        std::uint64_t changes = 0; // the stamp
    };

    bool has(const std::string& path) const;
    // A scratch file or folder held here.
    bool isLocal(const std::string& path) const;
    State state(const std::string& path) const;
    // Some buffer (not a scratch file's) differs from what the site was last sent.
    bool anyUnsent() const;

    // Replaces the path's bytes (a fresh start also forgets the recorded encoding); a
    // scratch file stays one. False (nothing kept) when the bytes do not fit.
    bool start(const std::string& path, const Bytes& bytes);
    // A scratch file with these bytes; 0 or a negative errno (a full disk).
    int addLocalFile(const std::string& path, const Bytes& bytes);
    void drop(const std::string& path);
    // The bytes, state and encoding go to the other path.
    void move(const std::string& from, const std::string& to);

    Bytes bytes(const std::string& path) const;
    // The bytes of a buffer without a copy; null for none, an empty one, or a scratch file.
    const Bytes* data(const std::string& path) const { return cache_.dataForFileAtPath(path); }
    // Reads a buffer or a scratch file at the offset; the count or a negative errno.
    long read(const std::string& path, char* buffer, std::size_t size, std::uint64_t offset) const;
    std::size_t size(const std::string& path) const;

    // Writes at the offset (a buffer or scratch file must exist); -EFBIG past the largest
    // buffer, what the disk says for a scratch file (-ENOSPC).
    long write(const std::string& path, const char* bytes, std::size_t size, std::uint64_t offset);
    // Cuts or extends an existing buffer or scratch file; -EFBIG past the largest buffer.
    int truncate(const std::string& path, std::uint64_t size);
    // A fresh buffer that holds a truncated text.
    void noteTruncated(const std::string& path);

    std::uint64_t changes(const std::string& path) const;
    // The buffer took writes or truncations since its stamp was `changes`.
    bool changedSince(const std::string& path, std::uint64_t changes) const;
    // The bytes of stamp `changes` went to the site (or failed and were kept): nothing
    // more to send of them.
    void markSent(const std::string& path, std::uint64_t changes);

    // "com.apple.TextEncoding" as written by an editor ("<charset>;<code>").
    void recordEncoding(const std::string& path, std::string_view attribute);
    TextEncoding encoding(const std::string& path) const { return cache_.encodingForPath(path); }

    // --- scratch folders ---
    bool hasFolder(const std::string& path) const { return local_.hasFolder(path); }
    int addFolder(const std::string& path) { return local_.makeFolder(path); }
    int removeFolder(const std::string& path) { return local_.removeFolder(path); }
    // The scratch files and folders directly in a folder.
    std::vector<std::string> localNamesIn(const std::string& folder) const {
        return local_.namesIn(folder);
    }
    // A scratch folder, or a group's scratch files, and everything below take the other
    // name.
    int moveLocalFolder(const std::string& from, const std::string& to);
    // The paths of the buffers of items below a folder ("/group").
    std::vector<std::string> pathsBelow(const std::string& folder) const;

    FWKLocalFiles& localFiles() { return local_; }
    const FWKLocalFiles& localFiles() const { return local_; }

  private:
    State& stamp(const std::string& path);

    TemporaryItemsCache cache_;
    std::map<std::string, State> states_; // buffers of items
    std::uint64_t changeCount_ = 0;
    FWKLocalFiles local_;
};

} // namespace quillet::helper
