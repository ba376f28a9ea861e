#pragma once

#include "model/base/Bytes.h"
#include "model/base/ModuleResult.h"
#include "model/site/EEPath.h"
#include "model/site/SiteLink.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

class EEFileProtocol;

// What everything outside the model sees of a folder on the volume: a template group
// or one of the two fixed folders (snippets, global variables).
//
// Optional operations are discoverable: `canSetName()` and `canMoveFiles()` say
// whether `setName` and `moveFileToFolder` are offered (template groups only); where
// they are not, those calls do nothing and answer false. `optionalEEID()` is offered
// by every folder and answers none for the fixed folders, which have no id on the
// site (they log that they were asked).
class EEFolderProtocol : public SiteMember {
  public:
    virtual ~EEFolderProtocol() = default;

    // The folder's name on the volume.
    virtual std::string name() const = 0;
    // The file name of each file, in list order (duplicates kept).
    virtual std::vector<std::string> fileNames() = 0;
    // The first file whose file name equals the path's file part, or null.
    virtual std::shared_ptr<EEFileProtocol> fileAtEEPath(const std::optional<EEPath>& path) = 0;
    // Creates a file on the site from a file name as the volume shows it.
    virtual Done createFileNamed(const std::string& fileName) = 0;
    // Takes a file object of this folder's kind into the list (others are ignored).
    virtual void addFile(const std::shared_ptr<EEFileProtocol>& file) = 0;
    // Deletes the file on the site (a file not of this folder's kind is refused).
    virtual Done removeFile(const std::shared_ptr<EEFileProtocol>& file) = 0;
    // Bytes of the folder's custom icon (a PNG), or none.
    virtual std::optional<Bytes> icon() = 0;

    // The kind as the volume's "com.fernwick.class" attribute names it.
    virtual const char* className() const = 0;

    // --- optional operations ---
    virtual bool canSetName() const { return false; }
    // Renames on the site first; the new name is applied only when the module accepts.
    virtual Done setName(const std::string& /*name*/) {
        return Failure{FailureKind::Refused, "this folder cannot be renamed"};
    }
    virtual bool canMoveFiles() const { return false; }
    virtual Done moveFileToFolder(const std::shared_ptr<EEFileProtocol>& /*file*/,
                                  const std::shared_ptr<EEFolderProtocol>& /*folder*/) {
        return Failure{FailureKind::Refused, "files cannot be moved out of this folder"};
    }
    virtual std::optional<long long> optionalEEID() const = 0;
    // Asks the site for the folder's list and takes it, whatever the mode; the list is
    // kept as it was when the request failed.
    virtual Done reloadFromSite() = 0;
    // Whether the folder can be the site's default group (template groups only).
    virtual bool canBeSiteDefault() const { return false; }
};

} // namespace quillet
