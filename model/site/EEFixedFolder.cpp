#include "model/site/EEFixedFolder.h"

#include "model/base/EELog.h"
#include "model/base/EESettings.h"
#include "model/site/EEFileNameRules.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace quillet {

namespace {
// Both fixed folders show the same icon; it is read once per process. A missing
// resource is looked for again at the next call.
std::optional<Bytes> folderIconBytes() {
    static std::mutex mutex;
    static std::optional<Bytes> icon;
    std::lock_guard lock(mutex);
    if (!icon) {
        std::ifstream file(resourcePath("Quillet Folder Icon.png"), std::ios::binary);
        if (file) {
            Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file.bad() && !bytes.empty()) {
                icon = std::move(bytes);
            }
        }
    }
    return icon;
}
} // namespace

EEFixedFolder::EEFixedFolder(const Kind& kind) : kind_(kind), expiry_(kind.expiryLogLine) {}

void EEFixedFolder::populate(const nlohmann::json* records) {
    if (records == nullptr || !records->is_array()) {
        return;
    }
    items_.reserve(items_.size() + records->size());
    for (const auto& record : *records) {
        if (record.is_object()) {
            items_.push_back(fileWithDictionary(record));
            items_.back()->joinSite(siteLink());
        }
    }
}

void EEFixedFolder::joinSite(std::shared_ptr<SiteLink> link) {
    for (const auto& item : items_) {
        item->joinSite(link);
    }
    SiteMember::joinSite(std::move(link));
}

void EEFixedFolder::adopt(std::vector<std::shared_ptr<EEFixedFolderFile>> items) {
    for (const auto& item : items) {
        item->joinSite(siteLink());
    }
    if (items_.empty()) {
        items_ = std::move(items);
    } else {
        items_.insert(items_.end(), items.begin(), items.end());
    }
}

const std::vector<std::shared_ptr<EEFixedFolderFile>>& EEFixedFolder::items() {
    reloadIfStale(expiry_, [this] { return reloadItems(); });
    return items_;
}

Done EEFixedFolder::reloadItems() {
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    const Outcome<EEAnswer> answer = client->request(kind_.commands.list);
    if (!answer) {
        return answer.failure();
    }
    const std::vector<std::shared_ptr<EEFixedFolderFile>> before = std::move(items_);
    items_.clear();
    const auto records = answer->find(kind_.commands.listKey());
    if (records != answer->end()) {
        populate(&*records);
    }
    carryOverByID(before, items_);
    return {};
}

std::vector<std::string> EEFixedFolder::fileNames() {
    std::vector<std::string> names;
    for (const auto& item : items()) {
        names.push_back(item->nameWithExtension());
    }
    return shownNames_.shown(name(), std::move(names));
}

std::shared_ptr<EEFileProtocol> EEFixedFolder::fileAtEEPath(const std::optional<EEPath>& path) {
    if (!path || !path->file()) {
        return nullptr;
    }
    for (const auto& item : items()) {
        if (item->nameWithExtension() == *path->file()) {
            return item;
        }
    }
    return nullptr;
}

std::shared_ptr<EEFixedFolderFile>
EEFixedFolder::ownFile(const std::shared_ptr<EEFileProtocol>& file) const {
    if (!file || std::strcmp(file->className(), kind_.fileClassName) != 0) {
        return nullptr;
    }
    return std::static_pointer_cast<EEFixedFolderFile>(file);
}

Done EEFixedFolder::createFileNamed(const std::string& fileName) {
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    Outcome<nlohmann::json> sent =
        client->createPartialNamed(kind_.commands, stringByDeletingPHPExtention(fileName));
    if (!sent) {
        return sent.failure();
    }
    const std::shared_ptr<EEFixedFolderFile> created = fileWithDictionary(*sent);
    // Shown exactly as the user named it: bare unless the name ended in ".php". A
    // ".php" name also clears a bare showing left behind by an earlier item of that name.
    created->setWithholdExtension(pathExtension(fileName) != "php");
    addFile(created);
    return {};
}

void EEFixedFolder::addFile(const std::shared_ptr<EEFileProtocol>& file) {
    std::shared_ptr<EEFixedFolderFile> item = ownFile(file);
    if (!item) {
        return;
    }
    if (siteIsCaching()) {
        item->joinSite(siteLink());
        items_.push_back(std::move(item));
    } else {
        setCacheIsDirty();
    }
}

Done EEFixedFolder::removeFile(const std::shared_ptr<EEFileProtocol>& file) {
    std::shared_ptr<EEFixedFolderFile> item = ownFile(file);
    if (!item) {
        return Failure{FailureKind::Refused, "not a file of this folder"};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done removed = client->removePartial(kind_.commands, item->eeID()); !removed) {
        return removed;
    }
    // A later item of the same name starts with ".php" again.
    item->setWithholdExtension(false);
    if (siteIsCaching()) {
        std::erase(items_, item);
    } else {
        setCacheIsDirty();
    }
    return {};
}

std::shared_ptr<EEFixedFolderFile> EEFixedFolder::itemWithID(long long id) const {
    for (const auto& item : items_) {
        if (item->eeID() == id) {
            return item;
        }
    }
    return nullptr;
}

std::shared_ptr<EEFixedFolderFile> EEFixedFolder::takeRecord(const nlohmann::json& record) {
    items_.push_back(fileWithDictionary(record));
    items_.back()->joinSite(siteLink());
    return items_.back();
}

void EEFixedFolder::letGoOf(const EEFixedFolderFile* item) {
    std::erase_if(items_, [item](const auto& held) { return held.get() == item; });
}

std::optional<Bytes> EEFixedFolder::icon() {
    return folderIconBytes();
}

std::optional<long long> EEFixedFolder::eeID() const {
    EELog(kind_.missingIDLogLine);
    return std::nullopt;
}

} // namespace quillet
