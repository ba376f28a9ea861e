#pragma once

#include "model/base/HelperNotifications.h"

namespace quillet::manager {

// The site manager's identity in the notices its own short-lived module clients post
// (site label, login page): "source" "Quillet App" only, so no profile takes them.
class AppSiteIdentity : public FWKSiteIdentityProtocol {
  public:
    SiteIdentity siteIdentity() const override { return {{"source", "Quillet App"}}; }
};

} // namespace quillet::manager
