#include "model/site/EEListAllReading.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEAnswerText.h"
#include "model/site/EEGlobalVariable.h"
#include "model/site/EEGlobalVariableFolder.h"
#include "model/site/EEGroup.h"
#include "model/site/EERecordReading.h"
#include "model/site/EESnippet.h"
#include "model/site/EESnippetFolder.h"
#include "model/site/EETemplate.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillet;
using nlohmann::json;

namespace {

std::string describe(const EETemplate& tmpl) {
    const auto optional = [](const std::optional<long long>& value) {
        return value ? std::to_string(*value) : std::string("none");
    };
    const Bytes* text = tmpl.heldData();
    return "  " + optional(tmpl.eeID()) + " '" + tmpl.name() + "' " +
           tmpl.eeType().value_or("none") + " hits " + optional(tmpl.hits()) + " refresh " +
           optional(tmpl.cacheRefresh()) + (tmpl.shouldCache() ? " cache" : "") +
           (tmpl.allowPHP() ? " php" : "") + (tmpl.phpOnOutput() ? " output" : "") + " at " +
           std::to_string(tmpl.lastModified().time_since_epoch().count()) + " text '" +
           (text ? stringFromBytes(*text) : std::string("none")) + "'\n";
}

std::string describe(const EEFixedFolderFile& item) {
    const Bytes* text = item.heldData();
    return std::string("  ") + item.className() + " " +
           (item.eeID() ? std::to_string(*item.eeID()) : std::string("none")) + " '" + item.name() +
           "' text '" + (text ? stringFromBytes(*text) : std::string("none")) + "'\n";
}

std::string describe(const std::vector<std::shared_ptr<EEGroup>>& groups,
                     const std::vector<std::shared_ptr<EEGlobalVariable>>& variables,
                     const std::vector<std::shared_ptr<EESnippet>>& snippets) {
    std::string out;
    for (const auto& group : groups) {
        out += "group " + std::to_string(group->eeID()) + " '" + group->name() + "'\n";
        for (const auto& tmpl : group->files()) {
            out += describe(*tmpl);
        }
    }
    for (const auto& variable : variables) {
        out += describe(*variable);
    }
    for (const auto& snippet : snippets) {
        out += describe(*snippet);
    }
    return out;
}

// The same lists made the way every other answer's records are read: from the whole
// answer in nlohmann/json, record by record.
std::string describeFromRecords(const json& answer) {
    std::vector<std::shared_ptr<EEGroup>> groups;
    if (const json* records = record::member(answer, "groups"); records && records->is_array()) {
        for (const json& record : *records) {
            if (record.is_object()) {
                groups.push_back(EEGroup::groupWithNameAndIDAndTemplates(
                    record::optionalText(record, "name").value_or(std::string()),
                    integerValue(record, "id"), record::member(record, "templates")));
            }
        }
    }
    return describe(
        groups,
        EEGlobalVariableFolder::initWithGlobalVariables(record::member(answer, "variables"))
            ->variables(),
        EESnippetFolder::initWithSnippets(record::member(answer, "snippets"))->snippets());
}

struct TreeCase {
    const char* name;
    std::string text;
};

class ListAllReading : public ::testing::TestWithParam<TreeCase> {
  protected:
    void SetUp() override {
        EESnippet::withheldExtensionFilesArray().clear();
        EEGlobalVariable::withheldExtensionFilesArray().clear();
    }
};

// Read out of the text in one pass, the tree is the one the records describe, value for
// value, whatever order, repetition or kind of value the answer holds.
TEST_P(ListAllReading, ReadsTheTreeTheRecordsDescribe) {
    const TreeCase& c = GetParam();
    const json answer = json::parse(c.text);
    HTTPBody body(c.text);
    std::string error;
    std::optional<EEAnswerText> text = EEAnswerText::read(body, &error);
    ASSERT_TRUE(text.has_value()) << error;
    EEListAllLists lists;
    ASSERT_TRUE(readListAllLists(*text, lists));
    EXPECT_EQ(describe(lists.groups, lists.variables, lists.snippets), describeFromRecords(answer));
}

std::string php(std::string base64) {
    std::string out;
    for (const char c : base64) {
        out += c == '/' ? std::string("\\/") : std::string(1, c);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ListAllReading,
    ::testing::Values(
        TreeCase{"plain",
                 R"({"success":true,"XID":"x","index":3,"ee_version":2,"site_name":"s",)"
                 R"("groups":[{"id":3,"name":"site","templates":[)"
                 R"({"id":1,"group_id":3,"name":"index","type":"webpage","cache_refresh":60,)"
                 R"("last_modified":1700000000.5,"should_cache":"y","allow_php":"n",)"
                 R"("php_parse_output":"y","hits":7,"data":"PGgxPkhvbWU8L2gxPg=="},)"
                 R"({"id":2,"name":"about","type":"static","data":""}]},)"
                 R"({"id":4,"name":"empty","templates":[]}],)"
                 R"("variables":[{"id":1,"name":"tagline","data":"SGVsbG8="}],)"
                 R"("snippets":[{"id":9,"name":"header","data":"PGhlYWRlcj4="}]})"},
        // json_encode writes "/" as "\/"; texts of every length around a block of 32.
        TreeCase{"phpEscapes", R"({"success":true,"groups":[{"id":1,"name":"a\/b","templates":[)"
                               R"({"id":1,"name":"t","type":"css","data":")" +
                                   php(base64EncodedString(Bytes(3000, 0xFF))) +
                                   R"("},{"id":2,"name":"u","data":")" +
                                   php(base64EncodedString(Bytes(31, 0xFB))) +
                                   R"("},{"id":3,"name":"v","data":")" +
                                   php(base64EncodedString(Bytes(24, 0xFE))) + R"("}]}]})"},
        // Members in any order, unknown ones of every kind passed over, keys written with
        // escapes, a repeated key counting by its last value, null counting as missing.
        TreeCase{"orderAndRepetition",
                 R"({"snippets":[{"data":"YQ==","name":"late"}],"groups":[{"templates":[)"
                 R"({"data":"eA==","n\u0061me":"first","name":"second","extra":{"deep":[[1]]},)"
                 R"("type":"js","type":null,"hits":"12abc","cache_refresh":"x",)"
                 R"("last_modified":"1700000000","id":"5"}],"name":"g","id":2,"name":"h"}],)"
                 R"("groups":[{"id":7,"templates":[{"id":1,"data":"YQ==","data":"Yg=="}]}],)"
                 R"("success":true})"},
        // Values of other kinds where a text or number belongs.
        TreeCase{"otherKinds",
                 R"({"success":true,"groups":[{"id":1.9,"name":42,"templates":[)"
                 R"({"id":-3,"name":true,"type":["css"],"data":1234,"should_cache":1,)"
                 R"("allow_php":"T","php_parse_output":0,"hits":1e3},)"
                 R"({"name":"nodata"},{"name":"nulldata","data":null},)"
                 R"({"name":"textthennumber","data":"YQ==","data":5678}]},)"
                 R"("not a group",null,[]],)"
                 R"("variables":[{"name":"v","data":"\u00e9"},"skip",{"id":2}],"snippets":{}})"},
        // A group's templates as the member values of an object (as list_templates_for_group
        // sends them; in the text's order, which the records read whole give here too),
        // and lists that are no arrays.
        TreeCase{"templatesAsObject",
                 R"({"success":true,"groups":[{"id":1,"name":"g","templates":)"
                 R"({"11":{"id":11,"name":"a"},"12":{"id":12,"name":"b","data":"Yg=="}}},)"
                 R"({"id":2,"name":"h","templates":"none"}],"variables":{"a":1},)"
                 R"("snippets":null})"},
        TreeCase{"noLists", R"({"success":true})"}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

