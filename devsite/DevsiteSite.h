#pragma once

// The content of the stand-in site: template groups, templates, snippets, global
// variables, users and the site-wide settings that the module reports. It carries out
// the module's content commands; sessions, XIDs and HTTP live in DevsiteServer.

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

class DevsiteSite {
  public:
    // Reads a seed (see resources/devsite/demo-site.json for the shape). Absent, with
    // the reason in `error`, when the seed is not usable; nothing is half-read.
    static std::optional<DevsiteSite> fromSeed(const nlohmann::json& seed, std::string& error);

    // Replaces every group and template by a generated site of the given size; the
    // first group becomes the default. Snippets, variables and users stay.
    void generateGroups(int groups, int templatesPerGroup, int templateBytes);

    // Carries out one content command with its data (GET query values arrive as
    // text, POST values as the client wrote them). The answer holds "success", on
    // failure "error", and the command's own keys; absent for a command that is not
    // a content command (status, logout, create_xid and unknown names).
    std::optional<nlohmann::json> runCommand(const std::string& command,
                                             const nlohmann::json& data);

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

    nlohmann::json templateRecord(const DevsiteTemplate& tmpl) const;
    // The same record as written JSON text, carried in a binary value (see compactJSON).
    nlohmann::json writtenTemplateRecord(const DevsiteTemplate& tmpl) const;
    nlohmann::json groupRecord(const DevsiteGroup& group) const;
    static nlohmann::json itemRecord(const DevsiteItem& item);

    DevsiteTemplate* findTemplate(const nlohmann::json& data, const char* key);
    DevsiteGroup* findGroup(const nlohmann::json& data, const char* key);
    bool groupHasTemplateNamed(const DevsiteGroup& group, const std::string& name,
                               long long exceptID) const;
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
    Answer listGroups() const;
    Answer listTemplatesForGroup(const nlohmann::json& data);
    Answer readTemplateData(const nlohmann::json& data);
    Answer updateTemplate(const nlohmann::json& data);
    Answer createTemplate(const nlohmann::json& data);
    Answer renameTemplate(const nlohmann::json& data);
    Answer moveTemplate(const nlohmann::json& data);
    Answer deleteTemplate(const nlohmann::json& data);
    Answer setPHP(const nlohmann::json& data);
    Answer setCaching(const nlohmann::json& data);
    Answer setHits(const nlohmann::json& data);
    Answer setType(const nlohmann::json& data);
    Answer setSiteDefault(const nlohmann::json& data);
    Answer createGroup(const nlohmann::json& data);
    Answer renameGroup(const nlohmann::json& data);
    Answer deleteGroup(const nlohmann::json& data);

    // Snippets and variables share their commands; `kind` names the record key
    // ("snippet" or "variable").
    struct ItemKind {
        const char* record;  // "snippet" / "variable"
        const char* list;    // "snippets" / "variables"
        const char* idKey;   // "snippet_id" / "variable_id"
        const char* label;   // for error texts
        std::size_t maxName; // longest name the site accepts
    };
    Answer listItems(const std::map<long long, DevsiteItem>& items, const ItemKind& kind) const;
    Answer createItem(std::map<long long, DevsiteItem>& items, long long& nextID,
                      const ItemKind& kind, const nlohmann::json& data);
    Answer renameItem(std::map<long long, DevsiteItem>& items, const ItemKind& kind,
                      const nlohmann::json& data);
    Answer deleteItem(std::map<long long, DevsiteItem>& items, const ItemKind& kind,
                      const nlohmann::json& data);
    Answer updateItem(std::map<long long, DevsiteItem>& items, const ItemKind& kind,
                      const nlohmann::json& data);
    Answer readItem(std::map<long long, DevsiteItem>& items, const ItemKind& kind,
                    const nlohmann::json& data);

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
    std::map<long long, DevsiteItem> snippets_;
    std::map<long long, DevsiteItem> variables_;
    std::optional<long long> defaultGroup_;
    long long nextGroupID_ = 1;
    long long nextTemplateID_ = 1;
    long long nextSnippetID_ = 1;
    long long nextVariableID_ = 1;
};

} // namespace quillet::devsite
