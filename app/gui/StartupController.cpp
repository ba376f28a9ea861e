#include "StartupController.h"

#include "EELog.h"
#include "StartupChecks.h"
#include "UserDefaults.h"
#include "WatchedProcess.h"

namespace quillet {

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
    parts_.present(parts_.catalogue->kernelTooOld(version[0], version[1], version[2]), [](const QString&) {});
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
    parts_.present(alert, [this, context = alert.context](const QString& button) {
        installAnswer(context, button);
    });
}

void StartupController::askToUpgrade() {
    const QString key = UserDefaults::dontAskToUpgradeKey(deployment().fuseMinimumVersion);
    if (parts_.defaults->boolForKey(key)) {
        return;
    }
    const Alert alert = parts_.catalogue->fuseOutdated();
    parts_.present(alert, [this, context = alert.context](const QString& button) {
        installAnswer(context, button);
    });
}

void StartupController::installAnswer(const QString& context, const QString& button) {
    const bool upgrade = context == QLatin1String("UPGRADE");
    const QString key = UserDefaults::dontAskToUpgradeKey(deployment().fuseMinimumVersion);
    if (button == QLatin1String("Don't Ask Again") || button == QLatin1String("Quit")) {
        EELog("The user declined to install FUSE 3");
        if (upgrade) {
            parts_.defaults->setBool(key, true);
        } else {
            parts_.quit();
        }
    } else if (button == QLatin1String("Later")) {
        parts_.defaults->setBool(key, false);
        EELog("FUSE 3 upgrade postponed");
    } else if (button == QLatin1String("Install Now") || button == QLatin1String("Upgrade Now")) {
        install(context);
    }
    if (parts_.answered) {
        parts_.answered();
    }
}

void StartupController::install(const QString& context) {
    progressSheet_ = new QProgressDialog(
        QStringLiteral("Installing %1…").arg(QLatin1String(AlertCatalogue::kFuseComponentName)),
        QString(), 0, 0, parts_.window);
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
    std::string error;
    const bool started = parts_.privileged->run(
        arguments,
        [this, sheet](int) {
            if (sheet) {
                sheet->close();
            }
            EELog("FUSE 3 installation complete");
            fuseInstalled_ = detectFuse(*parts_.probe).installed;
        },
        &error);
    if (!started) {
        if (sheet) {
            sheet->close();
        }
        EELog("The installer could not be started: " + error);
        parts_.present(parts_.catalogue->installFailed(QString::fromStdString(error)), [](const QString&) {});
    }
}

} // namespace quillet
