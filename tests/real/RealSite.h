#pragma once

// A real ExpressionEngine site started by scripts/real-site.sh (tests/real/run.sh starts
// it and hands its details over in QUILLET_REAL_* variables), and a control-panel
// session on it that speaks the module's commands over plain HTTP, as a browser
// logged in to the control panel would.

#include "model/base/Base64.h"
#include "model/base/SHA256.h"
#include "model/base/SharedUtilities.h"
#include "platform/Subprocess.h"
#include "platform/XDGFolders.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillet::test {

struct RealSite {
    std::string url;   // the site's root, "http://127.0.0.1:PORT"
    std::string cpURL; // ".../admin.php"
    std::string adminUser, adminPassword;
    std::string editorUser, editorPassword;
    std::vector<std::string> editorGroups; // the groups the editor's role may edit
    // The members of narrower roles, by name (scripts/real-site.sh): "viewer",
    // "outsider", "partial_editor", "partial_creator"; their passwords.
    std::map<std::string, std::string> members;
    std::string phpLog;  // PHP's own server log (its errors, the add-on's error_log lines)
    std::string siteDir; // ExpressionEngine's own folder
    std::string dbSocket;
    std::string dbName;
    std::string addonZip; // the download the site's add-on was unpacked from
    int eeVersion = 0;

    // The site the test program was started against, or none (the test then skips).
    static std::optional<RealSite> fromEnvironment() {
        auto value = [](const char* name) {
            const char* text = std::getenv(name);
            return text ? std::string(text) : std::string();
        };
        RealSite site;
        site.url = value("QUILLET_REAL_URL");
        site.cpURL = value("QUILLET_REAL_CP_URL");
        if (site.url.empty() || site.cpURL.empty()) {
            return std::nullopt;
        }
        while (!site.url.empty() && site.url.back() == '/') {
            site.url.pop_back();
        }
        site.adminUser = value("QUILLET_REAL_ADMIN_USER");
        site.adminPassword = value("QUILLET_REAL_ADMIN_PASSWORD");
        site.editorUser = value("QUILLET_REAL_EDITOR_USER");
        site.editorPassword = value("QUILLET_REAL_EDITOR_PASSWORD");
        std::istringstream groups(value("QUILLET_REAL_EDITOR_GROUPS"));
        for (std::string group; groups >> group;) {
            site.editorGroups.push_back(group);
        }
        std::istringstream members(value("QUILLET_REAL_MEMBERS"));
        for (std::string member; members >> member;) {
            const std::size_t colon = member.find(':');
            site.members[member.substr(0, colon)] =
                colon == std::string::npos ? std::string() : member.substr(colon + 1);
        }
        site.phpLog = value("QUILLET_REAL_PHP_LOG");
        site.siteDir = value("QUILLET_REAL_SITE_DIR");
        site.dbSocket = value("QUILLET_REAL_DB_SOCKET");
        site.dbName = value("QUILLET_REAL_DB_NAME");
        site.addonZip = value("QUILLET_REAL_ADDON_ZIP");
        site.eeVersion = std::atoi(value("QUILLET_REAL_EE_VERSION").c_str());
        return site;
    }

    // The password of a member of the site, by name: the administrator, the editor or
    // one of `members`.
    std::string passwordOf(const std::string& user) const {
        if (user == adminUser) {
            return adminPassword;
        }
        if (user == editorUser) {
            return editorPassword;
        }
        const auto found = members.find(user);
        return found == members.end() ? std::string() : found->second;
    }

    // The template file ExpressionEngine keeps for group/name of a type's extension.
    std::string templateFile(const std::string& group, const std::string& fileName) const {
        return templatesFolder() + "/" + group + ".group/" + fileName;
    }
    // The folder of the site's template files (its groups' folders, _partials, _variables).
    std::string templatesFolder() const { return siteDir + "/system/user/templates/default_site"; }

