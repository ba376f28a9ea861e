#pragma once

#include "model/site/EECacheExpiry.h"
#include "model/site/EEFileNameRules.h"
#include "model/site/EEFixedFolderFile.h"
#include "model/site/EEFolderProtocol.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillet {

// What the two fixed folders (snippets, global variables) share: a fixed name with a
// trailing space, no id on the site, the folder icon, and a list that is created,
// renamed, deleted and reloaded through the module. Neither renames nor moves.
class EEFixedFolder : public EEFolderProtocol {
  public:
    // The texts and rules of one kind; lives as long as the program.
    struct Kind {
        const char* folderName;
        const char* className;
        const char* fileClassName;
        const EEPartialCommands& commands;
        const char* expiryLogLine;
        const char* missingIDLogLine;
    };

    // The folder and every item it holds.
    void joinSite(std::shared_ptr<SiteLink> link) override;

    std::string name() const override { return kind_.folderName; }
    const char* className() const override { return kind_.className; }

    std::vector<std::string> fileNames() override;
    std::shared_ptr<EEFileProtocol> fileAtEEPath(const std::optional<EEPath>& path) override;
    // The site name is the file name with one ".php" removed; a file name that does not
    // end in ".php" is shown exactly as given (the name is withheld).
    Done createFileNamed(const std::string& fileName) override;
    void addFile(const std::shared_ptr<EEFileProtocol>& file) override;
    Done removeFile(const std::shared_ptr<EEFileProtocol>& file) override;
    // The "Quillet Folder Icon" resource, read once for both folders.
    std::optional<Bytes> icon() override;

    // A fixed folder has no id on the site: logs that it was asked, and gives none.
    std::optional<long long> eeID() const;
    std::optional<long long> optionalEEID() const override { return eeID(); }

    // Asks the site for the folder's items and takes them, whatever the mode; false,
    // the list kept as it was, when the request failed.
    Done reloadItems();
    Done reloadFromSite() override { return reloadItems(); }
    void expireCache() { expiry_.markStale(true); }
    bool cacheIsDirty() const { return expiry_.cacheIsDirty(); }
    void setCacheIsDirty() { expiry_.markStale(); }

    // What the change feed needs (caching mode): the item of an id, an item made from a
    // record and taken in, one let go of, and the items held, without a reload.
    std::shared_ptr<EEFixedFolderFile> itemWithID(long long id) const;
    std::shared_ptr<EEFixedFolderFile> takeRecord(const nlohmann::json& record);
    void letGoOf(const EEFixedFolderFile* item);
    const std::vector<std::shared_ptr<EEFixedFolderFile>>& heldItems() const { return items_; }

  protected:
    explicit EEFixedFolder(const Kind& kind);
    // Makes one file per record, in array order.
    void populate(const nlohmann::json* records);
    // Takes files made elsewhere (from an answer's text), in their order.
    void adopt(std::vector<std::shared_ptr<EEFixedFolderFile>> items);
    // The list in order; in live mode a stale folder reloads first.
    const std::vector<std::shared_ptr<EEFixedFolderFile>>& items();

    virtual std::shared_ptr<EEFixedFolderFile>
    fileWithDictionary(const nlohmann::json& record) const = 0;

  private:
    std::shared_ptr<EEFixedFolderFile> ownFile(const std::shared_ptr<EEFileProtocol>& file) const;

    const Kind& kind_;
    std::vector<std::shared_ptr<EEFixedFolderFile>> items_;
    EEShownNames shownNames_;
    EECacheExpiry expiry_;
};

} // namespace quillet
