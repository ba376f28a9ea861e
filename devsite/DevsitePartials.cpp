// The stand-in site's snippets and global variables: one set of commands for both, each
// kind by the client's commands of that kind (kSnippetCommands, kVariableCommands), which
// also name the members and records of its answers.
#include "DevsiteSite.h"

#include "DevsiteValues.h"

namespace quillet::devsite {

using nlohmann::json;

const DevsiteItemKind DevsiteSite::kSnippets{&kSnippetCommands, "snippet", 75};
const DevsiteItemKind DevsiteSite::kVariables{&kVariableCommands, "global variable", 50};

namespace {

json notFound(const DevsiteItems& items) {
    return refused(kProblemNotFound, std::string("The ") + items.kind->label + " does not exist.");
}

// Why an item of the kind may not have that name (kProblemInvalid), or none.
std::optional<std::string> refusedItemName(const DevsiteItems& items, const std::string& name,
                                           long long exceptID) {
    if (!validName(name, items.kind->maxName)) {
        return std::string("The ") + items.kind->label + " name contains illegal characters.";
    }
    for (const auto& [id, item] : items.byID) {
        if (id != exceptID && item.name == name) {
            return std::string("A ") + items.kind->label + " with that name already exists.";
        }
    }
    return std::nullopt;
}

} // namespace

DevsiteItems* DevsiteSite::itemsServing(EERequestType command) {
    for (DevsiteItems* items : {&snippets_, &variables_}) {
        const EEPartialCommands& commands = *items->kind->commands;
        for (EERequestType one : {commands.list, commands.create, commands.rename, commands.remove,
                                  commands.update, commands.read}) {
            if (one == command) {
                return items;
            }
        }
    }
    return nullptr;
}

json DevsiteSite::runItemCommand(DevsiteItems& items, EERequestType command, const json& data) {
    const EEPartialCommands& commands = *items.kind->commands;
    if (command == commands.list) {
        return listItems(items);
    }
    if (command == commands.create) {
        return createItem(items, data);
    }
    if (command == commands.rename) {
        return renameItem(items, data);
    }
    if (command == commands.remove) {
        return deleteItem(items, data);
    }
    if (command == commands.update) {
        return updateItem(items, data);
    }
    return readItem(items, data);
}

DevsiteItem* DevsiteSite::findItem(DevsiteItems& items, const json& data) {
    const auto id = idValue(data, items.kind->commands->idKey());
    auto found = id ? items.byID.find(*id) : items.byID.end();
    return found == items.byID.end() ? nullptr : &found->second;
}

json DevsiteSite::listItems(const DevsiteItems& items) {
    json answer = succeeded();
    answer[items.kind->commands->listKey()] = itemRecords(items);
    return answer;
}

json DevsiteSite::createItem(DevsiteItems& items, const json& data) {
    const std::string name = text(data, "name").value_or("");
    if (std::optional<std::string> why = refusedItemName(items, name, 0)) {
        return refused(kProblemInvalid, *why);
    }
    DevsiteItem item;
    item.id = items.nextID++;
    item.name = name;
    auto [it, inserted] = items.byID.emplace(item.id, std::move(item));
    json answer = succeeded();
    answer[items.kind->commands->recordKey()] = itemRecord(it->second);
    return answer;
}

json DevsiteSite::renameItem(DevsiteItems& items, const json& data) {
    DevsiteItem* item = findItem(items, data);
    if (!item) {
        return notFound(items);
    }
    const std::string name = text(data, "name").value_or("");
    if (std::optional<std::string> why = refusedItemName(items, name, item->id)) {
        return refused(kProblemInvalid, *why);
    }
    item->name = name;
    return succeeded();
}

json DevsiteSite::deleteItem(DevsiteItems& items, const json& data) {
    DevsiteItem* item = findItem(items, data);
    if (!item) {
        return notFound(items);
    }
    items.byID.erase(item->id);
    return succeeded();
}

json DevsiteSite::updateItem(DevsiteItems& items, const json& data) {
    DevsiteItem* item = findItem(items, data);
    if (!item) {
        return notFound(items);
    }
    const char* recordKey = items.kind->commands->recordKey();
    if (std::optional<json> conflict =
            refusedSave(data, item->data, recordKey, itemRecord(*item))) {
        return *conflict;
    }
    item->data = decodeBase64Text(data, "data");
    json answer = succeeded();
    answer[recordKey] = itemRecord(*item);
    return answer;
}

json DevsiteSite::readItem(DevsiteItems& items, const json& data) {
    const DevsiteItem* item = findItem(items, data);
    if (!item) {
        return notFound(items);
    }
    json answer = succeeded();
    answer[items.kind->commands->recordKey()] = itemRecord(*item);
    return answer;
}

} // namespace quillet::devsite