    // Runs a script of statements of any length in the site's database (test set-up only:
    // a generated site); its output, "" when all went well.
    std::string sqlScript(const std::string& script) const {
        char path[] = "/tmp/quillet-real-sql-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0) {
            return "no file for the script";
        }
        ::close(fd);
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << script; }
        const std::string command = "mariadb --no-defaults --socket='" + dbSocket +
                                    "' -N -B -u root '" + dbName + "' < '" + path + "' 2>&1";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
                out.append(buffer, n);
            }
            ::pclose(pipe);
        }
        ::unlink(path);
        return out;
    }

    // Runs one statement in the site's database (test set-up only: ending sessions).
    std::string sql(const std::string& statement) const {
        const std::string command = "mariadb --no-defaults --socket='" + dbSocket +
                                    "' -N -B -u root '" + dbName + "' -e \"" + statement +
                                    "\" 2>&1";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
                out.append(buffer, n);
            }
            ::pclose(pipe);
        }
        return out;
    }
};

// Settings added to the site's config.php for one test, taken back when it ends.
class SiteConfigOverride {
  public:
    SiteConfigOverride(const RealSite& site, const std::map<std::string, std::string>& items)
        : path_(site.siteDir + "/system/user/config/config.php") {
        original_ = readWholeFile(path_);
        std::string text = original_.value_or("");
        // The file may end in a comment without a line break.
        text += "\n";
        for (const auto& [key, value] : items) {
            text += "$config['" + key + "'] = '" + value + "';\n";
        }
        EXPECT_TRUE(writeWholeFile(path_, text)) << path_;
    }
    ~SiteConfigOverride() {
        if (original_) {
            writeWholeFile(path_, *original_);
        }
    }
    SiteConfigOverride(const SiteConfigOverride&) = delete;
    SiteConfigOverride& operator=(const SiteConfigOverride&) = delete;

  private:
    static bool writeWholeFile(const std::string& path, const std::string& text) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        return static_cast<bool>(file);
    }

    std::string path_;
    std::optional<std::string> original_;
};

#define QUILLET_REQUIRE_REAL_SITE(site)                                                            \
    auto site##_found = RealSite::fromEnvironment();                                               \
    if (!site##_found) {                                                                           \
        GTEST_SKIP() << "no real site: run through tests/real/run.sh";                             \
    }                                                                                              \
    const RealSite& site = *site##_found

// A control-panel session of one member, cookies and token kept as a browser keeps
// them; module commands go out as the client sends them.
class CPSession {
  public:
    // `from`: the loopback address the session's requests come from (127.0.0.1 unless
    // told), for the tests of what the site binds to a client's address.
    explicit CPSession(const RealSite& site, const std::string& from = {})
        : site_(site), client_(hostOf(site.url)) {
        client_.set_follow_location(false);
        client_.set_read_timeout(60);
        if (!from.empty()) {
            client_.set_interface(from);
        }
    }

    // Logs in through the control panel's own form; true when a session came back
    // (for a member with two-factor login, one that still owes its code:
    // giveSecondFactor gives it).
    bool logIn(const std::string& user, const std::string& password) {
        auto page = get("/admin.php?/cp/login");
        if (!page || page->status != 200) {
            return false;
        }
        std::optional<std::string> token = csrfTokenOf(page->body);
        if (!token) {
            return false;
        }
        const std::string body = "username=" + urlEncodedString(user) +
                                 "&password=" + urlEncodedString(password) +
                                 "&csrf_token=" + *token + "&return_path=&after=";
        auto answer = post("/admin.php?/cp/login/authenticate", body);
        if (!answer || answer->status != 302 ||
            answer->get_header_value("Location").find("homepage") == std::string::npos) {
            return false;
        }
        // A login that owes its two-factor step is sent on to the pages of that step.
        auto home = get("/admin.php?/cp/homepage");
        for (int hops = 0; home && home->status == 302 && hops < 4; ++hops) {
            std::string next = home->get_header_value("Location");
            if (const std::size_t scheme = next.find("://"); scheme != std::string::npos) {
                const std::size_t path = next.find('/', scheme + 3);
                next = path == std::string::npos ? "/" : next.substr(path);
            }
            home = get(next.starts_with("/") ? next : "/" + next);
        }
        token = home ? csrfTokenOf(home->body) : std::nullopt;
        if (!token) {
            return false;
        }
        xid_ = *token;
        return true;
    }

