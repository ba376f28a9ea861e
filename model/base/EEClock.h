#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace quillet {

// The monotonic time that the model's cache expiry is measured against. The programs
// use the real steady clock; tests install a manual one and move it by hand.
class EEClock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~EEClock() = default;
    virtual time_point now() const = 0;
};

class EESteadyClock : public EEClock {
  public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
};

// Starts at an arbitrary fixed point and moves only when told to. Safe to read from
// one thread while another advances it.
class EEManualClock : public EEClock {
  public:
    time_point now() const override {
        return time_point(duration(ticks_.load(std::memory_order_acquire)));
    }
    void advance(duration by) { ticks_.fetch_add(by.count(), std::memory_order_acq_rel); }

  private:
    // Not zero, so that a time computed before any advance is not the epoch.
    std::atomic<duration::rep> ticks_{
        std::chrono::duration_cast<duration>(std::chrono::hours(1)).count()};
};

// The clock the model objects read; the steady clock unless another is installed.
// Objects keep the clock they were made with.
std::shared_ptr<EEClock> modelClock();
// Installs a clock (null restores the steady clock) and returns the previous one.
std::shared_ptr<EEClock> setModelClock(std::shared_ptr<EEClock> clock);

} // namespace quillet
