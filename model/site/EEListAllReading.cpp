#include "model/site/EEListAllReading.h"

#include "model/base/SharedUtilities.h"
#include "model/module/EEAnswerTextParsing.h"
#include "model/site/EEGlobalVariable.h"
#include "model/site/EEGroup.h"
#include "model/site/EERecordReading.h"
#include "model/site/EESnippet.h"
#include "model/site/EETemplate.h"

#include <algorithm>
#include <array>

namespace quillet {

namespace {

using simdjson::error_code;
using simdjson::SUCCESS;
namespace ondemand = simdjson::ondemand;

// The members of each kind of record that the model reads; the others are passed over
// unread.
constexpr const auto& kTemplateKeys = EETemplate::kRecordKeys;
constexpr std::array<std::string_view, 3> kItemKeys = {"id", "name", "data"};
constexpr std::array<std::string_view, 3> kGroupKeys = {"id", "name", "templates"};

template <std::size_t N>
const std::string_view* knownKey(const std::array<std::string_view, N>& keys,
                                 std::string_view key) {
    const auto found = std::find(keys.begin(), keys.end(), key);
    return found == keys.end() ? nullptr : &*found;
}

// Depths of the values met below, for answerFromValue: the answer is 1, its lists 2,
// their records 3, a group's templates 4, their records 5.
constexpr std::size_t kRecordDepth = 3;
constexpr std::size_t kTemplateRecordDepth = 5;

class ListAllReader {
  public:
    explicit ListAllReader(EEAnswerText& answer)
        : answer_(answer), parsed_(answer.parsed()), end_(parsed_.end) {}

    error_code read(EEListAllLists& lists) {
        parsed_.document.rewind();
        ondemand::object root;
        if (const error_code error = parsed_.document.get_object().get(root)) {
            return error;
        }
        return answertext::forEachField(root, [&](ondemand::field& field) {
            std::string_view key;
            if (const error_code error = answertext::fieldKey(field, end_, key)) {
                return error;
            }
            // A list given twice counts by its last value, as in a JSON object.
            error_code error = SUCCESS;
            if (key == "groups") {
                lists.groups.clear();
                error = readArray(field.value(), [&](ondemand::value& record) {
                    return readGroup(record, lists.groups);
                });
            } else if (key == "variables") {
                lists.variables.clear();
                error = readArray(field.value(), [&](ondemand::value& record) {
                    return readItem(record, lists.variables,
                                    &EEGlobalVariable::globalVariableWithAnswerRecord);
                });
            } else if (key == "snippets") {
                lists.snippets.clear();
                error = readArray(field.value(), [&](ondemand::value& record) {
                    return readItem(record, lists.snippets, &EESnippet::snippetWithAnswerRecord);
                });
            }
            return error;
        });
    }

  private:
    // Each element of an array, in order; anything but an array holds none.
    template <typename ReadElement>
    error_code readArray(ondemand::value& value, const ReadElement& readElement) {
        ondemand::json_type type;
        if (const error_code error = value.type().get(type)) {
            return error;
        }
        if (type != ondemand::json_type::array) {
            return SUCCESS;
        }
        return answertext::forEachElement(value, readElement);
    }

    // Each member value of an object, in order (the member names are not read).
    template <typename ReadElement>
    error_code readObjectValues(ondemand::value& value, const ReadElement& readElement) {
        return answertext::forEachField(
            value, [&](ondemand::field& field) { return readElement(field.value()); });
    }

    static error_code typeOf(ondemand::value& value, ondemand::json_type& type) {
        return value.type().get(type);
    }

    // The members of a record that `keys` names go into record_; a "data" text is
    // decoded at once into text_. False in `isObject` for a value that is no record.
    template <std::size_t N>
    error_code readRecord(ondemand::value& value, const std::array<std::string_view, N>& keys,
                          std::size_t depth, bool& isObject) {
        record_.clear();
        text_.reset();
        ondemand::json_type type;
        if (const error_code error = typeOf(value, type)) {
            return error;
        }
        isObject = type == ondemand::json_type::object;
        if (!isObject) {
            return SUCCESS;
        }
        return answertext::forEachField(value, [&](ondemand::field& field) {
            std::string_view name;
            if (const error_code error = answertext::fieldKey(field, end_, name)) {
                return error;
            }
            const std::string_view* key = knownKey(keys, name);
            if (key == nullptr) {
                return SUCCESS; // not read: the iterator passes over it
            }
            ondemand::value& memberValue = field.value();
            if (*key == "data") {
                return readData(memberValue, depth);
            }
            nlohmann::json converted;
            if (const error_code error =
                    answertext::answerFromValue(memberValue, depth, converted)) {
                return error;
            }
            record_.set(*key, std::move(converted));
            return SUCCESS;
        });
    }

