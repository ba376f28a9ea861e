// The module's side: commands by GET and POST, XIDs, lapsed sessions, injected
// faults, the two URL forms, the content rules, and the steering endpoints.
#include "DevsiteBrowser.h"
#include "DevsiteProcess.h"
#include "ModuleSteps.h"
#include "model/base/SharedUtilities.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>

using namespace quillet;
using namespace quillet::test;
using nlohmann::json;

namespace {

const std::string kUser = "webmaster";
const std::string kPassword = "secret";

json findTemplate(const json& state, const std::string& group, const std::string& name) {
    for (const auto& g : state.at("groups")) {
        if (g.at("name") == group) {
            for (const auto& t : g.at("templates")) {
                if (t.at("name") == name) {
                    return t;
                }
            }
        }
    }
    return nullptr;
}

// The site's content without the per-process parts (sessions, settings).
json content(const json& state) {
    return json{{"groups", state.at("groups")},
                {"snippets", state.at("snippets")},
                {"variables", state.at("variables")},
                {"default_group_id", state.at("default_group_id")}};
}

class DevsiteModuleTest : public ::testing::Test {
  protected:
    explicit DevsiteModuleTest(std::vector<std::string> extra = {})
        : site_(arguments(std::move(extra))), browser_(site_) {}

    static std::vector<std::string> arguments(std::vector<std::string> extra) {
        std::vector<std::string> args{"--username", kUser, "--password", kPassword};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    void SetUp() override {
        ASSERT_TRUE(site_.running());
        ASSERT_TRUE(browser_.logIn(kUser, kPassword));
        // The first answer hands out the XID for the first POST.
        ASSERT_EQ(browser_.getJSON("status").value("logged_in", false), true);
    }

    long long templateID(const std::string& group, const std::string& name) {
        json t = findTemplate(site_.state(), group, name);
        return t.is_null() ? 0 : t.at("id").get<long long>();
    }

    DevsiteProcess site_;
    DevsiteBrowser browser_;
};

TEST_F(DevsiteModuleTest, ReadsATemplateByGet) {
    json stored = findTemplate(site_.state(), "site", "index");
    ASSERT_FALSE(stored.is_null());
    json answer = browser_.getJSON("read_template_data",
                                   "&template_id=" + std::to_string(stored.at("id").get<int>()));
    ASSERT_EQ(answer.value("success", false), true);
    EXPECT_EQ(answer.value("ee_version", 0), 2);
    const json& record = answer.at("template");
    EXPECT_EQ(stringFromBytes(dataFromBase64String(record.at("data").get<std::string>())),
              stored.at("data").get<std::string>());
    for (const char* key : {"id", "group_id", "name", "type", "cache_refresh", "last_modified",
                            "should_cache", "allow_php", "php_parse_output", "hits"}) {
        EXPECT_TRUE(record.contains(key)) << key;
    }
    EXPECT_EQ(record.at("type"), "webpage");
    EXPECT_EQ(record.at("should_cache"), "y");
}

TEST_F(DevsiteModuleTest, SavesTheRawEnvelopeOfAPost) {
    const long long id = templateID("site", "about");
    // Base64 of this text holds "+", "/" and "="; the envelope also carries "&data="
    // inside a value, which must not split the body a second time.
    const std::string text = "<p>a & b = c + d</p>\n>>>???";
    const std::string encoded = base64EncodedString(bytesFromString(text));
    ASSERT_NE(encoded.find('+'), std::string::npos);
    ASSERT_NE(encoded.find('/'), std::string::npos);
    json answer = browser_.postJSON(
        "update_template", {{"id", id}, {"template_data", encoded}, {"note", "x&data=y+z"}});
    ASSERT_EQ(answer.value("success", false), true) << answer.dump();
    EXPECT_EQ(answer.at("template").at("data"), encoded);
    EXPECT_EQ(findTemplate(site_.state(), "site", "about").at("data"), text);

    // A body far over the 8 KB that HTTP libraries like to allow form posts.
    std::string large;
    while (large.size() < 200000) {
        large += "<li>{exp:channel:entries limit=\"1\"}{title}{/exp:channel:entries}</li>\n";
    }
    answer = browser_.postJSON(
        "update_template",
        {{"id", id}, {"template_data", base64EncodedString(bytesFromString(large))}});
    ASSERT_EQ(answer.value("success", false), true);
    EXPECT_EQ(findTemplate(site_.state(), "site", "about").at("data"), large);

    // An absent body saves the empty text.
    answer = browser_.postJSON("update_template", {{"id", id}, {"template_data", ""}});
    ASSERT_EQ(answer.value("success", false), true);
    EXPECT_EQ(findTemplate(site_.state(), "site", "about").at("data"), "");
}

TEST_F(DevsiteModuleTest, StaleXIDIsRefusedWithAFreshOne) {
    const long long id = templateID("site", "about");
    const std::string used = browser_.xid();
    ASSERT_EQ(
        browser_.postJSON("set_hits", {{"template_id", id}, {"val", "5"}}).value("success", false),
        true);
    browser_.setXID(used);
    json refused = browser_.postJSON("set_hits", {{"template_id", id}, {"val", "9"}});
    EXPECT_EQ(refused.value("success", true), false);
    EXPECT_EQ(refused.value("error", ""), "The form you submitted has expired.");
    ASSERT_TRUE(refused.contains("XID"));
    EXPECT_NE(refused.at("XID"), used);
    EXPECT_EQ(findTemplate(site_.state(), "site", "about").at("hits"), 5);

    // The XID that came with the refusal works.
    EXPECT_EQ(
        browser_.postJSON("set_hits", {{"template_id", id}, {"val", "9"}}).value("success", false),
        true);
    EXPECT_EQ(findTemplate(site_.state(), "site", "about").at("hits"), 9);
}

TEST_F(DevsiteModuleTest, LapsedSessionAnswersTheLoginPage) {
    site_.control({{"expire_sessions", true}});
    for (bool post : {false, true}) {
        auto answer = post ? browser_.modulePost({{"template_id", 1}}, "delete_template")
                           : browser_.moduleGet("status");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_TRUE(looksLikeLoginPage(answer->body)) << post;
    }
    json log = site_.commandLog();
    EXPECT_EQ(log.back().at("outcome"), "login_page");
    EXPECT_FALSE(findTemplate(site_.state(), "site", "index").is_null());

    // A new login opens a new session.
    ASSERT_TRUE(browser_.logIn(kUser, kPassword));
    EXPECT_EQ(browser_.getJSON("status").value("logged_in", false), true);
}

TEST_F(DevsiteModuleTest, LapsedSessionCanRedirectInALoop) {
    site_.control({{"expire_sessions", true}, {"lapsed", "redirect_loop"}});
    std::string url = browser_.moduleURL("status");
    for (int round = 1; round <= 3; ++round) {
        auto answer = browser_.get(url);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 302);
        std::string next = answer->get_header_value("Location");
        EXPECT_EQ(next, browser_.moduleURL("status") + "&loop=" + std::to_string(round));
        url = next;
    }
}

struct FaultCase {
    const char* mode;
    int status; // 0: the connection closes without an answer
    bool carriedOut;
};

class DevsiteFaultTest : public DevsiteModuleTest,
                         public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DevsiteFaultTest, InjectedFaultHitsOnceThenTheSiteAnswersNormally) {
    const FaultCase& c = GetParam();
    const long long id = templateID("site", "about");
    site_.control(
        {{"fail", {{"command", "set_hits"}, {"count", 1}, {"mode", c.mode}, {"delay_ms", 50}}}});
    auto answer = browser_.modulePost({{"template_id", id}, {"val", "77"}}, "set_hits");
    if (c.status == 0) {
        EXPECT_FALSE(answer);
    } else {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        const std::string mode = c.mode;
        if (mode == "invalid_json") {
            EXPECT_EQ(answer->body, "{not json");
        } else if (mode == "leading_newline_json") {
            ASSERT_FALSE(answer->body.empty());
            EXPECT_EQ(answer->body.front(), '\n');
            json parsed = json::parse(answer->body.substr(1), nullptr, false);
            ASSERT_FALSE(parsed.is_discarded());
            EXPECT_EQ(parsed.value("success", false), true);
            browser_.setXID(parsed.at("XID"));
        } else if (mode == "delay") {
            browser_.answerOf(answer);
        }
    }
    EXPECT_EQ(findTemplate(site_.state(), "site", "about").at("hits") == 77, c.carriedOut);
    json last = site_.commandLog().back();
    EXPECT_EQ(last.at("command"), "set_hits");
    EXPECT_EQ(last.at("status"), c.status);

    // The count is used up: the same command goes through (an XID unused by a
    // fault that did not carry out the command is still good).
    json again = browser_.postJSON("set_hits", {{"template_id", id}, {"val", "78"}});
    EXPECT_EQ(again.value("success", false), true) << c.mode;
    EXPECT_EQ(findTemplate(site_.state(), "site", "about").at("hits"), 78);
}

