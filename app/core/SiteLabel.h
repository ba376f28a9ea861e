#pragma once

#include "model/module/EEInterfaceProtocol.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace quillet::manager {

// The site's own label, as the quillet add-on's "status" gives it after a login of its
// own: looked up on a thread of Qt's global pool, handed to `done` on the main thread
// (none when the login failed or the site has no label), unless `context` has gone.
class SiteLabel {
  public:
    using Done = std::function<void(const std::optional<QString>& label)>;
    static void lookUp(const HostDetails& hostDetails, QObject* context, Done done);
};

} // namespace quillet::manager
