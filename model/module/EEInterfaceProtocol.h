#pragma once

#include "model/base/Bytes.h"
#include "model/base/ModuleResult.h"
#include "model/base/SiteEvents.h"
#include "model/module/EEAnswerText.h"
#include "model/module/EEModuleCommands.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

class EERequestGate;

// The host details: "adminURL", "username" and "password", the last two already
// percent-encoded by whoever builds the dictionary.
using HostDetails = std::map<std::string, std::string>;

// A module answer, or a command's data, in its own key order.
using EEAnswer = nlohmann::json;
using EERequestData = nlohmann::ordered_json;

// Saves that cannot overwrite anyone. The status answer lists what the module can do
// beyond the commands themselves in "capabilities" (an array of texts); a module that
// lists kConditionalSaveCapability takes, with "update_template", "update_snippet" and
// "update_variable", the member kExpectedTextKey: the SHA-256 digests (64 lowercase
// hexadecimal digits each, at most kMostExpectedTexts) of the texts the writer built
// on. It compares the digest of the text it holds with them and writes in one step that
// no other save can interleave with; when none matches it changes nothing and answers
// "success" false with kConflictKey true, a message, and the item's record as the site
// holds it ("template", "snippet" or "variable", text included). A save without the
// member replaces whatever the site holds. A module without the capability is checked
// by reading the item's text first (two requests, not atomic).
inline constexpr const char* kCapabilitiesKey = "capabilities";
inline constexpr const char* kConditionalSaveCapability = "conditional_save";
inline constexpr const char* kExpectedTextKey = "expected_sha256";
inline constexpr const char* kConflictKey = "conflict";
inline constexpr std::size_t kMostExpectedTexts = 8;

// A refusal ("success" false) says why in "error", a sentence for people (the site's
// own, never SQL or a server path), and what kind of refusal it is in kProblemKey, so
// that the client can answer with the errno and the alert that fit:
//   kProblemNotAllowed   the member's role lacks the right (the file operation: EACCES)
//   kProblemInvalid      a name or value the site does not take (EINVAL)
//   kProblemNotFound     no such item, or none this member may see (ENOENT)
//   kProblemMFARequired  the session still owes its two-factor step: nothing is answered
//   kProblemBanned       the member or the address is banned: nothing is answered
//   kProblemNoDesign     the member's role may not reach the Template Manager at all
//   kProblemTooLarge     the request is larger than the site takes (post_max_size or the
//                        add-on's own limit)
// A conflict carries kConflictKey instead (see above). A refusal without kProblemKey is
// a refusal of no known kind (an older module): EIO.
inline constexpr const char* kProblemKey = "problem";
inline constexpr const char* kProblemNotAllowed = "not_allowed";
inline constexpr const char* kProblemInvalid = "invalid";
inline constexpr const char* kProblemNotFound = "not_found";
inline constexpr const char* kProblemMFARequired = "mfa_required";
inline constexpr const char* kProblemBanned = "banned";
inline constexpr const char* kProblemNoDesign = "no_design_access";
inline constexpr const char* kProblemTooLarge = "too_large";

// The change feed. "list_all" hands out a token (kChangesTokenKey, a text the client never
// reads); "changes_since" (a GET with that token) answers what changed on the site since,
// for this member, and the next token:
//   "templates"      the records (as "list_all" gives them, text and "group_id" included)
//                    of the templates created or changed since; a rename or a move is a
//                    change. A record may name who changed it last ("last_author").
//   "template_ids"   only when templates were created or removed since: the ids of every
//                    template the member sees (those the client holds and this lacks are
//                    gone)
//   "groups"         only when a group was created, renamed or removed or the default
//                    changed: every group record ("id", "name") the member sees, with
//                    "index", the default group's id, beside it when the site has one
//   "snippets", "snippet_ids", "variables", "variable_ids": as for templates
// Nothing else, when nothing changed. A token the module cannot read is refused with
// kProblemInvalid; the client then starts again from "list_all".
inline constexpr const char* kChangesTokenKey = "token";

