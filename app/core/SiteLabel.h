#pragma once

#include "model/module/EEInterfaceProtocol.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace quillet::manager {

// One site of an ExpressionEngine install, as the status answer lists those a member may
// use (kSitesKey).
struct InstallSite {
    long long id = 0;
    QString shortName; // what -site takes
    QString label;
    bool operator==(const InstallSite&) const = default;
};

// What the quillet add-on's "status" says of the site a login works on: its own label
// and short name, and the sites of its install the member may use (one for most
// installs; several on a multi-site install).
struct SiteStatus {
    std::optional<QString> label;
    std::optional<QString> shortName;
    std::vector<InstallSite> sites;
};

// The site's own label and its install's sites, as the quillet add-on's "status" gives
// them after a login of its own (to the site of the host details' "site", when they name
// one): looked up on a thread of Qt's global pool, handed to `done` on the main thread
// (nothing in it when the login failed), unless `context` has gone.
class SiteLabel {
  public:
    using Done = std::function<void(const SiteStatus& status)>;
    static void lookUp(const HostDetails& hostDetails, QObject* context, Done done);
    // What a status answer says; the sites left out that have no short name.
    static SiteStatus read(const EEAnswer& status);
};

} // namespace quillet::manager
