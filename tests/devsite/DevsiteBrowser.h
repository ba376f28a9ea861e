#pragma once

// A small browser for the devsite tests: plain cpp-httplib with its own cookie jar,
// following the control panel's routes to the login page by hand so that each hop
// can be counted, and sending module commands in both URL forms.

#include "DevsiteProcess.h"
#include "model/base/SharedUtilities.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>

namespace quillet::test {

class DevsiteBrowser {
  public:
    explicit DevsiteBrowser(const DevsiteProcess& site) : client_("127.0.0.1", site.port()) {
        client_.set_connection_timeout(5);
        client_.set_read_timeout(30);
    }

    httplib::Result get(const std::string& path, bool withCookies = true) {
        return client_.Get(path.c_str(), headers(withCookies));
    }
    httplib::Result post(const std::string& path, const std::string& body) {
        return client_.Post(path.c_str(), headers(true), body, "application/x-www-form-urlencoded");
    }

    // GET of the control-panel URL, following redirects, "Refresh" headers and
    // redirect pages to the login page; `hops` counts them. Keeps the page's XID and
    // form target.
    std::optional<std::string> loginPage(int* hops = nullptr) {
        std::string path = "/admin.php";
        int followed = 0;
        for (int i = 0; i < 20; ++i) {
            auto page = get(path, false);
            if (!page) {
                return std::nullopt;
            }
            if (page->status == 302) {
                path = page->get_header_value("Location");
            } else if (page->has_header("Refresh")) {
                std::string refresh = page->get_header_value("Refresh");
                path = refresh.substr(refresh.find("url=") + 4);
            } else if (page->body.find("<title>Redirect</title>") != std::string::npos) {
                path = path.substr(0, path.find('?')) + "/login";
            } else {
                if (hops) {
                    *hops = followed;
                }
                // The page's cookies stay, as a browser keeps them (a token cookie).
                keepCookies(*page);
                std::smatch match;
                if (std::regex_search(
                        page->body, match,
                        std::regex(R"re(name="(?:XID|csrf_token)" value="([^"]*)")re"))) {
                    xid_ = match[1];
                }
                if (std::regex_search(page->body, match,
                                      std::regex(R"re(<form action="([^"]*)" method="post")re"))) {
                    action_ = std::regex_replace(match[1].str(), std::regex("&amp;"), "&");
                }
                return page->body;
            }
            ++followed;
        }
        return std::nullopt;
    }

    // Posts the login form as the client does; true when a session came back. The
    // page that a redirect answer leads to is fetched without cookies.
    bool login(const std::string& username, const std::string& password) {
        std::string body = "username=" + urlEncodedString(username) +
                           "&password=" + urlEncodedString(password) + "&XID=" + xid_ +
                           "&cookie_consent=y";
        auto answer = post(action_, body);
        if (!answer) {
            return false;
        }
        keepCookies(*answer);
        std::string next;
        if (answer->status == 302) {
            next = answer->get_header_value("Location");
            auto home = get(next, false);
            if (!home || home->status != 200) {
                return false;
            }
        } else if (answer->has_header("Refresh")) {
            std::string refresh = answer->get_header_value("Refresh");
            next = refresh.substr(refresh.find("url=") + 4);
        }
        std::smatch match;
        if (!std::regex_search(next, match, std::regex("[?&]S=([0-9a-f]+)"))) {
            return false;
        }
        session_ = match[1];
        return cookies_["exp_sessionid"] == session_;
    }

    bool logIn(const std::string& username, const std::string& password) {
        return loginPage().has_value() && login(username, password);
    }

    std::string moduleURL(const std::string& command) const {
        return eeVersion_ == 1
                   ? "/admin.php?S=" + session_ + "&C=modules&M=quillet&P=" + command
                   : "/admin.php?S=" + session_ +
                         "&D=cp&C=addons_modules&M=show_module_cp&module=quillet&method=" + command;
    }

    // A reading command; `query` is appended as it is ("&template_id=5").
    httplib::Result moduleGet(const std::string& command, const std::string& query = {}) {
        return get(moduleURL(command) + query);
    }
    // A changing command with the envelope written raw, as the client sends it.
    httplib::Result modulePost(nlohmann::json envelope, const std::string& command) {
        envelope["command"] = command;
        return post(moduleURL("api"), "XID=" + xid_ + "&data=" + envelope.dump());
    }

    // The answer's JSON; remembers its XID as the client does.
    nlohmann::json answerOf(const httplib::Result& result) {
        if (!result) {
            return nullptr;
        }
        nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
        if (answer.is_discarded()) {
            return nullptr;
        }
        if (answer.contains("XID")) {
            xid_ = answer["XID"].get<std::string>();
        }
        return answer;
    }
    nlohmann::json getJSON(const std::string& command, const std::string& query = {}) {
        return answerOf(moduleGet(command, query));
    }
    nlohmann::json postJSON(const std::string& command, nlohmann::json data) {
        return answerOf(modulePost(std::move(data), command));
    }

    const std::string& xid() const { return xid_; }
    void setXID(std::string xid) { xid_ = std::move(xid); }
    const std::string& action() const { return action_; }
    const std::string& session() const { return session_; }
    void setEEVersion(int version) { eeVersion_ = version; }

  private:
    void keepCookies(const httplib::Response& answer) {
        for (std::size_t i = 0; i < answer.get_header_value_count("Set-Cookie"); ++i) {
            std::string cookie = answer.get_header_value("Set-Cookie", i);
            std::string pair = cookie.substr(0, cookie.find(';'));
            std::size_t eq = pair.find('=');
            cookies_[pair.substr(0, eq)] = pair.substr(eq + 1);
        }
    }

    httplib::Headers headers(bool withCookies) const {
        httplib::Headers h{{"User-Agent", "Quillet"}};
        if (withCookies && !cookies_.empty()) {
            std::string line;
            for (const auto& [name, value] : cookies_) {
                line += (line.empty() ? "" : "; ") + name + "=" + value;
            }
            h.emplace("Cookie", line);
        }
        return h;
    }

    httplib::Client client_;
    std::map<std::string, std::string> cookies_;
    std::string xid_;
    std::string action_;
    std::string session_;
    int eeVersion_ = 2;
};

// The login page is recognised by this pattern (type before name, one line).
inline bool looksLikeLoginPage(const std::string& text) {
    return std::regex_search(
        text, std::regex(R"re(type=('|")password('|")(.*)name=('|")password('|"))re"));
}

} // namespace quillet::test
