#include "helper/FWKRenamer.h"

#include "helper/SiteFailure.h"
#include "model/base/EELog.h"
#include "model/site/EEFileNameRules.h"
#include "model/site/EEFileProtocol.h"
#include "model/site/EEFolderProtocol.h"
#include "model/site/EEPath.h"

#include <cstring>

namespace quillet::helper {

int FWKRenamer::rename(const std::string& from, const std::string& to) {
    const FWKExpressionEngineFilesystemDelegate::ChangeScope change(volume_, {from, to});
    if (from == to) {
        return 0;
    }
    volume_.settleUncertainChanges();
    if (volume_.buffers_.hasFolder(from)) {
        if (!volume_.staysLocal(to)) {
            return -FWKExpressionEngineFilesystemDelegate::kRefused; // never becomes a group
        }
        return volume_.buffers_.moveLocalFolder(from, to);
    }
    if (const std::string_view why = refusedNameReason(to);
        !why.empty() && !volume_.staysLocal(to)) {
        EELog("not renaming " + loggableText(from) + " to " + loggableText(to) +
              ": the site takes no such name (" + std::string(why) + ")");
        return -EINVAL;
    }
    // Whatever arrives under the name of an item whose removal waits takes that item
    // back; should the rename fail, the removal waits on.
    std::optional<FWKPendingRemovals::Removal> revived = volume_.removals_.take(to);
    const int result = renameItem(from, to, revived.has_value());
    if (result != 0 && revived) {
        volume_.removals_.restore(to, *revived);
    }
    return result;
}

int FWKRenamer::renameItem(const std::string& from, const std::string& to, bool revived) {
    const bool toLocal = !revived && volume_.staysLocal(to);
    if (volume_.buffers_.isLocal(from)) {
        if (toLocal) {
            volume_.buffers_.move(from, to); // scratch to scratch: the bytes move with the name
            return 0;
        }
        return renameBuffered(from, to, revived);
    }
    if (toLocal) {
        if (const Resolved source = volume_.resolve(from); source.item) {
            if (!volume_.isScratchPath(to)) {
                // No type on the site for the new name: as a rename the template cannot
                // be kept, and it is not deleted for a name.
                EELog("not renaming " + from + " to " + to +
                      ": the site has no template type for that name");
                return -EINVAL;
            }
            return parkItem(source, from, to);
        }
    }
    if (volume_.buffers_.has(from)) {
        if (volume_.resolve(from).item && !volume_.resolve(to).item) {
            // A file open for writing is renamed: the item itself is renamed (or moved),
            // keeping its id, hits and settings, and the writer's text follows the name,
            // to be sent at its flush or close as any save is.
            const int result = renameSiteItem(from, to);
            if (result == 0) {
                volume_.buffers_.move(from, to);
            }
            return result;
        }
        return renameBuffered(from, to, revived);
    }
    return renameSiteItem(from, to);
}

int FWKRenamer::renameSiteItem(const std::string& from, const std::string& to) {
    const Resolved sourceItem = volume_.resolve(from);
    const Resolved destinationItem = volume_.resolve(to);
    if (sourceItem.isFolderOnly() && destinationItem.isFolderOnly()) {
        return renameFolder(sourceItem, destinationItem, from, to);
    }
    if (sourceItem.location && !sourceItem.hasFilePart && destinationItem.hasFilePart) {
        EELog("failed to move: " + from + " to " + to);
        return -ENOTSUP;
    }
    if (sourceItem.folder == destinationItem.folder) {
        if (!sourceItem.folder) {
            return -ENOENT;
        }
        return renameWithinFolder(sourceItem, destinationItem, from, to);
    }
    if (sourceItem.folder && destinationItem.folder && sourceItem.hasFilePart &&
        destinationItem.hasFilePart && sourceItem.folder->canMoveFiles() &&
        destinationItem.folder->canMoveFiles()) {
        return moveBetweenGroups(sourceItem, destinationItem, from, to);
    }
    EELog("failed to move: " + from + " to " + to);
    return -ENOTSUP;
}

int FWKRenamer::parkItem(const Resolved& source, const std::string& from, const std::string& to) {
    // The file under the scratch name holds what the item's file held.
    Bytes text;
    if (volume_.buffers_.has(from)) {
        text = volume_.buffers_.bytes(from);
    } else if (Outcome<Bytes> held = source.item->data()) {
        text = std::move(*held);
    } else {
        return siteFailure(held.failure(), kOperationRename, from,
                           "could not fetch the text of " + from + " to move it to " + to);
    }
    if (const int kept = volume_.buffers_.addLocalFile(to, text); kept != 0) {
        return kept; // a full disk: the item stays as it was
    }
    volume_.buffers_.drop(from);
    volume_.removals_.schedule(from, to);
    return 0;
}

int FWKRenamer::renameFolder(const Resolved& source, const Resolved& destination,
                             const std::string& from, const std::string& to) {
    const std::shared_ptr<EEFolderProtocol>& folder = source.folder;
    if (!folder || !folder->canSetName()) {
        return -FWKExpressionEngineFilesystemDelegate::kRefused; // fixed folders keep their names
    }
    const std::string& name = *destination.location->folder();
    if (Done renamed = folder->setName(name); !renamed) {
        return siteFailure(renamed.failure(), kOperationRename, from,
                           "could not rename the group " + from);
    }
    // Open files follow the rename (libfuse renames its paths), so their buffers must,
    // the group's files kept on this computer, and the removals that wait.
    for (const std::string& path : volume_.buffers_.pathsBelow(from)) {
        volume_.buffers_.move(path, to + path.substr(from.size()));
    }
    if (!volume_.buffers_.localFiles().filesBelow(from).empty()) {
        if (const int moved = volume_.buffers_.moveLocalFolder(from, to); moved != 0) {
            EELog("The files of " + from + " kept on this computer could not follow it to " + to +
                  ": " + std::strerror(-moved));
        }
    }
    volume_.removals_.renameFolder(from, to);
    volume_.listings_.forget(from);
    return 0;
}

int FWKRenamer::renameBuffered(const std::string& from, const std::string& to, bool revived) {
    const bool fromLocal = volume_.buffers_.isLocal(from);
    const Resolved source = volume_.resolve(from);
    Resolved destination = volume_.resolve(to);
    if (source.item && source.item == destination.item) {
        return 0;
    }
    if (!destination.item) {
        if (const int created = volume_.create(to); created != 0) {
            return created;
        }
        destination = volume_.resolve(to);
    }
    const Bytes bytes = volume_.buffers_.bytes(from);
    const TextEncoding encoding = volume_.buffers_.encoding(from);
    int saved = 0;
    std::optional<Bytes> held;
    if (revived && encoding == kTextEncodingUTF8 && destination.item) {
        // Unread, the text is simply sent again.
        if (Outcome<Bytes> text = destination.item->data()) {
            held = std::move(*text);
        }
    }
    if (held && *held == bytes) {
        // A backup renamed back over its item (vim after a failed write): the site
        // holds this text already.
    } else {
        saved = volume_.saver_.save(bytes, encoding, destination.item, to);
    }
    volume_.invalidate(to, FWKKernelCache::Attributes);
    if (saved != 0) {
        return saved; // the rename did not happen: the source keeps its buffer
    }
    volume_.buffers_.drop(from);
    // The name moved to the destination, so the source item goes (an item renamed
    // over another while it had unsent writes).
    if (source.item && !fromLocal) {
        if (Done removed = source.folder->removeFile(source.item); !removed) {
            volume_.invalidate(from, FWKKernelCache::Entry);
            return siteFailure(removed.failure(), kOperationRename, from,
                               "could not remove " + from + " after its text went to " + to);
        }
    }
    return 0;
}

int FWKRenamer::replaceItem(const std::shared_ptr<EEFileProtocol>& source,
                            const std::shared_ptr<EEFolderProtocol>& sourceFolder,
                            const std::shared_ptr<EEFileProtocol>& destination,
                            const std::string& to) {
    Outcome<Bytes> content = source->data();
    if (!content) {
        return siteFailure(content.failure(), kOperationRename, to,
                           "could not fetch the text that replaces " + to);
    }
    if (const int saved = volume_.saver_.save(*content, kTextEncodingUTF8, destination, to);
        saved != 0) {
        return saved;
    }
    if (Done removed = sourceFolder->removeFile(source); !removed) {
        return siteFailure(removed.failure(), kOperationRename, to,
                           "replaced " + to + " but could not remove its source");
    }
    return 0;
}

int FWKRenamer::renameWithinFolder(const Resolved& source, const Resolved& destination,
                                   const std::string& from, const std::string& to) {
    if (!source.item) {
        return -ENOENT;
    }
    if (!destination.hasFilePart) {
        return -EINVAL;
    }
    if (destination.item == source.item) {
        return 0; // two names of one item: nothing to do
    }
    if (destination.item) {
        // Replacing an item keeps the destination's identity and settings, and takes
        // the source's text.
        const int result = replaceItem(source.item, source.folder, destination.item, to);
        volume_.invalidate(to, FWKKernelCache::Attributes);
        if (result != 0) {
            volume_.invalidate(from, FWKKernelCache::Entry);
        }
        return result;
    }
    const std::string& name = *destination.location->file();
    if (Done renamed = source.item->setName(name); !renamed) {
        return siteFailure(renamed.failure(), kOperationRename, from,
                           "could not rename " + from + " to " + to);
    }
    return 0;
}

int FWKRenamer::moveBetweenGroups(const Resolved& source, const Resolved& destination,
                                  const std::string& from, const std::string& to) {
    if (!source.item) {
        return -ENOENT;
    }
    const std::string& newName = *destination.location->file();
    const std::string oldName = source.item->nameWithExtension();
    if (newName == oldName) {
        // The model deletes an item of that name in the destination once the move is
        // accepted, as replacing the name asks.
        if (Done moved = source.folder->moveFileToFolder(source.item, destination.folder); !moved) {
            return siteFailure(moved.failure(), kOperationMove, from,
                               "could not move " + from + " to " + to);
        }
        return 0;
    }
    if (destination.item) {
        const int result = replaceItem(source.item, source.folder, destination.item, to);
        volume_.invalidate(to, FWKKernelCache::Attributes);
        return result;
    }
    const std::string destinationFolder = destination.folder->name();
    if (destination.folder->fileAtEEPath(EEPath(destinationFolder, oldName))) {
        // Moving under the old name would delete the destination's item of that name:
        // make the new name there and take the text across instead.
        if (Done created = destination.folder->createFileNamed(newName); !created) {
            return siteFailure(created.failure(), kOperationMove, from, "could not create " + to);
        }
        std::shared_ptr<EEFileProtocol> created =
            destination.folder->fileAtEEPath(EEPath(destinationFolder, newName));
        if (!created) {
            return -EIO;
        }
        return replaceItem(source.item, source.folder, created, to);
    }
    if (Done moved = source.folder->moveFileToFolder(source.item, destination.folder); !moved) {
        return siteFailure(moved.failure(), kOperationMove, from,
                           "could not move " + from + " to " + to);
    }
    if (Done renamed = source.item->setName(newName); !renamed) {
        // The kernel believes nothing happened; the item now sits under its old name
        // in the destination.
        volume_.invalidate(from, FWKKernelCache::Entry);
        volume_.invalidate("/" + destinationFolder + "/" + oldName, FWKKernelCache::Entry);
        return siteFailure(renamed.failure(), kOperationRename, from,
                           "moved " + from + " but could not rename it to " + newName);
    }
    return 0;
}

} // namespace quillet::helper