INSTANTIATE_TEST_SUITE_P(Modes, DevsiteFaultTest,
                         ::testing::Values(FaultCase{"403", 403, false},
                                           FaultCase{"500", 500, false},
                                           FaultCase{"invalid_json", 200, false},
                                           FaultCase{"leading_newline_json", 200, true},
                                           FaultCase{"drop", 0, false},
                                           FaultCase{"delay", 200, true}));

TEST_F(DevsiteModuleTest, ModulesPageForTheOtherURLFormOrWhenSteered) {
    browser_.setEEVersion(1);
    auto other = browser_.moduleGet("status");
    ASSERT_TRUE(other);
    EXPECT_NE(other->body.find("<title>Modules | ExpressionEngine</title>"), std::string::npos);
    EXPECT_FALSE(looksLikeLoginPage(other->body));

    browser_.setEEVersion(2);
    site_.control({{"modules_page", true}});
    auto steered = browser_.moduleGet("list_groups");
    ASSERT_TRUE(steered);
    EXPECT_NE(steered->body.find("<title>Modules | ExpressionEngine</title>"), std::string::npos);
    site_.control({{"modules_page", false}});
    EXPECT_EQ(browser_.getJSON("list_groups").value("success", false), true);
}

TEST_F(DevsiteModuleTest, ListAllHoldsTheWholeSite) {
    json all = browser_.getJSON("list_all");
    ASSERT_EQ(all.value("success", false), true);
    json state = site_.state();
    ASSERT_EQ(all.at("groups").size(), state.at("groups").size());
    std::set<std::string> types;
    for (const auto& group : all.at("groups")) {
        for (const auto& t : group.at("templates")) {
            types.insert(t.at("type").get<std::string>());
            EXPECT_TRUE(t.contains("data"));
        }
    }
    EXPECT_EQ(types,
              (std::set<std::string>{"webpage", "static", "css", "feed", "js", "xml", "unset"}));
    EXPECT_EQ(all.at("index"), state.at("default_group_id"));
    EXPECT_EQ(state.at("default_group"), "site");
    EXPECT_EQ(all.at("site_name"), "default_site");
    EXPECT_GE(all.at("snippets").size(), 4U);
    EXPECT_GE(all.at("variables").size(), 4U);

    // Templates of one group come as an object keyed by id, an empty group as [].
    json group = browser_.postJSON("create_group", {{"group_name", "empty"}});
    ASSERT_EQ(group.value("success", false), true);
    json empty = browser_.getJSON("list_templates_for_group",
                                  "&group_id=" + std::to_string(group.at("group_id").get<int>()));
    EXPECT_EQ(empty.at("templates"), json::array());
    json news = browser_.getJSON("list_templates_for_group",
                                 "&group_id=" + all.at("groups").at(1).at("id").dump());
    ASSERT_TRUE(news.at("templates").is_object());
    for (const auto& [key, record] : news.at("templates").items()) {
        EXPECT_EQ(key, record.at("id").dump());
    }
}

