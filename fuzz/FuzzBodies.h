#pragma once

// Turns a short fuzz input into the kind of answer a hostile site sends: a refusal
// wrapped around one small piece repeated up to a quarter of a million times (deep
// nesting, long strings, huge arrays), with the rest of the input behind it. The
// fuzzer rarely writes such bodies itself.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillet::fuzz {

// Input: [count in KiB][piece length 1-8][piece][tail...].
inline std::string expandedBody(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    const std::size_t repeat = static_cast<std::size_t>(data[0]) * 1024;
    const std::size_t pieceLength = static_cast<std::size_t>(data[1] % 8) + 1;
    const std::size_t available = size - 2;
    const std::string piece(reinterpret_cast<const char*>(data + 2),
                            pieceLength < available ? pieceLength : available);
    const std::size_t tailStart = 2 + piece.size();
    std::string body = "{\"success\":false,\"x\":";
    body.reserve(body.size() + piece.size() * repeat + size);
    for (std::size_t i = 0; i < repeat; ++i) {
        body += piece;
    }
    body.append(reinterpret_cast<const char*>(data + tailStart), size - tailStart);
    return body;
}

} // namespace quillet::fuzz
