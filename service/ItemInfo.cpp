/*
 * Copies an item's attributes into memory once and answers all later questions from that copy, so
 * the getters do no file access. readItemAtPath gathers the values through the given
 * ItemFileSystem and keeps those that are UTF-8. The integer and truth getters look the text up
 * and leave its parsing to the shared JSON helpers.
 */
#include "service/ItemInfo.h"

#include "model/base/VolumeAttributes.h"

#include "model/base/SharedUtilities.h"

#include <climits>
#include <unicode/ustring.h>

namespace quillet::lookwell {

bool isValidUTF8(const Bytes& bytes) {
    // ICU takes the length as an int32_t, which the cast below would otherwise cut short.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    // A preflight: counts the UTF-16 length and stops at the first ill-formed sequence.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, reinterpret_cast<const char*>(bytes.data()),
                  static_cast<int32_t>(bytes.size()), &status);
    // With no room for output, overflow is the normal result for well-formed text, and the
    // not-terminated warning is the one for empty text.
    return status == U_ZERO_ERROR || status == U_BUFFER_OVERFLOW_ERROR ||
           status == U_STRING_NOT_TERMINATED_WARNING;
}

ItemInfo ItemInfo::readItemAtPath(ItemFileSystem& fileSystem, const std::string& path) {
    std::optional<ItemFileAttributes> attributes = fileSystem.attributesOfItemAtPath(path);
    std::map<std::string, std::string> extendedAttributes;
    if (attributes) {
        for (const std::string& name : fileSystem.extendedAttributeNamesOfItemAtPath(path).value_or(
                 std::vector<std::string>{})) {
            std::optional<Bytes> value = fileSystem.extendedAttributeOfItemAtPath(name, path);
            // An attribute removed between the listing and this read has no value and is left out
            // like one never listed.
            if (value && isValidUTF8(*value)) {
                extendedAttributes.emplace(name, stringFromBytes(*value));
            }
        }
    }
    return ItemInfo(std::move(attributes), std::move(extendedAttributes));
}

std::optional<std::string> ItemInfo::attribute(const std::string& name) const {
    const auto found = extendedAttributes_.find(name);
    if (found == extendedAttributes_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> ItemInfo::kind() const {
    return attribute(kClassAttribute);
}

long long ItemInfo::integerAttribute(const std::string& name) const {
    const std::optional<std::string> text = attribute(name);
    if (!text) {
        return 0;
    }
    // This makes a JSON string and parses nothing: "12" stays text until integerValue reads it.
    const nlohmann::json value = *text;
    return integerValue(&value);
}

bool ItemInfo::truthAttribute(const std::string& name) const {
    const std::optional<std::string> text = attribute(name);
    if (!text) {
        return false;
    }
    const nlohmann::json value = *text;
    return truthValue(&value);
}

} // namespace quillet::lookwell