TEST_F(DevsiteModuleTest, ContentCommandsChangeTheSite) {
    json group = browser_.postJSON("create_group", {{"group_name", "blog"}});
    ASSERT_EQ(group.value("success", false), true);
    const long long blog = group.at("group_id");
    json created = browser_.postJSON("create_template",
                                     {{"group_id", blog}, {"name", "entry"}, {"type", "static"}});
    ASSERT_EQ(created.value("success", false), true);
    const long long id = created.at("template").at("id");
    EXPECT_EQ(created.at("template").at("data"), "");

    auto ok = [&](const std::string& command, json data) {
        json answer = browser_.postJSON(command, std::move(data));
        EXPECT_EQ(answer.value("success", false), true) << command << " " << answer.dump();
    };
    ok("rename_template", {{"template_id", id}, {"name", "post"}, {"type", "webpage"}});
    ok("set_php", {{"template_id", id}, {"val", "input"}});
    ok("set_caching", {{"template_id", id}, {"val", "60"}});
    ok("set_hits", {{"template_id", id}, {"val", 12}});
    ok("set_type", {{"template_id", id}, {"type", "css"}});
    ok("set_site_default", {{"group_id", blog}});
    ok("rename_group", {{"group_id", blog}, {"new_name", "journal"}});

    json state = site_.state();
    json t = findTemplate(state, "journal", "post");
    ASSERT_FALSE(t.is_null());
    EXPECT_EQ(t.at("type"), "css");
    EXPECT_EQ(t.at("allow_php"), "y");
    EXPECT_EQ(t.at("php_parse_output"), "n");
    EXPECT_EQ(t.at("should_cache"), "y");
    EXPECT_EQ(t.at("cache_refresh"), 60);
    EXPECT_EQ(t.at("hits"), 12);
    EXPECT_EQ(state.at("default_group"), "journal");

    // Caching off keeps the interval; PHP off keeps the parse stage.
    ok("set_caching", {{"template_id", id}, {"val", "0"}});
    ok("set_php", {{"template_id", id}, {"val", "off"}});
    t = findTemplate(site_.state(), "journal", "post");
    EXPECT_EQ(t.at("should_cache"), "n");
    EXPECT_EQ(t.at("cache_refresh"), 60);
    EXPECT_EQ(t.at("allow_php"), "n");
    EXPECT_EQ(t.at("php_parse_output"), "n");

    // A move onto a template of the same name (on a real site the two would share one
    // file) is refused and moves nothing, unless it names the template it replaces: then
    // that one is deleted in the same step. Naming another is refused too.
    const long long siteIndex = templateID("site", "index");
    ok("rename_template", {{"template_id", id}, {"name", "index"}, {"type", "webpage"}});
    const long long siteGroup = findTemplate(site_.state(), "site", "index").at("group_id");
    for (const json& move : {json{{"template_id", id}, {"group_id", siteGroup}},
                             json{{"template_id", id}, {"group_id", siteGroup}, {"replaces", id}},
                             json{{"template_id", id},
                                  {"group_id", siteGroup},
                                  {"replaces", templateID("site", "robots")}}}) {
        const json refused = browser_.postJSON("move_template", move);
        EXPECT_EQ(refused.value("success", true), false) << move.dump() << refused.dump();
        EXPECT_EQ(refused.value("problem", ""), "invalid") << refused.dump();
        EXPECT_EQ(templateID("journal", "index"), id);
        EXPECT_EQ(templateID("site", "index"), siteIndex);
    }
    ok("move_template", {{"template_id", id}, {"group_id", siteGroup}, {"replaces", siteIndex}});
    EXPECT_EQ(templateID("site", "index"), id);
    EXPECT_TRUE(findTemplate(site_.state(), "journal", "index").is_null());

    json snippet = browser_.postJSON("create_snippet", {{"name", "nav.html"}});
    ASSERT_EQ(snippet.value("success", false), true);
    const long long sid = snippet.at("snippet").at("id");
    ok("update_snippet",
       {{"snippet_id", sid}, {"data", base64EncodedString(bytesFromString("<nav/>"))}});
    json read = browser_.getJSON("read_snippet_data", "&snippet_id=" + std::to_string(sid));
    EXPECT_EQ(read.at("snippet").at("data"), base64EncodedString(bytesFromString("<nav/>")));
    json variable = browser_.postJSON("create_variable", {{"name", "phone"}});
    ASSERT_EQ(variable.value("success", false), true);
    const long long vid = variable.at("variable").at("id");
    ok("rename_variable", {{"variable_id", vid}, {"name", "telephone"}});
    ok("delete_variable", {{"variable_id", vid}});
    // The default group cannot go; once it is no longer the default, it can.
    EXPECT_EQ(browser_.postJSON("delete_group", {{"group_id", blog}}).value("success", true),
              false);
    ok("set_site_default", {{"group_id", siteGroup}});
    ok("delete_group", {{"group_id", blog}});
    EXPECT_TRUE(findTemplate(site_.state(), "journal", "post").is_null());
}

