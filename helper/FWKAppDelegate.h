#pragma once

#include "EEInterfaceProtocol.h"
#include "HelperNotifications.h"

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
class FWKExpressionEngineFilesystemDelegate;
class FuseFilesystem;

// The helper's parameters: pairs "-name value" on the command line (an "--args"
// ahead of them is skipped; unknown names are ignored) and the password, percent-
// encoded, as the first line of standard input.
struct FWKHelperParameters {
    std::optional<std::string> adminURL;
    std::optional<std::string> username;
    std::optional<std::string> password;
    long long openFinderWindowOnConnect = 0;
    long long dontCacheData = 0;
    // A save first makes sure the site still holds what this volume loaded (1, the
    // default) or just sends (0).
    long long checkBeforeSave = 1;
    std::optional<std::string> mountRoot;
    bool helpRequested = false; // "--help" or "-h" anywhere
    // What is wrong with the parameters, one line each ("-admin_url is missing", …);
    // empty when they can be used.
    std::vector<std::string> problems;

    // A password line longer than this is refused: nobody types one, and reading on
    // would let whatever feeds standard input fill the memory.
    static constexpr std::size_t kLongestPasswordLine = 64 * 1024;

    static FWKHelperParameters parse(const std::vector<std::string>& arguments,
                                     std::istream& standardInput);
    bool complete() const { return problems.empty(); }
    // Forgets the password, overwriting its bytes.
    void wipePassword();
};

// The helper's usage text, for --help and for parameter errors.
extern const char* const kHelperUsage;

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
    std::unique_ptr<XdgDesktopOpener> desktop_; // opens the volume in the file manager
    std::unique_ptr<FWKExpressionEngineFilesystemDelegate> expressionEngineFilesystemDelegate_;
    std::unique_ptr<FuseFilesystem> filesystem_;
    bool quitting_ = false;
    bool recordWritten_ = false; // the volume record of this helper is on disk
    std::string noticeToken_;    // given by the site manager that started us
};

} // namespace quillet
