// Holds the two JSON readers to each other: whatever simdjson reads as an object,
// nlohmann/json must read too, as an equal value; and the combined reader gives an
// answer for every text, the deep and huge ones (FuzzBodies.h: inputs that begin with
// 0xFF) included.
#include "FuzzBodies.h"
#include "model/module/EEAnswerReading.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == 0xFF) {
        const std::string body = quillet::fuzz::expandedBody(data + 1, size - 1);
        std::string error;
        const auto answer = quillet::readJSONObject(body, &error);
        if (answer &&
            quillet::jsonNestingDepth(body, quillet::kMaxAnswerDepth) > quillet::kMaxAnswerDepth) {
            std::abort(); // deeper than answers may be, yet taken
        }
        return 0;
    }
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