// The pages of the answer behind the reader go back to the system as it reads: of a
// large answer, the part read first is gone once the tree is built.
TEST(ListAllReadingMemory, TheAnswerIsHandedBackAsItIsRead) {
    std::string text = R"({"success":true,"groups":[{"id":1,"name":"g","templates":[)";
    const std::string data = base64EncodedString(Bytes(4000, 0x5A));
    for (int i = 0; i < 2000; ++i) {
        text += (i == 0 ? "" : ",") + std::string(R"({"id":)") + std::to_string(i) +
                R"(,"name":"t)" + std::to_string(i) + R"(","data":")" + data + R"("})";
    }
    text += "]}]}";
    HTTPBody body(text);
    std::string error;
    std::optional<EEAnswerText> answer = EEAnswerText::read(body, &error);
    ASSERT_TRUE(answer.has_value()) << error;
    EEListAllLists lists;
    ASSERT_TRUE(readListAllLists(*answer, lists));
    ASSERT_EQ(lists.groups.size(), 1U);
    const auto templates = lists.groups[0]->files();
    ASSERT_EQ(templates.size(), 2000U);
    EXPECT_EQ(*templates.back()->heldData(), Bytes(4000, 0x5A));
    // Handed back pages read as zeros; at least the first half of the text went back.
    const std::string_view json = answer->json();
    EXPECT_EQ(json.substr(0, json.size() / 2).find_first_not_of('\0'), std::string_view::npos);
}

} // namespace
