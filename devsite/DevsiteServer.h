#pragma once

// The HTTP side of the stand-in site: the control panel's login (its routes to the
// login page, the form, the session), the module's URLs with their XIDs, and the
// steering endpoints under /_devsite/ that tests use to look inside and to inject
// faults. Everything the handlers share sits under one mutex; cpp-httplib serves
// requests on a pool of threads.
//
// Steering (JSON in and out):
//   GET  /_devsite/state      groups, templates (plain-text data and settings),
//                             snippets, variables, default group, users, "sessions",
//                             "settings"
//   GET  /_devsite/log        [{"seq","command","method","data","status","outcome"}, ...];
//                             outcome: ok, "refused: <error>", stale_xid, login_page,
//                             redirect_loop, modules_page, "fault: <mode>"; a command
//                             answered also has "answer_ms", the milliseconds its answer
//                             took to make (the site's own share of a request's time)
//   POST /_devsite/log/clear
//   POST /_devsite/seed       replaces the site (same shape as the seed file)
//   POST /_devsite/control    any of:
//     "expire_sessions": true
//     "fail": {"command" (default "*": any), "count" (default 1), "mode": 403 | 500 |
//              invalid_json | leading_newline_json | drop | delay | drip | answer |
//              deep_json | endless | redirect, and the mode's own keys}
//             (or an array of them; null or [] clears). The command may also be "login"
//             (the login form's POST) or "login_page" (a GET of a control-panel page).
//             403, 500, invalid_json, drop, answer, deep_json, endless and redirect do
//             not carry the command out; leading_newline_json, delay, drip and
//             lost_answer do.
//               lost_answer: carried out, then the connection closes before the answer
//               delay: "delay_ms" before the command is carried out
//               drip: the answer one byte every "interval_ms" (default 400)
//               answer: "status" (default 200), "body" or "body_base64",
//                       "content_type" (default JSON), "headers" {name: value}
//               deep_json: {"success":false,"x":[[[...]]]} nested "depth" levels
//               endless: a body of "[" that never ends
//               redirect: "status" (default 307) to "location"
//     "edit": {"template": "group/name" | "snippet": name | "variable": name, "text"}
//             (or an array of them): a colleague's change in the control panel, now
//     "edit_before": {"command", and an "edit"'s keys} (or an array of them): that change
//             made the next time the command arrives, just before it is carried out (a
//             change that lands between a client's expectation and its write); null or []
//             clears
//     "conditional_saves": bool  saves take "expected_sha256" and answer a conflict
//             (default true); off, the module is one of before, which ignores it
//     "unset_type": bool  the site has the template type "unset" (default true); off, it
//             has ExpressionEngine's types only, and status lists them so
//     "modules_page": bool        every module command shows the module list
//     "filesync": bool, "is_admin": bool or null (null: the user's own flag)
//     "module_version": text, "ee_version": 1 | 2 (also resets the module version to
//             that generation's: 1.1 or 1.3, unless given in the same request)
//     "login_route": direct | redirect | refresh | redirect_page, "hops": 1-50
//     "refresh_body": blank | login_page   what each "Refresh" answer shows
//     "login_answer": redirect | refresh
//     "lapsed": login_page | redirect_loop what a module call without a session gets
//     "login_form": normal | upper_post | none | no_xid | csrf_token (the token named
//             csrf_token and tied to the login page's exp_csrf_token cookie)
//     "favicon": small | large | none   the site's icon: 16 or 64 pixels, or none
//     "icon_link": bool                  the front page links its icon (a bare file
//                                        name) or names none (/favicon.ico is used)
//     "browser_login": bool             the module answers browser_login with a one-time
//                                        address that logs a browser in (default true)
//     "sites": [{"short_name", "label"}, ...]  more sites of a multi-site install beside
//             the seed's own (null or [] for none): status lists them all, switch_site
//             makes one the session's (its label and short name are what status then
//             says); every site shows the same templates
//
// The site itself: GET / (its front page), /favicon.png and /favicon.ico (its icon).
//   A request with an unknown key or a bad value is refused (400) and changes nothing.

#include "DevsitePages.h"
#include "DevsiteSite.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <httplib.h>
#include <initializer_list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillet::devsite {

// XIDs are single-use; a bounded ring of the newest ones is valid, as the control
// panel keeps only recent ones.
class XIDRing {
  public:
    explicit XIDRing(std::size_t capacity) : capacity_(capacity) {}
    void add(const std::string& xid);
    // True once for an XID of the ring; it is then used up.
    bool consume(const std::string& xid);

  private:
    std::size_t capacity_;
    std::deque<std::string> order_;
    std::unordered_set<std::string> live_;
};

struct DevsiteSession {
    std::string username;
    XIDRing xids{64};
};

// A site of the install beside the seed's own ("sites" steering).
struct DevsiteOtherSite {
    std::string shortName;
    std::string label;
};

// A fault to inject into the answers to one command (or to every command, "*").
struct FailRule {
    std::string command;
    int remaining = 1;
    std::string mode; // see the "fail" control above
    int delayMs = 0;
    int intervalMs = 400;
    int status = 0; // 0: the mode's own
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    int depth = 0;
    std::string location;
    nlohmann::json description; // as given, for the settings answer
};

