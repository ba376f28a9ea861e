#pragma once

#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SiteEvents.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::test {

// Collects every log line while it lives.
class LogCapture {
  public:
    LogCapture() {
        previous_ = setLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& line) const {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool containsPrefix(const std::string& prefix) const {
        auto all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

struct RecordedNotice {
    std::string name;
    std::string sender;
    SiteIdentity userInfo;
    NoticeDelivery delivery;
};

// A notice carrier that keeps what was posted; installed for the life of the object.
class NoticeRecorder : public NoticePoster, public std::enable_shared_from_this<NoticeRecorder> {
  public:
    static std::shared_ptr<NoticeRecorder> install() {
        auto recorder = std::make_shared<NoticeRecorder>();
        setNoticePoster(recorder);
        return recorder;
    }
    void post(const std::string& name, const std::string& sender, const SiteIdentity& userInfo,
              NoticeDelivery delivery) override {
        std::lock_guard lock(mutex_);
        notices_.push_back({name, sender, userInfo, delivery});
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> result;
        for (const auto& n : notices_) {
            result.push_back(n.name);
        }
        return result;
    }
    std::vector<RecordedNotice> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        notices_.clear();
    }
    // A site's events that the recorder keeps as notices of their own (no identity).
    std::shared_ptr<const SiteEvents> events() {
        std::weak_ptr<NoticeRecorder> recorder = weak_from_this();
        return std::make_shared<const SiteEvents>(
            [recorder](const std::string& name, const SiteIdentity& details) {
                if (auto kept = recorder.lock()) {
                    kept->post(name, kNotificationSender, details, NoticeDelivery::Normal);
                }
            });
    }

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedNotice> notices_;
};

// A fixed site identity, as the helper would answer it.
class FixedIdentity : public FWKSiteIdentityProtocol {
  public:
    explicit FixedIdentity(SiteIdentity identity) : identity_(std::move(identity)) {}
    SiteIdentity siteIdentity() const override { return identity_; }

  private:
    SiteIdentity identity_;
};

} // namespace quillet::test
