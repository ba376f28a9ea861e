#pragma once

#include "model/base/HelperNotifications.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace quillet {

// What a helper serving a volume leaves for a site manager started later (after the
// one that started it was ended without ejecting): one small file per helper,
// "<pid>.json" in volumeRecordFolder(), written once the volume is mounted and removed
// when it is unmounted. A file whose helper was killed stays behind; readers check
// that the process and the volume are still there.
struct VolumeRecord {
    pid_t helper = -1;
    // The site identity its notices carry ("cp_url", "username").
    SiteIdentity site;
    std::string mountPath;
};

// $XDG_RUNTIME_DIR/quillet/volumes (gone at logout, as the helpers are), else the
// application-support folder's "volumes".
std::string volumeRecordFolder();
// Writes this process's record; false (logged) when it could not.
bool writeVolumeRecord(const VolumeRecord& record);
// Removes the record of `helper` (ignoring a missing one).
void removeVolumeRecord(pid_t helper);
// Every record that decodes, in no particular order.
std::vector<VolumeRecord> readVolumeRecords();
// True when `pid` is a running quillet-fuse-helper of this user.
bool isRunningHelper(pid_t pid);

} // namespace quillet
