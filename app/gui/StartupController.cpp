#include "app/gui/StartupController.h"

#include "app/core/StartupChecks.h"
#include "app/core/UserDefaults.h"
#include "model/base/EELog.h"
#include "platform/WatchedProcess.h"

#include <sys/wait.h>

namespace quillet::manager {

StartupController::StartupController(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {}

void StartupController::checkKernel() {
    const std::array<int, 3> version = parts_.probe->kernelVersion();
    const QString running =
        QStringLiteral("%1.%2.%3").arg(version[0]).arg(version[1]).arg(version[2]);
    if (compareVersions(running, deployment().minimumKernelVersion) >= 0) {
        return;
    }
    EELog("Linux " + running.toStdString() + " is older than " +
          deployment().minimumKernelVersion.toStdString());
    parts_.present(parts_.catalogue->kernelTooOld(version[0], version[1], version[2]),
                   [](Alert::Role) {});
    parts_.quit();
}

void StartupController::checkFuse() {
    const FuseComponent fuse = detectFuse(*parts_.probe);
    fuseInstalled_ = fuse.installed;
    if (fuse.installed) {
        EELog("FUSE version " + fuse.version.toStdString());
        if (compareVersions(fuse.version, deployment().fuseMinimumVersion) < 0) {
            askToUpgrade();
        }
        return;
    }
    EELog("FUSE 3 is not installed (fusermount3 and /dev/fuse)");
    const Alert alert = parts_.catalogue->fuseMissing();
    parts_.present(alert, [this, context = alert.context](Alert::Role answer) {
        installAnswer(context, answer);
    });
}

void StartupController::askToUpgrade() {
    const QString key = UserDefaults::dontAskToUpgradeKey(deployment().fuseMinimumVersion);
    if (parts_.defaults->boolForKey(key)) {
        return;
    }
    const Alert alert = parts_.catalogue->fuseOutdated();
    parts_.present(alert, [this, context = alert.context](Alert::Role answer) {
        installAnswer(context, answer);
    });
}

void StartupController::installAnswer(const QString& context, Alert::Role answer) {
    const bool upgrade = context == QLatin1String("UPGRADE");
    const QString key = UserDefaults::dontAskToUpgradeKey(deployment().fuseMinimumVersion);
    if (answer == Alert::Role::Refuse) {
        EELog("The user declined to install FUSE 3");
        if (upgrade) {
            parts_.defaults->setBool(key, true);
        } else {
            parts_.quit();
        }
    } else if (answer == Alert::Role::Cancel) {
        parts_.defaults->setBool(key, false);
        EELog("FUSE 3 upgrade postponed");
    } else if (answer == Alert::Role::Accept) {
        install(context);
    }
    if (parts_.answered) {
        parts_.answered();
    }
}

void StartupController::install(const QString& context) {
    progressSheet_ = new QProgressDialog(
        tr("Installing %1…").arg(QLatin1String(AlertCatalogue::kFuseComponentName)), QString(), 0,
        0, parts_.window);
    progressSheet_->setWindowModality(Qt::WindowModal);
    progressSheet_->setAttribute(Qt::WA_DeleteOnClose);
    progressSheet_->setMinimumDuration(0);
    progressSheet_->setCancelButton(nullptr);
    progressSheet_->show();
    const QStringList command =
        deployment().fuseInstallCommand.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<std::string> arguments;
    for (const QString& part : command) {
        arguments.push_back(part.toStdString());
    }
    EELog((context == QLatin1String("UPGRADE") ? "Upgrading FUSE 3 with: "
                                               : "Installing FUSE 3 with: ") +
          deployment().fuseInstallCommand.toStdString());
    QPointer<QProgressDialog> sheet = progressSheet_;
    QPointer<StartupController> guard(this);
    std::string error;
    const bool started = parts_.privileged->run(
        arguments,
        [guard, sheet, context](int status, const QString& lastErrorLine) {
            if (sheet) {
                sheet->close();
            }
            if (guard) {
                guard->installEnded(context, status, lastErrorLine);
            }
        },
        &error);
    if (!started) {
        if (sheet) {
            sheet->close();
        }
        EELog("The installer could not be started: " + error);
        parts_.present(parts_.catalogue->installFailed(QString::fromStdString(error)),
                       [](Alert::Role) {});
    }
}

QString StartupController::installProblem(const QString& context, int status,
                                          const QString& lastErrorLine) const {
    const QString command = deployment().fuseInstallCommand;
    QString problem;
    if (WIFEXITED(status) && WEXITSTATUS(status) == PkexecRunner::kDismissed) {
        problem = tr("The request for the administrator's password was dismissed, "
                     "so nothing was installed.");
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == PkexecRunner::kNotAuthorized) {
        problem = tr("Quillet could not get administrator rights to install it (the "
                     "password was not accepted, or this account may not install "
                     "software), so nothing was installed.");
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        problem =
            tr("The installer (%1) failed with status %2.").arg(command).arg(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        problem =
            tr("The installer (%1) was stopped by signal %2.").arg(command).arg(WTERMSIG(status));
    } else {
        // It says it worked: the system decides.
        const FuseComponent fuse = detectFuse(*parts_.probe);
        if (!fuse.installed) {
            problem = tr("The installer finished, but fusermount3 or /dev/fuse is "
                         "still missing.");
        } else if (context == QLatin1String("UPGRADE") &&
                   compareVersions(fuse.version, deployment().fuseMinimumVersion) < 0) {
            problem = tr("The installer finished, but %1 is still version %2; "
                         "Quillet needs %3 or later.")
                          .arg(QLatin1String(AlertCatalogue::kFuseComponentName),
                               fuse.version.isEmpty() ? tr("unknown") : fuse.version,
                               deployment().fuseMinimumVersion);
        } else {
            return {};
        }
        return problem;
    }
    if (!lastErrorLine.isEmpty()) {
        problem = tr("%1 It said: \u201c%2\u201d").arg(problem, lastErrorLine);
    }
    return problem;
}

void StartupController::installEnded(const QString& context, int status,
                                     const QString& lastErrorLine) {
    const QString problem = installProblem(context, status, lastErrorLine);
    fuseInstalled_ = detectFuse(*parts_.probe).installed;
    if (problem.isEmpty()) {
        EELog("FUSE 3 installation complete");
        return;
    }
    EELog("FUSE 3 was not installed: " + problem.toStdString());
    // Asked again at the next start too: an upgrade that did not happen was not refused.
    if (context == QLatin1String("UPGRADE")) {
        parts_.defaults->setBool(UserDefaults::dontAskToUpgradeKey(deployment().fuseMinimumVersion),
                                 false);
    }
    parts_.present(
        parts_.catalogue->installDidNotWork(context == QLatin1String("UPGRADE"), problem),
        [guard = QPointer<StartupController>(this), context](Alert::Role answer) {
            if (guard && answer == Alert::Role::Accept) {
                guard->install(context);
            }
        });
}

} // namespace quillet::manager
