/*
 * Turns changes that got no answer into a short list of places to read again, then works that list
 * off. Noting a change only marks its folder, or the group list; nothing is sent to the site until
 * settling. Settling takes the group list first and the folders after it, and a mark is cleared
 * once its reload succeeds or its folder is no longer in the tree.
 */
#include "helper/FWKUnsettledChanges.h"

#include "model/base/EELog.h"
#include "model/site/EEFolderProtocol.h"
#include "model/site/EEPath.h"
#include "model/site/EESite.h"

namespace quillet::helper {

void FWKUnsettledChanges::note(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
        if (!eePath || !eePath->folder()) {
            continue;
        }
        // A change to "/news/a" marks "/news"; the set keeps one entry however many files of that
        // folder are noted.
        if (eePath->file()) {
            folders_.insert("/" + *eePath->folder());
        } else {
            groups_ = true; // a group was made, renamed or removed, or not
        }
        EELog("The site did not answer a change to " + path +
              "; it is read again before the next change");
    }
}

void FWKUnsettledChanges::settle(const FWKFilesystemOperations::Invalidator& invalidate) {
    if (empty()) {
        return;
    }
    auto forget = [&](const std::string& path, FWKKernelCache what) {
        if (invalidate) {
            invalidate(path, what);
        }
    };
    auto forgetNames = [&](const std::string& folderPath) {
        if (std::shared_ptr<EEFolderProtocol> folder = site_.folderAtPath(folderPath)) {
            for (const std::string& name : folder->fileNames()) {
                forget(childOfVolumePath(folderPath, name), FWKKernelCache::Entry);
            }
        }
        forget(folderPath, FWKKernelCache::Attributes);
    };
    if (groups_) {
        // Copied before the reload, since a group that has gone is named only in the old list.
        const std::vector<std::string> before = site_.rootLevelFolders();
        if (site_.reloadGroups()) {
            groups_ = false;
            for (const std::string& name : before) {
                forget("/" + name, FWKKernelCache::Entry);
            }
            forget("/", FWKKernelCache::Attributes);
        }
    }
    for (auto it = folders_.begin(); it != folders_.end();) {
        const std::string folderPath = *it;
        std::shared_ptr<EEFolderProtocol> folder = site_.folderAtPath(folderPath);
        if (!folder) {
            it = folders_.erase(it); // gone from the site: nothing to read
            continue;
        }
        // Both passes are needed: if the folder held a and b and now holds b and c, only this one
        // drops a and only the later one drops c.
        forgetNames(folderPath); // the names as they stood
        if (Done reloaded = folder->reloadFromSite(); !reloaded) {
            ++it; // the site still does not answer: try again before the next change
            continue;
        }
        forgetNames(folderPath); // and as they stand now
        EELog("Read " + folderPath + " again from the site");
        it = folders_.erase(it);
    }
}

} // namespace quillet::helper
