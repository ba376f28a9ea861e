#include "app/gui/FileNotifications.h"

#include "app/core/AlertCatalogue.h"
#include "app/core/EESiteProfile.h"
#include "model/base/EELog.h"
#include "platform/DesktopOpener.h"
#include "platform/XDGFolders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace quillet::manager {

FileNotifications::FileNotifications(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {}

namespace {

// Why a save or a deletion did not reach the site, as the notice's failure kind tells it;
// `refusal` is what a refusal by the site reads as. A notice without a kind (from a
// helper of an earlier version) reads as a refusal.
QString causeOf(const QString& failure, const QString& reason, const QString& refusal) {
    const QString said = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
    switch (failureKindNamed(failure.toStdString()).value_or(FailureKind::Refused)) {
    case FailureKind::Unreachable:
        return FileNotifications::tr("The site could not be reached") + said;
    case FailureKind::TimedOut:
        return FileNotifications::tr("The site did not answer in time, so it may or may not "
                                     "have taken the change");
    case FailureKind::SessionLapsed:
        return FileNotifications::tr("The login to the site lapsed and could not be renewed");
    case FailureKind::Forbidden:
        return FileNotifications::tr("The web server refused the request (403 Forbidden)");
    case FailureKind::ServerError:
        return FileNotifications::tr("The site failed with a server error") + said;
    case FailureKind::ModuleMissing:
        return FileNotifications::tr("The site's quillet add-on did not answer");
    case FailureKind::BadAnswer:
        return FileNotifications::tr("The site's answer could not be read");
    case FailureKind::Cancelled:
        return FileNotifications::tr("Quillet Helper was stopping");
    case FailureKind::Refused:
    case FailureKind::Conflict:
    case FailureKind::NotAllowed:
    case FailureKind::Invalid:
    case FailureKind::NotFound:
    case FailureKind::TooLarge:
    case FailureKind::LoginFailed:
    case FailureKind::MFARequired:
    case FailureKind::Banned:
    case FailureKind::NotAModuleUser:
    case FailureKind::ModuleNotInstalled:
    case FailureKind::WrongVersion:
        break;
    }
    return refusal + said;
}

// The file and the folder a volume path names, as the notifications and the question
// say them ("about.html", "site"); a fixed folder's trailing space is left out.
QString fileOf(const QString& volumePath) {
    return volumePath.section(QLatin1Char('/'), -1);
}
QString folderOf(const QString& volumePath, const QString& site) {
    const QString folder = volumePath.section(QLatin1Char('/'), -2, -2).trimmed();
    return folder.isEmpty() ? site : folder;
}

std::vector<std::string> commandLine(const QStringList& parts) {
    std::vector<std::string> command;
    for (const QString& part : parts) {
        command.push_back(part.toStdString());
    }
    return command;
}

} // namespace

void FileNotifications::show(const EESiteProfile& profile, const QString& name,
                             const SiteIdentity& userInfo) {
    if (parts_.notifications == nullptr) {
        return;
    }
    auto value = [&](const char* key) {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? QString() : QString::fromStdString(found->second);
    };
    const QString site = profile.displayName();
    const QString path = value(kNoticePathKey);
    const QString recovered = value(kNoticeRecoveredKey);
    const QString reason = value(kNoticeReasonKey);
    const QString failure = value(kNoticeFailureKey);
    DesktopNotifications::Notice notice;
    const std::string kind = name.toStdString();
    QString openLabel = tr("Open Recovered Folder");
    std::optional<SaveConflict> conflict;
    if (kind == FWKNotificationSaveConflict) {
        notice.summary = tr("%1: “%2” changed on the site").arg(site, path);
        notice.body = tr("%1 in %2 was changed on the site since you opened it; your version is "
                         "in Recovered.")
                          .arg(fileOf(path), folderOf(path, site));
        openLabel = tr("Open Recovered");
        conflict = SaveConflict::fromNotice(profile.mountPath(), userInfo);
    } else if (kind == FWKNotificationSaveFailed) {
        notice.summary = tr("%1: “%2” was not saved").arg(site, path);
        notice.body = tr("%1. Your text is kept in the Recovered folder.")
                          .arg(causeOf(failure, reason, tr("The site refused the save")));
    } else if (kind == FWKNotificationDeleteFailed) {
        notice.summary = tr("%1: “%2” was not deleted").arg(site, path);
        notice.body = tr("%1, so it shows again on the volume.")
                          .arg(causeOf(failure, reason, tr("The site refused to delete it")));
    } else if (kind == FWKNotificationConnectionRestored) {
        notice.summary = tr("%1: connected again").arg(site);
        notice.body = tr("The site answers again, and saves reach it.");
        parts_.notifications->notify(notice);
        return;
    } else if (kind == FWKNotificationRecoveryCopyFailed) {
        notice.summary = tr("%1: “%2” was not saved").arg(site, path);
        notice.body = tr("Its text could not be kept on this computer either: save it "
                         "somewhere else before you close your editor.");
    } else {
        notice.summary = tr("%1: connection lost").arg(site);
        notice.body = reason.isEmpty()
                          ? tr("The site could not be reached. Saves fail until it can.")
                          : tr("The site could not be reached (%1). Saves fail until it can; "
                               "their text is kept in the Recovered folder.")
                                .arg(reason);
    }
    // The folder where the text was kept: beside the recovered file, else the
    // volume's own folder, else all of them.
    QString folder = ownRecoveredFolderOf(recovered);
    const QString recoveredRoot = QString::fromStdString(recoveredFolders().front());
    if (folder.isEmpty() && !profile.mountPath().isEmpty() &&
        QFileInfo(recoveredRoot + QLatin1Char('/') + QFileInfo(profile.mountPath()).fileName())
            .isDir()) {
        folder = recoveredRoot + QLatin1Char('/') + QFileInfo(profile.mountPath()).fileName();
    } else if (folder.isEmpty() && QFileInfo(recoveredRoot).isDir()) {
        folder = recoveredRoot;
    }
    if (!folder.isEmpty()) {
        notice.actions.append({QStringLiteral("open-recovered"), openLabel});
    }
    // A conflict's own actions. A merge window shows both texts beside the one they were
    // made from, so with a merge tool Show Differences gives way to Merge…: GNOME Shell
    // shows three buttons at most and drops the rest unseen.
    std::string viewer;
    std::string tool;
    if (conflict) {
        if (!conflict->base().isEmpty() && parts_.mergeTool) {
            tool = parts_.mergeTool().value_or(std::string());
        }
        if (tool.empty() && parts_.diffViewer) {
            viewer = parts_.diffViewer().value_or(std::string());
        }
        if (!tool.empty()) {
            notice.actions.append({QStringLiteral("merge"), tr("Merge…")});
        } else if (!viewer.empty()) {
            notice.actions.append({QStringLiteral("show-differences"), tr("Show Differences")});
        }
        if (parts_.present) {
            notice.actions.append({QStringLiteral("keep-mine"), tr("Keep Mine")});
        }
    }
    if (!notice.actions.isEmpty()) {
        QPointer<FileNotifications> guard(this);
        notice.onAction = [guard, folder, conflict, viewer, tool, site](const QString& action) {
            if (!guard) {
                return;
            }
            if (action == QLatin1String("open-recovered")) {
                guard->parts_.opener->openURL(QUrl::fromLocalFile(folder));
            } else if (conflict && action == QLatin1String("show-differences")) {
                guard->showDifferences(*conflict, viewer);
            } else if (conflict && action == QLatin1String("merge")) {
                guard->merge(*conflict, tool);
            } else if (conflict && action == QLatin1String("keep-mine")) {
                guard->askKeepMine(*conflict, site);
            }
        };
    }
    // Servers may read the body as markup; what the site and its files say is text.
    notice.body = notice.body.toHtmlEscaped();
    parts_.notifications->notify(notice);
}

void FileNotifications::showDifferences(const SaveConflict& conflict, const std::string& viewer) {
    if (parts_.startProgram && !viewer.empty()) {
        parts_.startProgram(
            commandLine({QString::fromStdString(viewer), conflict.theirs(), conflict.mine()}));
    }
}

void FileNotifications::merge(const SaveConflict& conflict, const std::string& tool) {
    // The user may come long after the notice: the volume must still be there, or the
    // merge would be saved into a bare mount-point folder.
    if (!parts_.startProgram || tool.empty()) {
        return;
    }
    if (!conflict.stillInPlace()) {
        EELog("Merge: the volume or the kept copies of " + conflict.theirs().toStdString() +
              " are gone; no merge was opened");
        return;
    }
    ThreeWayMerge merge;
    merge.base = conflict.base().toStdString();
    merge.mine = conflict.mine().toStdString();
    merge.theirs = conflict.theirs().toStdString();
    // Saving the merge is an ordinary save through the volume: the merge tool has read
    // the volume file, so the save builds on the site's text.
    merge.output = conflict.theirs().toStdString();
    merge.baseLabel = tr("Before either change").toStdString();
    merge.mineLabel = tr("Your version").toStdString();
    merge.theirsLabel = tr("On the site").toStdString();
    const std::vector<std::string> command = threeWayMergeCommand(tool, merge);
    if (!command.empty()) {
        parts_.startProgram(command);
    }
}

void FileNotifications::askKeepMine(const SaveConflict& conflict, const QString& site) {
    if (keeping_.contains(conflict.mine())) {
        return; // asked already, or being sent
    }
    keeping_.insert(conflict.mine());
    if (!conflict.stillInPlace()) {
        // Nothing to ask about: keepMine() says so at once, sending nothing.
        keptMine(conflict, site, conflict.keepMine());
        return;
    }
    const QString path = conflict.volumePath();
    QPointer<FileNotifications> guard(this);
    parts_.present(AlertCatalogue::keepMine(
                       fileOf(path), folderOf(path, site) + QLatin1Char('/') + fileOf(path), site),
                   [guard, conflict, site](Alert::Role answer) {
                       if (!guard) {
                           return;
                       }
                       if (answer != Alert::Role::Accept) {
                           guard->keeping_.remove(conflict.mine());
                           return;
                       }
                       // A save may take up to a minute on a slow site; the window goes on
                       // meanwhile.
                       QThreadPool::globalInstance()->start([guard, conflict, site] {
                           const SaveConflict::KeepMineOutcome outcome = conflict.keepMine();
                           QMetaObject::invokeMethod(
                               QCoreApplication::instance(),
                               [guard, conflict, site, outcome] {
                                   if (guard) {
                                       guard->keptMine(conflict, site, outcome);
                                   }
                               },
                               Qt::QueuedConnection);
                       });
                   });
}

void FileNotifications::keptMine(const SaveConflict& conflict, const QString& site,
                                 const SaveConflict::KeepMineOutcome& outcome) {
    keeping_.remove(conflict.mine());
    using Result = SaveConflict::KeepMineOutcome::Result;
    const QString path = conflict.volumePath();
    DesktopNotifications::Notice notice;
    switch (outcome.result) {
    case Result::Refused:
        // The helper's own notices say why (a further conflict keeps the text again).
        return;
    case Result::Sent:
        notice.summary = tr("%1: your version of “%2” is on the site").arg(site, path);
        notice.body = tr("The text it replaced is kept in Recovered as %1.")
                          .arg(QFileInfo(outcome.replacedCopy).fileName());
        break;
    case Result::NotSent:
        notice.summary = tr("%1: your version of “%2” was not sent").arg(site, path);
        notice.body = tr("Nothing on the site changed: %1.").arg(outcome.problem);
        break;
    }
    const QString folder = conflict.recoveredFolder();
    if (parts_.opener != nullptr && !folder.isEmpty()) {
        notice.actions.append({QStringLiteral("open-recovered"), tr("Open Recovered")});
        DesktopOpener* opener = parts_.opener;
        QPointer<FileNotifications> guard(this);
        notice.onAction = [guard, opener, folder](const QString& action) {
            if (guard && action == QLatin1String("open-recovered")) {
                opener->openURL(QUrl::fromLocalFile(folder));
            }
        };
    }
    notice.body = notice.body.toHtmlEscaped();
    if (parts_.notifications != nullptr) {
        parts_.notifications->notify(notice);
    }
}

} // namespace quillet::manager
