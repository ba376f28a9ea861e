#pragma once

#include "model/base/VolumeAttributes.h"

#include "model/site/EECacheExpiry.h"
#include "model/site/EEFileNameRules.h"
#include "model/site/EEFolderProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillet {

class EETemplate;

// A template group: a folder of the volume holding one file per template.
class EEGroup : public EEFolderProtocol, public std::enable_shared_from_this<EEGroup> {
  public:
    // A group holding one template per record, in array order (none without records).
    // It is stale at creation, so in live mode its first `files` fetches them again.
    static std::shared_ptr<EEGroup>
    groupWithNameAndIDAndTemplates(const std::string& name, long long id,
                                   const nlohmann::json* templateRecords);
    // A group holding these templates (made from an answer's text), in their order.
    static std::shared_ptr<EEGroup>
    groupWithNameAndIDAndTemplates(std::string name, long long id,
                                   std::vector<std::shared_ptr<EETemplate>> templates);

    EEGroup(std::string name, long long id);

    // The group and every template it holds.
    void joinSite(std::shared_ptr<SiteLink> link) override;

    long long eeID() const { return eeID_; }
    std::optional<long long> optionalEEID() const override { return eeID_; }
    std::string name() const override { return name_; }
    const char* className() const override { return kKindGroup; }

    // The templates in list order; in live mode a stale group reloads first.
    std::vector<std::shared_ptr<EETemplate>> files();
    std::vector<std::string> fileNames() override;
    std::shared_ptr<EEFileProtocol> fileAtEEPath(const std::optional<EEPath>& path) override;
    std::shared_ptr<EETemplate> templateAtEEPath(const std::optional<EEPath>& path);

    // Name and type come from the file name (index.php: the webpage index; notes.txt:
    // the unset notes.txt).
    Done createFileNamed(const std::string& fileName) override;
    void addFile(const std::shared_ptr<EEFileProtocol>& file) override;
    Done removeFile(const std::shared_ptr<EEFileProtocol>& file) override;
    // Groups have no custom icon.
    std::optional<Bytes> icon() override { return std::nullopt; }

    bool canSetName() const override { return true; }
    // Sent only when the name differs; applied only when the module accepts.
    Done setName(const std::string& name) override;
    bool canMoveFiles() const override { return true; }
    bool canBeSiteDefault() const override { return true; }
    // Moves a template of this group into another group. A template of the same file
    // name in the destination is deleted on the site once the module accepted the move.
    Done moveFileToFolder(const std::shared_ptr<EEFileProtocol>& file,
                          const std::shared_ptr<EEFolderProtocol>& folder) override;

    // Asks the site for the group's templates and takes them, whatever the mode; false,
    // the list kept as it was, when the request failed.
    Done reloadTemplates();
    Done reloadFromSite() override { return reloadTemplates(); }
    // Takes the name the site holds (a reload found it), without asking the site.
    void takeName(std::string name) {
        name_ = std::move(name);
        renames_.fetch_add(1, std::memory_order_relaxed);
    }
    // How many times a group of this process took a new name: an index of folder names
    // made before a rename is made again.
    static std::uint64_t renameCount() { return renames_.load(std::memory_order_relaxed); }

    // What the change feed needs (caching mode): the template of an id, a template taken
    // in (made from a record, or moved here from another group), one let go of, and the
    // templates held, without a reload.
    std::shared_ptr<EETemplate> templateWithID(long long id) const;
    void takeTemplate(std::shared_ptr<EETemplate> tmpl);
    void letGoOf(const EETemplate* tmpl);
    const std::vector<std::shared_ptr<EETemplate>>& heldTemplates() const { return files_; }

    // An expiry tick from outside: the next access in live mode reloads.
    void expireCache() { expiry_.markStale(true); }
    bool cacheIsDirty() const { return expiry_.cacheIsDirty(); }
    // Marks the list stale without logging (a change the next access must fetch).
    void setCacheIsDirty() { expiry_.markStale(); }

  private:
    void reloadIfStale();
    void appendTemplates(const nlohmann::json& records);
    void dropTemplate(const EETemplate* tmpl);
    void indexFileNames();

    static inline std::atomic<std::uint64_t> renames_{0};

    long long eeID_;
    std::string name_;
    std::vector<std::shared_ptr<EETemplate>> files_;
    // Places in files_ in the order of their file names, and among templates of one file
    // name in the order of files_ (the first is the one the listing shows), for lookups
    // by halving: four bytes a template, where a table of names would hold each name
    // again. Made again after any change of files_ (indexed_) and after any template
    // anywhere was renamed or retyped (the generation), since the group does not hear
    // of those.
    std::vector<std::uint32_t> byFileName_;
    bool indexed_ = false;
    std::uint64_t indexedGeneration_ = 0;
    EEShownNames shownNames_;
    EECacheExpiry expiry_;
};

} // namespace quillet
