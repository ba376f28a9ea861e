#pragma once

// The content of the stand-in site: template groups, templates, snippets, global
// variables, users and the site-wide settings that the module reports. It carries out
// the module's content commands; sessions, XIDs and HTTP live in DevsiteServer. Its
// parts: DevsiteSite.cpp (the dispatch of commands, users and settings, colleagues' edits,
// conditional saves), DevsiteSeed.cpp, DevsiteRecords.cpp, DevsiteTemplates.cpp,
// DevsitePartials.cpp and DevsiteChanges.cpp.

#include "model/module/EEModuleCommands.h"

#include <cstdint>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillet::devsite {

struct DevsiteUser {
    std::string username;
    std::string password;
    bool isAdmin = false;
};

struct DevsiteTemplate {
    long long id = 0;
    long long groupID = 0;
    std::string name;
    std::string type = "webpage";
    std::string data; // the text as the site stores it (not Base64)
    bool allowPHP = false;
    bool phpParseOutput = true;
    bool shouldCache = false;
    long long cacheRefresh = 0;
    long long hits = 0;
    long long lastModified = 0; // unix seconds
    // Base64 of `data`, made on first use and dropped on every change, so that large
    // list answers do not encode every template again.
    mutable std::optional<std::string> base64;
    // The whole record as JSON text, for the site's largest answer ("list_all"): kept
    // with the fields it was written from and written again when any of them differs
    // (the text itself is dropped with `base64`).
    struct RecordFields {
        long long id, groupID, cacheRefresh, hits, lastModified;
        std::string name, type;
        bool allowPHP, phpParseOutput, shouldCache;
        bool operator==(const RecordFields&) const = default;
    };
    mutable std::optional<std::pair<RecordFields, std::string>> recordText;
    // Which state of the template the change feed last saw: 0 after every change, and a
    // fresh number when the next token is handed out (DevsiteChanges.cpp).
    mutable std::uint64_t version = 0;
    // Who changed it last, when a colleague's edit named them.
    std::string lastAuthor;
};

struct DevsiteGroup {
    long long id = 0;
    std::string name;
    std::set<long long> templateIDs; // listed in id order
};

// A snippet or a global variable: both have an id, a name and a text.
struct DevsiteItem {
    long long id = 0;
    std::string name;
    std::string data;
};

// Snippets or global variables: the site serves both alike, each kind by its commands.
struct DevsiteItemKind {
    const EEPartialCommands* commands; // the client's (kSnippetCommands, kVariableCommands)
    const char* label;                 // for refusal texts
    std::size_t maxName;               // the longest name the site takes
};

struct DevsiteItems {
    const DevsiteItemKind* kind;
    std::map<long long, DevsiteItem> byID;
    long long nextID = 1;
};

class DevsiteSite {
  public:
    // Reads a seed (see resources/devsite/demo-site.json for the shape). Absent, with
    // the reason in `error`, when the seed is not usable; nothing is half-read
    // (DevsiteSeed.cpp).
    static std::optional<DevsiteSite> fromSeed(const nlohmann::json& seed, std::string& error);

    // Replaces every group and template by a generated site of the given size; the
    // first group becomes the default. Snippets, variables and users stay.
    void generateGroups(int groups, int templatesPerGroup, int templateBytes);

    // Carries out one command of the client's table (EEModuleCommands) with its data (GET
    // query values arrive as text, POST values as the client wrote them). The answer
    // holds "success", on failure "error" and "problem", and the command's own keys;
    // absent for a command of the session (status, logout, create_xid, browser_login,
    // switch_site), which DevsiteServer answers.
    std::optional<nlohmann::json> runCommand(EERequestType command, const nlohmann::json& data);

    // The whole content with plain-text data, for the steering endpoint.
    nlohmann::json state() const;
    // A change made in the control panel by someone else: {"template": "group/name" |
    // "snippet": name | "variable": name, "text": …} replaces that item's text (and its
    // date). The problem, or none; with `apply` false nothing changes.
    std::optional<std::string> editText(const nlohmann::json& edit, bool apply);

    int eeVersion() const { return eeVersion_; }
    // Changing the generation also resets the module version to the one that
    // generation's client expects (1.1 for ExpressionEngine 1, 1.3 otherwise).
    void setEEVersion(int version);
    const std::string& moduleVersion() const { return moduleVersion_; }
    void setModuleVersion(std::string version) { moduleVersion_ = std::move(version); }
    bool filesync() const { return filesync_; }
    void setFilesync(bool on) { filesync_ = on; }
    // Whether saves take what the writer built on ("expected_sha256") and refuse with a
    // conflict when the site holds another text, as the real add-on does; off, the site
    // is a module of before, which ignores it and does not list the capability.
    bool conditionalSaves() const { return conditionalSaves_; }
    void setConditionalSaves(bool on) { conditionalSaves_ = on; }
    // The template types the site takes: ExpressionEngine's, and "unset" unless it is
    // switched off (a site like ExpressionEngine's own, which has no such type).
    std::vector<std::string> templateTypes() const;
    bool knowsType(const std::string& type) const;
    void setUnsetType(bool on) { unsetType_ = on; }
    const std::string& siteName() const { return siteName_; }
    const std::string& siteLabel() const { return siteLabel_; }

