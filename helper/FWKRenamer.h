#pragma once

#include "helper/FWKExpressionEngineFilesystemDelegate.h"

#include <string>

namespace quillet::helper {

// Owns what a rename on the volume means, and carries it out with the delegate's parts:
// - a scratch folder, or a scratch file to a scratch name: moved here, nothing sent;
// - a scratch file or a written buffer over an item's name: a save of that item (made
//   first when missing), and the source item goes;
// - an item to a scratch name: parked (its text moves to the scratch file and its
//   removal waits, as vim, emacs and gio move the original aside);
// - a file open for writing: the item is renamed and the buffer follows the name;
// - a group: renamed on the site;
// - an item within its folder: renamed (a changed extension changes a template's type),
//   or, over another item, that item takes its text;
// - an item to another group: moved (renamed too, or taking another item's place).
// Anything else is refused (ENOTSUP, "failed to move: ...").
class FWKRenamer {
  public:
    explicit FWKRenamer(FWKExpressionEngineFilesystemDelegate& volume) : volume_(volume) {}

    int rename(const std::string& from, const std::string& to);

  private:
    using Resolved = FWKExpressionEngineFilesystemDelegate::Resolved;

    int renameItem(const std::string& from, const std::string& to, bool revived);
    int renameSiteItem(const std::string& from, const std::string& to);
    int parkItem(const Resolved& source, const std::string& from, const std::string& to);
    int renameFolder(const Resolved& source, const Resolved& destination, const std::string& from,
                     const std::string& to);
    int renameBuffered(const std::string& from, const std::string& to, bool revived);
    int renameWithinFolder(const Resolved& source, const Resolved& destination,
                           const std::string& from, const std::string& to);
    int moveBetweenGroups(const Resolved& source, const Resolved& destination,
                          const std::string& from, const std::string& to);
    // The destination (at `to`) takes the source's text, then the source goes; nothing
    // happens when the destination was changed on the site since it was loaded here.
    int replaceItem(const std::shared_ptr<EEFileProtocol>& source,
                    const std::shared_ptr<EEFolderProtocol>& sourceFolder,
                    const std::shared_ptr<EEFileProtocol>& destination, const std::string& to);

    FWKExpressionEngineFilesystemDelegate& volume_;
};

} // namespace quillet::helper