    // Posts the control panel's two-factor form with `code`, as a browser does; true when
    // the control panel then serves its home page.
    bool giveSecondFactor(const std::string& code) {
        auto page = get("/admin.php?/cp/login/mfa");
        std::smatch returnPath;
        const std::optional<std::string> token = page ? csrfTokenOf(page->body) : std::nullopt;
        if (!token || !std::regex_search(page->body, returnPath,
                                         std::regex(R"re(name="return_path" value="([^"]*)")re"))) {
            return false;
        }
        auto answer =
            post("/admin.php?/cp/login/mfa",
                 "return_path=" + urlEncodedString(returnPath[1].str()) +
                     "&after=&csrf_token=" + *token + "&mfa_code=" + urlEncodedString(code));
        auto home = get("/admin.php?/cp/homepage");
        return answer && answer->status == 302 && home && home->status == 200;
    }

    httplib::Result get(const std::string& path) {
        auto result = client_.Get(path, headers());
        keepCookies(result);
        return result;
    }
    httplib::Result post(const std::string& path, const std::string& body) {
        auto result = client_.Post(path, headers(), body, "application/x-www-form-urlencoded");
        keepCookies(result);
        return result;
    }

    // What a save in the control panel's template editor came to: saved (the editor's
    // redirect after a save), or refused by the add-on (the form again, with its message
    // and the text kept in it), and the digest of the text the form was opened on, which
    // the page carries beside the text (quillet_base).
    struct EditorSave {
        bool saved = false;
        bool refused = false;
        std::string base;
        std::string page; // the page the post was answered with (a refusal's form)
    };

    // Changes a template's text in ExpressionEngine's own template editor, as a colleague
    // would: its form as the page has it, the text replaced, saved.
    EditorSave saveInTemplateEditor(long long id, const std::string& text) {
        return saveInEditor("design/template/edit/" + std::to_string(id),
                            {"template_data=" + text, "submit=finish"}, "template_data", text);
    }
    bool editInTemplateEditor(long long id, const std::string& text) {
        return saveInTemplateEditor(id, text).saved;
    }
    // The same in the editors of snippets and global variables.
    EditorSave saveInSnippetEditor(long long id, const std::string& text) {
        return saveInEditor("design/snippets/edit/" + std::to_string(id),
                            {"snippet_contents=" + text}, "snippet_contents", text);
    }
    EditorSave saveInVariableEditor(long long id, const std::string& text) {
        return saveInEditor("design/variables/edit/" + std::to_string(id),
                            {"variable_data=" + text}, "variable_data", text);
    }

    // An editor's form opened now, to be posted later (a browser tab left open).
    struct OpenForm {
        std::string action;
        std::string page;
    };
    std::optional<OpenForm> openEditor(const std::string& action) {
        auto form = get("/admin.php?/cp/" + action);
        if (!form || form->status != 200) {
            return std::nullopt;
        }
        return OpenForm{action, form->body};
    }
    // Posts an opened form with `fields` (NAME=VALUE) replacing the page's values; the
    // text `text` of the field `textField` is the one looked for in a refusal.
    EditorSave postEditor(const OpenForm& form, const std::vector<std::string>& fields,
                          const std::string& textField, const std::string& text) {
        EditorSave outcome;
        std::smatch base;
        if (std::regex_search(form.page, base,
                              std::regex(R"re(name="quillet_base" value="([0-9a-f]{64})")re"))) {
            outcome.base = base[1].str();
        }
        Subprocess::Options options;
        options.arguments = {"php", std::string(QUILLET_SOURCE_DIR) + "/scripts/real-site/form.php",
                             "body", form.action};
        options.arguments.insert(options.arguments.end(), fields.begin(), fields.end());
        options.standardInput = Subprocess::Stream::Pipe;
        options.standardOutput = Subprocess::Stream::Pipe;
        std::unique_ptr<Subprocess> php = Subprocess::start(options);
        if (!php) {
            return outcome;
        }
        php->writeToStandardInput(form.page);
        php->closeStandardInput();
        const std::string body = php->readStandardOutput(std::chrono::seconds(30));
        if (php->wait() != 0 || body.empty()) {
            return outcome;
        }
        auto saved = post("/admin.php?/cp/" + form.action, body);
        if (!saved) {
            return outcome;
        }
        outcome.page = saved->body;
        outcome.saved = saved->status == 302;
        outcome.refused =
            saved->status == 200 &&
            saved->body.find("Not saved: changed since you opened it") != std::string::npos &&
            saved->body.find("name=\"" + textField + "\"") != std::string::npos &&
            saved->body.find(">" + htmlEscaped(text) + "</textarea>") != std::string::npos;
        return outcome;
    }

    // Makes a template in the control panel's Template Manager, as its form does; true when
    // the control panel made it.
    bool createInTemplateManager(const std::string& group, const std::string& name) {
        const std::optional<OpenForm> form = openEditor("design/template/create/" + group);
        if (!form) {
            return false;
        }
        const EditorSave made = postEditor(
            *form,
            {"template_name=" + name, "template_type=webpage", "template_id=", "submit=finish"},
            "template_data", "");
        return made.saved;
    }
    // Deletes a template in the control panel's Template Manager (its list's bulk action).
    bool deleteInTemplateManager(const std::string& group, long long id) {
        auto answer = post("/admin.php?/cp/design/manager/" + group,
                           "csrf_token=" + xid_ +
                               "&bulk_action=remove&selection%5B%5D=" + std::to_string(id));
        return answer && answer->status == 302;
    }

    static std::string moduleURL(const std::string& command) {
        return "/admin.php?S=0&C=modules&M=quillet&P=" + command;
    }
    // A reading command: its answer, or null when none was JSON.
    nlohmann::json read(const std::string& command, const std::string& query = {}) {
        return answerOf(get(moduleURL(command) + query));
    }
    // A changing command with the envelope written raw, as the client sends it.
    nlohmann::json change(const std::string& command, nlohmann::json data,
                          std::optional<std::string> xid = std::nullopt) {
        data["command"] = command;
        return answerOf(
            post(moduleURL("api"), "XID=" + xid.value_or(xid_) + "&data=" + data.dump()));
    }
    nlohmann::json answerOf(const httplib::Result& result) {
        if (!result) {
            return nullptr;
        }
        auto answer = nlohmann::json::parse(result->body, nullptr, false);
        if (answer.is_discarded()) {
            return nullptr;
        }
        if (answer.contains("XID") && answer["XID"].is_string() &&
            !answer["XID"].get<std::string>().empty()) {
            xid_ = answer["XID"];
        }
        return answer;
    }

    // The id of the group of that name, or 0.
    long long groupID(const std::string& name) {
        for (const auto& group : read("list_groups").value("groups", nlohmann::json::array())) {
            if (group.value("name", "") == name) {
                return group.value("id", 0LL);
            }
        }
        return 0;
    }
    // The template record of group/name, or null.
    nlohmann::json templateRecord(const std::string& group, const std::string& name) {
        const long long id = groupID(group);
        if (id == 0) {
            return nullptr;
        }
        auto templates = read("list_templates_for_group", "&group_id=" + std::to_string(id));
        const nlohmann::json records = templates.value("templates", nlohmann::json::object());
        for (const auto& [key, record] : records.items()) {
            if (record.value("name", "") == name) {
                return record;
            }
        }
        return nullptr;
    }

    const std::string& xid() const { return xid_; }

  private:
    static std::string hostOf(const std::string& url) { return url; }

    EditorSave saveInEditor(const std::string& action, const std::vector<std::string>& fields,
                            const std::string& textField, const std::string& text) {
        auto page = get("/admin.php?/cp/" + action);
        if (!page || page->status != 200) {
            EditorSave unopened; // neither saved nor refused; the page says why
            unopened.page = page ? "the form's page: HTTP " + std::to_string(page->status) +
                                       ": " + page->body.substr(0, 600)
                                 : "the form's page: " + httplib::to_string(page.error());
            return unopened;
        }
        return postEditor(OpenForm{action, page->body}, fields, textField, text);
    }

    // As htmlspecialchars() writes a text into a page.
    static std::string htmlEscaped(const std::string& text) {
        std::string out;
        for (const char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#039;";
                break;
            default:
                out += c;
            }
        }
        return out;
    }

    static std::optional<std::string> csrfTokenOf(const std::string& page) {
        std::smatch match;
        if (!std::regex_search(page, match,
                               std::regex(R"re(name="csrf_token" value="([0-9a-f]+)")re"))) {
            return std::nullopt;
        }
        return match[1].str();
    }

    httplib::Headers headers() const {
        // Not the client's own user agent, so the sessions of the two can be told apart.
        httplib::Headers h{{"User-Agent", "quillet-real-site-tests"}};
        std::string cookie;
        for (const auto& [name, value] : cookies_) {
            cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
        }
        if (!cookie.empty()) {
            h.emplace("Cookie", cookie);
        }
        return h;
    }
    void keepCookies(const httplib::Result& result) {
        if (!result) {
            return;
        }
        for (std::size_t i = 0; i < result->get_header_value_count("Set-Cookie"); ++i) {
            const std::string cookie = result->get_header_value("Set-Cookie", i);
            const std::string pair = cookie.substr(0, cookie.find(';'));
            const std::size_t eq = pair.find('=');
            if (eq != std::string::npos) {
                cookies_[pair.substr(0, eq)] = pair.substr(eq + 1);
            }
        }
    }

    const RealSite& site_;
    httplib::Client client_;
    std::map<std::string, std::string> cookies_;
    std::string xid_;
};

// The text of a JSON answer's data as bytes ("data" is Base64).
inline std::string decodedData(const nlohmann::json& record) {
    const auto bytes = dataFromBase64String(record.value("data", std::string()));
    return std::string(bytes.begin(), bytes.end());
}

// A text as a save sends it (Base64).
inline std::string encoded(const std::string& text) {
    return base64EncodedString(bytesFromString(text));
}

// As PHP's hash('sha256', ...) writes it: what a save names as the text it built on.
inline std::string digestOf(const std::string& text) {
    return hexDigest(sha256(text));
}

inline std::string fileText(const std::string& path) {
    return readWholeFile(path).value_or(std::string("<missing>"));
}

inline std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The rows of a query's answer (RealSite::sql), each a list of its tab-separated columns.
inline std::vector<std::vector<std::string>> rowsOf(const std::string& output) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> columns;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
             start = tab + 1) {
            columns.push_back(line.substr(start, tab - start));
        }
        columns.push_back(line.substr(start));
        rows.push_back(std::move(columns));
    }
    return rows;
}

