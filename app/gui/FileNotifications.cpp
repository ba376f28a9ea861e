#include "app/gui/FileNotifications.h"

#include "app/core/AlertCatalogue.h"
#include "app/core/EESiteProfile.h"
#include "app/core/SiteVolume.h"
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

// The file and the folder a volume path names, as the notifications and the question
// say them ("about.html", "site"); a fixed folder's trailing space is left out.
QString fileOf(const QString& volumePath) {
    return volumePath.section(QLatin1Char('/'), -1);
}
QString folderOf(const QString& volumePath, const QString& site) {
    const QString folder = volumePath.section(QLatin1Char('/'), -2, -2).trimmed();
    return folder.isEmpty() ? site : folder;
}
// A volume path as the text of a notification says it: "news/index.php".
QString placeOf(const QString& volumePath) {
    QString place = volumePath;
    while (place.startsWith(QLatin1Char('/'))) {
        place.remove(0, 1);
    }
    return place;
}

std::vector<std::string> commandLine(const QStringList& parts) {
    std::vector<std::string> command;
    for (const QString& part : parts) {
        command.push_back(part.toStdString());
    }
    return command;
}

// What was asked of the site, as a notification names it when the site did not carry it
// out: for one item, and for several refused alike; and what follows for the file.
struct Asked {
    const char* one;   // %1 the site, %2 the item
    const char* many;  // %1 the site, %n how many
    const char* after; // for one item; none: nothing follows
    const char* afterMany;
};

Asked askedOf(const std::string& notice, const QString& operation) {
    if (notice == FWKNotificationSaveFailed) {
        return {
            QT_TRANSLATE_NOOP("FileNotifications", "%1: “%2” was not saved"),
            QT_TRANSLATE_N_NOOP("FileNotifications", "%1: %n files were not saved"),
            QT_TRANSLATE_NOOP("FileNotifications", "Your text is kept in the Recovered folder."),
            QT_TRANSLATE_NOOP("FileNotifications",
                              "Their texts are kept in the Recovered folder.")};
    }
    if (notice == FWKNotificationDeleteFailed) {
        return {QT_TRANSLATE_NOOP("FileNotifications", "%1: “%2” was not deleted"),
                QT_TRANSLATE_N_NOOP("FileNotifications", "%1: %n files were not deleted"),
                QT_TRANSLATE_NOOP("FileNotifications", "It shows again on the volume."),
                QT_TRANSLATE_NOOP("FileNotifications", "They show again on the volume.")};
    }
    static const std::pair<const char*, Asked> kOperations[] = {
        {kOperationCreate,
         {QT_TRANSLATE_NOOP("FileNotifications", "%1: “%2” was not created"),
          QT_TRANSLATE_N_NOOP("FileNotifications", "%1: %n files were not created"), nullptr,
          nullptr}},
        {kOperationCreateFolder,
         {QT_TRANSLATE_NOOP("FileNotifications", "%1: folder “%2” was not created"),
          QT_TRANSLATE_N_NOOP("FileNotifications", "%1: %n folders were not created"), nullptr,
          nullptr}},
        {kOperationRename,
         {QT_TRANSLATE_NOOP("FileNotifications", "%1: “%2” was not renamed"),
          QT_TRANSLATE_N_NOOP("FileNotifications", "%1: %n items were not renamed"),
          QT_TRANSLATE_NOOP("FileNotifications", "It keeps its name."),
          QT_TRANSLATE_NOOP("FileNotifications", "They keep their names.")}},
        {kOperationMove,
         {QT_TRANSLATE_NOOP("FileNotifications", "%1: “%2” was not moved"),
          QT_TRANSLATE_N_NOOP("FileNotifications", "%1: %n files were not moved"),
          QT_TRANSLATE_NOOP("FileNotifications", "It stays where it was."),
          QT_TRANSLATE_NOOP("FileNotifications", "They stay where they were.")}},
        {kOperationRemoveFolder,
         {QT_TRANSLATE_NOOP("FileNotifications", "%1: folder “%2” was not deleted"),
          QT_TRANSLATE_N_NOOP("FileNotifications", "%1: %n folders were not deleted"),
          QT_TRANSLATE_NOOP("FileNotifications", "It shows again on the volume."),
          QT_TRANSLATE_NOOP("FileNotifications", "They show again on the volume.")}},
        {kOperationSetting,
         {QT_TRANSLATE_NOOP("FileNotifications", "%1: the setting of “%2” was not changed"),
          QT_TRANSLATE_N_NOOP("FileNotifications", "%1: the settings of %n items were not changed"),
          nullptr, nullptr}},
    };
    for (const auto& [name, asked] : kOperations) {
        if (operation == QLatin1String(name)) {
            return asked;
        }
    }
    return {QT_TRANSLATE_NOOP("FileNotifications", "%1: a change to “%2” was not made"),
            QT_TRANSLATE_N_NOOP("FileNotifications", "%1: %n changes were not made"), nullptr,
            nullptr};
}

