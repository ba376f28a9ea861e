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
void putID(EERequestData& data, const char* key, const std::optional<long long>& id) {
    if (id) {
        data[key] = *id;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Model operations

bool EEWebInterface::succeeded(int type, const EERequestData& data) {
    std::optional<EEAnswer> answer = request(type, data);
    return answer && truthValue(*answer, "success");
}

Bytes EEWebInterface::readData(int type, const EERequestData& data, const char* recordKey,
                               bool* ok) {
    std::optional<EEAnswer> answer = request(type, data);
    const bool haveRecord =
        answer && answer->contains(recordKey) && (*answer)[recordKey].is_object();
    if (ok != nullptr) {
        *ok = haveRecord;
    }
    if (!haveRecord) {
        return {};
    }
    return dataFromBase64String(textValue((*answer)[recordKey], "data"));
}

bool EEWebInterface::logout() {
    return succeeded(EELogoutRequest, EERequestData::object());
}

std::shared_ptr<EEGroup> EEWebInterface::createGroupWithName(const std::string& name) {
    std::optional<EEAnswer> answer =
        request(EECreateGroupRequest, EERequestData{{"group_name", name}});
    if (!answer || !truthValue(*answer, "success")) {
        return nullptr;
    }
    return EEGroup::groupWithNameAndIDAndTemplates(name, integerValue(*answer, "group_id"),
                                                   nullptr);
}

bool EEWebInterface::removeGroup(const EEGroup& group) {
    return succeeded(EEDeleteGroupRequest, EERequestData{{"group_id", group.eeID()}});
}

bool EEWebInterface::setNameForGroup(const std::string& name, const EEGroup& group) {
    return succeeded(EERenameGroupRequest,
                     EERequestData{{"group_id", group.eeID()}, {"new_name", name}});
}

std::shared_ptr<EETemplate>
EEWebInterface::createTemplateWithNameOfTypeInGroup(const std::string& name,
                                                    const std::string& type, const EEGroup& group) {
    std::optional<EEAnswer> answer =
        request(EECreateTemplateRequest,
                EERequestData{{"group_id", group.eeID()}, {"name", name}, {"type", type}});
    if (!answer || !truthValue(*answer, "success") || !answer->contains("template") ||
        !(*answer)["template"].is_object()) {
        return nullptr;
    }
    return EETemplate::templateWithDictionary((*answer)["template"]);
}

bool EEWebInterface::removeTemplate(const EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    return succeeded(EEDeleteTemplateRequest, data);
}

bool EEWebInterface::setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                               const EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    data["name"] = name;
    data["type"] = type;
    return succeeded(EERenameTemplateRequest, data);
}

bool EEWebInterface::moveTemplateToGroup(const EETemplate& tmpl, const EEGroup& group) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    data["group_id"] = group.eeID();
    return succeeded(EEMoveTemplateRequest, data);
}

Bytes EEWebInterface::dataForTemplate(const EETemplate& tmpl, bool* ok) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    return readData(EEReadTemplateDataRequest, data, "template", ok);
}

bool EEWebInterface::setDataForTemplate(const std::optional<Bytes>& bytes, EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    putID(data, "id", tmpl.eeID());
    data["template_data"] = bytes ? base64EncodedString(*bytes) : std::string();
    std::optional<EEAnswer> answer = request(EEUpdateTemplateRequest, data);
    if (!answer || !truthValue(*answer, "success")) {
        return false;
    }
    if (answer->contains("template") && (*answer)["template"].is_object()) {
        tmpl.updateWithDictionary((*answer)["template"]);
    }
    return true;
}

namespace {
// "val" goes as the caller gives it: a word for the PHP stage, a JSON number for the
// refresh time and the hits.
EERequestData templateValue(const EETemplate& tmpl, const char* key, EERequestData value) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    data[key] = std::move(value);
    return data;
}
} // namespace

bool EEWebInterface::setCachingToForTemplate(long long value, const EETemplate& tmpl) {
    return succeeded(EESetCachingRequest, templateValue(tmpl, "val", value));
}

bool EEWebInterface::setSiteDefaultTo(std::optional<long long> groupID) {
    EERequestData data = EERequestData::object();
    putID(data, "group_id", groupID);
    return succeeded(EESetSiteDefaultRequest, data);
}

bool EEWebInterface::setPHPToForTemplate(const std::string& value, const EETemplate& tmpl) {
    return succeeded(EESetPHPRequest, templateValue(tmpl, "val", value));
}

bool EEWebInterface::setFileTypeToForTemplate(const std::string& type, const EETemplate& tmpl) {
    return succeeded(EESetTypeRequest, templateValue(tmpl, "type", type));
}

