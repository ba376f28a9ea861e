#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillet {

// The bytes of an answer as they arrive. Every body keeps kPadding zero bytes readable
// past its end, so that simdjson reads it where it lies instead of copying it.
//
// A large body (a site's whole tree comes as one answer) lives in a mapping of its own:
// it grows without being copied (mremap), the room it has not filled yet takes no
// memory, and a reader that is done with its first part hands those pages back
// (releaseBefore), so that what is read out of the answer and the answer itself are
// not both held in full. Smaller bodies live on the heap.
class HTTPBody {
  public:
    static constexpr std::size_t kPadding = 64;
    // From this size on a body is a mapping of its own.
    static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

    HTTPBody() = default;
    explicit HTTPBody(std::string_view bytes);
    HTTPBody(const HTTPBody& other);
    HTTPBody& operator=(const HTTPBody& other);
    HTTPBody(HTTPBody&& other) noexcept;
    HTTPBody& operator=(HTTPBody&& other) noexcept;
    ~HTTPBody();

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The bytes it can hold before it has to grow.
    std::size_t capacity() const { return allocated_ > kPadding ? allocated_ - kPadding : 0; }
    std::string_view view() const;
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    bool isMapped() const { return mapped_; }

    // Room for `capacity` bytes in all; false when the memory could not be had.
    bool reserve(std::size_t capacity);
    // False, the body unchanged, when the memory could not be had.
    bool append(const void* bytes, std::size_t count);
    // Empty again, its memory given back.
    void clear();

    // Hands the whole pages before `offset` back to the system (a mapped body only): a
    // reader that is done with them needs no memory for them any more. Those bytes read
    // as zeros afterwards, so only a reader that never looks back may call it.
    void releaseBefore(std::size_t offset);

  private:
    bool grow(std::size_t needed);
    void zeroPadding();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t allocated_ = 0; // the storage in bytes, padding included
    std::size_t released_ = 0;  // bytes from the start whose pages were handed back
    bool mapped_ = false;
};

} // namespace quillet
