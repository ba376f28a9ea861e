// The change feed of the stand-in site: "list_all" and "changes_since" hand out tokens,
// each naming a snapshot of the site as the feed compares it (a version per template, a
// fingerprint per snippet and variable, the groups and the default); "changes_since"
// answers what differs between the token's snapshot and the site now.
#include "DevsiteSite.h"

#include "DevsiteValues.h"

#include <algorithm>
#include <functional>

namespace quillet::devsite {

using nlohmann::json;

namespace {
// Snapshots kept: a client polls with the newest token it got; a few more allow for
// several clients (volumes) polling the same site.
constexpr std::size_t kSnapshotsKept = 16;

std::size_t fingerprint(const DevsiteItem& item) {
    return std::hash<std::string>()(item.name) * 31 + std::hash<std::string>()(item.data);
}

template <typename Value>
std::vector<std::pair<long long, Value>> sorted(std::vector<std::pair<long long, Value>> pairs) {
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Whether the ids of `now` and `then` are the same set (both sorted by id).
template <typename Value>
bool sameIDs(const std::vector<std::pair<long long, Value>>& now,
             const std::vector<std::pair<long long, Value>>& then) {
    return std::equal(now.begin(), now.end(), then.begin(), then.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first; });
}

// The value `then` held for the id, if any.
template <typename Value>
const Value* valueFor(const std::vector<std::pair<long long, Value>>& then, long long id) {
    const auto found =
        std::lower_bound(then.begin(), then.end(), id,
                         [](const auto& pair, long long key) { return pair.first < key; });
    return found != then.end() && found->first == id ? &found->second : nullptr;
}

json idList(const auto& pairs) {
    json ids = json::array();
    for (const auto& [id, value] : pairs) {
        ids.push_back(id);
    }
    return ids;
}
} // namespace

std::string DevsiteSite::handOutToken() const {
    Snapshot snapshot;
    snapshot.token = "devsite-" + std::to_string(++nextToken_);
    snapshot.templates.reserve(templates_.size());
    for (const auto& [id, tmpl] : templates_) {
        if (tmpl.version == 0) {
            tmpl.version = ++nextVersion_;
        }
        snapshot.templates.emplace_back(id, tmpl.version);
    }
    for (const auto& [id, group] : groups_) {
        snapshot.groups.emplace_back(id, group.name);
    }
    snapshot.defaultGroup = defaultGroup_;
    for (const auto& [id, item] : snippets_.byID) {
        snapshot.snippets.emplace_back(id, fingerprint(item));
    }
    for (const auto& [id, item] : variables_.byID) {
        snapshot.variables.emplace_back(id, fingerprint(item));
    }
    snapshot.templates = sorted(std::move(snapshot.templates));
    snapshots_.push_back(std::move(snapshot));
    while (snapshots_.size() > kSnapshotsKept) {
        snapshots_.pop_front();
    }
    return snapshots_.back().token;
}

json DevsiteSite::changesSince(const json& data) const {
    const std::optional<std::string> token =
        data.is_object() && data.contains(kChangesTokenKey) && data[kChangesTokenKey].is_string()
            ? std::optional<std::string>(data[kChangesTokenKey].get<std::string>())
            : std::nullopt;
    const auto then = std::find_if(snapshots_.begin(), snapshots_.end(),
                                   [&](const Snapshot& s) { return token && s.token == *token; });
    if (then == snapshots_.end()) {
        return refused(kProblemInvalid, "The token is not one this site handed out, or too old.");
    }
    const Snapshot before = *then; // the snapshots move as the next token is handed out
    const std::string next = handOutToken();
    const Snapshot& now = snapshots_.back();

    json answer{{"success", true}, {kChangesTokenKey, next}};
    json templates = json::array();
    for (const auto& [id, version] : now.templates) {
        const std::uint64_t* was = valueFor(before.templates, id);
        if (was == nullptr || *was != version) {
            templates.push_back(templateRecord(templates_.at(id)));
        }
    }
    if (!templates.empty()) {
        answer["templates"] = std::move(templates);
    }
    if (!sameIDs(now.templates, before.templates)) {
        answer["template_ids"] = idList(now.templates);
    }
    if (now.groups != before.groups || now.defaultGroup != before.defaultGroup) {
        answer["groups"] = groupRecords();
        if (defaultGroup_) {
            answer["index"] = *defaultGroup_;
        }
    }
    auto items = [&](const DevsiteItems& list,
                     const std::vector<std::pair<long long, std::size_t>>& nowPrints,
                     const std::vector<std::pair<long long, std::size_t>>& thenPrints,
                     const char* idsKey) {
        json records = json::array();
        for (const auto& [id, print] : nowPrints) {
            const std::size_t* was = valueFor(thenPrints, id);
            if (was == nullptr || *was != print) {
                records.push_back(itemRecord(list.byID.at(id)));
            }
        }
        if (!records.empty()) {
            answer[list.kind->commands->listKey()] = std::move(records);
        }
        if (!sameIDs(nowPrints, thenPrints)) {
            answer[idsKey] = idList(nowPrints);
        }
    };
    items(snippets_, now.snippets, before.snippets, "snippet_ids");
    items(variables_, now.variables, before.variables, "variable_ids");
    return answer;
}

} // namespace quillet::devsite
