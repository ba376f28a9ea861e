#include "model/base/TemporaryItemsCache.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace quillet {

namespace {
// The leading signed decimal number of a text (after blanks), clamped to 32 bits;
// 0 when there is none.
std::int32_t leadingInt32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT32_MAX) + 1) {
            value = static_cast<long long>(INT32_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    return static_cast<std::int32_t>(std::clamp<long long>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
} // namespace

void TemporaryItemsCache::addFile(const std::string& path) {
    files_[path] = std::nullopt;
}

void TemporaryItemsCache::removeFile(const std::string& path) {
    files_.erase(path);
    encodings_.erase(path);
}

const Bytes* TemporaryItemsCache::dataForFileAtPath(const std::string& path) const {
    const auto found = files_.find(path);
    if (found == files_.end() || !found->second) {
        return nullptr;
    }
    return &*found->second;
}

void TemporaryItemsCache::appendDataToFileAtPath(Bytes bytes, const std::string& path) {
    std::optional<Bytes>& entry = files_[path];
    if (!entry) {
        entry = std::move(bytes);
        return;
    }
    entry->insert(entry->end(), bytes.begin(), bytes.end());
}

bool TemporaryItemsCache::writeDataToFileAtPath(const Bytes& bytes, std::uint64_t offset,
                                                const std::string& path) {
    if (offset > kLargestFile || bytes.size() > kLargestFile - offset) {
        return false;
    }
    const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    std::optional<Bytes>& entry = files_[path];
    try {
        if (!entry) {
            entry.emplace();
        }
        if (entry->size() < end) {
            entry->resize(end);
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), entry->begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

bool TemporaryItemsCache::truncateFileAtPath(const std::string& path, std::uint64_t size) {
    if (size > kLargestFile) {
        return false;
    }
    std::optional<Bytes>& entry = files_[path];
    try {
        if (!entry) {
            entry.emplace();
        }
        entry->resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void TemporaryItemsCache::setEncodingForPath(std::string_view value, const std::string& path) {
    const std::size_t semicolon = value.find(';');
    if (semicolon == std::string_view::npos) {
        return;
    }
    std::string_view code = value.substr(semicolon + 1);
    code = code.substr(0, code.find(';'));
    const auto encoding = static_cast<TextEncoding>(leadingInt32(code));
    // A code without an ICU counterpart is recorded as what it will be read as.
    const bool known = encoding == kTextEncodingUTF8 ||
                       std::strcmp(icuConverterNameForEncoding(encoding),
                                   icuConverterNameForEncoding(kTextEncodingUTF8)) != 0;
    encodings_[path] = known ? encoding : kTextEncodingUTF8;
}

void TemporaryItemsCache::setEncodingForPath(TextEncoding encoding, const std::string& path) {
    encodings_[path] = encoding;
}

TextEncoding TemporaryItemsCache::encodingForPath(const std::string& path) const {
    const auto found = encodings_.find(path);
    return found == encodings_.end() ? kTextEncodingUTF8 : found->second;
}

} // namespace quillet
