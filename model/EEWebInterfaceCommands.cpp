// The module client's commands on groups, templates, snippets and global variables.
#include "EEWebInterface.h"

#include "EEGlobalVariable.h"
#include "EEGroup.h"
#include "EESnippet.h"
#include "EETemplate.h"
#include "SharedUtilities.h"

#include <memory>

namespace quillet {

namespace {
// An absent id leaves the key out of the request entirely; it is not sent as null or zero. The
// data must already be a JSON object, which is why callers start from EERequestData::object():
// with no id the request is then still an empty object.
void putID(EERequestData& data, const char* key, const std::optional<long long>& id) {
    if (id) {
        data[key] = *id;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Model operations

namespace {
// The answer's `key` member when it is a record.
const nlohmann::json* recordOf(const EEAnswer& answer, const char* key) {
    // A member that is absent, null, a list or plain text gives a null pointer, so callers have
    // one case to test. The pointer leads into `answer` itself and is good only while that answer
    // lives unchanged.
    const auto found = answer.find(key);
    return found != answer.end() && found->is_object() ? &*found : nullptr;
}

// Used once a request has itself succeeded but its answer lacks what the command needs. For
// "template" the text reads: the answer has no "template" record. The same text covers a member
// that is there but is not an object.
Failure missingRecord(const char* key) {
    return {FailureKind::BadAnswer, std::string("the answer has no \"") + key + "\" record"};
}
} // namespace

// For commands whose answer holds nothing the caller needs: the outcome is reduced to success or
// failure and the answer's members are dropped.
Done EEWebInterface::succeeded(int type, const EERequestData& data) {
    return Done::fromOutcome(request(type, data));
}

// Shared by the template, snippet and variable reads. A failed request passes on its own failure,
// while a successful one without the record becomes a BadAnswer.
Outcome<Bytes> EEWebInterface::readData(int type, const EERequestData& data,
                                        const char* recordKey) {
    Outcome<EEAnswer> answer = request(type, data);
    if (!answer) {
        return answer.failure();
    }
    // `record` points into `answer`, so the text has to be taken out and decoded before this
    // method returns and the answer goes.
    const nlohmann::json* record = recordOf(*answer, recordKey);
    if (record == nullptr) {
        return missingRecord(recordKey);
    }
    return dataFromBase64String(textValue(*record, "data"));
}

Done EEWebInterface::logout() {
    // Sends an empty object, not absent data. This method touches no cookie, session id or XID
    // itself.
    return succeeded(EELogoutRequest, EERequestData::object());
}

Outcome<std::shared_ptr<EEGroup>> EEWebInterface::createGroupWithName(const std::string& name) {
    Outcome<EEAnswer> answer = request(EECreateGroupRequest, EERequestData{{"group_name", name}});
    if (!answer) {
        return answer.failure();
    }
    // Unlike the other create commands, this one reads no record: the id stands at the top level
    // of the answer, and the name is the one asked for, not one sent back by the site. The null
    // stands in the place of the templates.
    return EEGroup::groupWithNameAndIDAndTemplates(name, integerValue(*answer, "group_id"),
                                                   nullptr);
}

Done EEWebInterface::removeGroup(const EEGroup& group) {
    return succeeded(EEDeleteGroupRequest, EERequestData{{"group_id", group.eeID()}});
}

Done EEWebInterface::setNameForGroup(const std::string& name, const EEGroup& group) {
    // The new name goes under "new_name" here; renaming a template, snippet or variable sends it
    // as "name".
    return succeeded(EERenameGroupRequest,
                     EERequestData{{"group_id", group.eeID()}, {"new_name", name}});
}

Outcome<std::shared_ptr<EETemplate>>
EEWebInterface::createTemplateWithNameOfTypeInGroup(const std::string& name,
                                                    const std::string& type, const EEGroup& group) {
    Outcome<EEAnswer> answer =
        request(EECreateTemplateRequest,
                EERequestData{{"group_id", group.eeID()}, {"name", name}, {"type", type}});
    if (!answer) {
        return answer.failure();
    }
    const nlohmann::json* record = recordOf(*answer, "template");
    // This failure comes after the request itself went through, so it does not tell the caller
    // that the site created nothing.
    if (record == nullptr) {
        return missingRecord("template");
    }
    return EETemplate::templateWithDictionary(*record);
}

Done EEWebInterface::removeTemplate(const EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    return succeeded(EEDeleteTemplateRequest, data);
}

Done EEWebInterface::setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                               const EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    data["name"] = name;
    data["type"] = type;
    return succeeded(EERenameTemplateRequest, data);
}

Done EEWebInterface::moveTemplateToGroup(const EETemplate& tmpl, const EEGroup& group) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    // The group id is the destination; the template's present group is not sent.
    data["group_id"] = group.eeID();
    return succeeded(EEMoveTemplateRequest, data);
}

Outcome<Bytes> EEWebInterface::dataForTemplate(const EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    return readData(EEReadTemplateDataRequest, data, "template");
}

namespace {
// The record a changing command's answer sends back (null when none came).
Outcome<nlohmann::json> returnedRecord(Outcome<EEAnswer> answer, const char* key) {
    // Takes the outcome by value and copies the record out, so the result does not depend on the
    // answer's lifetime. A missing record is no failure here, unlike in the create commands: the
    // change went through, and the caller gets a JSON null it must test for before reading
    // members.
    if (!answer) {
        return answer.failure();
    }
    const nlohmann::json* record = recordOf(*answer, key);
    return record != nullptr ? *record : nlohmann::json();
}
} // namespace

Outcome<nlohmann::json> EEWebInterface::setDataForTemplate(const std::optional<Bytes>& bytes,
                                                           const EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    // This command takes the template's id as "id", where the other template commands use
    // "template_id".
    putID(data, "id", tmpl.eeID());
    // Absent bytes still send the key, with an empty text, so the request keeps the same shape
    // either way.
    data["template_data"] = bytes ? base64EncodedString(*bytes) : std::string();
    return returnedRecord(request(EEUpdateTemplateRequest, data), "template");
}

namespace {
// "val" goes as the caller gives it: a word for the PHP stage, a JSON number for the
// refresh time and the hits.
EERequestData templateValue(const EETemplate& tmpl, const char* key, EERequestData value) {
    // With template id 7, key "val" and value 42 the result is {"template_id": 7, "val": 42}.
    // Numbers and strings turn into JSON at the call, so the caller's argument type decides which
    // of the two is sent.
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    data[key] = std::move(value);
    return data;
}
} // namespace

Done EEWebInterface::setCachingToForTemplate(long long value, const EETemplate& tmpl) {
    // Caching, PHP and hits share the key "val"; only the request type tells the site which
    // setting is meant.
    return succeeded(EESetCachingRequest, templateValue(tmpl, "val", value));
}

Done EEWebInterface::setSiteDefaultTo(std::optional<long long> groupID) {
    EERequestData data = EERequestData::object();
    // Without a group the request goes out with no "group_id" key at all.
    putID(data, "group_id", groupID);
    return succeeded(EESetSiteDefaultRequest, data);
}

Done EEWebInterface::setPHPToForTemplate(const std::string& value, const EETemplate& tmpl) {
    return succeeded(EESetPHPRequest, templateValue(tmpl, "val", value));
}

Done EEWebInterface::setFileTypeToForTemplate(const std::string& type, const EETemplate& tmpl) {
    // The file type goes under "type", not "val".
    return succeeded(EESetTypeRequest, templateValue(tmpl, "type", type));
}

Done EEWebInterface::setHitsToForTemplate(long long value, const EETemplate& tmpl) {
    return succeeded(EESetHitsRequest, templateValue(tmpl, "val", value));
}

// Snippets and global variables are served alike; only the request types and the
// keys differ.
namespace {
// Declared without a definition, so using an item kind that has no specialization fails to
// compile. A new kind needs the same constants and a `make` that builds the object from a record.
template <typename Item> struct ItemCommands;
template <> struct ItemCommands<EESnippet> {
    static constexpr int create = EECreateSnippetRequest, rename = EERenameSnippetRequest,
                         remove = EEDeleteSnippetRequest, update = EEUpdateSnippetRequest,
                         read = EEReadSnippetDataRequest;
    static constexpr const char* idKey = "snippet_id";
    static constexpr const char* recordKey = "snippet";
    static std::shared_ptr<EESnippet> make(const nlohmann::json& record) {
        return EESnippet::snippetWithDictionary(record);
    }
};
template <> struct ItemCommands<EEGlobalVariable> {
    static constexpr int create = EECreateVariableRequest, rename = EERenameVariableRequest,
                         remove = EEDeleteVariableRequest, update = EEUpdateVariableRequest,
                         read = EEReadVariableDataRequest;
    static constexpr const char* idKey = "variable_id";
    static constexpr const char* recordKey = "variable";
    static std::shared_ptr<EEGlobalVariable> make(const nlohmann::json& record) {
        return EEGlobalVariable::globalVariableWithDictionary(record);
    }
};

// The whole request for a removal or a read, and the start of the one for a save.
template <typename Item> EERequestData itemData(const Item& item) {
    EERequestData data = EERequestData::object();
    putID(data, ItemCommands<Item>::idKey, item.eeID());
    return data;
}
} // namespace

// Works from outside the class through the public `request` alone. The private `succeeded` and
// `readData` are out of its reach, so it calls Done::fromOutcome itself, and reading data stays in
// the member functions below.
template <typename Item> struct EEWebInterfaceItems {
    using C = ItemCommands<Item>;
    static Outcome<std::shared_ptr<Item>> create(EEWebInterface& client, const std::string& name) {
        Outcome<EEAnswer> answer = client.request(C::create, EERequestData{{"name", name}});
        if (!answer) {
            return answer.failure();
        }
        const nlohmann::json* record = recordOf(*answer, C::recordKey);
        if (record == nullptr) {
            return missingRecord(C::recordKey);
        }
        // The object is built from the site's record, not from `name`, so it carries whatever the
        // site stored.
        return C::make(*record);
    }
    static Done rename(EEWebInterface& client, const std::string& name, const Item& item) {
        // For a snippet with id 12 renamed to "footer" this gives {"name": "footer", "snippet_id":
        // 12}.
        EERequestData data{{"name", name}};
        putID(data, C::idKey, item.eeID());
        return Done::fromOutcome(client.request(C::rename, data));
    }
    static Done remove(EEWebInterface& client, const Item& item) {
        return Done::fromOutcome(client.request(C::remove, itemData(item)));
    }
    static Outcome<nlohmann::json> save(EEWebInterface& client, const std::optional<Bytes>& bytes,
                                        const Item& item) {
        EERequestData data = itemData(item);
        // The content key is "data" here, against "template_data" for templates; absent bytes
        // again go as an empty text.
        data["data"] = bytes ? base64EncodedString(*bytes) : std::string();
        return returnedRecord(client.request(C::update, data), C::recordKey);
    }
};

Outcome<std::shared_ptr<EESnippet>> EEWebInterface::createSnippetNamed(const std::string& name) {
    return EEWebInterfaceItems<EESnippet>::create(*this, name);
}
Done EEWebInterface::setNameForSnippet(const std::string& name, const EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::rename(*this, name, snippet);
}
Done EEWebInterface::removeSnippet(const EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::remove(*this, snippet);
}
Outcome<Bytes> EEWebInterface::dataForSnippet(const EESnippet& snippet) {
    // The literal must match ItemCommands<EESnippet>::recordKey, which the create and save paths
    // use for the same record.
    return readData(ItemCommands<EESnippet>::read, itemData(snippet), "snippet");
}
Outcome<nlohmann::json> EEWebInterface::setDataForSnippet(const std::optional<Bytes>& bytes,
                                                          const EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::save(*this, bytes, snippet);
}

Outcome<std::shared_ptr<EEGlobalVariable>>
EEWebInterface::createGlobalVariableNamed(const std::string& name) {
    return EEWebInterfaceItems<EEGlobalVariable>::create(*this, name);
}
Done EEWebInterface::setNameForGlobalVariable(const std::string& name,
                                              const EEGlobalVariable& variable) {
    return EEWebInterfaceItems<EEGlobalVariable>::rename(*this, name, variable);
}
Done EEWebInterface::removeGlobalVariable(const EEGlobalVariable& variable) {
    return EEWebInterfaceItems<EEGlobalVariable>::remove(*this, variable);
}
Outcome<Bytes> EEWebInterface::dataForGlobalVariable(const EEGlobalVariable& variable) {
    // As with snippets, "variable" has to stay equal to the recordKey of its ItemCommands.
    return readData(ItemCommands<EEGlobalVariable>::read, itemData(variable), "variable");
}
Outcome<nlohmann::json>
EEWebInterface::setDataForGlobalVariable(const std::optional<Bytes>& bytes,
                                         const EEGlobalVariable& variable) {
    // Succeeds with a JSON null when the site accepts the change but returns no "variable" record.
    return EEWebInterfaceItems<EEGlobalVariable>::save(*this, bytes, variable);
}

} // namespace quillet