    // A Base64 text goes straight into the bytes the item keeps; any other value is
    // read by the record's rules (a number's digits, say).
    error_code readData(ondemand::value& value, std::size_t depth) {
        ondemand::json_type type;
        if (const error_code error = typeOf(value, type)) {
            return error;
        }
        if (type != ondemand::json_type::string) {
            text_.reset();
            nlohmann::json converted;
            if (const error_code error = answertext::answerFromValue(value, depth, converted)) {
                return error;
            }
            record_.set("data", std::move(converted));
            return SUCCESS;
        }
        ondemand::raw_json_string raw;
        if (const error_code error = value.get_raw_json_string().get(raw)) {
            return error;
        }
        record_.erase("data");
        text_ = std::make_shared<const Bytes>(
            dataFromBase64JSONString(answertext::rawStringContent(raw.raw(), end_)));
        // Everything before this text has been read.
        answer_.doneBefore(raw.raw());
        return SUCCESS;
    }

    error_code readTemplate(ondemand::value& value,
                            std::vector<std::shared_ptr<EETemplate>>& into) {
        bool isObject = false;
        if (const error_code error =
                readRecord(value, kTemplateKeys, kTemplateRecordDepth, isObject)) {
            return error;
        }
        if (isObject) {
            into.push_back(EETemplate::templateWithAnswerRecord(record_, std::move(text_)));
        }
        return SUCCESS;
    }

    error_code readTemplates(ondemand::value& value,
                             std::vector<std::shared_ptr<EETemplate>>& templates) {
        // "list_all" sends an array of records; an object's member values are taken
        // too, as the answer of "list_templates_for_group" brings them.
        templates.clear();
        ondemand::json_type type;
        if (const error_code error = typeOf(value, type)) {
            return error;
        }
        auto readOne = [&](ondemand::value& record) { return readTemplate(record, templates); };
        if (type == ondemand::json_type::array) {
            return readArray(value, readOne);
        }
        if (type == ondemand::json_type::object) {
            return readObjectValues(value, readOne);
        }
        return SUCCESS;
    }

    error_code readGroup(ondemand::value& value, std::vector<std::shared_ptr<EEGroup>>& groups) {
        // The templates come among the group's own members and are read into the
        // reader's record, so the group's members are kept aside as they come.
        std::vector<std::shared_ptr<EETemplate>> templates;
        EEAnswerRecord group;
        ondemand::json_type type;
        if (const error_code error = typeOf(value, type)) {
            return error;
        }
        if (type != ondemand::json_type::object) {
            return SUCCESS;
        }
        const error_code membersError =
            answertext::forEachField(value, [&](ondemand::field& field) {
                std::string_view name;
                if (const error_code error = answertext::fieldKey(field, end_, name)) {
                    return error;
                }
                const std::string_view* key = knownKey(kGroupKeys, name);
                if (key == nullptr) {
                    return SUCCESS;
                }
                if (*key == "templates") {
                    return readTemplates(field.value(), templates);
                }
                nlohmann::json converted;
                if (const error_code error =
                        answertext::answerFromValue(field.value(), kRecordDepth, converted)) {
                    return error;
                }
                group.set(*key, std::move(converted));
                return SUCCESS;
            });
        if (membersError) {
            return membersError;
        }
        groups.push_back(EEGroup::groupWithNameAndIDAndTemplates(
            record::optionalText(group, "name").value_or(std::string()),
            integerValue(record::member(group, "id")), std::move(templates)));
        return SUCCESS;
    }

    template <typename Item>
    error_code readItem(ondemand::value& value, std::vector<std::shared_ptr<Item>>& items,
                        std::shared_ptr<Item> (*make)(const EEAnswerRecord&,
                                                      std::shared_ptr<const Bytes>)) {
        bool isObject = false;
        if (const error_code error = readRecord(value, kItemKeys, kRecordDepth, isObject)) {
            return error;
        }
        if (isObject) {
            items.push_back(make(record_, std::move(text_)));
        }
        return SUCCESS;
    }

    EEAnswerText& answer_;
    EEAnswerText::Parsed& parsed_;
    const char* end_;
    // The record being read and its decoded text; made again for each record.
    EEAnswerRecord record_;
    std::shared_ptr<const Bytes> text_;
};

} // namespace

bool readListAllLists(EEAnswerText& answer, EEListAllLists& lists) {
    ListAllReader reader(answer);
    return reader.read(lists) == SUCCESS;
}

} // namespace quillet