QString translated(const char* text, int count = -1) {
    return text == nullptr ? QString()
                           : QCoreApplication::translate("FileNotifications", text, nullptr, count);
}

} // namespace

QString FileNotifications::recoveredFolder(const QString& recovered, const QString& volumeName) {
    // Beside the recovered file, else the volume's own folder, else all of them.
    QString folder = ownRecoveredFolderOf(recovered);
    const QString recoveredRoot = QString::fromStdString(recoveredFolders().front());
    const QString volumeFolder = SiteVolume::recoveredFolder(volumeName);
    if (folder.isEmpty() && !volumeName.isEmpty() && QFileInfo(volumeFolder).isDir()) {
        folder = volumeFolder;
    } else if (folder.isEmpty() && QFileInfo(recoveredRoot).isDir()) {
        folder = recoveredRoot;
    }
    return folder;
}

QString FileNotifications::siteNameOf(const EESiteProfile& profile) const {
    return parts_.siteName ? parts_.siteName(profile) : profile.displayName();
}

namespace {
// The name of a profile's volume: the one it keeps, else its mount point's.
QString volumeNameOf(const EESiteProfile& profile) {
    return profile.volumeName().value_or(QFileInfo(profile.mountPath()).fileName());
}
} // namespace

void FileNotifications::addOpenRecovered(DesktopNotifications::Notice& notice,
                                         const QString& folder, const QString& label) {
    if (folder.isEmpty() || parts_.opener == nullptr) {
        return;
    }
    notice.actions.append({QStringLiteral("open-recovered"), label});
}