struct RefusalCase {
    const char* command;
    json data;
    // Sent as GET with its data in the query, as a reading command goes: a command that
    // changes the site is refused that way, as the add-on refuses it.
    bool byGet = false;
};

// The data of a GET, as the query the module reads it from ("&template_id=1").
std::string queryOf(const json& data) {
    std::string query;
    for (const auto& [key, value] : data.items()) {
        query += "&" + key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    return query;
}

class DevsiteRefusalTest : public DevsiteModuleTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

// What the control panel refuses is refused with success false, and nothing changes.
TEST_P(DevsiteRefusalTest, RefusesAndChangesNothing) {
    const RefusalCase& c = GetParam();
    json before = content(site_.state());
    json answer = c.byGet ? browser_.getJSON(c.command, queryOf(c.data))
                          : browser_.postJSON(c.command, c.data);
    EXPECT_EQ(answer.value("success", true), false) << c.command << " " << c.data.dump();
    EXPECT_TRUE(answer.contains("error"));
    EXPECT_TRUE(answer.contains("XID"));
    EXPECT_EQ(content(site_.state()), before) << c.command;
    EXPECT_EQ(site_.commandLog().back().at("outcome").get<std::string>().rfind("refused", 0), 0U);
}

// The demo seed numbers groups "site" 1, "news" 2, ...; templates of "site" 1-5,
// "news" 6-10; snippets and variables from 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, DevsiteRefusalTest,
    ::testing::Values(
        RefusalCase{"create_group", {{"group_name", "news"}}},
        RefusalCase{"create_group", {{"group_name", "my group"}}},
        RefusalCase{"create_group", {{"group_name", ""}}},
        RefusalCase{"rename_group", {{"group_id", 2}, {"new_name", "site"}}},
        RefusalCase{"delete_group", {{"group_id", 1}}},
        RefusalCase{"delete_group", {{"group_id", 999}}},
        RefusalCase{"create_template", {{"group_id", 1}, {"name", "about"}, {"type", "static"}}},
        RefusalCase{"create_template", {{"group_id", 1}, {"name", "a/b"}, {"type", "webpage"}}},
        RefusalCase{"create_template", {{"group_id", 1}, {"name", "x"}, {"type", "php"}}},
        RefusalCase{"rename_template", {{"template_id", 2}, {"name", "index"}, {"type", "static"}}},
        RefusalCase{"delete_template", {{"template_id", 987654}}},
        RefusalCase{"set_php", {{"template_id", 1}, {"val", "always"}}},
        RefusalCase{"set_site_default", json::object()},
        RefusalCase{"create_snippet", {{"name", "bad name!"}}},
        RefusalCase{"create_variable", {{"name", "gv_tagline"}}},
        RefusalCase{"update_variable", {{"variable_id", 999}, {"data", ""}}},
        RefusalCase{"no_command", json::object()},
        RefusalCase{"delete_template", {{"template_id", 1}}, true},
        RefusalCase{"create_group", {{"group_name", "by_get"}}, true},
        RefusalCase{"set_hits", {{"template_id", 1}, {"val", "5"}}, true},
        RefusalCase{"logout", json::object(), true}));

