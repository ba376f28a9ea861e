// Judges arbitrary bytes as a module answer, with each status that matters. The call
// is marked as a repeat, so a lapsed-session answer never starts a login. With bit 0x40
// of the second byte the rest is expanded into a deep or huge body (FuzzBodies.h).
#include "FuzzBodies.h"
#include "model/base/EELog.h"
#include "model/module/ModuleExchange.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        quillet::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size < 2) {
        return 0;
    }
    static const long statuses[] = {200, 403, 500, 302};
    const int type = data[0] % 40;
    const long status = statuses[data[1] % 4];
    quillet::HTTPResult result;
    result.failure =
        (data[1] & 0x80) != 0 ? quillet::HTTPFailure::TooManyRedirects : quillet::HTTPFailure::None;
    quillet::HTTPResponse response;
    response.status = status;
    if ((data[1] & 0x40) != 0) {
        response.body = quillet::HTTPBody(quillet::fuzz::expandedBody(data + 2, size - 2));
    } else {
        response.body =
            quillet::HTTPBody(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    }
    result.response = response;

    quillet::ModuleExchange exchange;
    (void)exchange.judgeOnce(type, std::move(result));
    return 0;
}
