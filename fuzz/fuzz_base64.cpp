// Decodes arbitrary text as Base64; whatever comes out must survive a round trip
// through the encoder unchanged.
#include "model/base/SharedUtilities.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const quillet::Bytes decoded = quillet::dataFromBase64String(text);
    // Four characters give at most three bytes, whatever else the text holds.
    if (decoded.size() > size / 4 * 3 + 2) {
        std::abort();
    }
    const std::string encoded = quillet::base64EncodedString(decoded);
    if (encoded.size() % 4 != 0 || quillet::dataFromBase64String(encoded) != decoded) {
        std::abort();
    }
    return 0;
}
