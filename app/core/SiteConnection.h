#pragma once

#include "app/core/ConnectionHealth.h"
#include "app/core/SiteProblems.h"
#include "model/base/HelperNotifications.h"
#include "model/module/EEInterfaceProtocol.h"
#include "platform/WatchedProcess.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet::manager {

class HelperLauncher;
class UserDefaults;

// One site's connection: the helper started for it (and those ejected that are still
// ending), a volume an earlier run left mounted and this one took over, the notices of
// those helpers and what a helper's end means; whether the volume is mounted and the site
// answers, the problems told once a connection, the one the site's pane shows. It knows
// its site only through what its owner hands it.
//
// Its helpers are known by their process id, as the bus tells it; a helper the bus could
// no longer tell about (it posted and ended) by the token its notices carry, bound to the
// first bus connection that showed it. A helper is kept until the notices it posted
// before it ended have come in.
//
// In-process notices (`posted`): "ConnectStarted" and "SiteDisconnected". A problem with
// the site is a `problemFound`, looked up in the table of site problems.
class SiteConnection : public QObject {
    Q_OBJECT
  public:
    // LoggingInAgain: mounted, while the helper logs in again (it said it is attempting a
    // login after the volume was up).
    enum class State { Idle, Connecting, Connected, LoggingInAgain };
    // Whether the volume opens in the file manager once mounted: as the preferences say,
    // or never (a connect at login, when nobody asked to see it).
    enum class VolumeWindow { AsPreferred, Never };
    // Who sent a helper notice, as this connection sees it: its running (or adopted)
    // helper, a helper it ejected that is still ending, or anyone else.
    enum class NoticeSource { Helper, EjectedHelper, Stranger };

    // What the connection needs of its site, asked whenever it is needed: a connect that
    // waits for an older helper to end starts its own with the details of that moment.
    struct Owner {
        // The control panel's address ("" without one), as the log and the helper name it.
        std::function<QString()> address;
        // The login parameters, URL-encoded, that the helper is given.
        std::function<HostDetails()> hostDetails;
        // The first detail a connection needs that the site lacks.
        std::function<std::optional<ConnectionProblem>()> missingDetail;
        // The name of the site's volume; a site without one yet is given one now.
        std::function<QString()> volumeName;
        // The matching rule for helper notices.
        std::function<bool(const SiteIdentity& userInfo)> isAboutThisSite;
    };
    // What every connection shares.
    struct Services {
        HelperLauncher* launcher = nullptr; // none: connect fails as a helper that cannot start
        UserDefaults* defaults = nullptr;   // none: the registered defaults' values
        // Runs `then` once every helper notice already on its way has been handled; used
        // before a helper's exit is judged. None: `then` runs at once.
        std::function<void(std::function<void()> then)> afterPendingNotices;
    };

    SiteConnection(Services services, Owner owner, QObject* parent = nullptr);
    ~SiteConnection() override;

    State state() const { return state_; }
    bool connected() const { return state_ == State::Connected || state_ == State::LoggingInAgain; }
    bool connecting() const {
        return state_ == State::Connecting || state_ == State::LoggingInAgain;
    }
    bool idle() const { return state_ == State::Idle; }
    // Whether the volume is mounted: the helper said so, or it was taken over.
    bool mounted() const { return connected() && mounted_; }
    // The folder the volume is mounted at; empty until the helper has told it.
    const QString& mountPath() const { return mountPath_; }
    // Whether the connected site answers; it tells `changed` when that changes.
    ConnectionHealth& health() { return health_; }
    const ConnectionHealth& health() const { return health_; }
    // A problem of the mounted site that its pane shows ("" for none); it goes with the
    // connection.
    const QString& paneProblem() const { return paneProblem_; }
    void showInPane(const QString& line);
    // The helper's last line on standard error (for the helper-ended alerts).
    const QString& lastHelperErrorLine() const { return lastHelperErrorLine_; }
    // The running helper's pid (or the adopted one's), or -1.
    pid_t helperPid() const;

