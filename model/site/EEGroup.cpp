#include "model/site/EEGroup.h"

#include "model/site/EEFileNameRules.h"
#include "model/site/EETemplate.h"

#include <algorithm>

namespace quillet {

EEGroup::EEGroup(std::string name, long long id)
    : eeID_(id), name_(std::move(name)), expiry_("expiring cache for EEGroup") {}

std::shared_ptr<EEGroup>
EEGroup::groupWithNameAndIDAndTemplates(const std::string& name, long long id,
                                        const nlohmann::json* templateRecords) {
    auto group = std::make_shared<EEGroup>(name, id);
    if (templateRecords != nullptr) {
        group->appendTemplates(*templateRecords);
    }
    return group;
}

std::shared_ptr<EEGroup>
EEGroup::groupWithNameAndIDAndTemplates(std::string name, long long id,
                                        std::vector<std::shared_ptr<EETemplate>> templates) {
    auto group = std::make_shared<EEGroup>(std::move(name), id);
    group->files_ = std::move(templates);
    return group;
}

// "list_all" sends an array of records; "list_templates_for_group" an object whose
// member values are the records (member names unread), or an empty array.
void EEGroup::appendTemplates(const nlohmann::json& records) {
    if (!records.is_array() && !records.is_object()) {
        return;
    }
    indexed_ = false;
    files_.reserve(files_.size() + records.size());
    for (const auto& record : records) {
        if (record.is_object()) {
            files_.push_back(EETemplate::templateWithDictionary(record));
            files_.back()->joinSite(siteLink());
        }
    }
}

void EEGroup::joinSite(std::shared_ptr<SiteLink> link) {
    for (const auto& tmpl : files_) {
        tmpl->joinSite(link);
    }
    SiteMember::joinSite(std::move(link));
}

void EEGroup::reloadIfStale() {
    SiteMember::reloadIfStale(expiry_, [this] { return reloadTemplates(); });
}

Done EEGroup::reloadTemplates() {
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    const Outcome<EEAnswer> answer =
        client->request(EEListTemplatesForGroupRequest, EERequestData{{"group_id", eeID_}});
    if (!answer) {
        return answer.failure();
    }
    const std::vector<std::shared_ptr<EETemplate>> before = std::move(files_);
    files_.clear();
    indexed_ = false;
    const auto templates = answer->find("templates");
    if (templates != answer->end()) {
        appendTemplates(*templates);
    }
    carryOverByID(before, files_);
    return {};
}

std::vector<std::shared_ptr<EETemplate>> EEGroup::files() {
    reloadIfStale();
    return files_;
}

std::vector<std::string> EEGroup::fileNames() {
    reloadIfStale();
    std::vector<std::string> names;
    names.reserve(files_.size());
    for (const auto& tmpl : files_) {
        names.push_back(tmpl->nameWithExtension());
    }
    return shownNames_.shown(name_, std::move(names));
}

std::shared_ptr<EETemplate> EEGroup::templateAtEEPath(const std::optional<EEPath>& path) {
    if (!path || !path->file()) {
        return nullptr;
    }
    reloadIfStale();
    if (!indexed_ || indexedGeneration_ != EETemplate::fileNameGeneration()) {
        indexFileNames();
    }
    const std::string& fileName = *path->file();
    const auto found = std::lower_bound(byFileName_.begin(), byFileName_.end(), fileName,
                                        [this](std::uint32_t place, const std::string& name) {
                                            return files_[place]->compareFileName(name) < 0;
                                        });
    if (found == byFileName_.end() || files_[*found]->compareFileName(fileName) != 0) {
        return nullptr;
    }
    return files_[*found];
}

void EEGroup::indexFileNames() {
    indexedGeneration_ = EETemplate::fileNameGeneration();
    std::vector<std::pair<std::string, std::uint32_t>> names;
    names.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        names.emplace_back(files_[i]->nameWithExtension(), static_cast<std::uint32_t>(i));
    }
    std::sort(names.begin(), names.end()); // by name, then by place: the first one leads
    byFileName_.clear();
    byFileName_.reserve(names.size());
    for (const auto& named : names) {
        byFileName_.push_back(named.second);
    }
    indexed_ = true;
}

