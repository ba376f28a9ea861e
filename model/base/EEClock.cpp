#include "model/base/EEClock.h"

#include <mutex>

namespace quillet {

namespace {
std::mutex& clockMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<EEClock>& clockSlot() {
    static std::shared_ptr<EEClock> clock = std::make_shared<EESteadyClock>();
    return clock;
}
} // namespace

std::shared_ptr<EEClock> modelClock() {
    std::lock_guard lock(clockMutex());
    return clockSlot();
}

std::shared_ptr<EEClock> setModelClock(std::shared_ptr<EEClock> clock) {
    std::lock_guard lock(clockMutex());
    std::shared_ptr<EEClock> previous = clockSlot();
    clockSlot() = clock ? std::move(clock) : std::make_shared<EESteadyClock>();
    return previous;
}

} // namespace quillet
