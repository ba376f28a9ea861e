#include "app/core/SiteVolume.h"

#include "model/base/EELog.h"
#include "model/base/PlainText.h"
#include "model/http/HTTPClient.h"
#include "model/site/VolumeNames.h"
#include "platform/MountTable.h"
#include "platform/XDGFolders.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace quillet::manager {

namespace {

QString folderName(QString name) {
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

} // namespace

QString SiteVolume::describedName(const QUrl& cpURL, const std::optional<QString>& site) {
    return QString::fromStdString(
        describedVolumeName(cpURL.toString(QUrl::FullyEncoded).toStdString(),
                            site ? std::optional<std::string>(site->toStdString()) : std::nullopt));
}

QString SiteVolume::chooseName(const QUrl& cpURL, const QString& member,
                               const std::optional<QString>& site,
                               const std::function<bool(const QString& name)>& taken) {
    return QString::fromStdString(volumeNameApart(
        describedName(cpURL, site).toStdString(), cpURL.toString(QUrl::FullyEncoded).toStdString(),
        member.toStdString(),
        [&](const std::string& name) { return taken(QString::fromStdString(name)); }));
}

bool SiteVolume::mountedNow(const QString& name) {
    const std::string path = volumeRoot() + "/" + name.toStdString();
    return isMountPoint(path) && !isDeadMount(path);
}

QString SiteVolume::localFilesFolder(const QString& name) {
    return QString::fromStdString(applicationSupportFolder()) + QStringLiteral("/Local/") +
           folderName(name);
}

bool SiteVolume::hasLocalFiles(const QString& name) {
    if (!isVolumeFolderName(name.toStdString())) {
        return false;
    }
    const QDir folder(localFilesFolder(name));
    return folder.exists() &&
           !folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool SiteVolume::deleteLocalFiles(const QString& name) {
    if (!isVolumeFolderName(name.toStdString())) {
        EELog("Not deleted: \"" + loggableText(name.toStdString()) + "\" names no volume");
        return false;
    }
    const QString folder = localFilesFolder(name);
    const QFileInfo info(folder);
    if (!info.exists()) {
        return true;
    }
    // The folder itself, never what a link there points to.
    if (info.isSymLink() || !info.isDir()) {
        EELog("Not deleted: " + folder.toStdString() + " is not a folder");
        return false;
    }
    if (!QDir(folder).removeRecursively()) {
        EELog("The local files in " + folder.toStdString() + " could not all be deleted");
        return false;
    }
    EELog("Deleted the local files in " + folder.toStdString());
    return true;
}

QString SiteVolume::recoveredFolder(const QString& name) {
    return QString::fromStdString(recoveredFolders().front()) + QLatin1Char('/') + folderName(name);
}

} // namespace quillet::manager
