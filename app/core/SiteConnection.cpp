#include "app/core/SiteConnection.h"

#include "app/core/HelperLauncher.h"
#include "app/core/UserDefaults.h"
#include "model/base/EELog.h"
#include "model/base/SharedUtilities.h"
#include "model/site/FWKHelperParameters.h"
#include "platform/MountTable.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>

namespace quillet::manager {

namespace {

// 128 random bits in hex, from the kernel's generator.
std::string randomToken() {
    std::random_device device;
    std::string token;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        const unsigned int word = device();
        for (int shift = 28; shift >= 0; shift -= 4) {
            token.push_back(kDigits[(word >> shift) & 0xF]);
        }
    }
    return token;
}

QString fromUTF8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

SiteConnection::SiteConnection(Services services, Owner owner, QObject* parent)
    : QObject(parent), services_(std::move(services)), owner_(std::move(owner)) {
    QObject::connect(&health_, &ConnectionHealth::changed, this, [this](bool reachable) {
        emit changed();
        if (reachable) {
            emit fileNotice(QString::fromLatin1(FWKNotificationConnectionRestored), {});
        }
    });
}

SiteConnection::~SiteConnection() = default;

void SiteConnection::afterPendingNotices(std::function<void()> then) {
    if (services_.afterPendingNotices) {
        services_.afterPendingNotices(std::move(then));
    } else {
        then();
    }
}

void SiteConnection::setState(State state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    if (!connected()) {
        mountPath_.clear();
        mounted_ = false;
        noDefaultToTell_ = false;
        paneProblem_.clear();
        health_.reset();
        if (adoptedHelper_ > 0) {
            setHelperRole(adoptedHelper_, HelperIdentity::Role::Ended);
            forgetHelperLater(adoptedHelper_);
            adoptedHelper_ = -1;
        }
    }
    emit changed();
}

void SiteConnection::copyStateOf(const SiteConnection& other) {
    state_ = other.connecting() ? State::Connecting : State::Idle;
}

pid_t SiteConnection::helperPid() const {
    return fuseTask_ ? fuseTask_->pid() : adoptedHelper_;
}

SiteConnection::NoticeSource SiteConnection::noticeSource(qint64 senderPid,
                                                          const QString& busConnection,
                                                          const SiteIdentity& userInfo) {
    const auto token = userInfo.find(kNoticeTokenKey);
    for (HelperIdentity& helper : helpers_) {
        bool match = false;
        if (senderPid > 0) {
            match = senderPid == helper.pid;
        } else if (!helper.token.empty() && token != userInfo.end() &&
                   token->second == helper.token) {
            // The bus no longer knew the sender: the token, from its own connection only.
            match = helper.connection.isEmpty() || helper.connection == busConnection;
        }
        if (!match) {
            continue;
        }
        if (helper.connection.isEmpty()) {
            helper.connection = busConnection;
        }
        switch (helper.role) {
        case HelperIdentity::Role::Running:
            return NoticeSource::Helper;
        case HelperIdentity::Role::Ended:
            // Its last words count while no newer helper runs.
            return fuseTask_ ? NoticeSource::EjectedHelper : NoticeSource::Helper;
        case HelperIdentity::Role::Ejected:
            return NoticeSource::EjectedHelper;
        }
    }
    return NoticeSource::Stranger;
}

void SiteConnection::setHelperRole(pid_t pid, HelperIdentity::Role role) {
    for (HelperIdentity& helper : helpers_) {
        if (helper.pid == pid) {
            helper.role = role;
        }
    }
}

void SiteConnection::forgetHelperLater(pid_t pid) {
    auto forget = [guard = QPointer<SiteConnection>(this), pid] {
        if (guard) {
            auto& helpers = guard->helpers_;
            helpers.erase(std::remove_if(helpers.begin(), helpers.end(),
                                         [pid](const HelperIdentity& h) { return h.pid == pid; }),
                          helpers.end());
        }
    };
    afterPendingNotices(std::move(forget));
}

bool SiteConnection::adoptVolume(pid_t helper, const QString& mountPath) {
    if (fuseTask_ || connected()) {
        return false;
    }
    EELog("Taking over the volume at " + mountPath.toStdString() + " (helper " +
          std::to_string(helper) + ")");
    adoptedHelper_ = helper;
    helpers_.push_back({helper, {}, {}, HelperIdentity::Role::Running});
    setState(State::Connected);
    mountPath_ = mountPath;
    mounted_ = true;
    emit posted(QStringLiteral("ConnectStarted"));
    return true;
}

void SiteConnection::report(SiteProblem problem, const QString& said) {
    const std::string name = SiteProblems::name(problem).toStdString();
    EELog("Problem with " + owner_.address().toStdString() + ": " + name +
          (said.isEmpty() ? std::string() : " (" + said.toStdString() + ")"));
    // What asks the user to act is asked once a connection: a helper may tell of one
    // problem twice (its login, then its mount), and a look at the site that keeps
    // failing would bring an alert each time.
    const bool asks = SiteProblems::row(problem).display == ProblemDisplay::Alert || !mounted();
    if (asks && std::find(toldThisConnection_.begin(), toldThisConnection_.end(), name) !=
                    toldThisConnection_.end()) {
        return;
    }
    if (asks) {
        toldThisConnection_.push_back(name);
    }
    emit problemFound(ProblemReport{problem, said, mounted()});
}

void SiteConnection::showInPane(const QString& line) {
    if (line != paneProblem_) {
        paneProblem_ = line;
        emit changed();
    }
}

void SiteConnection::connect(VolumeWindow window) {
    volumeWindow_ = window;
    if (const auto missing = owner_.missingDetail()) {
        toldThisConnection_.clear(); // each press of Connect is told why it did nothing
        setNotLoggingIn();
        report(*missing);
        return;
    }
    if (connectQueued_ || (fuseTask_ && !idle())) {
        EELog("Connect ignored: " + owner_.address().toStdString() + " is already " +
              (connected() ? "connected" : "connecting"));
        return;
    }
    setLoggingIn();
    emit posted(QStringLiteral("ConnectStarted"));
    if (fuseTask_) {
        // The last helper said it is done (it unmounted, or its login failed) but is
        // still ending: logging out, carrying out deletions. A second helper now would
        // race it for the mount point; this one starts when that one has ended. The
        // old one no longer speaks for the connection.
        EELog("Connecting " + owner_.address().toStdString() + " once the helper still ending (" +
              std::to_string(fuseTask_->pid()) + ") has ended");
        connectQueued_ = true;
        setHelperRole(fuseTask_->pid(), HelperIdentity::Role::Ejected);
        stoppingHelpers_.push_back(std::move(fuseTask_));
        return;
    }
    startHelper();
}

void SiteConnection::startHelper() {
    auto flag = [this](const char* key) -> long long {
        return services_.defaults != nullptr
                   ? services_.defaults->boolForKey(QLatin1String(key))
                   : std::string_view(key) == UserDefaults::kOpenFinderWindowOnConnect ||
                         std::string_view(key) == UserDefaults::kCheckBeforeSave;
    };
    HostDetails details = owner_.hostDetails();
    FWKHelperParameters parameters;
    parameters.adminURL = details["adminURL"];
    parameters.username = details["username"];
    parameters.openFinderWindowOnConnect = volumeWindow_ == VolumeWindow::AsPreferred &&
                                           flag(UserDefaults::kOpenFinderWindowOnConnect);
    parameters.dontCacheData = flag(UserDefaults::kDontCacheData);
    parameters.checkBeforeSave = flag(UserDefaults::kCheckBeforeSave);
    if (services_.defaults != nullptr) {
        parameters.pollInterval =
            services_.defaults->integerForKey(QLatin1String(UserDefaults::kPollInterval));
    }
    if (const char* root = std::getenv("QUILLET_MOUNT_ROOT"); root != nullptr && *root != '\0') {
        parameters.mountRoot = root;
    }
    parameters.volumeName = owner_.volumeName().toStdString();
    if (const auto site = details.find(kSiteKey); site != details.end()) {
        parameters.site = site->second;
    }
    const std::vector<std::string> arguments = parameters.arguments();
    heardFromHelper_ = false;
    reportedProblem_ = false;
    toldStaysLocal_ = false;
    toldThisConnection_.clear();
    lastHelperErrorLine_.clear();
    std::string error = "no helper program";
    std::string token;
    // The password line, and the two-factor code's after it when the site asked for one;
    // both are wiped once the helper has them.
    std::string code = secondFactor_ ? secondFactor_->toStdString() : std::string();
    if (secondFactor_) {
        secondFactor_->fill(QLatin1Char('\0'));
        secondFactor_.reset();
    }
    std::string input = FWKHelperParameters::standardInputText(
        details["password"], code.empty() ? std::nullopt : std::optional<std::string>(code));
    wipeSecret(code);
    wipeSecret(details["password"]);
    if (services_.launcher != nullptr) {
        token = randomToken();
        fuseTask_ = services_.launcher->launch(arguments, input, token, &error);
    }
    wipeSecret(input);
    if (!fuseTask_) {
        EELog("Could not start the helper: " + error);
        lastHelperErrorLine_ = fromUTF8(error);
        setState(State::Idle);
        report(ConnectionProblem::HelperEnded, lastHelperErrorLine_);
        return;
    }
    WatchedProcess* process = fuseTask_.get();
    helpers_.push_back({process->pid(), token, {}, HelperIdentity::Role::Running});
    QObject::connect(process, &WatchedProcess::finished, this,
                     [this, process] { helperFinished(process); });
}

void SiteConnection::connectWithSecondFactor(const QString& code) {
    if (code.trimmed().isEmpty()) {
        return;
    }
    if (!idle() && fuseTask_) {
        // The helper that asked: ending after its failed login, or serving a volume whose
        // login lapsed and could not be made again without the code.
        EELog("Connecting " + owner_.address().toStdString() + " again with a two-factor code");
        stopHelper();
        setState(State::Idle);
    }
    secondFactor_ = code.trimmed();
    if (!stoppingHelpers_.empty() && !fuseTask_) {
        // A helper still ending holds the mount point: the next one starts when it has
        // gone.
        connectQueued_ = true;
        setLoggingIn();
        emit posted(QStringLiteral("ConnectStarted"));
        return;
    }
    connect(volumeWindow_);
    if (idle() && secondFactor_) {
        // It did not start (a detail missing): the code goes.
        secondFactor_->fill(QLatin1Char('\0'));
        secondFactor_.reset();
    }
}

void SiteConnection::stopHelper() {
    if (!fuseTask_) {
        return;
    }
    fuseTask_->terminate();
    setHelperRole(fuseTask_->pid(), HelperIdentity::Role::Ejected);
    if (fuseTask_->running()) {
        stoppingHelpers_.push_back(std::move(fuseTask_));
    } else {
        WatchedProcess* ended = fuseTask_.release();
        forgetHelperLater(ended->pid());
        ended->deleteLater();
    }
    fuseTask_.reset();
}

void SiteConnection::eject() {
    connectQueued_ = false; // a connect waiting for an old helper is called off
    stopHelper();
    if (adoptedHelper_ > 0) {
        // Not our child: its volume is unmounted, and it ends on its own.
        std::string error;
        if (!mountPath_.isEmpty() &&
            !unmountQuilletVolume(mountPath_.toStdString(), false, &error)) {
            EELog("Ejecting the adopted volume: " + error);
        }
        setHelperRole(adoptedHelper_, HelperIdentity::Role::Ejected);
        forgetHelperLater(adoptedHelper_);
        adoptedHelper_ = -1;
    }
    setState(State::Idle);
    emit posted(QStringLiteral("SiteDisconnected"));
}

void SiteConnection::helperFinished(WatchedProcess* process) {
    // A helper that was ejected: only reaped.
    for (auto it = stoppingHelpers_.begin(); it != stoppingHelpers_.end(); ++it) {
        if (it->get() == process) {
            forgetHelperLater(process->pid());
            it->release()->deleteLater();
            stoppingHelpers_.erase(it);
            if (connectQueued_ && stoppingHelpers_.empty()) {
                // The connect that waited for it; its last notices are heard first.
                auto start = [guard = QPointer<SiteConnection>(this)] {
                    if (!guard || !std::exchange(guard->connectQueued_, false) ||
                        guard->fuseTask_) {
                        return;
                    }
                    SiteConnection& self = *guard;
                    if (const auto missing = self.owner_.missingDetail()) {
                        // A detail was cleared meanwhile.
                        self.setState(State::Idle);
                        self.report(*missing);
                        return;
                    }
                    self.startHelper();
                };
                afterPendingNotices(std::move(start));
            }
            return;
        }
    }
    if (fuseTask_.get() != process) {
        return;
    }
    lastHelperErrorLine_ = process->lastErrorLine();
    setHelperRole(process->pid(), HelperIdentity::Role::Ended);
    forgetHelperLater(process->pid());
    fuseTask_.release()->deleteLater();
    // Notices the helper posted just before it ended may still be on their way.
    auto judge = [guard = QPointer<SiteConnection>(this)] {
        if (!guard || guard->fuseTask_) {
            return; // gone, or connected again meanwhile
        }
        SiteConnection& self = *guard;
        const bool wasActive = !self.idle();
        const bool wasMounted = self.connected();
        const QString volume = self.mountPath_;
        self.setState(State::Idle);
        if (!wasActive) {
            return; // it said it unmounted, or it was ejected
        }
        if (!self.heardFromHelper_) {
            EELog("The helper for " + self.owner_.address().toStdString() +
                  " ended without a notice about the site");
            self.report(ConnectionProblem::HelperEnded, self.lastHelperErrorLine_);
            return;
        }
        if (wasMounted) {
            // Killed or crashed while serving: the volume is left dead in the mount
            // table, and the next connect would fail on it.
            EELog("The helper for " + self.owner_.address().toStdString() +
                  " ended while its volume was mounted");
            if (!volume.isEmpty() && isDeadMount(volume.toStdString())) {
                std::string error;
                if (!unmountQuilletVolume(volume.toStdString(), true, &error)) {
                    EELog("The dead volume could not be unmounted: " + error);
                }
            }
            if (!self.reportedProblem_) {
                self.report(ConnectionProblem::HelperStopped, self.lastHelperErrorLine_);
            }
        }
    };
    afterPendingNotices(std::move(judge));
}

void SiteConnection::helperNotice(const QString& name, const SiteIdentity& userInfo,
                                  NoticeSource source) {
    if (!owner_.isAboutThisSite(userInfo)) {
        return;
    }
    const std::string notice = name.toStdString();
    const bool aboutAFile =
        notice == FWKNotificationSaveFailed || notice == FWKNotificationSaveConflict ||
        notice == FWKNotificationDeleteFailed || notice == FWKNotificationRecoveryCopyFailed ||
        notice == FWKNotificationOperationFailed || notice == FWKNotificationMovedToTrash ||
        notice == FWKNotificationChangedOnSite || notice == FWKNotificationLocalFileSetAside ||
        notice == FWKNotificationStaysLocal;
    // An ejected helper still ending may tell about a file, and what went wrong while no
    // other connection runs; the connection itself is no longer its own.
    const bool changesTheConnection =
        notice == FWKNotificationAttemptingLogin || notice == FWKNotificationLoginSuccessful ||
        notice == FWKNotificationDidUnmount || notice == FWKNotificationDidMount;
    if (source == NoticeSource::Stranger || (source == NoticeSource::EjectedHelper &&
                                             (changesTheConnection || (!idle() && !aboutAFile)))) {
        EELog("Ignored " + notice + " about " + owner_.address().toStdString() +
              (source == NoticeSource::Stranger ? ": not sent by its helper"
                                                : ": sent by a helper that was ejected"));
        return;
    }
    const bool ours = source == NoticeSource::Helper;
    if (ours) {
        heardFromHelper_ = true;
    }
    if (notice == FWKNotificationAttemptingLogin) {
        setLoggingIn();
    } else if (notice == FWKNotificationLoginSuccessful) {
        setState(State::Connected);
    } else if (notice == FWKNotificationDidUnmount) {
        setState(State::Idle);
    } else if (notice == FWKNotificationDidMount) {
        if (auto path = userInfo.find(kNoticeMountPathKey); path != userInfo.end()) {
            // Only a volume of ours, where volumes are mounted, is shown and opened.
            if (isInsideVolumeRoot(path->second) && isQuilletVolume(path->second)) {
                mountPath_ = fromUTF8(path->second);
            } else {
                EELog("Ignored the mount path " + path->second + ": not a Quillet volume in " +
                      volumeRoot());
            }
        }
        if (connected()) {
            mounted_ = true;
            if (std::exchange(noDefaultToTell_, false)) {
                report(ConnectionProblem::NoSiteDefault);
            }
        }
    } else if (notice == FWKNotificationConnectionLost) {
        if (ours && connected()) {
            const auto reason = userInfo.find(kNoticeReasonKey);
            health_.setProbeURL(QUrl(owner_.address()));
            health_.lost(reason == userInfo.end() ? QString() : fromUTF8(reason->second));
        }
        emit fileNotice(name, userInfo);
    } else if (notice == FWKNotificationConnectionRestored) {
        if (ours) {
            health_.restored();
        }
    } else if (notice == FWKNotificationStaysLocal) {
        // The first such file of a connection is told: the others stay for the same reason.
        if (!std::exchange(toldStaysLocal_, true)) {
            emit fileNotice(name, userInfo);
        }
    } else if (aboutAFile) {
        emit fileNotice(name, userInfo);
        // A change that failed for a reason the user must act on (the add-on uninstalled,
        // the password changed, the server's firewall) is asked about too, once.
        const std::optional<SiteProblem> problem =
            userInfo.count(kNoticeFailureKey) != 0 ? SiteProblems::problemOfNotice(notice, userInfo)
                                                   : std::nullopt;
        if (problem && SiteProblems::row(*problem).display == ProblemDisplay::Alert) {
            report(*problem, SiteProblems::saidInNotice(userInfo));
        }
    } else if (const std::optional<SiteProblem> problem =
                   SiteProblems::problemOfNotice(notice, userInfo)) {
        if (notice == EENotificationLoginFailed && ours) {
            setState(State::Idle);
        }
        if (*problem == SiteProblem(ConnectionProblem::NoSiteDefault) && !mounted()) {
            // An older helper tells of it before the mount: held until the volume is there.
            noDefaultToTell_ = connected();
            return;
        }
        // A problem that ends the connection (or comes before the volume is mounted, when
        // the helper ends after it) has been told: no second alert when the helper ends.
        if (SiteProblems::row(*problem).ejects || !mounted()) {
            reportedProblem_ = true;
        }
        report(*problem, SiteProblems::saidInNotice(userInfo));
    }
}

void SiteConnection::mountsChanged() {
    if (connected() && !mountPath_.isEmpty() && !isMountPoint(mountPath_.toStdString())) {
        EELog("The volume at " + mountPath_.toStdString() + " was unmounted");
        setState(State::Idle);
    }
}

} // namespace quillet::manager
