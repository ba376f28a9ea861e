#pragma once

#include "model/base/HelperNotifications.h"
#include "platform/DesktopNotifications.h"

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet {
class DesktopOpener;
} // namespace quillet

namespace quillet::manager {

class EESiteProfile;

// What a helper says about one file of a volume (a save the site refused, a save that met
// a colleague's change, a delete refused, a copy not kept) or a lost connection, as a
// desktop notification naming the site and the file. Its actions open the folder where
// the text was kept and, for a conflict, show the site's text and the kept copy side
// by side; neither leads outside Quillet's own folders, whatever the notice said.
class FileNotifications : public QObject {
    Q_OBJECT
  public:
    struct Parts {
        DesktopNotifications* notifications = nullptr; // none: nothing is shown
        DesktopOpener* opener = nullptr;
        std::function<std::optional<std::string>()> diffViewer;
        std::function<bool(const std::vector<std::string>& command)> startProgram;
    };
    explicit FileNotifications(Parts parts, QObject* parent = nullptr);

    void show(const EESiteProfile& profile, const QString& name, const SiteIdentity& userInfo);

  private:
    Parts parts_;
};

} // namespace quillet::manager
