#pragma once

#include "HelperNotifications.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quillet {

// Passes every notice on and counts them, so that the filesystem operations can tell
// whether the module client has already reported a failure it caused.
class CountingNoticePoster : public NoticePoster {
  public:
    explicit CountingNoticePoster(std::shared_ptr<NoticePoster> inner) : inner_(std::move(inner)) {}

    void post(const std::string& name, const std::string& sender, const SiteIdentity& userInfo,
              NoticeDelivery delivery) override {
        count_.fetch_add(1);
        if (inner_) {
            inner_->post(name, sender, userInfo, delivery);
        }
    }

    std::uint64_t count() const { return count_.load(); }

  private:
    std::shared_ptr<NoticePoster> inner_;
    std::atomic<std::uint64_t> count_{0};
};

} // namespace quillet
