// The site's change feed applied to the tree: "changes_since" answers what was made,
// changed or removed on the site since the last token (EEInterfaceProtocol.h), and the
// tree takes it, keeping every object that still stands (a reader, a writer, the kernel
// hold them) and what its writers built on.
#include "model/site/EESite.h"

#include "model/base/EELog.h"
#include "model/base/SharedUtilities.h"
#include "model/site/EEFileProtocol.h"
#include "model/site/EEGlobalVariableFolder.h"
#include "model/site/EEGroup.h"
#include "model/site/EERecordReading.h"
#include "model/site/EESnippetFolder.h"
#include "model/site/EETemplate.h"

#include <set>
#include <unordered_map>

namespace quillet {

namespace {

std::string childPath(const std::string& folder, const std::string& name) {
    return "/" + folder + "/" + name;
}

// The ids of an id list of the answer; none when the answer has no such list.
std::optional<std::set<long long>> idsOf(const EEAnswer& answer, const char* key) {
    const nlohmann::json* list = record::member(answer, key);
    if (list == nullptr || !list->is_array()) {
        return std::nullopt;
    }
    std::set<long long> ids;
    for (const auto& id : *list) {
        ids.insert(integerValue(&id));
    }
    return ids;
}

// The records of a record list of the answer (objects only).
std::vector<const nlohmann::json*> recordsOf(const EEAnswer& answer, const char* key) {
    std::vector<const nlohmann::json*> records;
    const nlohmann::json* list = record::member(answer, key);
    if (list != nullptr && list->is_array()) {
        for (const auto& record : *list) {
            if (record.is_object() && record::member(record, "id") != nullptr) {
                records.push_back(&record);
            }
        }
    }
    return records;
}

// An item the feed changed in place or moved: its old and new paths, and its text.
void noteChange(EESiteChanges& changes, const std::string& before, const std::string& after,
                bool textChanged, const nlohmann::json& record,
                const std::shared_ptr<EEFileProtocol>& item) {
    if (before == after) {
        changes.changed.push_back(after);
    } else {
        changes.gone.push_back(before);
        changes.goneFiles.emplace_back(before, item);
        changes.appeared.push_back(after);
    }
    if (textChanged) {
        changes.texts.push_back({after, record::optionalText(record, "last_author").value_or("")});
    }
}

} // namespace

Outcome<EESiteChanges> EESite::pollChanges() {
    if (!changesToken_) {
        return Failure{FailureKind::Refused, "the site hands out no change feed"};
    }
    Outcome<EEAnswer> answer = EEInterface()->request(
        EEChangesSinceRequest, EERequestData{{kChangesTokenKey, *changesToken_}});
    if (!answer) {
        return answer.failure();
    }
    if (!record::optionalText(*answer, kChangesTokenKey)) {
        return Failure{FailureKind::BadAnswer, "the change feed's answer has no token"};
    }
    return applyChanges(*answer);
}

EESiteChanges EESite::applyChanges(const EEAnswer& answer) {
    EESiteChanges changes;
    if (std::optional<std::string> token = record::optionalText(answer, kChangesTokenKey)) {
        changesToken_ = std::move(token);
    }

    std::vector<std::shared_ptr<EEGroup>> groups;
    std::vector<std::shared_ptr<EEFolderProtocol>> fixed;
    for (const auto& folder : folders_) {
        if (auto group = std::dynamic_pointer_cast<EEGroup>(folder)) {
            groups.push_back(std::move(group));
        } else {
            fixed.push_back(folder);
        }
    }

    // Groups: the whole list when any was made, renamed or removed, or the default moved.
    if (const nlohmann::json* listed = record::member(answer, "groups");
        listed != nullptr && listed->is_array()) {
        std::unordered_map<long long, std::shared_ptr<EEGroup>> known;
        for (const auto& group : groups) {
            known.emplace(group->eeID(), group);
        }
        std::vector<std::shared_ptr<EEGroup>> now;
        for (const auto& groupRecord : *listed) {
            if (!groupRecord.is_object()) {
                continue;
            }
            const long long id = integerValue(groupRecord, "id");
            const std::string name = record::optionalText(groupRecord, "name").value_or("");
            std::shared_ptr<EEGroup> group;
            if (auto found = known.find(id); found != known.end()) {
                group = found->second;
                known.erase(found);
                if (group->name() != name) {
                    changes.gone.push_back("/" + group->name());
                    changes.appeared.push_back("/" + name);
                    group->takeName(name);
                }
            } else {
                group = EEGroup::groupWithNameAndIDAndTemplates(name, id, nullptr);
                group->joinSite(link_);
                changes.appeared.push_back("/" + name);
            }
            now.push_back(std::move(group));
        }
        for (const auto& [id, group] : known) {
            changes.gone.push_back("/" + group->name());
        }
        groups = std::move(now);
        siteDefault_.reset();
        siteDefaultID_.reset();
        if (const nlohmann::json* index = record::member(answer, "index")) {
            for (const auto& group : groups) {
                if (group->eeID() == integerValue(index)) {
                    siteDefault_ = group;
                    siteDefaultID_ = group->eeID();
                }
            }
        }
        folders_.clear();
        folders_.insert(folders_.end(), groups.begin(), groups.end());
        folders_.insert(folders_.end(), fixed.begin(), fixed.end());
        forgetFolderIndex();
    }

    // Templates: made or changed (a move is a change of "group_id"), then the removed.
    std::unordered_map<long long, std::shared_ptr<EEGroup>> groupOfID;
    std::unordered_map<long long, std::shared_ptr<EEGroup>> groupOfTemplate;
    for (const auto& group : groups) {
        groupOfID.emplace(group->eeID(), group);
        for (const auto& tmpl : group->heldTemplates()) {
            if (const std::optional<long long> id = tmpl->eeID()) {
                groupOfTemplate.emplace(*id, group);
            }
        }
    }
    for (const nlohmann::json* templateRecord : recordsOf(answer, "templates")) {
        const long long id = integerValue(*templateRecord, "id");
        const auto destination = groupOfID.find(integerValue(*templateRecord, "group_id"));
        const auto source = groupOfTemplate.find(id);
        if (source == groupOfTemplate.end()) {
            if (destination != groupOfID.end()) {
                auto tmpl = EETemplate::templateWithDictionary(*templateRecord);
                const std::string path =
                    childPath(destination->second->name(), tmpl->nameWithExtension());
                destination->second->takeTemplate(std::move(tmpl));
                changes.appeared.push_back(path);
                groupOfTemplate.emplace(id, destination->second);
            }
            continue;
        }
        const std::shared_ptr<EEGroup> from = source->second;
        std::shared_ptr<EETemplate> tmpl = from->templateWithID(id);
        const std::string before = childPath(from->name(), tmpl->nameWithExtension());
        const bool textChanged = tmpl->takeChangedRecord(*templateRecord);
        if (destination == groupOfID.end()) {
            // Into a group this member does not see: gone from here.
            from->letGoOf(tmpl.get());
            groupOfTemplate.erase(source);
            changes.gone.push_back(before);
            changes.goneFiles.emplace_back(before, tmpl);
            continue;
        }
        if (destination->second != from) {
            from->letGoOf(tmpl.get());
            destination->second->takeTemplate(tmpl);
            source->second = destination->second;
        }
        noteChange(changes, before,
                   childPath(destination->second->name(), tmpl->nameWithExtension()), textChanged,
                   *templateRecord, tmpl);
    }
    if (const std::optional<std::set<long long>> ids = idsOf(answer, "template_ids")) {
        for (const auto& group : groups) {
            const std::vector<std::shared_ptr<EETemplate>> held = group->heldTemplates();
            for (const auto& tmpl : held) {
                if (tmpl->eeID() && ids->count(*tmpl->eeID()) == 0) {
                    const std::string path = childPath(group->name(), tmpl->nameWithExtension());
                    changes.gone.push_back(path);
                    changes.goneFiles.emplace_back(path, tmpl);
                    group->letGoOf(tmpl.get());
                }
            }
        }
    }

    // Snippets and global variables: the same, each within its folder.
    for (const auto& folder : fixed) {
        const bool snippets = std::dynamic_pointer_cast<EESnippetFolder>(folder) != nullptr;
        auto fixedFolder = std::dynamic_pointer_cast<EEFixedFolder>(folder);
        if (!fixedFolder) {
            continue;
        }
        const std::string name = fixedFolder->name();
        for (const nlohmann::json* itemRecord :
             recordsOf(answer, snippets ? "snippets" : "variables")) {
            const long long id = integerValue(*itemRecord, "id");
            if (std::shared_ptr<EEFixedFolderFile> item = fixedFolder->itemWithID(id)) {
                const std::string before = childPath(name, item->nameWithExtension());
                const bool textChanged = item->takeChangedRecord(*itemRecord);
                noteChange(changes, before, childPath(name, item->nameWithExtension()), textChanged,
                           *itemRecord, item);
            } else {
                std::shared_ptr<EEFixedFolderFile> made = fixedFolder->takeRecord(*itemRecord);
                changes.appeared.push_back(childPath(name, made->nameWithExtension()));
            }
        }
        if (const std::optional<std::set<long long>> ids =
                idsOf(answer, snippets ? "snippet_ids" : "variable_ids")) {
            const std::vector<std::shared_ptr<EEFixedFolderFile>> held = fixedFolder->heldItems();
            for (const auto& item : held) {
                if (item->eeID() && ids->count(*item->eeID()) == 0) {
                    const std::string path = childPath(name, item->nameWithExtension());
                    changes.gone.push_back(path);
                    changes.goneFiles.emplace_back(path, item);
                    fixedFolder->letGoOf(item.get());
                }
            }
        }
    }
    if (!changes.empty()) {
        EELog("The site changed: " + std::to_string(changes.changed.size()) + " changed, " +
              std::to_string(changes.appeared.size()) + " new or renamed, " +
              std::to_string(changes.gone.size()) + " gone or renamed");
    }
    return changes;
}

} // namespace quillet
