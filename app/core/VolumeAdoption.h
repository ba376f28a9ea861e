#pragma once

namespace quillet::manager {

class SiteListModel;

// At start: the saved sites whose volumes a helper of an earlier run still serves (the
// site manager that started it was ended without ejecting) are shown connected, and
// the volumes whose helpers were killed are unmounted. The helpers' volume records say
// which is which.
void adoptLiveVolumes(SiteListModel& sites);

} // namespace quillet::manager