bool EEWebInterface::setHitsToForTemplate(long long value, const EETemplate& tmpl) {
    return succeeded(EESetHitsRequest, templateValue(tmpl, "val", value));
}

// Snippets and global variables are served alike; only the request types and the
// keys differ.
namespace {
template <typename Item> struct ItemCommands;
template <> struct ItemCommands<EESnippet> {
    static constexpr int create = EECreateSnippetRequest, rename = EERenameSnippetRequest,
                         remove = EEDeleteSnippetRequest, update = EEUpdateSnippetRequest;
    static constexpr const char* idKey = "snippet_id";
    static constexpr const char* recordKey = "snippet";
    static std::shared_ptr<EESnippet> make(const nlohmann::json& record) {
        return EESnippet::snippetWithDictionary(record);
    }
};
template <> struct ItemCommands<EEGlobalVariable> {
    static constexpr int create = EECreateVariableRequest, rename = EERenameVariableRequest,
                         remove = EEDeleteVariableRequest, update = EEUpdateVariableRequest;
    static constexpr const char* idKey = "variable_id";
    static constexpr const char* recordKey = "variable";
    static std::shared_ptr<EEGlobalVariable> make(const nlohmann::json& record) {
        return EEGlobalVariable::globalVariableWithDictionary(record);
    }
};

template <typename Item> EERequestData itemData(const Item& item) {
    EERequestData data = EERequestData::object();
    putID(data, ItemCommands<Item>::idKey, item.eeID());
    return data;
}
} // namespace

template <typename Item> struct EEWebInterfaceItems {
    using C = ItemCommands<Item>;
    static std::shared_ptr<Item> create(EEWebInterface& client, const std::string& name) {
        std::optional<EEAnswer> answer = client.request(C::create, EERequestData{{"name", name}});
        if (!answer || !truthValue(*answer, "success") || !answer->contains(C::recordKey) ||
            !(*answer)[C::recordKey].is_object()) {
            return nullptr;
        }
        return C::make((*answer)[C::recordKey]);
    }
    static bool rename(EEWebInterface& client, const std::string& name, const Item& item) {
        EERequestData data{{"name", name}};
        putID(data, C::idKey, item.eeID());
        std::optional<EEAnswer> answer = client.request(C::rename, data);
        return answer && truthValue(*answer, "success");
    }
    static bool remove(EEWebInterface& client, const Item& item) {
        std::optional<EEAnswer> answer = client.request(C::remove, itemData(item));
        return answer && truthValue(*answer, "success");
    }
    static bool save(EEWebInterface& client, const std::optional<Bytes>& bytes, Item& item) {
        EERequestData data = itemData(item);
        data["data"] = bytes ? base64EncodedString(*bytes) : std::string();
        std::optional<EEAnswer> answer = client.request(C::update, data);
        if (!answer || !truthValue(*answer, "success")) {
            return false;
        }
        if (answer->contains(C::recordKey) && (*answer)[C::recordKey].is_object()) {
            item.updateWithDictionary((*answer)[C::recordKey]);
        }
        return true;
    }
};

std::shared_ptr<EESnippet> EEWebInterface::createSnippetNamed(const std::string& name) {
    return EEWebInterfaceItems<EESnippet>::create(*this, name);
}
bool EEWebInterface::setNameForSnippet(const std::string& name, const EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::rename(*this, name, snippet);
}
bool EEWebInterface::removeSnippet(const EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::remove(*this, snippet);
}
Bytes EEWebInterface::dataForSnippet(const EESnippet& snippet, bool* ok) {
    return readData(EEReadSnippetDataRequest, itemData(snippet), "snippet", ok);
}
bool EEWebInterface::setDataForSnippet(const std::optional<Bytes>& bytes, EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::save(*this, bytes, snippet);
}

std::shared_ptr<EEGlobalVariable>
EEWebInterface::createGlobalVariableNamed(const std::string& name) {
    return EEWebInterfaceItems<EEGlobalVariable>::create(*this, name);
}
bool EEWebInterface::setNameForGlobalVariable(const std::string& name,
                                              const EEGlobalVariable& variable) {
    return EEWebInterfaceItems<EEGlobalVariable>::rename(*this, name, variable);
}
bool EEWebInterface::removeGlobalVariable(const EEGlobalVariable& variable) {
    return EEWebInterfaceItems<EEGlobalVariable>::remove(*this, variable);
}
Bytes EEWebInterface::dataForGlobalVariable(const EEGlobalVariable& variable, bool* ok) {
    return readData(EEReadVariableDataRequest, itemData(variable), "variable", ok);
}
bool EEWebInterface::setDataForGlobalVariable(const std::optional<Bytes>& bytes,
                                              EEGlobalVariable& variable) {
    return EEWebInterfaceItems<EEGlobalVariable>::save(*this, bytes, variable);
}

} // namespace quillet
