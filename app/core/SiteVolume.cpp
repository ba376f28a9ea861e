#include "app/core/SiteVolume.h"

#include "model/base/EELog.h"
#include "model/base/PlainText.h"
#include "model/http/HTTPClient.h"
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

// A name that is one folder, as the helper takes it for -volumeName.
bool isFolderName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) &&
           name.toUtf8().size() <= 255;
}

} // namespace

QString SiteVolume::describedName(const QUrl& cpURL, const std::optional<QString>& site) {
    QString name =
        QString::fromStdString(hostOfURL(cpURL.toString(QUrl::FullyEncoded).toStdString()));
    if (name.isEmpty()) {
        name = QStringLiteral("Quillet");
    }
    if (site && !site->isEmpty() && *site != QLatin1String("default_site")) {
        name += QLatin1Char(' ') + *site;
    }
    return folderName(name);
}

QString SiteVolume::chooseName(const QUrl& cpURL, const QString& member,
                               const std::optional<QString>& site,
                               const std::function<bool(const QString& name)>& taken) {
    const QString described = describedName(cpURL, site);
    const std::optional<std::string> port =
        portOfURL(cpURL.toString(QUrl::FullyEncoded).toStdString());
    const QString user = folderName(member);
    std::vector<QString> names = {described};
    auto tellWith = [&](const QString& teller) {
        names.push_back(described + QStringLiteral(" (") + teller + QLatin1Char(')'));
    };
    if (port) {
        tellWith(QString::fromStdString(*port));
    }
    if (!user.isEmpty()) {
        tellWith(user);
    }
    if (port && !user.isEmpty()) {
        tellWith(QString::fromStdString(*port) + QStringLiteral(", ") + user);
    }
    for (const QString& name : names) {
        if (isFolderName(name) && !taken(name)) {
            return name;
        }
    }
    for (int number = 2;; ++number) {
        const QString name = names.back() + QLatin1Char(' ') + QString::number(number);
        if (!taken(name) || number > 999) {
            return name;
        }
    }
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
    if (!isFolderName(name)) {
        return false;
    }
    const QDir folder(localFilesFolder(name));
    return folder.exists() &&
           !folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool SiteVolume::deleteLocalFiles(const QString& name) {
    if (!isFolderName(name)) {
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
