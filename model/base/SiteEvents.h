#pragma once

#include "model/base/HelperNotifications.h"
#include "model/base/ModuleResult.h"

#include <functional>
#include <memory>
#include <string>

namespace quillet {

// Where one site tells what happened to it that no caller waits to hear: a login that
// failed and why, the connection lost and back, a failure that no caller waits for. Each
// is a notice (the names of HelperNotifications.h) with its details; the program that
// holds the site decides where they go (the helper posts them on the bus; the site
// manager's own sessions tell it through their results instead). A site made without a
// sink logs what it tells and drops it. One object is shared by the site's session, its
// exchange and its tree (SiteLink); it is immutable, so any thread may tell through it.
class SiteEvents {
  public:
    using Sink = std::function<void(const std::string& notice, const SiteIdentity& details)>;

    SiteEvents() = default;
    explicit SiteEvents(Sink sink) : sink_(std::move(sink)) {}

    // Tells a notice; keys without a value are left out by the carrier.
    void tell(const std::string& notice, const SiteIdentity& details = {}) const;
    // Tells what a failed command means for the whole site ("Recieved403", "Recieved500",
    // the add-on missing, a failed request, ...), naming its kind and what the site or the
    // connection said. Nothing for a cancelled command (the program is stopping) or a
    // conflict (its caller tells of it).
    void tellFailure(const Failure& failure) const;

    // A sink that posts every notice with postHelperNotification (the helper's, whose one
    // site speaks for the whole process).
    static std::shared_ptr<const SiteEvents> postingNotices();
    // The events of a site made without a sink.
    static const std::shared_ptr<const SiteEvents>& none();

  private:
    Sink sink_;
};

// The notice that tells a failure of that kind, with its details; none for the kinds that
// SiteEvents::tellFailure leaves untold.
struct SiteNotice {
    std::string name;
    SiteIdentity details;
};
std::optional<SiteNotice> noticeForFailure(const Failure& failure);

} // namespace quillet
