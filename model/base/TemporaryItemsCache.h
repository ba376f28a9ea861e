#pragma once

#include "model/base/Bytes.h"
#include "model/base/SharedUtilities.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The helper's in-memory store, keyed by volume path exactly as the filesystem passes
// it: the folders and files that exist only inside the helper (the file manager's
// ".TemporaryItems"), the bytes written to any file between its opening and its
// release, and the text encoding each file's bytes were written in. Nothing goes to
// disk. Used from the filesystem thread only; no lock.
class TemporaryItemsCache {
  public:
    // The largest file it holds: far above any real template (the largest seen are a
    // few hundred kilobytes), and small enough that a write far past the end or a huge
    // truncation fails (EFBIG) instead of filling the memory with zeros.
    static constexpr std::uint64_t kLargestFile = std::uint64_t{64} << 20;

    const std::map<std::string, bool>& folders() const { return folders_; }
    void addFolder(const std::string& path) { folders_[path] = true; }
    bool hasFolder(const std::string& path) const { return folders_.count(path) != 0; }
    // Files recorded below the folder stay.
    void removeFolder(const std::string& path) { folders_.erase(path); }

    // The entry becomes the empty marker (exists, nothing written), dropping content.
    void addFile(const std::string& path);
    // True for the empty marker as for content.
    bool hasFile(const std::string& path) const { return files_.count(path) != 0; }
    // Forgets the entry and its recorded encoding.
    void removeFile(const std::string& path);
    // The content, or null when there is no entry or the empty marker (hasFile tells
    // them apart). Valid until the entry is next changed.
    const Bytes* dataForFileAtPath(const std::string& path) const;

    // Adds the bytes at the end of the content, creating the entry when missing; on the
    // empty marker the buffer itself becomes the content.
    void appendDataToFileAtPath(Bytes bytes, const std::string& path);
    // Writes the bytes at an offset, creating the entry when missing and filling a gap
    // before the offset with zero bytes. False (nothing changed) when the file would
    // grow beyond kLargestFile or not fit in memory.
    bool writeDataToFileAtPath(const Bytes& bytes, std::uint64_t offset, const std::string& path);
    // The content becomes exactly `size` bytes (cut, or filled with zero bytes),
    // creating the entry when missing; even size 0 leaves content, not the marker.
    bool truncateFileAtPath(const std::string& path, std::uint64_t size);

    // Takes the raw value of a file's "com.apple.TextEncoding" attribute, "<charset>;<code>"
    // with a CFStringEncoding code, and records the encoding for the path. A value
    // without ";" records nothing; a code that is no number records Mac Roman (0); an
    // unknown code records UTF-8.
    void setEncodingForPath(std::string_view value, const std::string& path);
    // Records an encoding already read (a buffer that moves to another path keeps its).
    void setEncodingForPath(TextEncoding encoding, const std::string& path);
    // The recorded encoding, or UTF-8.
    TextEncoding encodingForPath(const std::string& path) const;

  private:
    std::map<std::string, bool> folders_;
    // No value: the empty marker.
    std::map<std::string, std::optional<Bytes>> files_;
    std::map<std::string, TextEncoding> encodings_;
};

} // namespace quillet
