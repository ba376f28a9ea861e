#include "app/core/StartupChecks.h"

#include "app/core/HelperLauncher.h"
#include "model/base/EELog.h"
#include "model/base/SharedUtilities.h"
#include "model/http/HTTPClient.h"
#include "platform/WatchedProcess.h"

#include <QRegularExpression>
#include <QThreadPool>
#include <sys/stat.h>
#include <sys/wait.h>

namespace quillet::manager {

namespace {
std::vector<long long> versionParts(const QString& text) {
    std::vector<long long> parts;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    for (const QRegularExpressionMatch& match : digits.globalMatch(text)) {
        parts.push_back(match.captured().toLongLong());
    }
    return parts;
}
} // namespace

int compareVersions(const QString& a, const QString& b) {
    const std::vector<long long> left = versionParts(a);
    const std::vector<long long> right = versionParts(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const long long x = i < left.size() ? left[i] : 0;
        const long long y = i < right.size() ? right[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

std::array<int, 3> SystemProbe::kernelVersion() const {
    int major = 0;
    int minor = 0;
    int patch = 0;
    systemVersionMajorMinorBugFix(&major, &minor, &patch);
    return {major, minor, patch};
}

std::optional<std::string> SystemProbe::fusermountPath() const {
    return findExecutable("fusermount3");
}

bool SystemProbe::fuseDeviceExists() const {
    struct stat info {};
    return ::stat("/dev/fuse", &info) == 0 && S_ISCHR(info.st_mode);
}

std::optional<QString> SystemProbe::fusermountVersion() const {
    const std::optional<std::string> path = fusermountPath();
    if (!path) {
        return std::nullopt;
    }
    const std::optional<ProgramOutput> output =
        runProgram({*path, "--version"}, std::chrono::seconds(5));
    if (!output) {
        return std::nullopt;
    }
    return fuseVersionFromOutput(QString::fromStdString(output->output));
}

std::optional<QString> fuseVersionFromOutput(const QString& output) {
    // "fusermount3 version: 3.14.0": the number after "version", never the digit in the
    // program's name.
    static const QRegularExpression afterWord(QStringLiteral("version:?\\s*(\\d+(?:\\.\\d+)*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dotted(QStringLiteral("(?<![\\w.])(\\d+\\.\\d+(?:\\.\\d+)*)"));
    for (const QRegularExpression* pattern : {&afterWord, &dotted}) {
        const QRegularExpressionMatch match = pattern->match(output);
        if (match.hasMatch()) {
            return match.captured(1);
        }
    }
    return std::nullopt;
}

FuseComponent detectFuse(const SystemProbe& probe) {
    FuseComponent component;
    component.installed = probe.fusermountPath().has_value() && probe.fuseDeviceExists();
    if (component.installed) {
        component.version = probe.fusermountVersion().value_or(QString());
    }
    return component;
}

PkexecRunner::~PkexecRunner() = default;

bool PkexecRunner::run(const std::vector<std::string>& command, Ended ended, std::string* error) {
    Subprocess::Options options;
    options.arguments = {program_};
    options.arguments.insert(options.arguments.end(), command.begin(), command.end());
    // Read for its last line (apt-get's "E: ..."), and still written to our own.
    options.standardError = Subprocess::Stream::Pipe;
    std::unique_ptr<WatchedProcess> process = WatchedProcess::start(options, error, true);
    if (!process) {
        return false;
    }
    WatchedProcess* started = process.get();
    QObject::connect(started, &WatchedProcess::finished, started,
                     [this, started, ended](int status) {
                         ended(status, started->lastErrorLine());
                         for (auto& held : running_) {
                             if (held.get() == started) {
                                 held.release()->deleteLater();
                             }
                         }
                         std::erase(running_, nullptr);
                     });
    running_.push_back(std::move(process));
    return true;
}

LookwellInstaller::LookwellInstaller()
    : program_(ProgramHelperLauncher::executableFolder() + "/lookwell") {}

LookwellInstaller::~LookwellInstaller() = default;

void LookwellInstaller::install(std::function<void(bool ok)> done) {
    Subprocess::Options options;
    options.arguments = {program_, "--install-file-manager-entries"};
    options.standardOutput = Subprocess::Stream::Null;
    std::string error;
    running_ = WatchedProcess::start(options, &error);
    if (!running_) {
        EELog("Lookwell not installed in the file managers (" + error + ")");
        done(false);
        return;
    }
    WatchedProcess* started = running_.get();
    QObject::connect(started, &WatchedProcess::finished, started,
                     [this, started, done](int status) {
                         const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                         if (!ok) {
                             EELog("Installing Lookwell's file-manager entries failed");
                         }
                         if (running_.get() == started) {
                             running_.release()->deleteLater();
                         }
                         done(ok);
                     });
}

void HTTPUsageStatistics::postCounter(const QString& counter, int count) {
    const std::string url = endpoint_.toStdString();
    const std::string body = "key=" + urlEncodedString(key_.toStdString()) +
                             "&counter=" + urlEncodedString(counter.toStdString()) +
                             "&count=" + std::to_string(count);
    QThreadPool::globalInstance()->start([url, body] {
        HTTPClient client;
        HTTPRequest request;
        request.method = "POST";
        request.url = url;
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body.assign(body.begin(), body.end());
        request.inactivityTimeoutSeconds = 10;
        client.send(std::move(request)); // failures are ignored
    });
}

} // namespace quillet::manager
