#pragma once

#include "model/base/HelperNotifications.h"
#include "model/module/EEInterfaceProtocol.h"
#include "model/site/FWKHelperParameters.h"

#include <QObject>
#include <QString>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {
class XdgDesktopOpener;
} // namespace quillet

namespace quillet::helper {

class FWKExpressionEngineFilesystemDelegate;
class FuseFilesystem;

// Start-up, mount lifecycle and notices of quillet-fuse-helper.
class FWKAppDelegate : public QObject, public FWKSiteIdentityProtocol {
    Q_OBJECT
  public:
    // `quit` ends the program with an exit status (the event loop's exit by default).
    explicit FWKAppDelegate(std::function<void(int)> quit = {}, QObject* parent = nullptr);
    ~FWKAppDelegate() override;

    // "cp_url", "username" (as received) and "source" "Quillet Helper"; keys without a
    // value (before the host details exist) are left out.
    SiteIdentity siteIdentity() const override;
    const HostDetails& hostDetails() const { return hostDetails_; }

    // Runs the whole start-up on the calling (main) thread; the mount events and the
    // quits arrive through the event loop afterwards.
    void applicationDidFinishLaunching(const std::vector<std::string>& arguments,
                                       std::istream& standardInput);

    // The host of the control-panel URL, and " <short name>" unless that is exactly
    // "default_site".
    static std::string volumeNameFor(const std::string& adminURL,
                                     const std::optional<std::string>& siteShortName);
    // The name of a volume mounted in `root`: `given` when there is one (the site
    // manager's, chosen once for the profile); else `described` while no volume of that
    // name is mounted there, and otherwise that name with what tells this one apart: the
    // control panel's port, the member, both, then a number.
    static std::string chooseVolumeName(const std::optional<std::string>& given,
                                        const std::string& described, const std::string& root,
                                        const std::string& adminURL, const std::string& member);
    // "/Volumes" when it is a folder this user can write, else $HOME/Volumes.
    static std::string defaultMountRoot();

    // SIGTERM, SIGINT, SIGHUP: the volume goes away; did-unmount handling follows.
    void terminationRequested();

    FuseFilesystem* filesystem() const { return filesystem_.get(); }

  private slots:
    void mountFailed(const QString& error, const QString& userInfo);
    void didMount(const QString& mountPath);
    void didUnmount();

  private:
    void connectFileSystem();
    void quitAfter(int milliseconds, int status);

    std::function<void(int)> quit_;
    FWKHelperParameters parameters_;
    HostDetails hostDetails_;
    // Standard input after the password line: the two-factor code's line, read only when
    // a login asks for it (the program's std::cin, which outlives this object).
    std::istream* standardInput_ = nullptr;
    std::unique_ptr<XdgDesktopOpener> desktop_; // opens the volume in the file manager
    std::unique_ptr<FWKExpressionEngineFilesystemDelegate> expressionEngineFilesystemDelegate_;
    std::unique_ptr<FuseFilesystem> filesystem_;
    bool quitting_ = false;
    bool recordWritten_ = false; // the volume record of this helper is on disk
    std::string noticeToken_;    // given by the site manager that started us
};

} // namespace quillet::helper
