#include "model/site/EESite.h"

#include "model/base/EELog.h"
#include "model/base/SharedUtilities.h"
#include "model/site/EEFileProtocol.h"
#include "model/site/EEGlobalVariableFolder.h"
#include "model/site/EEGroup.h"
#include "model/site/EEListAllReading.h"
#include "model/site/EERecordReading.h"
#include "model/site/EESnippetFolder.h"

#include <algorithm>
#include <map>

namespace quillet {

std::string_view EESite::listAllProblem(const EEAnswer& answer) {
    const nlohmann::json* groups = record::member(answer, "groups");
    if (groups == nullptr || !groups->is_array()) {
        return "the answer holds no list of template groups";
    }
    return {};
}

long long EESite::dontCacheDataValue(std::string_view text) {
    const nlohmann::json value = std::string(text);
    return integerValue(&value);
}

EESite::EESite(std::shared_ptr<EEInterfaceProtocol> interface)
    : link_(std::make_shared<SiteLink>(std::move(interface))), expiry_(nullptr) {}

std::shared_ptr<EESite>
EESite::initWithInterfaceAndHostDetails(const EEInterfaceFactory& makeInterface,
                                        const HostDetails& hostDetails, long long dontCacheData) {
    const bool caching = dontCacheData != 1;
    std::shared_ptr<EEInterfaceProtocol> client =
        makeInterface ? makeInterface(hostDetails) : nullptr;
    if (!client) {
        EELog("Count not create EE interface");
        return nullptr;
    }
    // A site whose tree did not come is not mounted empty: a volume without its groups
    // would look to a one-way sync like a site whose templates were all deleted. The
    // load is what the mount waits for, so its failure is told from here.
    auto refuse = [&](const Failure& failure) {
        EELog("The site's templates could not be loaded: " + failure.detail);
        client->events().tellFailure(failure);
        (void)client->logout();
    };
    // The answer stays text: the tree is read out of it in one pass (a site of
    // 100 MB of templates comes as one answer of about 140 MB).
    Outcome<EEAnswerText> all = client->requestAnswerText(EEListAllRequest);
    if (!all) {
        refuse(all.failure());
        return nullptr;
    }
    if (const std::string_view problem = listAllProblem(all->summary()); !problem.empty()) {
        refuse({FailureKind::BadAnswer, std::string(problem)});
        return nullptr;
    }
    auto site = std::make_shared<EESite>(client);
    site->setCaching(caching);
    if (!site->applyListAllAnswer(*all)) {
        refuse({FailureKind::BadAnswer, "its text could not be read to the end"});
        return nullptr;
    }
    site->expiry_.markStale();
    return site;
}

bool EESite::applyListAllAnswer(EEAnswerText& answer) {
    const nlohmann::json& all = answer.summary();
    folders_.clear();
    forgetFolderIndex();
    siteDefault_.reset();
    siteDefaultID_.reset();
    EEListAllLists lists;
    if (!readListAllLists(answer, lists)) {
        return false;
    }

    const nlohmann::json* index = record::member(all, "index");
    // A plain flag and value rather than an optional: GCC's -O2 flow analysis takes
    // the optional's payload for uninitialised here.
    const bool haveDefault = index != nullptr;
    const long long defaultID = haveDefault ? integerValue(index) : 0;
    bool noDefault = false;
    folders_.reserve(lists.groups.size() + 2);
    for (std::shared_ptr<EEGroup>& group : lists.groups) {
        if (!haveDefault) {
            noDefault = true;
        } else if (defaultID == group->eeID()) {
            siteDefault_ = group;
            siteDefaultID_ = group->eeID();
        }
        folders_.push_back(std::move(group));
    }

    auto variables = EEGlobalVariableFolder::initWithGlobalVariables(std::move(lists.variables));
    folders_.push_back(variables);
    if (integerValue(all, "ee_version") == 1) {
        nonGroupFolders_ = {variables->name()};
    } else {
        auto snippets = EESnippetFolder::initWithSnippets(std::move(lists.snippets));
        folders_.push_back(snippets);
        nonGroupFolders_ = {snippets->name(), variables->name()};
    }

    for (const auto& folder : folders_) {
        folder->joinSite(link_);
    }
    noDefault_ = noDefault;
    if (noDefault) {
        EELog("Site has no default set!");
    }
    siteShortName_ = record::optionalText(all, "site_name");
    changesToken_ = record::optionalText(all, kChangesTokenKey);
    return true;
}

void EESite::reloadIfStale() {
    // Groups the site still has keep their objects and lists, so a listing never shows a
    // group emptied by the reload itself; each reloads on its own tick.
    link_->reloadIfStale(expiry_, [this] { return reloadGroups(); });
}

Done EESite::reloadGroups() {
    const Outcome<EEAnswer> answer = EEInterface()->request(EEListGroupsRequest);
    if (!answer) {
        return answer.failure();
    }
    const nlohmann::json* groups = record::member(*answer, "groups");
    if (groups == nullptr || !groups->is_array()) {
        return Failure{FailureKind::BadAnswer, "the answer holds no list of template groups"};
    }
    // Groups the tree knows keep their objects (and templates); new ones bring theirs.
    std::vector<std::shared_ptr<EEFolderProtocol>> fixed;
    std::map<long long, std::shared_ptr<EEGroup>> known;
    for (const auto& folder : folders_) {
        if (auto group = std::dynamic_pointer_cast<EEGroup>(folder)) {
            known.emplace(group->eeID(), std::move(group));
        } else {
            fixed.push_back(folder);
        }
    }
    std::vector<std::shared_ptr<EEFolderProtocol>> reloaded;
    for (const auto& groupRecord : *groups) {
        if (!groupRecord.is_object()) {
            continue;
        }
        const long long id = integerValue(groupRecord, "id");
        const std::string name = record::optionalText(groupRecord, "name").value_or(std::string());
        std::shared_ptr<EEGroup> group;
        if (auto found = known.find(id); found != known.end()) {
            group = found->second;
            group->takeName(name);
        } else {
            group = EEGroup::groupWithNameAndIDAndTemplates(name, id, nullptr);
            group->joinSite(link_);
            if (caching()) {
                // In live mode its first listing fetches them.
                if (Done templates = group->reloadTemplates(); !templates) {
                    link_->reportBackgroundFailure(templates.failure());
                }
            }
        }
        reloaded.push_back(std::move(group));
    }
    reloaded.insert(reloaded.end(), fixed.begin(), fixed.end());
    folders_ = std::move(reloaded);
    forgetFolderIndex();
    if (siteDefault_ &&
        std::find(folders_.begin(), folders_.end(), siteDefault_) == folders_.end()) {
        siteDefault_.reset();
        siteDefaultID_.reset();
    }
    return {};
}

std::vector<std::shared_ptr<EEFolderProtocol>> EESite::folders() {
    reloadIfStale();
    return folders_;
}

std::vector<std::string> EESite::rootLevelFolders() {
    reloadIfStale();
    std::vector<std::string> names;
    names.reserve(folders_.size());
    for (const auto& folder : folders_) {
        names.push_back(folder->name());
    }
    return shownNames_.shown("/", std::move(names));
}

std::shared_ptr<EEFolderProtocol> EESite::folderAtEEPath(const std::optional<EEPath>& path) {
    if (!path || !path->folder()) {
        return nullptr;
    }
    reloadIfStale();
    if (folderIndexRenames_ != EEGroup::renameCount()) {
        indexFolderNames();
    }
    const auto found = placeOfFolderName_.find(*path->folder());
    return found == placeOfFolderName_.end() ? nullptr : folders_[found->second];
}

void EESite::indexFolderNames() {
    // The rename count first: a rename while the index is made makes it again next time.
    folderIndexRenames_ = EEGroup::renameCount();
    placeOfFolderName_.clear();
    placeOfFolderName_.reserve(folders_.size());
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        placeOfFolderName_.emplace(folders_[i]->name(), i); // the first one wins
    }
}

