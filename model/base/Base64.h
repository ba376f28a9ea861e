#pragma once

#include "model/base/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// --- Base64 (RFC 4648 alphabet, no line breaks) ---
std::string base64EncodedString(const Bytes& bytes);
// Never fails: absent or non-ASCII text gives zero bytes; characters outside the
// alphabet are skipped wherever they stand; a trailing 3 or 2 characters give 2 or 1
// bytes, a trailing single character none.
Bytes dataFromBase64String(const std::optional<std::string>& text);
// The same decoding of a JSON string's value, read from the string as it stands in the
// JSON text (between its quotes, escapes unresolved): a large answer's texts are decoded
// where they lie, without a copy of each string first.
Bytes dataFromBase64JSONString(std::string_view raw);

} // namespace quillet