// Multi-site installs (ExpressionEngine's Multiple Site Manager). The status answer lists
// the sites of the install this member may use in kSitesKey: an array of {"id",
// "short_name", "label"}, the session's own among them (a single site is one entry), and
// names the session's in "site_name". "switch_site" (a POST with kSiteKey, a short name)
// makes that site the session's, as the control panel's site switcher does, for the
// member's rights there; it answers "site_name", or refuses (kProblemNotFound for a site
// the member may not use).
inline constexpr const char* kSitesKey = "sites";
inline constexpr const char* kSiteKey = "site";

// The status answer may list the template types the site knows (kTemplateTypesKey, an
// array of type names as "create_template" takes them). A file whose name has no type
// among them (notes.txt, README, foo.new: "unset") cannot be a template there: it stays
// on this computer. Without the list, every type is tried on the site.
inline constexpr const char* kTemplateTypesKey = "template_types";

// "move_template": the id of the template of the same name in the destination that the
// move replaces (see moveTemplateToGroup).
inline constexpr const char* kReplacesKey = "replaces";

// What a save built on: the digests of kExpectedTextKey. None: the save replaces whatever
// the site holds.
using TextExpectation = std::optional<std::vector<std::string>>;

// A template's, snippet's or variable's id on the site: none for an item whose record
// came without one (its commands then go without the id, and the site refuses them).
using ItemID = std::optional<long long>;

// What the site model needs of the module client: one call per command, taking ids and
// values and yielding the site's records; the client knows nothing of the tree, and the
// site model applies what comes back to its objects. Every command yields its value or
// why there is none (`Outcome`); the client posts no notice of a failed command: its
// caller, which decides what the user sees, does. A record the site sends back after a
// change is JSON null when the answer had none.
class EEInterfaceProtocol {
  public:
    virtual ~EEInterfaceProtocol() = default;

    virtual unsigned EE_VERSION() const = 0;
    virtual Done login() = 0;
    // Where the site tells what no caller waits to hear (SiteEvents); none: it is logged.
    virtual const SiteEvents& events() const { return *SiteEvents::none(); }
    virtual Done logout() = 0;
    virtual Outcome<EEAnswer> request(int type, const std::optional<EERequestData>& data = {}) = 0;
    // The same command, its answer kept as text for a reader that takes from it only
    // what it needs ("list_all": a whole site in one answer).
    virtual Outcome<EEAnswerText>
    requestAnswerText(int type, const std::optional<EERequestData>& data = {}) = 0;
    // A changing command went out and got no answer (a time-out, a dropped connection)
    // since this was last asked: what it changed on the site is unknown until read
    // again. Answers true once per such command.
    virtual bool takeUncertainChange() { return false; }
    // Brackets every request from now on (none: nothing brackets them).
    virtual void setRequestGate(std::shared_ptr<EERequestGate> /*gate*/) {}
    // Whether the module compares what a save built on with what it holds, in the same
    // step as the write (kConditionalSaveCapability).
    virtual bool canSaveConditionally() const { return false; }
    // The template types the site knows (kTemplateTypesKey); none when it does not say.
    virtual std::optional<std::vector<std::string>> templateTypes() const { return std::nullopt; }

    // Yields the new group's id.
    virtual Outcome<long long> createGroupWithName(const std::string& name) = 0;
    virtual Done removeGroup(long long groupID) = 0;
    virtual Done setNameForGroup(const std::string& name, long long groupID) = 0;

