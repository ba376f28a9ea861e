#include "model/http/HTTPBody.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace quillet {

namespace {

std::size_t pageSize() {
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return size;
}

std::size_t roundUpToPage(std::size_t bytes) {
    const std::size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}

std::uint8_t* mapAnonymous(std::size_t bytes) {
    void* region =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return region == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(region);
}

} // namespace

HTTPBody::HTTPBody(std::string_view bytes) {
    // A body made from text (a test's, or an answer repaired or written again) is
    // complete: it takes exactly the room it needs.
    if (!bytes.empty() && reserve(bytes.size())) {
        append(bytes.data(), bytes.size());
    }
}

HTTPBody::HTTPBody(const HTTPBody& other) : HTTPBody(other.view()) {}

HTTPBody& HTTPBody::operator=(const HTTPBody& other) {
    if (this != &other) {
        *this = HTTPBody(other);
    }
    return *this;
}

HTTPBody::HTTPBody(HTTPBody&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      allocated_(std::exchange(other.allocated_, 0)), released_(std::exchange(other.released_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

HTTPBody& HTTPBody::operator=(HTTPBody&& other) noexcept {
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        allocated_ = std::exchange(other.allocated_, 0);
        released_ = std::exchange(other.released_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

HTTPBody::~HTTPBody() {
    clear();
}

std::string_view HTTPBody::view() const {
    return data_ == nullptr ? std::string_view()
                            : std::string_view(reinterpret_cast<const char*>(data_), size_);
}

void HTTPBody::clear() {
    if (data_ != nullptr) {
        if (mapped_) {
            ::munmap(data_, allocated_);
        } else {
            std::free(data_);
        }
    }
    data_ = nullptr;
    size_ = allocated_ = released_ = 0;
    mapped_ = false;
}

void HTTPBody::zeroPadding() {
    std::memset(data_ + size_, 0, kPadding);
}

bool HTTPBody::grow(std::size_t needed) {
    // `needed` counts the padding. Mapped room is only address space until it is
    // written, so a mapping grows generously; heap room is memory, so it grows by half.
    if (needed >= kMappedFrom) {
        const std::size_t target =
            roundUpToPage(std::max(needed, mapped_ ? allocated_ * 2 : needed));
        std::uint8_t* region = nullptr;
        if (mapped_) {
            void* moved = ::mremap(data_, allocated_, target, MREMAP_MAYMOVE);
            if (moved == MAP_FAILED) {
                return false;
            }
            region = static_cast<std::uint8_t*>(moved);
        } else {
            region = mapAnonymous(target);
            if (region == nullptr) {
                return false;
            }
            if (data_ != nullptr) {
                std::memcpy(region, data_, size_);
                std::free(data_);
            }
        }
        data_ = region;
        allocated_ = target;
        mapped_ = true;
        return true;
    }
    const std::size_t target = std::max({needed, allocated_ + allocated_ / 2, std::size_t{256}});
    void* resized = std::realloc(data_, target);
    if (resized == nullptr) {
        return false;
    }
    data_ = static_cast<std::uint8_t*>(resized);
    allocated_ = target;
    return true;
}

bool HTTPBody::reserve(std::size_t capacity) {
    if (capacity > SIZE_MAX - kPadding) {
        return false;
    }
    if (capacity + kPadding <= allocated_) {
        return true;
    }
    if (!grow(capacity + kPadding)) {
        return false;
    }
    zeroPadding();
    return true;
}

bool HTTPBody::append(const void* bytes, std::size_t count) {
    if (count == 0) {
        return true;
    }
    if (count > SIZE_MAX - kPadding - size_) {
        return false;
    }
    if (size_ + count + kPadding > allocated_ && !grow(size_ + count + kPadding)) {
        return false;
    }
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
    zeroPadding();
    return true;
}

void HTTPBody::releaseBefore(std::size_t offset) {
    if (!mapped_) {
        return;
    }
    const std::size_t page = pageSize();
    const std::size_t end = std::min(offset, size_) / page * page;
    if (end <= released_) {
        return;
    }
    // MADV_DONTNEED gives the pages back at once (and reads them as zeros later), so the
    // resident size falls as the reader goes.
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

} // namespace quillet
