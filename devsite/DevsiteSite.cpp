// The stand-in site's dispatch of the client's commands, its users and settings, the
// edits a colleague makes in the control panel, and the check of a conditional save.
// Its records, seed, template and snippet commands and change feed have files of their
// own (see DevsiteSite.h).
#include "DevsiteSite.h"

#include "DevsiteValues.h"
#include "model/base/SHA256.h"

namespace quillet::devsite {

using nlohmann::json;

std::string DevsiteSite::defaultModuleVersion(int eeVersion) {
    return eeVersion == 1 ? "1.1" : "1.3";
}

void DevsiteSite::setEEVersion(int version) {
    eeVersion_ = version;
    moduleVersion_ = defaultModuleVersion(version);
}

const DevsiteUser* DevsiteSite::authenticate(const std::string& username,
                                             const std::string& password) const {
    const DevsiteUser* found = user(username);
    return found && found->password == password ? found : nullptr;
}

const DevsiteUser* DevsiteSite::user(const std::string& username) const {
    for (const DevsiteUser& u : users_) {
        if (u.username == username) {
            return &u;
        }
    }
    return nullptr;
}

// --- commands ---

std::optional<json> DevsiteSite::runCommand(EERequestType command, const json& data) {
    if (DevsiteItems* items = itemsServing(command)) {
        // ExpressionEngine 1 has no snippets; its module has no snippet commands.
        if (eeVersion_ == 1 && items == &snippets_) {
            return refused(kProblemInvalid, "Snippets are not available in ExpressionEngine 1.");
        }
        return runItemCommand(*items, command, data);
    }
    for (const EETemplateSettingCommand& setting : kTemplateSettingCommands) {
        if (setting.command == command) {
            return setTemplateSetting(command, data);
        }
    }
    switch (command) {
    case EEListAllRequest:
        return listAll();
    case EEChangesSinceRequest:
        return changesSince(data);
    case EEListGroupsRequest:
        return listGroups();
    case EEListTemplatesForGroupRequest:
        return listTemplatesForGroup(data);
    case EEReadTemplateDataRequest:
        return readTemplateData(data);
    case EEUpdateTemplateRequest:
        return updateTemplate(data);
    case EECreateTemplateRequest:
        return createTemplate(data);
    case EERenameTemplateRequest:
        return renameTemplate(data);
    case EEMoveTemplateRequest:
        return moveTemplate(data);
    case EEDeleteTemplateRequest:
        return deleteTemplate(data);
    case EESetSiteDefaultRequest:
        return setSiteDefault(data);
    case EECreateGroupRequest:
        return createGroup(data);
    case EERenameGroupRequest:
        return renameGroup(data);
    case EEDeleteGroupRequest:
        return deleteGroup(data);
    default:
        // The session's commands, which DevsiteServer answers.
        return std::nullopt;
    }
}

// --- colleagues' edits ---

std::optional<std::string> DevsiteSite::editText(const json& edit, bool apply) {
    if (!edit.is_object() || !edit.contains("text") || !edit["text"].is_string()) {
        return "\"edit\" must be an object with a \"text\"";
    }
    const std::string text = edit["text"].get<std::string>();
    if (edit.contains("template") && edit["template"].is_string()) {
        const std::string path = edit["template"].get<std::string>();
        const std::size_t slash = path.find('/');
        if (slash != std::string::npos) {
            for (auto& [id, group] : groups_) {
                if (group.name != path.substr(0, slash)) {
                    continue;
                }
                for (const long long templateID : group.templateIDs) {
                    DevsiteTemplate& tmpl = templates_.at(templateID);
                    if (tmpl.name == path.substr(slash + 1)) {
                        if (apply) {
                            tmpl.data = text;
                            touch(tmpl);
                            tmpl.lastAuthor = edit.value("by", std::string());
                        }
                        return std::nullopt;
                    }
                }
            }
        }
        return "no template \"" + path + "\" (group/name)";
    }
    for (DevsiteItems* items : {&snippets_, &variables_}) {
        const char* kind = items->kind->commands->recordKey();
        if (!edit.contains(kind) || !edit[kind].is_string()) {
            continue;
        }
        for (auto& [id, item] : items->byID) {
            if (item.name == edit[kind].get<std::string>()) {
                if (apply) {
                    item.data = text;
                }
                return std::nullopt;
            }
        }
        return std::string("no ") + kind + " \"" + edit[kind].get<std::string>() + "\"";
    }
    return "\"edit\" names a \"template\", \"snippet\" or \"variable\"";
}

void DevsiteSite::touch(DevsiteTemplate& tmpl) {
    tmpl.lastModified = now();
    tmpl.base64.reset();
    tmpl.recordText.reset();
    tmpl.version = 0;
    tmpl.lastAuthor.clear();
}

// --- conditional saves ---

std::optional<json> DevsiteSite::refusedSave(const json& data, const std::string& stored,
                                             const char* recordKey, json record) const {
    if (!conditionalSaves_ || !has(data, kExpectedTextKey)) {
        return std::nullopt;
    }
    const json& expected = data[kExpectedTextKey];
    const bool wellFormed =
        expected.is_array() && !expected.empty() && expected.size() <= kMostExpectedTexts &&
        std::all_of(expected.begin(), expected.end(), [](const json& digest) {
            return digest.is_string() && digest.get_ref<const std::string&>().size() == 64 &&
                   digest.get_ref<const std::string&>().find_first_not_of("0123456789abcdef") ==
                       std::string::npos;
        });
    if (!wellFormed) {
        return refused(kProblemInvalid,
                       std::string("\"") + kExpectedTextKey + "\" must be a list of 1 to " +
                           std::to_string(kMostExpectedTexts) + " SHA-256 digests.");
    }
    const std::string digest = hexDigest(sha256(stored));
    for (const json& one : expected) {
        if (one == digest) {
            return std::nullopt;
        }
    }
    // Not a refusal of a kind: a conflict carries kConflictKey and the site's record.
    json answer = {
        {"success", false},
        {"error", std::string("The ") + recordKey +
                      " was changed on the site since it was loaded; nothing was saved."}};
    answer[kConflictKey] = true;
    answer[recordKey] = std::move(record);
    return answer;
}

} // namespace quillet::devsite