TEST_F(DevsiteModuleTest, CommandLogRecordsEveryCallInOrder) {
    site_.clearCommandLog();
    EXPECT_TRUE(site_.commandLog().empty());
    const long long id = templateID("site", "about");
    browser_.getJSON("read_template_data", "&template_id=" + std::to_string(id));
    const std::string used = browser_.xid();
    browser_.postJSON("set_hits", {{"template_id", id}, {"val", "3"}});
    browser_.setXID(used);
    browser_.postJSON("set_hits", {{"template_id", id}, {"val", "4"}});

    json log = site_.commandLog();
    ASSERT_EQ(log.size(), 3U);
    EXPECT_LT(log[0].at("seq"), log[1].at("seq"));
    EXPECT_LT(log[1].at("seq"), log[2].at("seq"));
    EXPECT_EQ(log[0].at("method"), "GET");
    EXPECT_EQ(log[0].at("data"), json({{"template_id", std::to_string(id)}}));
    EXPECT_EQ(log[1].at("method"), "POST");
    EXPECT_EQ(log[1].at("data"), json({{"template_id", id}, {"val", "3"}}));
    for (const auto& entry : log) {
        EXPECT_EQ(entry.at("status"), 200);
    }
    EXPECT_EQ(log[0].at("outcome"), "ok");
    EXPECT_EQ(log[1].at("outcome"), "ok");
    EXPECT_EQ(log[2].at("outcome"), "stale_xid");
}

