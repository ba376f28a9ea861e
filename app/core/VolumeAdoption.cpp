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
        for (const auto& profile : sites.sites()) {
            if (profile->idle() && profile->notificationIsAboutThisSite(record.site)) {
                profile->adoptVolume(record.helper, QString::fromStdString(path));
                break;
            }
        }
    }
}

} // namespace quillet::manager
