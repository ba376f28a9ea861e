#include "app/gui/FileNotifications.h"

#include "app/core/EESiteProfile.h"
#include "platform/DesktopOpener.h"
#include "platform/MountTable.h"
#include "platform/XDGFolders.h"

#include <QFileInfo>
#include <QPointer>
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
        return QStringLiteral("The site could not be reached") + said;
    case FailureKind::TimedOut:
        return QStringLiteral("The site did not answer in time, so it may or may not have "
                              "taken the change");
    case FailureKind::SessionLapsed:
        return QStringLiteral("The login to the site lapsed and could not be renewed");
    case FailureKind::Forbidden:
        return QStringLiteral("The web server refused the request (403 Forbidden)");
    case FailureKind::ServerError:
        return QStringLiteral("The site failed with a server error") + said;
    case FailureKind::ModuleMissing:
        return QStringLiteral("The site's quillet add-on did not answer");
    case FailureKind::BadAnswer:
        return QStringLiteral("The site's answer could not be read");
    case FailureKind::Cancelled:
        return QStringLiteral("Quillet Helper was stopping");
    case FailureKind::Refused:
    case FailureKind::Conflict:
        break;
    }
    return refusal + said;
}

// The canonical folder of `file` when it lies in one of Quillet's own Recovered
// folders; empty otherwise, whatever a notice said.
QString ownRecoveredFolderOf(const QString& file) {
    if (file.isEmpty()) {
        return {};
    }
    const QString folder = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    for (const std::string& root : recoveredFolders()) {
        const QString canonicalRoot = QFileInfo(QString::fromStdString(root)).canonicalFilePath();
        if (!folder.isEmpty() && !canonicalRoot.isEmpty() &&
            (folder == canonicalRoot || folder.startsWith(canonicalRoot + QLatin1Char('/')))) {
            return folder;
        }
    }
    return {};
}

// A volume path as notices carry it ("/folder/file"), safe to put below a mount path.
bool isPlainVolumePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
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
    QString openLabel = QStringLiteral("Open Recovered Folder");
    QStringList differences; // the viewer, the site's text, the kept copy
    if (kind == FWKNotificationSaveConflict) {
        const QString file = path.section(QLatin1Char('/'), -1);
        const QString folder = path.section(QLatin1Char('/'), -2, -2);
        notice.summary = QStringLiteral("%1: “%2” changed on the site").arg(site, path);
        notice.body = QStringLiteral("%1 in %2 was changed on the site since you opened it; your "
                                     "version is in Recovered.")
                          .arg(file, folder.trimmed().isEmpty() ? site : folder.trimmed());
        openLabel = QStringLiteral("Open Recovered");
        const QString volume = profile.mountPath();
        const std::optional<std::string> viewer =
            parts_.diffViewer ? parts_.diffViewer() : std::nullopt;
        if (viewer && !ownRecoveredFolderOf(recovered).isEmpty() && !volume.isEmpty() &&
            isPlainVolumePath(path) && isQuilletVolume(volume.toStdString())) {
            differences = {QString::fromStdString(*viewer), volume + path,
                           QFileInfo(recovered).absoluteFilePath()};
        }
    } else if (kind == FWKNotificationSaveFailed) {
        notice.summary = QStringLiteral("%1: “%2” was not saved").arg(site, path);
        notice.body = causeOf(failure, reason, QStringLiteral("The site refused the save")) +
                      QStringLiteral(". Your text is kept in the Recovered folder.");
    } else if (kind == FWKNotificationDeleteFailed) {
        notice.summary = QStringLiteral("%1: “%2” was not deleted").arg(site, path);
        notice.body = causeOf(failure, reason, QStringLiteral("The site refused to delete it")) +
                      QStringLiteral(", so it shows again on the volume.");
    } else if (kind == FWKNotificationConnectionRestored) {
        notice.summary = QStringLiteral("%1: connected again").arg(site);
        notice.body = QStringLiteral("The site answers again, and saves reach it.");
        parts_.notifications->notify(notice);
        return;
    } else if (kind == FWKNotificationRecoveryCopyFailed) {
        notice.summary = QStringLiteral("%1: “%2” was not saved").arg(site, path);
        notice.body = QStringLiteral("Its text could not be kept on this computer either: save it "
                                     "somewhere else before you close your editor.");
    } else {
        notice.summary = QStringLiteral("%1: connection lost").arg(site);
        notice.body =
            reason.isEmpty()
                ? QStringLiteral("The site could not be reached. Saves fail until it can.")
                : QStringLiteral("The site could not be reached (%1). Saves fail until "
                                 "it can; their text is kept in the Recovered folder.")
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
    if (!differences.isEmpty()) {
        notice.actions.append(
            {QStringLiteral("show-differences"), QStringLiteral("Show Differences")});
    }
    if (!notice.actions.isEmpty()) {
        QPointer<FileNotifications> guard(this);
        notice.onAction = [guard, folder, differences](const QString& action) {
            if (!guard) {
                return;
            }
            if (action == QLatin1String("open-recovered")) {
                guard->parts_.opener->openURL(QUrl::fromLocalFile(folder));
            } else if (action == QLatin1String("show-differences") && guard->parts_.startProgram) {
                std::vector<std::string> command;
                for (const QString& part : differences) {
                    command.push_back(part.toStdString());
                }
                guard->parts_.startProgram(command);
            }
        };
    }
    // Servers may read the body as markup; what the site and its files say is text.
    notice.body = notice.body.toHtmlEscaped();
    parts_.notifications->notify(notice);
}

} // namespace quillet::manager