    // Yields the new template's record.
    virtual Outcome<nlohmann::json> createTemplateWithNameOfTypeInGroup(const std::string& name,
                                                                        const std::string& type,
                                                                        long long groupID) = 0;
    virtual Done removeTemplate(ItemID templateID) = 0;
    virtual Done setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                           ItemID templateID) = 0;
    // A group holds one template of a name: the site refuses (kProblemInvalid) to move
    // one into a group that holds another of its name, unless the move names that one
    // (`replacing`, sent as kReplacesKey): then it is deleted and the other moved in one
    // step, as rename(2) replaces its target.
    virtual Done moveTemplateToGroup(ItemID templateID, long long groupID,
                                     ItemID replacing = std::nullopt) = 0;
    virtual Outcome<Bytes> dataForTemplate(ItemID templateID) = 0;
    // Yields the answer's "template" record. With `expected`, the site saves only over a
    // text of those digests: otherwise it answers a Conflict whose siteRecord is the
    // template as it holds it.
    virtual Outcome<nlohmann::json> setDataForTemplate(const std::optional<Bytes>& bytes,
                                                       ItemID templateID,
                                                       const TextExpectation& expected = {}) = 0;
    // Changes one of the template's settings (kTemplateSettingCommands: "php" takes its
    // word, "caching" and "hits" a number, "type" a type's name); a key no setting has is
    // refused without asking.
    virtual Done setTemplateSetting(std::string_view setting, const EERequestData& value,
                                    ItemID templateID) = 0;
    Done setCachingToForTemplate(long long value, ItemID templateID) {
        return setTemplateSetting("caching", value, templateID);
    }
    Done setPHPToForTemplate(const std::string& value, ItemID templateID) {
        return setTemplateSetting("php", value, templateID);
    }
    Done setFileTypeToForTemplate(const std::string& type, ItemID templateID) {
        return setTemplateSetting("type", type, templateID);
    }
    Done setHitsToForTemplate(long long value, ItemID templateID) {
        return setTemplateSetting("hits", value, templateID);
    }
    // A folder without an id (a fixed folder, or none) sends no "group_id".
    virtual Done setSiteDefaultTo(std::optional<long long> groupID) = 0;

    // Snippets and global variables, each kind by its commands (kSnippetCommands,
    // kVariableCommands). Creating yields the new item's record; saving the answer's
    // record, `expected` as for templates.
    virtual Outcome<nlohmann::json> createPartialNamed(const EEPartialCommands& kind,
                                                       const std::string& name) = 0;
    virtual Done setNameForPartial(const EEPartialCommands& kind, const std::string& name,
                                   ItemID id) = 0;
    virtual Done removePartial(const EEPartialCommands& kind, ItemID id) = 0;
    virtual Outcome<Bytes> dataForPartial(const EEPartialCommands& kind, ItemID id) = 0;
    virtual Outcome<nlohmann::json> setDataForPartial(const EEPartialCommands& kind,
                                                      const std::optional<Bytes>& bytes, ItemID id,
                                                      const TextExpectation& expected = {}) = 0;

    Outcome<nlohmann::json> createSnippetNamed(const std::string& name) {
        return createPartialNamed(kSnippetCommands, name);
    }
    Done setNameForSnippet(const std::string& name, ItemID snippetID) {
        return setNameForPartial(kSnippetCommands, name, snippetID);
    }
    Done removeSnippet(ItemID snippetID) { return removePartial(kSnippetCommands, snippetID); }
    Outcome<Bytes> dataForSnippet(ItemID snippetID) {
        return dataForPartial(kSnippetCommands, snippetID);
    }
    Outcome<nlohmann::json> setDataForSnippet(const std::optional<Bytes>& bytes, ItemID snippetID,
                                              const TextExpectation& expected = {}) {
        return setDataForPartial(kSnippetCommands, bytes, snippetID, expected);
    }
    Outcome<nlohmann::json> createGlobalVariableNamed(const std::string& name) {
        return createPartialNamed(kVariableCommands, name);
    }
    Done setNameForGlobalVariable(const std::string& name, ItemID variableID) {
        return setNameForPartial(kVariableCommands, name, variableID);
    }
    Done removeGlobalVariable(ItemID variableID) {
        return removePartial(kVariableCommands, variableID);
    }
    Outcome<Bytes> dataForGlobalVariable(ItemID variableID) {
        return dataForPartial(kVariableCommands, variableID);
    }
    Outcome<nlohmann::json> setDataForGlobalVariable(const std::optional<Bytes>& bytes,
                                                     ItemID variableID,
                                                     const TextExpectation& expected = {}) {
        return setDataForPartial(kVariableCommands, bytes, variableID, expected);
    }
};

// The failure of a model operation made while no site is connected.
inline Failure notConnectedFailure() {
    return {FailureKind::Unreachable, "not connected to the site"};
}

} // namespace quillet