    void connect(VolumeWindow window = VolumeWindow::AsPreferred);
    // Connects again after the site asked for the member's two-factor code: the helper
    // that asked (ending, or serving a volume whose login lapsed) is stopped, and a new
    // one started with the same arguments and the code as the line after the password.
    // The code goes to that helper and is kept nowhere.
    void connectWithSecondFactor(const QString& code);
    void eject();
    // Takes over a volume of this site that a helper from an earlier run still serves
    // (the site manager was ended without ejecting it): shown connected, its helper's
    // notices heard, ejected by unmounting it. False when the connection is in use.
    bool adoptVolume(pid_t helper, const QString& mountPath);
    // The mount table changed: a volume unmounted from outside ends the connection.
    void mountsChanged();
    // A copy of a profile shows connecting while the original does (it has no helper).
    void copyStateOf(const SiteConnection& other);

    // `senderPid` is the bus's answer for the sender (not above 0: it could not tell),
    // `busConnection` the sender's unique bus name.
    NoticeSource noticeSource(qint64 senderPid, const QString& busConnection = {},
                              const SiteIdentity& userInfo = {});
    // A helper notice; ignored unless it is about this site and its source may say it:
    // only the connection's own helper changes it, an ejected one may still tell what
    // went wrong, and no one else is heard.
    void helperNotice(const QString& name, const SiteIdentity& userInfo,
                      NoticeSource source = NoticeSource::Helper);

  signals:
    // The state, the mount, the pane's problem or the site's health changed.
    void changed();
    // An in-process notice.
    void posted(const QString& name);
    // A problem with the site, to be told as the table of site problems says.
    void problemFound(const quillet::manager::ProblemReport& report);
    // A helper notice about one file of the volume (a change the site did not carry out,
    // a conflict, a copy not kept, a file changed on the site or put in the trash) or the
    // lost or restored connection, for a desktop notification.
    void fileNotice(const QString& name, const quillet::SiteIdentity& userInfo);

  private:
    void setState(State state);
    // Logging in: from idle, connecting; from mounted, logging in again.
    void setLoggingIn() { setState(connected() ? State::LoggingInAgain : State::Connecting); }
    // No longer logging in: mounted or idle, as the volume stands.
    void setNotLoggingIn() { setState(connected() ? State::Connected : State::Idle); }
    // Starts the helper; the connection is connecting.
    void startHelper();
    void helperFinished(WatchedProcess* process);
    void stopHelper();
    void report(SiteProblem problem, const QString& said = {});
    // `then` once the notices on their way have been handled.
    void afterPendingNotices(std::function<void()> then);

    Services services_;
    Owner owner_;
    State state_ = State::Idle;
    ConnectionHealth health_;
    // The two-factor code for the next helper only; wiped once it has been handed over.
    std::optional<QString> secondFactor_;
    // A file that stays on this computer was told of this connection (once is enough).
    bool toldStaysLocal_ = false;

    std::unique_ptr<WatchedProcess> fuseTask_;
    // Helpers ejected but not yet ended; kept so they are reaped.
    std::vector<std::unique_ptr<WatchedProcess>> stoppingHelpers_;
    // A connect waits for the helpers still ending to end.
    bool connectQueued_ = false;
    VolumeWindow volumeWindow_ = VolumeWindow::AsPreferred;
    // Who may speak for this site: the helpers started (or adopted) and not yet done
    // with, each kept until the notices it posted before it ended have come in.
    struct HelperIdentity {
        enum class Role { Running, Ejected, Ended };
        pid_t pid = -1;
        std::string token;
        QString connection; // bound at its first notice
        Role role = Role::Running;
    };
    std::vector<HelperIdentity> helpers_;
    void setHelperRole(pid_t pid, HelperIdentity::Role role);
    void forgetHelperLater(pid_t pid);
    bool heardFromHelper_ = false;
    // An alert about this connection was asked for (no second one when its helper ends).
    bool reportedProblem_ = false;
    // The problems of this connection that asked the user to act (by name): each once.
    std::vector<std::string> toldThisConnection_;
    // The helper of an adopted volume (not our child), or -1.
    pid_t adoptedHelper_ = -1;
    QString lastHelperErrorLine_;
    QString mountPath_;
    bool mounted_ = false;
    // The site has no default group: told once the volume is mounted, never when the
    // mount fails.
    bool noDefaultToTell_ = false;
    QString paneProblem_;
};

} // namespace quillet::manager
