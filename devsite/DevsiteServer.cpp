#include "DevsiteServer.h"

#include "DevsiteJSON.h"
#include "DevsiteValues.h"

#include "model/base/EESettings.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEInterfaceProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace quillet::devsite {

using nlohmann::json;
using Query = std::map<std::string, std::string>;

namespace {

// Every kept-alive connection holds a worker while it is open, so the pool is sized
// for many clients at once rather than for the two cores.
constexpr std::size_t kWorkerThreads = 64;
// The log and the sessions are bounded so that long benchmarks do not grow the
// process without end: the oldest entries and sessions go first, as a real site's
// session clean-up would drop them.
constexpr std::size_t kLogCapacity = 20000;
constexpr std::size_t kLogByteCapacity = 256 * 1024 * 1024;
constexpr std::size_t kMaxSessions = 1000;
const char* const kJSONType = "application/json; charset=utf-8";

std::string dumped(const json& value) {
    return compactJSON(value);
}

// Decodes a form or query value the way PHP does: %XX and "+" for a space.
std::string formDecoded(std::string_view text) {
    // A literal "+" is a space; "%2B" decodes to "+" afterwards.
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return urlDecodedString(spaced);
}

Query parsePairs(std::string_view text) {
    Query pairs;
    while (!text.empty()) {
        std::size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            std::string key = formDecoded(pair.substr(0, eq));
            std::string value =
                eq == std::string_view::npos ? "" : formDecoded(pair.substr(eq + 1));
            pairs.insert_or_assign(std::move(key), std::move(value));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        text.remove_prefix(amp + 1);
    }
    return pairs;
}

std::string rawQuery(const httplib::Request& req) {
    std::size_t mark = req.target.find('?');
    return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

std::string valueOf(const Query& query, const std::string& key) {
    auto found = query.find(key);
    return found == query.end() ? std::string() : found->second;
}

// The control panel's choice of site of a multi-site install.
constexpr const char* kSiteCookie = "exp_cp_last_site_id";

std::optional<std::string> cookieValue(const httplib::Request& req, const std::string& name) {
    std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count; ++i) {
        std::string header = req.get_header_value("Cookie", i);
        std::string_view rest = header;
        while (!rest.empty()) {
            std::size_t semi = rest.find(';');
            std::string_view pair = rest.substr(0, semi);
            while (!pair.empty() && pair.front() == ' ') {
                pair.remove_prefix(1);
            }
            std::size_t eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
                return std::string(pair.substr(eq + 1));
            }
            if (semi == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(semi + 1);
        }
    }
    return std::nullopt;
}

// Counts the "/login" components that redirect pages appended to "/admin.php".
int appendedLoginComponents(const std::string& path) {
    const std::string base = "/admin.php";
    if (path.size() <= base.size()) {
        return 0;
    }
    return static_cast<int>((path.size() - base.size()) / std::string("/login").size());
}

} // namespace

bool DevsiteServer::oneOf(const std::string& value, std::initializer_list<const char*> choices) {
    return std::any_of(choices.begin(), choices.end(),
                       [&](const char* choice) { return value == choice; });
}

// --- XIDRing ---

void XIDRing::add(const std::string& xid) {
    order_.push_back(xid);
    live_.insert(xid);
    while (order_.size() > capacity_) {
        live_.erase(order_.front());
        order_.pop_front();
    }
}

bool XIDRing::consume(const std::string& xid) {
    return !xid.empty() && live_.erase(xid) > 0;
}

// --- server ---