struct Steering {
    std::string loginRoute = "redirect"; // direct, redirect, refresh, redirect_page
    int hops = 1;
    std::string refreshBody = "blank";    // blank, login_page: what a "Refresh" answer shows
    std::string loginAnswer = "redirect"; // redirect, refresh
    std::string lapsed = "login_page";    // login_page, redirect_loop
    LoginFormStyle loginForm = LoginFormStyle::Normal;
    bool modulesPage = false;
    std::optional<bool> isAdmin;   // overrides the user's own flag when set
    std::string favicon = "small"; // small, large, none
    bool iconLink = true;
    // Whether the module answers "browser_login" with a one-time address that logs a
    // browser in (as the real add-on does); off, it is an unknown command.
    bool browserLogin = true;
    std::vector<DevsiteOtherSite> otherSites;
};

class DevsiteServer {
  public:
    explicit DevsiteServer(DevsiteSite site);
    DevsiteServer(const DevsiteServer&) = delete;
    DevsiteServer& operator=(const DevsiteServer&) = delete;

    // Binds 127.0.0.1 on the port (0: any free one); the bound port, or -1.
    int bind(int port);
    // Serves until stop(); false when serving could not start.
    bool listen();
    void stop();

  private:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/html; charset=utf-8";
        httplib::Headers headers;
        bool drop = false;    // close the connection before the body
        int dripMs = 0;       // send the body one byte at a time, this far apart
        bool endless = false; // a body that never ends
    };
    struct ModuleCall {
        int urlGeneration = 0; // 2: D=cp&C=addons_modules form, 1: C=modules&M=quillet form
        std::string method;    // GET or POST
        std::string command;
        nlohmann::json data = nlohmann::json::object();
        bool dataReadable = true;
        std::string xid; // POST only
        // The site of a multi-site install the control panel's cookie names (1: the
        // seed's own).
        long long siteID = 1;
        // Cookies the answer sets.
        std::vector<std::string> setCookies;
    };

    using BodyHandler =
        std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;
    // Runs a handler; an exception becomes a 500 answer and a line on standard error.
    static void run(const BodyHandler& handler, const httplib::Request& req,
                    const std::string& body, httplib::Response& res);

    void handleControlPanel(const httplib::Request& req, const std::string& body,
                            httplib::Response& res);
    void handleModule(const httplib::Request& req, const std::string& body,
                      const std::map<std::string, std::string>& query, Reply& reply);
    // `tokenCookie`: the visitor's "exp_csrf_token" cookie, which the csrf_token form
    // style requires to match the posted token.
    void handleLogin(const std::string& body, const std::string& tokenCookie, Reply& reply);
    void handlePage(const httplib::Request& req, const std::map<std::string, std::string>& query,
                    Reply& reply);
    void handleFavicon(httplib::Response& res);

    // The answer a hostile fault gives instead of the command's (nullopt: the mode is
    // no such fault).
    static std::optional<Reply> hostileReply(const FailRule& fault);
    // Under the lock.
    Reply loginPageReply(const std::string& message = {});
    std::string loginTarget(int hop) const;
    bool sessionIsValid(const httplib::Request& req, const std::string& sessionID) const;
    // Refuses a command the client's table does not have, or a changing one sent as GET,
    // as the add-on does; else carries it out.
    nlohmann::json runModuleCommand(ModuleCall& call, const std::string& sessionID,
                                    std::string& outcome);
    // The session's commands here, the site's content commands by DevsiteSite.
    nlohmann::json carryOutCommand(const EEModuleCommand& command, ModuleCall& call,
                                   const std::string& sessionID);
    std::string newToken();
    void openSession(const std::string& sessionID, const std::string& username);
    // A browser opening a one-time login address: a session of its own and the home page,
    // or the login page when the address is unknown, used or lapsed.
    void openControlPanel(const std::string& token, Reply& reply);
    // `size` is roughly what the entry holds (the request body), for the log's bound.
    // The entry's "seq".
    long long record(const ModuleCall& call, int status, const std::string& outcome,
                     std::size_t size = 0);
    // Notes on the entry how long the answer took to make (command and JSON text).
    void recordAnswerTime(long long seq, std::chrono::steady_clock::duration taken);
    std::optional<FailRule> takeFailure(const std::string& command);
    // The steering as a control request reads it, and a control request applied
    // (DevsiteSteering.cpp).
    nlohmann::json settingsJSON() const;
    nlohmann::json applyControl(const nlohmann::json& control, int& status);
    static bool oneOf(const std::string& value, std::initializer_list<const char*> choices);

    void send(httplib::Response& res, Reply reply);
    static void sendJSON(httplib::Response& res, int status, const nlohmann::json& body);

    httplib::Server server_;

    mutable std::mutex mutex_;
    DevsiteSite site_;
    Steering steering_;
    std::map<std::string, DevsiteSession> sessions_;
    std::deque<std::string> sessionOrder_; // oldest first
    XIDRing loginXIDs_{1024};
    // One-time browser login addresses: token -> user name and when it lapses.
    std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>>
        browserLogins_;
    std::vector<FailRule> failRules_;
    // "edit_before": command -> the edits waiting for it, in order.
    std::vector<std::pair<std::string, nlohmann::json>> editsBefore_;
    std::deque<nlohmann::json> log_;
    std::deque<std::size_t> logBytes_; // per entry, for the byte bound
    std::size_t logByteTotal_ = 0;
    long long logSeq_ = 0;
    long long logDropped_ = 0;
    std::mt19937_64 random_;
    std::atomic<bool> stopping_{false}; // ends dripping and endless answers
};

} // namespace quillet::devsite
