#include "app/core/VolumeAdoption.h"

#include "app/core/EESiteProfile.h"
#include "app/core/SiteListModel.h"
#include "model/base/EELog.h"
#include "platform/MountTable.h"
#include "platform/VolumeRecords.h"

namespace quillet::manager {

void adoptLiveVolumes(SiteListModel& sites) {
    for (const VolumeRecord& record : readVolumeRecords()) {
        const std::string& path = record.mountPath;
        if (!isRunningHelper(record.helper)) {
            // Its helper was killed: a volume it left is dead, and unmounted here.
            if (isInsideVolumeRoot(path) && isDeadMount(path) && isQuilletVolume(path)) {
                std::string error;
                if (!unmountQuilletVolume(path, true, &error)) {
                    EELog("The dead volume could not be unmounted: " + error);
                }
            }
            removeVolumeRecord(record.helper);
            continue;
        }
        if (!isInsideVolumeRoot(path) || !isQuilletVolume(path) || isDeadMount(path)) {
            continue;
        }
        // The profile whose volume it is: of its site and member, and of its name where
        // the profile keeps one (two sites of one install share the site identity).
        const QString name = QString::fromStdString(path.substr(path.rfind('/') + 1));
        for (const auto& profile : sites.sites()) {
            if (profile->idle() && profile->notificationIsAboutThisSite(record.site) &&
                profile->volumeName().value_or(name) == name) {
                profile->adoptVolume(record.helper, QString::fromStdString(path));
                break;
            }
        }
    }
}

} // namespace quillet::manager