std::shared_ptr<EEFileProtocol> EEGroup::fileAtEEPath(const std::optional<EEPath>& path) {
    return templateAtEEPath(path);
}

Done EEGroup::createFileNamed(const std::string& fileName) {
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    Outcome<nlohmann::json> created = client->createTemplateWithNameOfTypeInGroup(
        stringByDeletingEEPathExtention(fileName), EETypeName(fileName), eeID_);
    if (!created) {
        return created.failure();
    }
    addFile(EETemplate::templateWithDictionary(*created));
    return {};
}

void EEGroup::addFile(const std::shared_ptr<EEFileProtocol>& file) {
    auto tmpl = std::dynamic_pointer_cast<EETemplate>(file);
    if (!tmpl) {
        return;
    }
    if (siteIsCaching()) {
        tmpl->joinSite(siteLink());
        files_.push_back(std::move(tmpl));
        indexed_ = false;
    } else {
        setCacheIsDirty();
    }
}

std::shared_ptr<EETemplate> EEGroup::templateWithID(long long id) const {
    for (const auto& tmpl : files_) {
        if (tmpl->eeID() == id) {
            return tmpl;
        }
    }
    return nullptr;
}

void EEGroup::takeTemplate(std::shared_ptr<EETemplate> tmpl) {
    tmpl->joinSite(siteLink());
    files_.push_back(std::move(tmpl));
    indexed_ = false;
}

void EEGroup::letGoOf(const EETemplate* tmpl) {
    std::erase_if(files_, [tmpl](const auto& held) { return held.get() == tmpl; });
    indexed_ = false;
}

void EEGroup::dropTemplate(const EETemplate* tmpl) {
    if (siteIsCaching()) {
        std::erase_if(files_, [tmpl](const auto& held) { return held.get() == tmpl; });
        indexed_ = false;
    } else {
        setCacheIsDirty();
    }
}

Done EEGroup::removeFile(const std::shared_ptr<EEFileProtocol>& file) {
    auto tmpl = std::dynamic_pointer_cast<EETemplate>(file);
    if (!tmpl) {
        return Failure{FailureKind::Refused, "not a template"};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done removed = client->removeTemplate(tmpl->eeID()); !removed) {
        return removed;
    }
    dropTemplate(tmpl.get());
    return {};
}

Done EEGroup::setName(const std::string& name) {
    if (name == name_) {
        return {};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done renamed = client->setNameForGroup(name, eeID_); !renamed) {
        return renamed;
    }
    name_ = name;
    renames_.fetch_add(1, std::memory_order_relaxed);
    return {};
}

Done EEGroup::moveFileToFolder(const std::shared_ptr<EEFileProtocol>& file,
                               const std::shared_ptr<EEFolderProtocol>& folder) {
    auto tmpl = std::dynamic_pointer_cast<EETemplate>(file);
    auto destination = std::dynamic_pointer_cast<EEGroup>(folder);
    if (!tmpl || !destination) {
        return Failure{FailureKind::Refused, "only a template moves, and only into a group"};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    // Looked up before the move, while the destination still shows only its own files.
    // The site deletes the template the move replaces in the same step (two of one name
    // would share one file); a move within one group finds the template itself.
    std::shared_ptr<EETemplate> displaced =
        destination->templateAtEEPath(EEPath(destination->name(), tmpl->nameWithExtension()));
    if (displaced == tmpl) {
        displaced.reset();
    }
    if (Done moved = client->moveTemplateToGroup(tmpl->eeID(), destination->eeID(),
                                                 displaced ? displaced->eeID() : std::nullopt);
        !moved) {
        return moved;
    }
    if (displaced) {
        destination->dropTemplate(displaced.get());
    }
    if (siteIsCaching()) {
        if (destination.get() != this) {
            destination->addFile(tmpl);
            dropTemplate(tmpl.get());
        }
    } else {
        destination->setCacheIsDirty();
        setCacheIsDirty();
    }
    return {};
}

} // namespace quillet
