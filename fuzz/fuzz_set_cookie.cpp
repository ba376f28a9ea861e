// Parses arbitrary text as a Set-Cookie header from a fixed host and path.
#include "model/http/HTTPCookie.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view header(reinterpret_cast<const char*>(data), size);
    const auto cookie = quillet::parseSetCookie(header, "cp.site.test", "/system/index.php");
    if (!cookie) {
        return 0;
    }
    // What was accepted must be sendable back to the host that set it.
    if (cookie->name.empty() || cookie->path.empty() || cookie->path.front() != '/' ||
        !quillet::cookieAppliesToHost(*cookie, "cp.site.test")) {
        std::abort();
    }
    return 0;
}
