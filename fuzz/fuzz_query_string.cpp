// Parses arbitrary text as a URL query and builds a query from the result. Neither
// direction escapes anything, but the keys and values that parsing yields hold no "&"
// and no "=", so parsing the built text must give the same dictionary back.
#include "model/base/SharedUtilities.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto dictionary = quillet::dictionaryByParsingURLQueryString(text);
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : dictionary) {
        object[key] = value;
    }
    const std::string rebuilt = quillet::queryString(object);
    if (quillet::dictionaryByParsingURLQueryString(rebuilt) != dictionary) {
        std::abort();
    }
    return 0;
}
