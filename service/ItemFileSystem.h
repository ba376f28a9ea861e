#pragma once

// Everything the info panels do to an item goes through this: its file attributes,
// its extended attributes (the volume answers the site's settings there and turns
// each write into a module call) and the rename that changes a template's type.
// Failures are errno values; nothing throws.

#include "model/base/Bytes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::lookwell {

struct ItemFileAttributes {
    bool isDirectory = false;
    std::int64_t size = 0;
    std::chrono::system_clock::time_point modified;
};

class ItemFileSystem {
  public:
    virtual ~ItemFileSystem() = default;

    // The attributes of whatever the path names (symbolic links followed); none, with
    // the errno in `error`, when there is nothing (ENOENT, ENOTDIR) or it cannot be
    // examined.
    virtual std::optional<ItemFileAttributes> attributesOfItemAtPath(const std::string& path,
                                                                     int* error = nullptr) = 0;
    // The names of the item's extended attributes; none when they cannot be listed.
    virtual std::optional<std::vector<std::string>>
    extendedAttributeNamesOfItemAtPath(const std::string& path) = 0;
    // One attribute's value; none when the item has no such attribute or it cannot be
    // read.
    virtual std::optional<Bytes> extendedAttributeOfItemAtPath(const std::string& name,
                                                               const std::string& path) = 0;
    // Writes at position 0, no flags; `traverseLink` false writes to a symbolic link
    // itself. 0 or the errno.
    virtual int setExtendedAttributeOfItemAtPathToDataTraverseLink(const std::string& name,
                                                                   const std::string& path,
                                                                   const Bytes& data,
                                                                   bool traverseLink) = 0;
    // Renames `from` to `to`, never replacing what is at `to` (EEXIST then). 0 or the
    // errno.
    virtual int moveItemAtPathToPath(const std::string& from, const std::string& to) = 0;

    // The text as UTF-8, following a link at the path.
    int setExtendedAttributeOfItemAtPathToString(const std::string& name, const std::string& path,
                                                 const std::string& text);
};

// The real thing: the system calls on this machine's files.
class LocalItemFileSystem final : public ItemFileSystem {
  public:
    std::optional<ItemFileAttributes> attributesOfItemAtPath(const std::string& path,
                                                             int* error = nullptr) override;
    std::optional<std::vector<std::string>>
    extendedAttributeNamesOfItemAtPath(const std::string& path) override;
    std::optional<Bytes> extendedAttributeOfItemAtPath(const std::string& name,
                                                       const std::string& path) override;
    int setExtendedAttributeOfItemAtPathToDataTraverseLink(const std::string& name,
                                                           const std::string& path,
                                                           const Bytes& data,
                                                           bool traverseLink) override;
    int moveItemAtPathToPath(const std::string& from, const std::string& to) override;
};

} // namespace quillet::lookwell
