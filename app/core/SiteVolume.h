#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace quillet::manager {

// What a profile's volume is called, and the folders named after it. A volume's name is
// chosen once, at the profile's first connect, and kept with the profile (sites.json),
// so that its mount point, its Recovered folder and the folder of its local files stay
// the same however many sites are connected and in whatever order.
class SiteVolume {
  public:
    // The name the helper describes a site's volume by: the control panel's host, and
    // " <short name>" for a site of a multi-site install other than its first
    // ("default_site"); one folder name ("/" as "_").
    static QString describedName(const QUrl& cpURL, const std::optional<QString>& site);
    // The first name no other volume has (`taken` says which are): the described one, then
    // with what tells this site apart, as the helper names a volume it names itself: the
    // control panel's port, the member, both, then a number.
    static QString chooseName(const QUrl& cpURL, const QString& member,
                              const std::optional<QString>& site,
                              const std::function<bool(const QString& name)>& taken);
    // Whether a volume of that name is mounted in the volume folder now.
    static bool mountedNow(const QString& name);

    // Where the helper keeps a volume's files that never reach the site:
    // <application support>/Local/<name>.
    static QString localFilesFolder(const QString& name);
    // Whether that folder holds anything.
    static bool hasLocalFiles(const QString& name);
    // Deletes that folder and everything in it, and nothing else: false (logged) when it
    // could not be deleted, or the name is not one folder's.
    static bool deleteLocalFiles(const QString& name);
    // Where the texts the site did not take are kept for the volume: the first Recovered
    // folder's folder of that name.
    static QString recoveredFolder(const QString& name);
};

} // namespace quillet::manager
