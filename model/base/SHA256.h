#pragma once

#include "model/base/Bytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// SHA-256 (FIPS 180-4). The site compares texts by their digests, so that a save says
// what it built on without sending that text again.
using SHA256Digest = std::array<std::uint8_t, 32>;

SHA256Digest sha256(std::string_view bytes);
inline SHA256Digest sha256(const Bytes& bytes) {
    return sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// The 64 lowercase hexadecimal digits of a digest, as PHP's hash('sha256', ...) writes it.
std::string hexDigest(const SHA256Digest& digest);

} // namespace quillet
