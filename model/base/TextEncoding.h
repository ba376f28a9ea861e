#pragma once

// Texts re-encoded between the encodings a file may be saved in (numbered as the
// volume's "com.fernwick.encoding" attribute numbers them), and decoded by charset.

#include "model/base/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet {

// --- Text re-encoding; encodings are CFStringEncoding numbers ---
using TextEncoding = std::uint32_t;
inline constexpr TextEncoding kTextEncodingUTF8 = 134217984;
inline constexpr TextEncoding kTextEncodingMacRoman = 0;
inline constexpr TextEncoding kTextEncodingWindowsLatin1 = 1280;
inline constexpr TextEncoding kTextEncodingISOLatin1 = 513;
inline constexpr TextEncoding kTextEncodingASCII = 1536;
inline constexpr TextEncoding kTextEncodingUTF16 = 256;
inline constexpr TextEncoding kTextEncodingUTF16BE = 268435712;
inline constexpr TextEncoding kTextEncodingUTF16LE = 335544576;
// ICU converter name of an encoding number; an unknown number is UTF-8.
const char* icuConverterNameForEncoding(TextEncoding encoding);
// Same encoding: the bytes unchanged (unchecked). Otherwise absent when the bytes are
// not valid in `from` or a character cannot be written in `to` (never lossy).
std::optional<Bytes> reencodeTextFromTo(const Bytes& bytes, TextEncoding from, TextEncoding to);
// Decodes bytes in the named charset (an IANA or ICU name) to UTF-8; absent when the
// charset is unknown. Malformed sequences become U+FFFD.
std::optional<std::string> decodeCharset(std::span<const std::uint8_t> bytes,
                                         std::string_view charset);

} // namespace quillet