TEST_F(DevsiteModuleTest, SteeringRefusesBadInputAndChangesNothing) {
    json before = site_.state();
    DevsiteBrowser raw(site_);
    for (const char* body : {R"({"login_route":"sideways"})", R"({"hops":0})",
                             R"({"login_answer":"refresh","no_such_setting":1})",
                             R"({"fail":{"mode":"explode"}})", "[1,2]", "not json"}) {
        auto answer = raw.post("/_devsite/control", body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400) << body;
    }
    for (const char* body : {R"({"groups":"many"})", R"({"ee_version":3})",
                             R"({"groups":[{"name":"a"}],"default_group":"b"})", "{"}) {
        auto answer = raw.post("/_devsite/seed", body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400) << body;
    }
    json after = site_.state();
    EXPECT_EQ(after.at("settings"), before.at("settings"));
    EXPECT_EQ(content(after), content(before));
}

TEST_F(DevsiteModuleTest, SeedReplacesTheSite) {
    json seed = {{"site_name", "tiny"},
                 {"users", {{{"username", kUser}, {"password", kPassword}, {"is_admin", true}}}},
                 {"groups",
                  {{{"name", "only"},
                    {"templates", {{{"name", "index"}, {"type", "webpage"}, {"data", "hi"}}}}}}},
                 {"default_group", "only"}};
    EXPECT_EQ(site_.seed(seed).value("success", false), true);
    json state = site_.state();
    ASSERT_EQ(state.at("groups").size(), 1U);
    EXPECT_EQ(state.at("groups")[0].at("id"), 1);
    EXPECT_EQ(findTemplate(state, "only", "index").at("data"), "hi");
    json all = browser_.getJSON("list_all");
    EXPECT_EQ(all.at("site_name"), "tiny");
    EXPECT_EQ(all.at("index"), 1);
}

class DevsiteEE1Test : public DevsiteModuleTest {
  protected:
    DevsiteEE1Test() : DevsiteModuleTest({"--ee-version", "1"}) {}
    void SetUp() override {
        browser_.setEEVersion(1);
        DevsiteModuleTest::SetUp();
    }
};

TEST_F(DevsiteEE1Test, AnswersTheOlderURLFormWithoutSnippets) {
    json status = browser_.getJSON("status");
    EXPECT_EQ(status.value("ee_version", 0), 1);
    EXPECT_EQ(status.value("version", ""), "1.1");
    json all = browser_.getJSON("list_all");
    ASSERT_EQ(all.value("success", false), true);
    EXPECT_FALSE(all.contains("snippets"));
    EXPECT_TRUE(all.contains("variables"));
    EXPECT_EQ(browser_.postJSON("create_snippet", {{"name", "nav"}}).value("success", true), false);
    EXPECT_EQ(browser_.postJSON("create_variable", {{"name", "nav"}}).value("success", false),
              true);

    browser_.setEEVersion(2);
    auto other = browser_.moduleGet("status");
    ASSERT_TRUE(other);
    EXPECT_NE(other->body.find("<title>Modules | ExpressionEngine</title>"), std::string::npos);
}

TEST(DevsiteGeneratedSiteTest, GeneratesTheRequestedSize) {
    DevsiteProcess site({"--groups", "3", "--templates-per-group", "4", "--template-bytes", "100"});
    json state = site.state();
    ASSERT_EQ(state.at("groups").size(), 3U);
    std::set<std::string> names;
    for (const auto& group : state.at("groups")) {
        ASSERT_EQ(group.at("templates").size(), 4U);
        for (const auto& t : group.at("templates")) {
            EXPECT_EQ(t.at("data").get<std::string>().size(), 100U);
            names.insert(group.at("name").get<std::string>() + "/" +
                         t.at("name").get<std::string>());
        }
    }
    EXPECT_EQ(names.size(), 12U);
    EXPECT_EQ(state.at("default_group"), "group_1");
    EXPECT_FALSE(state.at("users").empty());
}

TEST(DevsiteProgramTest, RefusesBadArgumentsWithoutStarting) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--port", "70000"},
                                          {"--username", "alone"},
                                          {"--seed", "/nonexistent/seed.json"},
                                          {"--ee-version", "3"},
                                          {"--frobnicate", "1"}}) {
        std::string command = std::string(QUILLET_BIN_DIR) + "/quillet-devsite";
        for (const std::string& arg : args) {
            command += " '" + arg + "'";
        }
        command += " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << command;
    }
}

// The module's commands and answers, step by step as the real add-on is held to them.
TEST_F(DevsiteModuleTest, AnswersTheModuleStepsAsTheAddOnDoes) {
    runModuleSteps({[this](const std::string& command, const std::string& query) {
                        return browser_.getJSON(command, query);
                    },
                    [this](const std::string& command, const json& data) {
                        return browser_.postJSON(command, data);
                    }});
}

} // namespace
