#pragma once

// What a panel reads of an item: its file attributes and every extended attribute the
// item lists, each value taken as UTF-8 text. An attribute that is missing, cannot be
// read or is not UTF-8 has no text; a panel shows that as empty, 0 or false.

#include "service/ItemFileSystem.h"

#include <map>
#include <optional>
#include <string>

namespace quillet::lookwell {

class ItemInfo {
  public:
    // Reads the item at `path`; an item that cannot be examined gives no attributes.
    static ItemInfo readItemAtPath(ItemFileSystem& fileSystem, const std::string& path);

    ItemInfo() = default;
    ItemInfo(std::optional<ItemFileAttributes> attributes,
             std::map<std::string, std::string> extendedAttributes)
        : attributes_(std::move(attributes)), extendedAttributes_(std::move(extendedAttributes)) {}

    const std::optional<ItemFileAttributes>& attributes() const { return attributes_; }
    bool isDirectory() const { return attributes_ && attributes_->isDirectory; }

    // The text of an extended attribute.
    std::optional<std::string> attribute(const std::string& name) const;
    // The text of "com.fernwick.class".
    std::optional<std::string> kind() const;
    // The attribute read as an integer (leading blanks, an optional sign, digits) and as
    // a truth value (after blanks, a sign and zeros: Y, y, T, t or 1-9); 0 and false
    // when it has no text.
    long long integerAttribute(const std::string& name) const;
    bool truthAttribute(const std::string& name) const;

  private:
    std::optional<ItemFileAttributes> attributes_;
    std::map<std::string, std::string> extendedAttributes_;
};

// True when the bytes are well-formed UTF-8.
bool isValidUTF8(const Bytes& bytes);

} // namespace quillet::lookwell