std::shared_ptr<EEFolderProtocol> EESite::folderAtPath(std::string_view path) {
    return folderAtEEPath(EEPath::EEPathWithPath(path));
}

std::shared_ptr<EEFileProtocol> EESite::fileAtPath(std::string_view path) {
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    std::shared_ptr<EEFolderProtocol> folder = folderAtEEPath(eePath);
    return folder ? folder->fileAtEEPath(eePath) : nullptr;
}

bool EESite::isNonGroupFolder(std::string_view path) const {
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    if (!eePath || !eePath->folder()) {
        return false;
    }
    return std::find(nonGroupFolders_.begin(), nonGroupFolders_.end(), *eePath->folder()) !=
           nonGroupFolders_.end();
}

Done EESite::addFolder(const std::string& name) {
    if (std::find(nonGroupFolders_.begin(), nonGroupFolders_.end(), name) !=
        nonGroupFolders_.end()) {
        return Failure{FailureKind::Refused, "a fixed folder has that name"};
    }
    Outcome<long long> groupID = EEInterface()->createGroupWithName(name);
    if (!groupID) {
        return groupID.failure();
    }
    if (caching()) {
        auto group = EEGroup::groupWithNameAndIDAndTemplates(name, *groupID, nullptr);
        group->joinSite(link_);
        folders_.push_back(std::move(group));
        forgetFolderIndex();
    } else {
        expiry_.markStale();
    }
    return {};
}

Done EESite::removeFolder(const std::shared_ptr<EEFolderProtocol>& folder) {
    auto group = std::dynamic_pointer_cast<EEGroup>(folder);
    if (!group) {
        return Failure{FailureKind::Refused, "only a template group can be removed"};
    }
    if (Done removed = EEInterface()->removeGroup(group->eeID()); !removed) {
        return removed;
    }
    if (caching()) {
        std::erase(folders_, folder);
        forgetFolderIndex();
    } else {
        expiry_.markStale();
    }
    return {};
}

bool EESite::isSiteDefault(const EEFolderProtocol& folder) const {
    if (&folder == siteDefault_.get()) {
        return true;
    }
    // Fixed folders are not asked: they have no id, and asking logs.
    const auto* group = dynamic_cast<const EEGroup*>(&folder);
    return group != nullptr && siteDefaultID_ && group->eeID() == *siteDefaultID_;
}

Done EESite::setSiteDefaultToGroupAtPath(std::string_view path) {
    std::shared_ptr<EEFolderProtocol> folder = folderAtPath(path);
    if (folder == siteDefault_ || (folder && isSiteDefault(*folder))) {
        return {};
    }
    const std::optional<long long> folderID = folder ? folder->optionalEEID() : std::nullopt;
    if (Done set = EEInterface()->setSiteDefaultTo(folderID); !set) {
        return set;
    }
    siteDefault_ = std::move(folder);
    siteDefaultID_ = folderID;
    return {};
}

Done EESite::logout() {
    return EEInterface()->logout();
}

} // namespace quillet
