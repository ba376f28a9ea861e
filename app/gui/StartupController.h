#pragma once

#include "app/core/AlertCatalogue.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <functional>

namespace quillet::manager {

class PrivilegedRunner;
class SystemProbe;
class UserDefaults;

// The site manager's start-up checks: the running kernel against the deployment's
// minimum (too old: an alert, then the program ends), and FUSE 3 (missing: an offer to
// install it; older than the minimum: an offer to upgrade it, until the user says not
// to ask again). Installing runs the deployment's command through the privileged
// runner under a progress sheet on `window`.
class StartupController : public QObject {
    Q_OBJECT
  public:
    struct Parts {
        UserDefaults* defaults = nullptr;
        SystemProbe* probe = nullptr;
        PrivilegedRunner* privileged = nullptr;
        const AlertCatalogue* catalogue = nullptr;
        QWidget* window = nullptr;
        // Shows an alert and hands its answer back.
        std::function<void(const Alert&, AlertPresenter::Answer)> present;
        // Ends the program (the kernel is too old, or the user would not install FUSE).
        std::function<void()> quit;
        // An answer was handled (the list may show it).
        std::function<void()> answered;
    };
    explicit StartupController(Parts parts, QObject* parent = nullptr);

    void checkKernel();
    void checkFuse();
    bool fuseInstalled() const { return fuseInstalled_; }

  private:
    void askToUpgrade();
    void installAnswer(const QString& context, Alert::Role answer);
    void install(const QString& context);
    // The installer ended: what went wrong is told, and the offer stays.
    void installEnded(const QString& context, int status, const QString& lastErrorLine);
    // What went wrong, for the user; "" when FUSE 3 is now in place.
    QString installProblem(const QString& context, int status, const QString& lastErrorLine) const;
    const Deployment& deployment() const { return parts_.catalogue->deployment(); }

    Parts parts_;
    QPointer<QProgressDialog> progressSheet_;
    bool fuseInstalled_ = false;
};

} // namespace quillet::manager