inline long long memberID(const RealSite& site, const std::string& username) {
    const auto rows =
        rowsOf(site.sql("SELECT member_id FROM exp_members WHERE username = '" + username + "'"));
    return rows.size() == 1 ? std::stoll(rows[0][0]) : 0;
}

// Every change of one template's text, in the order the database made them: a trigger
// writes the text replaced and the text that replaced it into a table of its own. A
// change of another column (the front end's hit count) is not a change of the text.
class TextChangeLog {
  public:
    TextChangeLog(const RealSite& site, long long templateID) : site_(site) {
        drop();
        EXPECT_EQ(site_.sql("CREATE TABLE quillet_text_changes (seq INT AUTO_INCREMENT PRIMARY "
                            "KEY, old_text MEDIUMTEXT, new_text MEDIUMTEXT) ENGINE=InnoDB"),
                  "");
        EXPECT_EQ(site_.sql("CREATE TRIGGER quillet_log_text_changes AFTER UPDATE ON exp_templates "
                            "FOR EACH ROW INSERT INTO quillet_text_changes (old_text, new_text) "
                            "SELECT OLD.template_data, NEW.template_data FROM DUAL WHERE "
                            "NEW.template_id = " +
                            std::to_string(templateID) +
                            " AND NOT (OLD.template_data <=> NEW.template_data)"),
                  "");
    }
    ~TextChangeLog() { drop(); }
    TextChangeLog(const TextChangeLog&) = delete;
    TextChangeLog& operator=(const TextChangeLog&) = delete;

