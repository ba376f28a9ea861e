// Judges arbitrary bytes as a module answer, with each status that matters. The call
// is marked as a repeat, so a lapsed-session answer never starts a login.
#include "EELog.h"
#include "EEWebInterface.h"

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
    response.body.assign(data + 2, data + size);
    response.text.assign(data + 2, data + size);
    result.response = response;

    quillet::EEWebInterface client;
    (void)client.judge(type, std::nullopt, true, result);
    return 0;
}