    // The user with that name and password, if any.
    const DevsiteUser* authenticate(const std::string& username, const std::string& password) const;
    const DevsiteUser* user(const std::string& username) const;
    void replaceUsers(std::vector<DevsiteUser> users) { users_ = std::move(users); }

    static std::string defaultModuleVersion(int eeVersion);

  private:
    using Answer = nlohmann::json;

    // Records as the module answers them (DevsiteRecords.cpp).
    nlohmann::json templateRecord(const DevsiteTemplate& tmpl) const;
    // The same record as written JSON text, carried in a binary value (see compactJSON).
    nlohmann::json writtenTemplateRecord(const DevsiteTemplate& tmpl) const;
    static nlohmann::json groupRecord(const DevsiteGroup& group);
    static nlohmann::json itemRecord(const DevsiteItem& item);
    nlohmann::json groupRecords() const;
    static nlohmann::json itemRecords(const DevsiteItems& items);

    DevsiteTemplate* findTemplate(const nlohmann::json& data, const char* key);
    DevsiteGroup* findGroup(const nlohmann::json& data, const char* key);
    bool groupHasTemplateNamed(const DevsiteGroup& group, const std::string& name,
                               long long exceptID) const;
    // Why a template may not have that name and type in the group (kProblemInvalid),
    // or none; `exceptID` is the template's own id when it keeps its group.
    std::optional<std::string> refusedTemplateName(const DevsiteGroup& group,
                                                   const std::string& name, const std::string& type,
                                                   long long exceptID) const;
    // Why a group may not have that name, or none; `exceptID` is its own id.
    std::optional<std::string> refusedGroupName(const std::string& name, long long exceptID) const;
    void touch(DevsiteTemplate& tmpl);
    // Whether a save may replace `stored`: none when it may, else the answer to give (a
    // conflict carrying `record`, the item as the site holds it under `recordKey`, or a
    // refusal of a malformed expectation).
    std::optional<Answer> refusedSave(const nlohmann::json& data, const std::string& stored,
                                      const char* recordKey, nlohmann::json record) const;

    Answer listAll() const;
    // The change feed (DevsiteChanges.cpp): what changed since the token, and the next one.
    Answer changesSince(const nlohmann::json& data) const;
    // The site as the feed compares it, kept under a new token; the token.
    std::string handOutToken() const;
    struct Snapshot {
        std::string token;
        std::vector<std::pair<long long, std::uint64_t>> templates; // id, version; by id
        std::vector<std::pair<long long, std::string>> groups;      // id, name; by id
        std::optional<long long> defaultGroup;
        std::vector<std::pair<long long, std::size_t>> snippets, variables; // id, fingerprint
    };
    // The newest few, newest last; a token older than these is refused.
    mutable std::deque<Snapshot> snapshots_;
    mutable std::uint64_t nextVersion_ = 0;
    mutable std::uint64_t nextToken_ = 0;

    // Templates and groups (DevsiteTemplates.cpp).
    Answer listGroups() const;
    Answer listTemplatesForGroup(const nlohmann::json& data);
    Answer readTemplateData(const nlohmann::json& data);
    Answer updateTemplate(const nlohmann::json& data);
    Answer createTemplate(const nlohmann::json& data);
    Answer renameTemplate(const nlohmann::json& data);
    Answer moveTemplate(const nlohmann::json& data);
    Answer deleteTemplate(const nlohmann::json& data);
    // set_php, set_caching, set_hits and set_type, one table of settings.
    Answer setTemplateSetting(EERequestType command, const nlohmann::json& data);
    Answer setSiteDefault(const nlohmann::json& data);
    Answer createGroup(const nlohmann::json& data);
    Answer renameGroup(const nlohmann::json& data);
    Answer deleteGroup(const nlohmann::json& data);

    // Snippets and variables (DevsitePartials.cpp), each kind by its own items.
    static const DevsiteItemKind kSnippets;
    static const DevsiteItemKind kVariables;
    // The items whose kind has that command, or none.
    DevsiteItems* itemsServing(EERequestType command);
    Answer runItemCommand(DevsiteItems& items, EERequestType command, const nlohmann::json& data);
    // The item the command's id member names, or none.
    static DevsiteItem* findItem(DevsiteItems& items, const nlohmann::json& data);
    static Answer listItems(const DevsiteItems& items);
    static Answer createItem(DevsiteItems& items, const nlohmann::json& data);
    static Answer renameItem(DevsiteItems& items, const nlohmann::json& data);
    static Answer deleteItem(DevsiteItems& items, const nlohmann::json& data);
    Answer updateItem(DevsiteItems& items, const nlohmann::json& data);
    static Answer readItem(DevsiteItems& items, const nlohmann::json& data);

    std::string siteName_ = "default_site";
    std::string siteLabel_ = "Quillet Demo Site";
    int eeVersion_ = 2;
    std::string moduleVersion_ = "1.3";
    bool filesync_ = false;
    bool conditionalSaves_ = true;
    bool unsetType_ = true;
    std::vector<DevsiteUser> users_;

    std::map<long long, DevsiteGroup> groups_;
    std::map<long long, DevsiteTemplate> templates_;
    DevsiteItems snippets_{&kSnippets};
    DevsiteItems variables_{&kVariables};
    std::optional<long long> defaultGroup_;
    long long nextGroupID_ = 1;
    long long nextTemplateID_ = 1;
};

} // namespace quillet::devsite