void FileNotifications::show(const EESiteProfile& profile, const QString& name,
                             const SiteIdentity& userInfo) {
    if (parts_.notifications == nullptr) {
        return;
    }
    const std::string kind = name.toStdString();
    if (kind == FWKNotificationSaveFailed || kind == FWKNotificationDeleteFailed ||
        kind == FWKNotificationOperationFailed) {
        gather(profile, kind, userInfo);
        return;
    }
    auto value = [&](const char* key) {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? QString() : QString::fromStdString(found->second);
    };
    const QString site = siteNameOf(profile);
    const QString path = value(kNoticePathKey);
    const QString recovered = value(kNoticeRecoveredKey);
    const QString reason = value(kNoticeReasonKey);
    DesktopNotifications::Notice notice;
    QString openLabel = tr("Open Recovered Folder");
    std::optional<SaveConflict> conflict;
    if (kind == FWKNotificationSaveConflict) {
        notice.summary = tr("%1: “%2” changed on the site").arg(site, path);
        notice.body = tr("%1 in %2 was changed on the site since you opened it; your version is "
                         "in Recovered.")
                          .arg(fileOf(path), folderOf(path, site));
        openLabel = tr("Open Recovered");
        conflict = SaveConflict::fromNotice(profile.mountPath(), userInfo);
    } else if (kind == FWKNotificationChangedOnSite) {
        // The volume shows the site's text already; the editor holding the file does not.
        const QString author = value(kNoticeAuthorKey);
        notice.summary = tr("%1: “%2” was edited on the site").arg(site, path);
        notice.body =
            author.isEmpty()
                ? tr("%1 was changed on the site; reload it in your editor.").arg(placeOf(path))
                : tr("%1 changed %2 on the site; reload it in your editor.")
                      .arg(author, placeOf(path));
        notice.body = notice.body.toHtmlEscaped();
        parts_.notifications->notify(notice);
        return;
    } else if (kind == FWKNotificationMovedToTrash) {
        notice.summary = tr("%1: “%2” was deleted on the site").arg(site, path);
        notice.body = tr("Putting %1 in the trash deleted it on the site, where no trash brings it "
                         "back; its text is in Recovered.")
                          .arg(placeOf(path));
        openLabel = tr("Open Recovered");
    } else if (kind == FWKNotificationStaysLocal) {
        // Told once a connection (the profile sees to that): the others stay for the
        // same reason.
        notice.summary = tr("%1: a file stays on this computer").arg(site);
        notice.body = tr("%1 stays on this computer: ExpressionEngine has no template type for "
                         "it.")
                          .arg(placeOf(path))
                          .toHtmlEscaped();
        parts_.notifications->notify(notice);
        return;
    } else if (kind == FWKNotificationLocalFileSetAside) {
        notice.summary = tr("%1: “%2” is now the site's").arg(site, path);
        notice.body = tr("Someone made %1 on the site. Your file of that name, which stayed on "
                         "this computer, was moved to Recovered.")
                          .arg(placeOf(path));
        openLabel = tr("Open Recovered");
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
    const QString folder = recoveredFolder(recovered, volumeNameOf(profile));
    addOpenRecovered(notice, folder, openLabel);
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

void FileNotifications::gather(const EESiteProfile& profile, const std::string& notice,
                               const SiteIdentity& userInfo) {
    auto value = [&](const char* key) {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? QString() : QString::fromStdString(found->second);
    };
    const SiteProblem problem =
        SiteProblems::problemOfNotice(notice, userInfo).value_or(FailureKind::Refused);
    const QString operation = value(kNoticeOperationKey);
    Refusal refusal{value(kNoticePathKey), SiteProblems::saidInNotice(userInfo),
                    value(kNoticeRecoveredKey)};
    for (const auto& gathering : gatherings_) {
        if (gathering->profile == &profile && gathering->notice == notice &&
            gathering->operation == operation && gathering->problem == problem) {
            gathering->refusals.push_back(std::move(refusal));
            // Told once they stop coming, and not much later than the first.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                gathering->first + parts_.gatherAtMost - std::chrono::steady_clock::now());
            gathering->timer->start(
                std::max(std::chrono::milliseconds(0), std::min(parts_.gatherQuiet, left)));
            return;
        }
    }
    auto gathering = std::make_unique<Gathering>();
    gathering->profile = &profile;
    const ProblemFacts facts = profile.problemFacts();
    gathering->site = parts_.siteName ? parts_.siteName(profile) : facts.site;
    gathering->address = facts.address;
    gathering->user = facts.user;
    gathering->volumeName = volumeNameOf(profile);
    gathering->notice = notice;
    gathering->operation = operation;
    gathering->problem = problem;
    gathering->refusals.push_back(std::move(refusal));
    gathering->first = std::chrono::steady_clock::now();
    gathering->timer = new QTimer(this);
    gathering->timer->setSingleShot(true);
    Gathering* held = gathering.get();
    connect(gathering->timer, &QTimer::timeout, this, [this, held] { tell(*held); });
    gathering->timer->start(parts_.gatherQuiet);
    gatherings_.push_back(std::move(gathering));
}

void FileNotifications::tell(Gathering& gathering) {
    const auto n = static_cast<int>(gathering.refusals.size());
    const Refusal& first = gathering.refusals.front();
    ProblemFacts facts{gathering.site, gathering.address, gathering.user, first.path, {}};
    // Why, once for each thing the site said.
    QStringList causes;
    for (const Refusal& refusal : gathering.refusals) {
        facts.said = refusal.said;
        const QString cause = SiteProblems::cause(gathering.problem, facts);
        if (!causes.contains(cause)) {
            causes << cause;
        }
    }
    constexpr qsizetype kMostCauses = 3;
    if (causes.size() > kMostCauses) {
        facts.said.clear();
        causes = {SiteProblems::cause(gathering.problem, facts)};
    }
    const Asked asked = askedOf(gathering.notice, gathering.operation);
    DesktopNotifications::Notice notice;
    notice.summary = n == 1 ? translated(asked.one).arg(gathering.site, first.path)
                            : translated(asked.many, n).arg(gathering.site);
    QStringList body = causes;
    if (const QString after = translated(n == 1 ? asked.after : asked.afterMany);
        !after.isEmpty()) {
        body << after;
    }
    facts.said = first.said;
    if (const QString advice = SiteProblems::fileAdvice(gathering.problem, facts);
        !advice.isEmpty()) {
        body << advice;
    }
    notice.body = body.join(QLatin1Char(' '));
    if (n > 1) {
        constexpr int kMostNamed = 5;
        QStringList places;
        for (int i = 0; i < std::min(n, kMostNamed); ++i) {
            places << placeOf(gathering.refusals[static_cast<std::size_t>(i)].path);
        }
        notice.body +=
            QLatin1Char('\n') +
            (n > kMostNamed
                 ? tr("%1 and %n more", nullptr, n - kMostNamed).arg(places.join(tr(", ")))
                 : places.join(tr(", ")));
    }
    QString folder;
    for (const Refusal& refusal : gathering.refusals) {
        if (!refusal.recovered.isEmpty()) {
            folder = recoveredFolder(refusal.recovered, gathering.volumeName);
            break;
        }
    }
    if (folder.isEmpty() && gathering.notice == FWKNotificationSaveFailed) {
        folder = recoveredFolder({}, gathering.volumeName);
    }
    addOpenRecovered(notice, folder, tr("Open Recovered Folder"));
    QString help;
    if (parts_.problems != nullptr) {
        if (auto action = parts_.problems->helpAction(gathering.problem)) {
            notice.actions.append({QStringLiteral("help"), action->first});
            help = action->second;
        }
    }
    if (!notice.actions.isEmpty()) {
        QPointer<FileNotifications> guard(this);
        DesktopOpener* opener = parts_.opener;
        notice.onAction = [guard, opener, folder, help](const QString& action) {
            if (!guard || opener == nullptr) {
                return;
            }
            if (action == QLatin1String("open-recovered") && !folder.isEmpty()) {
                opener->openURL(QUrl::fromLocalFile(folder));
            } else if (action == QLatin1String("help") && !help.isEmpty()) {
                opener->openURL(QUrl(help));
            }
        };
    }
    notice.body = notice.body.toHtmlEscaped();
    // Gone before the notice is sent: a refusal that comes meanwhile starts a new one.
    gathering.timer->deleteLater();
    std::erase_if(gatherings_, [&](const auto& held) { return held.get() == &gathering; });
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