DevsiteServer::DevsiteServer(DevsiteSite site)
    : site_(std::move(site)), random_(std::random_device{}()) {
    // The server owns and deletes the queue it gets here.
    server_.new_task_queue = [] {
        return std::make_unique<httplib::ThreadPool>(kWorkerThreads).release();
    };
    server_.set_keep_alive_max_count(1000000);
    server_.set_keep_alive_timeout(5);
    // Headers and body go out in separate writes; without this, delayed ACKs would
    // add tens of milliseconds to every answer.
    server_.set_tcp_nodelay(true);

    // Handlers get the body as a string of its own. POST bodies are read through a
    // content reader: cpp-httplib's own reading refuses a form-encoded body over 8 KB
    // with 413, and the module's POSTs are form-encoded whatever their size.
    auto get = [this](const std::string& pattern, BodyHandler handler) {
        server_.Get(pattern, [handler](const httplib::Request& req, httplib::Response& res) {
            run(handler, req, req.body, res);
        });
    };
    auto post = [this](const std::string& pattern, BodyHandler handler) {
        server_.Post(pattern, [handler](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
            std::string body;
            reader([&body](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
            run(handler, req, body, res);
        });
    };

    const std::string controlPanel = R"(/admin\.php(/login)*)";
    auto controlPanelHandler = [this](const httplib::Request& req, const std::string& body,
                                      httplib::Response& res) {
        handleControlPanel(req, body, res);
    };
    get(controlPanel, controlPanelHandler);
    post(controlPanel, controlPanelHandler);

    get("/", [this](const httplib::Request&, const std::string&, httplib::Response& res) {
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            reply.body = frontPage(site_.siteLabel(), steering_.iconLink ? "favicon.png" : "");
        }
        send(res, std::move(reply));
    });
    get(R"(/favicon\.(png|ico))", [this](const httplib::Request&, const std::string&,
                                         httplib::Response& res) { handleFavicon(res); });

    get("/_devsite/state",
        [this](const httplib::Request&, const std::string&, httplib::Response& res) {
            json state;
            {
                std::lock_guard lock(mutex_);
                state = site_.state();
                state["sessions"] = sessions_.size();
                state["settings"] = settingsJSON();
            }
            sendJSON(res, 200, state);
        });
    get("/_devsite/log",
        [this](const httplib::Request&, const std::string&, httplib::Response& res) {
            json entries = json::array();
            {
                std::lock_guard lock(mutex_);
                for (const json& entry : log_) {
                    entries.push_back(entry);
                }
            }
            sendJSON(res, 200, entries);
        });
    post("/_devsite/log/clear",
         [this](const httplib::Request&, const std::string&, httplib::Response& res) {
             {
                 std::lock_guard lock(mutex_);
                 log_.clear();
                 logBytes_.clear();
                 logByteTotal_ = 0;
             }
             sendJSON(res, 200, json{{"success", true}});
         });
    post("/_devsite/control",
         [this](const httplib::Request&, const std::string& body, httplib::Response& res) {
             json control = json::parse(body, nullptr, false);
             if (control.is_discarded() || !control.is_object()) {
                 sendJSON(res, 400,
                          json{{"success", false}, {"error", "the body must be a JSON object"}});
                 return;
             }
             int status = 200;
             json answer;
             {
                 std::lock_guard lock(mutex_);
                 answer = applyControl(control, status);
             }
             sendJSON(res, status, answer);
         });
    post("/_devsite/seed",
         [this](const httplib::Request&, const std::string& body, httplib::Response& res) {
             json seed = json::parse(body, nullptr, false);
             std::string error = "the body is not JSON";
             std::optional<DevsiteSite> site;
             if (!seed.is_discarded()) {
                 site = DevsiteSite::fromSeed(seed, error);
             }
             if (!site) {
                 sendJSON(res, 400, json{{"success", false}, {"error", error}});
                 return;
             }
             {
                 std::lock_guard lock(mutex_);
                 site_ = std::move(*site);
             }
             sendJSON(res, 200, json{{"success", true}});
         });
}

void DevsiteServer::run(const BodyHandler& handler, const httplib::Request& req,
                        const std::string& body, httplib::Response& res) {
    try {
        handler(req, body, res);
    } catch (const std::exception& e) {
        std::cerr << "quillet-devsite: request " << req.method << " " << req.path
                  << " failed: " << e.what() << std::endl;
        sendJSON(res, 500, json{{"success", false}, {"error", e.what()}});
    }
}

int DevsiteServer::bind(int port) {
    if (port == 0) {
        return server_.bind_to_any_port("127.0.0.1");
    }
    return server_.bind_to_port("127.0.0.1", port) ? port : -1;
}

bool DevsiteServer::listen() {
    return server_.listen_after_bind();
}

void DevsiteServer::stop() {
    stopping_ = true;
    server_.stop();
}

void DevsiteServer::sendJSON(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(dumped(body), kJSONType);
}

void DevsiteServer::send(httplib::Response& res, Reply reply) {
    if (reply.drop) {
        // The status line and headers go out, then the connection closes before the
        // promised body. A close with nothing sent at all would look like a stale
        // kept-alive connection, which curl silently retries on a new one.
        res.status = 200;
        res.set_content_provider(
            1024, kJSONType, [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    res.status = reply.status;
    for (auto& [name, value] : reply.headers) {
        res.headers.emplace(name, value);
    }
    if (reply.dripMs > 0 || reply.endless) {
        // Chunked, so that nothing tells the client how much is still to come. Ends when
        // the client goes away (a write fails) or the site stops.
        auto sent = std::make_shared<std::size_t>(0);
        res.set_chunked_content_provider(
            reply.contentType, [this, reply, sent](std::size_t, httplib::DataSink& sink) {
                if (stopping_) {
                    return false;
                }
                if (reply.endless) {
                    static const std::string chunk(64 * 1024, '[');
                    return sink.write(chunk.data(), chunk.size());
                }
                if (*sent >= reply.body.size()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.dripMs));
                return sink.write(reply.body.data() + (*sent)++, 1);
            });
        return;
    }
    res.set_content(reply.body, reply.contentType);
}

std::optional<DevsiteServer::Reply> DevsiteServer::hostileReply(const FailRule& fault) {
    Reply reply;
    reply.contentType = kJSONType;
    if (fault.mode == "answer") {
        reply.status = fault.status != 0 ? fault.status : 200;
        reply.body = fault.body;
        if (!fault.contentType.empty()) {
            reply.contentType = fault.contentType;
        }
        for (const auto& [name, value] : fault.headers) {
            reply.headers.emplace(name, value);
        }
    } else if (fault.mode == "deep_json") {
        reply.body = "{\"success\":false,\"x\":" + std::string(fault.depth, '[') +
                     std::string(fault.depth, ']') + "}";
    } else if (fault.mode == "endless") {
        reply.endless = true;
    } else if (fault.mode == "redirect") {
        reply.status = fault.status != 0 ? fault.status : 307;
        reply.headers.emplace("Location", fault.location);
        reply.contentType = "text/html; charset=utf-8";
        reply.body = interimPage("Moved");
    } else {
        return std::nullopt;
    }
    return reply;
}

void DevsiteServer::handleControlPanel(const httplib::Request& req, const std::string& body,
                                       httplib::Response& res) {
    Query query = parsePairs(rawQuery(req));
    std::string area = valueOf(query, "C");
    Reply reply;
    const bool loginPost =
        req.method == "POST" && area == "login" && valueOf(query, "M") == "authenticate";
    if (area != "addons_modules" && area != "modules") {
        std::optional<FailRule> fault;
        {
            std::lock_guard lock(mutex_);
            fault = takeFailure(loginPost ? "login" : "login_page");
        }
        if (fault) {
            if (fault->mode == "delay") {
                std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
            } else if (std::optional<Reply> hostile = hostileReply(*fault)) {
                send(res, std::move(*hostile));
                return;
            }
        }
    }
    if (area == "addons_modules" || area == "modules") {
        handleModule(req, body, query, reply);
    } else if (loginPost) {
        handleLogin(body, cookieValue(req, "exp_csrf_token").value_or(""), reply);
    } else {
        handlePage(req, query, reply);
    }
    send(res, std::move(reply));
}

void DevsiteServer::handleFavicon(httplib::Response& res) {
    std::string size;
    {
        std::lock_guard lock(mutex_);
        size = steering_.favicon;
    }
    std::optional<std::string> image;
    if (size != "none") {
        std::ifstream file(
            resourcePath(size == "large" ? "devsite/favicon-64.png" : "devsite/favicon-16.png"),
            std::ios::binary);
        std::ostringstream bytes;
        if (file && (bytes << file.rdbuf())) {
            image = bytes.str();
        }
    }
    if (!image) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
    }
    res.status = 200;
    res.set_content(*image, "image/png");
}

// --- login ---

std::string DevsiteServer::newToken() {
    static const char digits[] = "0123456789abcdef";
    std::string token;
    token.reserve(40);
    while (token.size() < 40) {
        std::uint64_t bits = random_();
        for (int i = 0; i < 16 && token.size() < 40; ++i) {
            token += digits[bits & 0xF];
            bits >>= 4;
        }
    }
    return token;
}

DevsiteServer::Reply DevsiteServer::loginPageReply(const std::string& message) {
    LoginPageOptions options;
    options.eeVersion = site_.eeVersion();
    options.siteLabel = site_.siteLabel();
    options.style = steering_.loginForm;
    options.message = message;
    if (options.style != LoginFormStyle::NoXID) {
        options.xid = newToken();
        loginXIDs_.add(options.xid);
    }
    Reply reply;
    reply.body = loginPage(options);
    if (options.style == LoginFormStyle::CSRFToken) {
        // ExpressionEngine 6 and 7 keep a logged-out visitor's token in a cookie and
        // accept the form only with it.
        reply.headers.emplace("Set-Cookie",
                              "exp_csrf_token=" + options.xid + "; path=/; HttpOnly; SameSite=Lax");
    }
    return reply;
}

std::string DevsiteServer::loginTarget(int hop) const {
    std::string target =
        site_.eeVersion() == 1 ? "/admin.php?S=0&C=login" : "/admin.php?S=0&D=cp&C=login";
    if (hop < steering_.hops) {
        target += "&hop=" + std::to_string(hop);
    }
    return target;
}

void DevsiteServer::handlePage(const httplib::Request& req, const Query& query, Reply& reply) {
    std::lock_guard lock(mutex_);
    std::string area = valueOf(query, "C");
    std::string sessionID = valueOf(query, "S");

    // One hop of the way to the login page: a redirect or a "Refresh" answer to the
    // next stop, the last of which is the login page itself.
    auto hopTo = [&](int hop) {
        std::string target = loginTarget(hop);
        if (steering_.loginRoute == "redirect") {
            reply.status = 302;
            reply.headers.emplace("Location", target);
            reply.body = interimPage("Redirecting");
        } else {
            reply = steering_.refreshBody == "login_page" ? loginPageReply()
                                                          : Reply{200, interimPage("Loading")};
            reply.headers.emplace("Refresh", "0; url=" + target);
        }
    };

    if (area == "login") {
        auto hop = query.find("hop");
        bool routed = steering_.loginRoute == "redirect" || steering_.loginRoute == "refresh";
        if (hop != query.end() && routed) {
            int reached = std::atoi(hop->second.c_str());
            if (reached < steering_.hops) {
                hopTo(reached + 1);
                return;
            }
        }
        reply = loginPageReply();
        return;
    }
    // The page a login's redirect leads to arrives without cookies (the client drops
    // them when a POST turns into a GET), so S alone opens it.
    if (!sessionID.empty() && sessions_.count(sessionID) > 0 &&
        (area.empty() || area == "homepage")) {
        reply.body = homePage(site_.siteLabel());
        return;
    }
    int appended = appendedLoginComponents(req.path);
    if (appended > 0) {
        bool again = steering_.loginRoute == "redirect_page" && appended < steering_.hops;
        reply = again ? Reply{200, redirectPage()} : loginPageReply();
        return;
    }
    if (steering_.loginRoute == "direct") {
        reply = loginPageReply();
    } else if (steering_.loginRoute == "redirect_page") {
        reply.body = redirectPage();
    } else {
        hopTo(1);
    }
}

void DevsiteServer::handleLogin(const std::string& body, const std::string& tokenCookie,
                                Reply& reply) {
    Query form = parsePairs(body);
    std::string sessionID;
    int generation = 2;
    std::string answer;
    {
        std::lock_guard lock(mutex_);
        // ExpressionEngine 6 and 7 take the token under "csrf_token" or "XID".
        std::string token = valueOf(form, "XID");
        if (steering_.loginForm == LoginFormStyle::CSRFToken && token.empty()) {
            token = valueOf(form, "csrf_token");
        }
        bool xidAccepted =
            steering_.loginForm == LoginFormStyle::NoXID ||
            ((steering_.loginForm != LoginFormStyle::CSRFToken || tokenCookie == token) &&
             loginXIDs_.consume(token));
        const DevsiteUser* user =
            site_.authenticate(valueOf(form, "username"), valueOf(form, "password"));
        if (!xidAccepted) {
            reply = loginPageReply("The form you submitted has expired. Please log in again.");
            return;
        }
        if (!user) {
            reply = loginPageReply("The username or password you submitted was invalid.");
            return;
        }
        sessionID = newToken();
        openSession(sessionID, user->username);
        generation = site_.eeVersion();
        answer = steering_.loginAnswer;
    }
    std::string homepage = generation == 1 ? "/admin.php?S=" + sessionID + "&C=homepage"
                                           : "/admin.php?S=" + sessionID + "&D=cp&C=homepage";
    reply.headers.emplace("Set-Cookie", "exp_sessionid=" + sessionID + "; path=/; HttpOnly");
    reply.headers.emplace(
        "Set-Cookie", "exp_last_visit=" + std::to_string(std::time(nullptr) - 3600) + "; path=/");
    if (answer == "refresh") {
        reply.status = 200;
        reply.headers.emplace("Refresh", "0; url=" + homepage);
        reply.body = interimPage("Logging in");
    } else {
        reply.status = 302;
        reply.headers.emplace("Location", homepage);
        reply.body = interimPage("Redirecting");
    }
}

bool DevsiteServer::sessionIsValid(const httplib::Request& req,
                                   const std::string& sessionID) const {
    if (sessionID.empty() || sessions_.count(sessionID) == 0) {
        return false;
    }
    return cookieValue(req, "exp_sessionid") == sessionID;
}

// --- module ---

void DevsiteServer::handleModule(const httplib::Request& req, const std::string& body,
                                 const Query& query, Reply& reply) {
    ModuleCall call;
    call.method = req.method;
    std::string area = valueOf(query, "C");
    std::string page = valueOf(query, "M");
    if (area == "addons_modules" && page == "show_module_cp" &&
        valueOf(query, "module") == "quillet") {
        call.urlGeneration = 2;
    } else if (area == "modules" && page == "quillet") {
        call.urlGeneration = 1;
    }
    std::string sessionID = valueOf(query, "S");
    call.siteID = std::atoll(cookieValue(req, kSiteCookie).value_or("1").c_str());

    if (req.method == "POST") {
        // The body is "XID=<xid>&data=<json>" with the JSON written raw: it may hold
        // "&", "=", "+" and "/", so it is cut at the first "&data=" and never
        // form-decoded.
        std::size_t cut = body.find("&data=");
        std::string head = body.substr(0, cut);
        if (head.rfind("XID=", 0) == 0) {
            call.xid = head.substr(4);
        }
        json envelope = cut == std::string::npos
                            ? json(nullptr)
                            : json::parse(body.substr(cut + 6), nullptr, false);
        if (envelope.is_discarded() || !envelope.is_object()) {
            call.dataReadable = false;
            call.data = nullptr;
        } else {
            call.command = textValue(envelope, "command").value_or("");
            envelope.erase("command");
            call.data = std::move(envelope);
        }
    } else {
        call.command = call.urlGeneration == 2   ? valueOf(query, "method")
                       : call.urlGeneration == 1 ? valueOf(query, "P")
                                                 : "";
        for (const auto& [key, value] : query) {
            if (!oneOf(key, {"S", "D", "C", "M", "module", "method", "P", "loop"})) {
                call.data[key] = value;
            }
        }
    }

    std::optional<FailRule> fault;
    {
        std::lock_guard lock(mutex_);
        fault = takeFailure(call.command);
    }
    bool leadingNewline = false;
    bool loseAnswer = false;
    int dripMs = 0;
    if (fault) {
        if (fault->mode == "lost_answer") {
            loseAnswer = true;
        } else if (fault->mode == "delay") {
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        } else if (fault->mode == "leading_newline_json") {
            leadingNewline = true;
        } else if (fault->mode == "drip") {
            dripMs = std::max(1, fault->intervalMs);
        } else if (std::optional<Reply> hostile = hostileReply(*fault)) {
            std::lock_guard lock(mutex_);
            reply = std::move(*hostile);
            record(call, reply.status, "fault: " + fault->mode, body.size());
            return;
        } else {
            // The command is not carried out (and its XID stays unused).
            std::lock_guard lock(mutex_);
            if (fault->mode == "403") {
                reply = Reply{403, "<html><head><title>403 Forbidden</title></head><body>"
                                   "<h1>Forbidden</h1><p>You don't have permission to access "
                                   "this resource.</p></body></html>\n"};
            } else if (fault->mode == "500") {
                reply = Reply{500, "<html><head><title>500 Internal Server Error</title></head>"
                                   "<body><h1>Internal Server Error</h1></body></html>\n"};
            } else if (fault->mode == "invalid_json") {
                reply = Reply{200, "{not json", kJSONType};
            } else {
                reply.drop = true;
            }
            record(call, reply.drop ? 0 : reply.status, "fault: " + fault->mode, body.size());
            return;
        }
    }

    json answer;
    const auto started = std::chrono::steady_clock::now();
    long long seq = 0;
    {
        std::lock_guard lock(mutex_);
        if (call.method == "GET" && call.command == "open_control_panel") {
            openControlPanel(textValue(call.data, "token").value_or(""), reply);
            record(call, reply.status, "open_control_panel", body.size());
            return;
        }
        if (!sessionIsValid(req, sessionID)) {
            if (steering_.lapsed == "redirect_loop") {
                // Back to itself, one more each time: the client gives up after its
                // redirect limit and reads that as a lapsed session.
                std::string target = req.target;
                std::size_t loop = target.find("&loop=");
                int count = 0;
                if (loop != std::string::npos) {
                    count = std::atoi(target.c_str() + loop + 6);
                    std::size_t end = target.find('&', loop + 1);
                    target.erase(loop, end == std::string::npos ? std::string::npos : end - loop);
                }
                reply = Reply{302, interimPage("Redirecting")};
                reply.headers.emplace("Location", target + "&loop=" + std::to_string(count + 1));
                record(call, 302, "redirect_loop", body.size());
            } else {
                reply = loginPageReply();
                record(call, 200, "login_page", body.size());
            }
            return;
        }
        if (call.urlGeneration == 0 || call.urlGeneration != site_.eeVersion() ||
            steering_.modulesPage) {
            reply = Reply{200, modulesPage()};
            record(call, 200, "modules_page", body.size());
            return;
        }
        DevsiteSession& session = sessions_.at(sessionID);
        std::string outcome;
        if (call.method == "POST" && !session.xids.consume(call.xid)) {
            answer = refused(kProblemNotAllowed, "The form you submitted has expired.");
            outcome = "stale_xid";
        } else {
            // A colleague's change that lands just before this command is carried out.
            for (auto edit = editsBefore_.begin(); edit != editsBefore_.end(); ++edit) {
                if (edit->first == call.command) {
                    site_.editText(edit->second, true);
                    editsBefore_.erase(edit);
                    break;
                }
            }
            answer = runModuleCommand(call, sessionID, outcome);
        }
        std::string xid = newToken();
        if (auto live = sessions_.find(sessionID); live != sessions_.end()) {
            live->second.xids.add(xid);
        }
        answer["XID"] = xid;
        answer["ee_version"] = site_.eeVersion();
        seq = record(call, loseAnswer ? 0 : 200,
                     loseAnswer ? outcome + ", fault: lost_answer" : outcome, body.size());
    }
    if (loseAnswer) {
        reply.drop = true;
        return;
    }
    reply.status = 200;
    reply.contentType = kJSONType;
    for (const std::string& cookie : call.setCookies) {
        reply.headers.emplace("Set-Cookie", cookie);
    }
    reply.body = leadingNewline ? "\n" + dumped(answer) : dumped(answer);
    reply.dripMs = dripMs;
    answer = json();
    recordAnswerTime(seq, std::chrono::steady_clock::now() - started);
}

json DevsiteServer::runModuleCommand(ModuleCall& call, const std::string& sessionID,
                                     std::string& outcome) {
    // The command as the client's table declares it (its name, GET or POST); the add-on
    // declares the same (Dispatcher::COMMANDS). The browser's one-time login is a
    // command only when the steering has not taken it away (a module of before).
    const EEModuleCommand* command = moduleCommandNamed(call.command);
    if (command != nullptr && command->type == EEBrowserLoginRequest && !steering_.browserLogin) {
        command = nullptr;
    }
    json answer;
    if (!call.dataReadable) {
        answer = refused(kProblemInvalid, "The request data could not be read.");
    } else if (command == nullptr) {
        answer = refused(kProblemInvalid, "Unknown command: " + call.command);
    } else if (command->method == EEMethod::Post && call.method != "POST") {
        // As the add-on: a command that changes the site comes as a POST, whose XID the
        // control panel checks, or not at all.
        answer = refused(kProblemInvalid, "The command " + call.command +
                                              " changes the site and must be sent as POST.");
    } else {
        answer = carryOutCommand(*command, call, sessionID);
    }
    bool success = answer.value("success", false);
    outcome = success ? "ok" : "refused: " + answer.value("error", std::string());
    return answer;
}

json DevsiteServer::carryOutCommand(const EEModuleCommand& command, ModuleCall& call,
                                    const std::string& sessionID) {
    json answer;
    switch (command.type) {
    case EEStatusRequest: {
        const DevsiteSession& session = sessions_.at(sessionID);
        const DevsiteUser* user = site_.user(session.username);
        bool isAdmin = steering_.isAdmin.value_or(user && user->isAdmin);
        json capabilities = json::array();
        if (site_.conditionalSaves()) {
            capabilities.push_back(kConditionalSaveCapability);
        }
        // The site the session works on is the control panel's cookie's, as
        // ExpressionEngine's site switcher leaves it: the seed's is site 1, the others
        // follow in the order the steering gave them.
        json sites = json::array(
            {{{"id", 1}, {"short_name", site_.siteName()}, {"label", site_.siteLabel()}}});
        std::string siteName = site_.siteName();
        std::string siteLabel = site_.siteLabel();
        for (const DevsiteOtherSite& other : steering_.otherSites) {
            const auto id = static_cast<long long>(sites.size()) + 1;
            sites.push_back({{"id", id}, {"short_name", other.shortName}, {"label", other.label}});
            if (id == call.siteID) {
                siteName = other.shortName;
                siteLabel = other.label;
            }
        }
        answer = json{{"success", true},
                      {"logged_in", true},
                      {"version", site_.moduleVersion()},
                      {kCapabilitiesKey, std::move(capabilities)},
                      {kTemplateTypesKey, site_.templateTypes()},
                      {kSitesKey, std::move(sites)},
                      {"filesync", site_.filesync()},
                      {"is_admin", isAdmin},
                      {"site_label", siteLabel},
                      {"site_name", siteName}};
        break;
    }
    case EEBrowserLoginRequest: {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(browserLogins_,
                      [&](const auto& entry) { return entry.second.second <= now; });
        const std::string token = newToken();
        browserLogins_[token] = {sessions_.at(sessionID).username, now + std::chrono::seconds(60)};
        const std::string address =
            site_.eeVersion() == 1
                ? "admin.php?C=modules&M=quillet&P=open_control_panel&token=" + token
                : "admin.php?D=cp&C=addons_modules&M=show_module_cp&module=quillet&"
                  "method=open_control_panel&token=" +
                      token;
        answer = json{{"success", true}, {"url", address}};
        break;
    }
    case EESwitchSiteRequest: {
        // The seed's site, or one the "sites" steering added; all show the same templates.
        const std::string asked = textValue(call.data, kSiteKey).value_or(std::string());
        std::optional<std::size_t> id;
        if (asked == site_.siteName()) {
            id = 1;
        }
        for (std::size_t i = 0; i < steering_.otherSites.size() && !id; ++i) {
            if (steering_.otherSites[i].shortName == asked) {
                id = i + 2;
            }
        }
        const bool known = id.has_value();
        if (known) {
            // As the control panel's switcher: the choice is a cookie, read before the
            // session is.
            call.setCookies.push_back(std::string(kSiteCookie) + "=" + std::to_string(*id) +
                                      "; path=/");
        }
        answer =
            known ? json{{"success", true}, {"site_name", asked}}
                  : refused(kProblemNotFound, "That site is not one of this install you may use.");
        break;
    }
    case EECreateXIDRequest:
        answer = succeeded();
        break;
    case EELogoutRequest:
        sessions_.erase(sessionID);
        answer = succeeded();
        break;
    default:
        // The site's content commands; one it does not serve is not among its commands.
        if (auto result = site_.runCommand(command.type, call.data)) {
            answer = std::move(*result);
        } else {
            answer = refused(kProblemInvalid, "Unknown command: " + call.command);
        }
    }
    return answer;
}

void DevsiteServer::openControlPanel(const std::string& token, Reply& reply) {
    auto found = browserLogins_.find(token);
    const bool good = found != browserLogins_.end() &&
                      found->second.second > std::chrono::steady_clock::now() &&
                      site_.user(found->second.first) != nullptr;
    if (!good) {
        if (found != browserLogins_.end()) {
            browserLogins_.erase(found);
        }
        reply = loginPageReply();
        return;
    }
    const std::string username = found->second.first;
    browserLogins_.erase(found);
    const std::string sessionID = newToken();
    openSession(sessionID, username);
    const std::string homepage = site_.eeVersion() == 1
                                     ? "/admin.php?S=" + sessionID + "&C=homepage"
                                     : "/admin.php?S=" + sessionID + "&D=cp&C=homepage";
    reply.status = 302;
    reply.headers.emplace("Set-Cookie", "exp_sessionid=" + sessionID + "; path=/; HttpOnly");
    reply.headers.emplace("Location", homepage);
    reply.body = interimPage("Redirecting");
}

void DevsiteServer::openSession(const std::string& sessionID, const std::string& username) {
    sessions_[sessionID].username = username;
    sessionOrder_.push_back(sessionID);
    while (sessions_.size() > kMaxSessions && !sessionOrder_.empty()) {
        sessions_.erase(sessionOrder_.front());
        sessionOrder_.pop_front();
    }
    // Sessions that ended by logout or expiry leave their ids behind; sweep them out
    // now and then.
    if (sessionOrder_.size() > 2 * kMaxSessions) {
        std::erase_if(sessionOrder_, [&](const std::string& id) { return !sessions_.count(id); });
    }
}

void DevsiteServer::recordAnswerTime(long long seq, std::chrono::steady_clock::duration taken) {
    std::lock_guard lock(mutex_);
    for (auto entry = log_.rbegin(); entry != log_.rend(); ++entry) {
        if ((*entry)["seq"] == seq) {
            (*entry)["answer_ms"] = std::chrono::duration<double, std::milli>(taken).count();
            return;
        }
    }
}

long long DevsiteServer::record(const ModuleCall& call, int status, const std::string& outcome,
                                std::size_t size) {
    logBytes_.push_back(size + 256);
    logByteTotal_ += logBytes_.back();
    log_.push_back(json{{"seq", ++logSeq_},
                        {"command", call.command},
                        {"method", call.method},
                        {"data", call.data},
                        {"status", status},
                        {"outcome", outcome}});
    while (log_.size() > kLogCapacity || (logByteTotal_ > kLogByteCapacity && log_.size() > 1)) {
        log_.pop_front();
        logByteTotal_ -= logBytes_.front();
        logBytes_.pop_front();
        ++logDropped_;
    }
    return logSeq_;
}

std::optional<FailRule> DevsiteServer::takeFailure(const std::string& command) {
    for (auto rule = failRules_.begin(); rule != failRules_.end(); ++rule) {
        if (rule->command == command || rule->command == "*") {
            FailRule taken = *rule;
            if (--rule->remaining <= 0) {
                failRules_.erase(rule);
            }
            return taken;
        }
    }
    return std::nullopt;
}

} // namespace quillet::devsite
