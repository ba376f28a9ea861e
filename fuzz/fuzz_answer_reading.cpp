// Holds the two JSON readers to each other: whatever simdjson reads as an object,
// nlohmann/json must read too, as an equal value.
#include "EEAnswerReading.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto quick = quillet::readJSONObjectWithSimdjson(text);
    if (!quick) {
        return 0;
    }
    std::string error;
    const auto reference = quillet::readJSONObjectWithNlohmann(text, &error);
    if (!reference || *reference != *quick) {
        std::abort();
    }
    return 0;
}