    struct Change {
        std::string replaced, text;
    };
    std::vector<Change> changes() const {
        std::vector<Change> changes;
        for (const auto& row : rowsOf(site_.sql(
                 "SELECT HEX(old_text), HEX(new_text) FROM quillet_text_changes ORDER BY seq"))) {
            changes.push_back({fromHex(row.at(0)), fromHex(row.size() > 1 ? row[1] : "")});
        }
        return changes;
    }

  private:
    void drop() {
        site_.sql("DROP TRIGGER IF EXISTS quillet_log_text_changes");
        site_.sql("DROP TABLE IF EXISTS quillet_text_changes");
    }
    const RealSite& site_;
};

// The revisions the site keeps of a template: who made each, and its text.
struct Revision {
    long long author = 0;
    std::string text;
    bool operator==(const Revision& other) const {
        return author == other.author && text == other.text;
    }
    bool operator<(const Revision& other) const {
        return author != other.author ? author < other.author : text < other.text;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Revision& revision) {
    return out << "{" << revision.author << ", " << nlohmann::json(revision.text).dump() << "}";
}

inline std::vector<Revision> revisionsOf(const RealSite& site, long long id) {
    std::vector<Revision> revisions;
    for (const auto& row :
         rowsOf(site.sql("SELECT item_author_id, HEX(item_data), item_table, item_field FROM "
                         "exp_revision_tracker WHERE item_id = " +
                         std::to_string(id) + " ORDER BY tracker_id"))) {
        EXPECT_EQ(row.size(), 4U);
        if (row.size() == 4) {
            EXPECT_EQ(row[2], "exp_templates");
            EXPECT_EQ(row[3], "template_data");
            revisions.push_back({std::stoll(row[0]), fromHex(row[1])});
        }
    }
    return revisions;
}

// The control panel's two-factor code for a secret at a time (RFC 6238 as ExpressionEngine
// 7 checks it: HMAC-SHA1 over 30-second periods, six digits). Its secret is the member's
// unique_id followed by their backup_mfa_code.
inline std::string secondFactorCode(const std::string& secret, std::time_t at) {
    QByteArray counter(8, '\0');
    std::uint64_t period = static_cast<std::uint64_t>(at) / 30;
    for (int i = 7; i >= 0; --i, period >>= 8) {
        counter[i] = static_cast<char>(period & 0xFF);
    }
    const QByteArray hash = QMessageAuthenticationCode::hash(
        counter, QByteArray(secret.data(), static_cast<qsizetype>(secret.size())),
        QCryptographicHash::Sha1);
    const int offset = hash[19] & 0x0F;
    const std::uint32_t number = (static_cast<std::uint32_t>(hash[offset] & 0x7F) << 24) |
                                 (static_cast<std::uint32_t>(hash[offset + 1] & 0xFF) << 16) |
                                 (static_cast<std::uint32_t>(hash[offset + 2] & 0xFF) << 8) |
                                 static_cast<std::uint32_t>(hash[offset + 3] & 0xFF);
    std::string code = std::to_string(number % 1000000);
    return std::string(6 - code.size(), '0') + code;
}

// A member's two-factor login switched on for one test (ExpressionEngine 7 asks for the
// code of every member who has it on), and off again at its end.
class SecondFactor {
  public:
    SecondFactor(const RealSite& site, std::string user) : site_(site), user_(std::move(user)) {
        EXPECT_EQ(site_.sql("UPDATE exp_members SET enable_mfa = 'y', backup_mfa_code = "
                            "'quillet-test' WHERE username = '" +
                            user_ + "'"),
                  "");
        const auto rows = rowsOf(site_.sql(
            "SELECT unique_id, backup_mfa_code FROM exp_members WHERE username = '" + user_ + "'"));
        EXPECT_EQ(rows.size(), 1U);
        if (rows.size() == 1 && rows[0].size() == 2) {
            secret_ = rows[0][0] + rows[0][1];
        }
    }
    ~SecondFactor() {
        site_.sql("UPDATE exp_members SET enable_mfa = 'n', backup_mfa_code = '' WHERE "
                  "username = '" +
                  user_ + "'");
        forgetWrongCodes();
    }
    SecondFactor(const SecondFactor&) = delete;
    SecondFactor& operator=(const SecondFactor&) = delete;

    // The code of now, from a period with time left (a code a few seconds before its
    // period ends could reach the site after it).
    std::string code() const {
        while (std::time(nullptr) % 30 > 25) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return secondFactorCode(secret_, std::time(nullptr));
    }
    // A code that is not the one of now (nor of the periods beside it).
    std::string wrongCode() const {
        const std::time_t now = std::time(nullptr);
        std::string wrong = "000000";
        while (wrong == secondFactorCode(secret_, now) ||
               wrong == secondFactorCode(secret_, now - 30) ||
               wrong == secondFactorCode(secret_, now + 30)) {
            wrong[5] = static_cast<char>(wrong[5] + 1);
        }
        return wrong;
    }
    // A wrong code counts toward the member's lockout, as a wrong password does.
    void forgetWrongCodes() const {
        site_.sql("DELETE FROM exp_password_lockout WHERE username = '" + user_ + "'");
    }

  private:
    const RealSite& site_;
    std::string user_;
    std::string secret_;
};

} // namespace quillet::test
