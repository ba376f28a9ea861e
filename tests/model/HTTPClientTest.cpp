#include "model/http/HTTPClient.h"
#include "model/base/SharedUtilities.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using namespace quillet;

namespace {

// What the server saw of one request.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string body;
    int remotePort = 0;
    httplib::Headers headers;

    std::size_t count(const std::string& name) const { return headers.count(name); }
    // The Host header without its port.
    std::string host() const { return header("Host").substr(0, header("Host").rfind(':')); }
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

std::string hexDecoded(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// A small HTTP server on 127.0.0.1 whose answers the query string describes:
//   status=301&to=LOCATION  a redirect (Location as given)
//   cookie=N%3DV            a Set-Cookie header (may repeat)
//   ct=TYPE&hex=BYTES       a body with that Content-Type (repeat=N: N times over)
//   sleep=1                 answers only after 3 s (or when the test ends)
//   drip=MS                 a body of one byte every MS milliseconds, without end
//   endless=1               a body of 64 KiB chunks, without end
// /chain/N redirects to /chain/N-1 until /chain/0 answers "end". Any other request
// answers 200 with the text "METHOD PATH BODY".
class TestServer {
  public:
    TestServer() {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            handle(request, response);
        };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        server_.Put(".*", handler);
        // The server writes without MSG_NOSIGNAL; a client that gave up (the time-out
        // test) must not kill the test program with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing until the accept loop runs, so wait for it.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~TestServer() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& pathAndQuery, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port_) + pathAndQuery;
    }
    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    SeenRequest last() const {
        std::lock_guard lock(mutex_);
        return seen_.empty() ? SeenRequest{} : seen_.back();
    }

  private:
    void handle(const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(
                {request.method, request.path, request.body, request.remote_port, request.headers});
        }
        if (request.path.rfind("/chain/", 0) == 0) {
            const int n = std::stoi(request.path.substr(7));
            if (n > 0) {
                response.status = 302;
                response.set_header("Location", "/chain/" + std::to_string(n - 1));
            } else {
                response.set_content("end", "text/plain");
            }
            return;
        }
        if (request.has_param("sleep")) {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::seconds(3), [this] { return released_; });
        }
        for (std::size_t i = 0; i < request.get_param_value_count("cookie"); ++i) {
            response.headers.emplace("Set-Cookie", request.get_param_value("cookie", i));
        }
        if (request.has_param("drip") || request.has_param("endless")) {
            // Ends when the client goes away (a write fails) or the test ends.
            const int pause =
                request.has_param("drip") ? std::stoi(request.get_param_value("drip")) : 0;
            response.set_chunked_content_provider(
                "application/json", [this, pause](std::size_t, httplib::DataSink& sink) {
                    const std::string piece =
                        pause > 0 ? std::string("[") : std::string(64 * 1024, '[');
                    std::unique_lock lock(mutex_);
                    wake_.wait_for(lock, std::chrono::milliseconds(pause),
                                   [this] { return released_; });
                    return !released_ && sink.write(piece.data(), piece.size());
                });
            return;
        }
        if (request.has_param("status")) {
            response.status = std::stoi(request.get_param_value("status"));
            if (request.has_param("to")) {
                response.set_header("Location", request.get_param_value("to"));
            }
            response.set_content("redirecting", "text/plain");
            return;
        }
        if (request.has_param("ct")) {
            const std::string piece = hexDecoded(request.get_param_value("hex"));
            std::string body;
            const int repeat =
                request.has_param("repeat") ? std::stoi(request.get_param_value("repeat")) : 1;
            for (int i = 0; i < repeat; ++i) {
                body += piece;
            }
            response.set_content(body, request.get_param_value("ct").c_str());
            return;
        }
        response.set_content(request.method + " " + request.path + " " + request.body,
                             "text/plain");
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::vector<SeenRequest> seen_;
};

class HTTPClientTest : public ::testing::Test {
  protected:
    HTTPRequest get(const std::string& pathAndQuery) {
        HTTPRequest request;
        request.url = server.url(pathAndQuery);
        request.inactivityTimeoutSeconds = 10;
        return request;
    }

    TestServer server;
    HTTPClient client;
};

HTTPCookie cookie(const std::string& name, const std::string& value, const std::string& domain,
                  bool hostOnly = true) {
    HTTPCookie c;
    c.name = name;
    c.value = value;
    c.domain = domain;
    c.hostOnly = hostOnly;
    return c;
}

std::string redirectQuery(int status, const std::string& to, const std::string& setCookie = "") {
    std::string query =
        "/redirect?status=" + std::to_string(status) + "&to=" + urlEncodedString(to);
    if (!setCookie.empty()) {
        query += "&cookie=" + urlEncodedString(setCookie);
    }
    return query;
}

TEST_F(HTTPClientTest, AnswersStatusHeadersBodyAndURLs) {
    const HTTPResult result = client.send(get("/hello"));
    ASSERT_TRUE(result.ok()) << result.errorDescription;
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->status, 200);
    EXPECT_EQ(result.response->text(), "GET /hello ");
    EXPECT_EQ(result.response->body.view(), "GET /hello ");
    EXPECT_EQ(result.response->header("content-TYPE"), "text/plain");
    EXPECT_EQ(result.response->header("X-Missing"), std::nullopt);
    EXPECT_EQ(result.response->url, server.url("/hello"));
    EXPECT_EQ(result.response->originalURL, server.url("/hello"));

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].count("Cookie"), 0u);
    EXPECT_EQ(seen[0].count("Expect"), 0u);
    EXPECT_EQ(seen[0].count("Content-Length"), 0u);
}

TEST_F(HTTPClientTest, ReportsACookieOfTheFinalAnswer) {
    const HTTPResult result =
        client.send(get("/x/page?cookie=" + urlEncodedString("sid=42; HttpOnly")));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.response->cookies.size(), 1u);
    EXPECT_EQ(result.response->cookies[0].name, "sid");
    EXPECT_EQ(result.response->cookies[0].value, "42");
    EXPECT_EQ(result.response->cookies[0].domain, "127.0.0.1");
    EXPECT_EQ(result.response->cookies[0].path, "/x");
    EXPECT_TRUE(result.response->cookies[0].httpOnly);
}

struct RedirectCase {
    int status;
    const char* method;
    bool keepMethod;
    bool followUpKeepsMethod;
};

class HTTPClientRedirectRules : public HTTPClientTest,
                                public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(HTTPClientRedirectRules, FollowUpMethodBodyHeadersAndCookies) {
    const RedirectCase& c = GetParam();
    HTTPRequest request = get(redirectQuery(c.status, "/echo", "fresh=2"));
    request.method = c.method;
    request.body = bytesFromString("XID=1&data=x");
    request.headers = {
        {"User-Agent", "Quillet"}, {"Accept", "application/json"}, {"X-Custom", "1"}};
    request.cookies = {cookie("old", "1", "127.0.0.1")};
    request.keepMethodOnRedirect = c.keepMethod;
    int reports = 0;
    request.redirectReceiver = [&](HTTPRequest& redirected,
                                   const std::vector<HTTPCookie>& cookies) {
        ++reports;
        // Still the URL that answered with the redirect.
        EXPECT_EQ(redirected.url, server.url(redirectQuery(c.status, "/echo", "fresh=2")));
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].name, "fresh");
        redirected.cookies.push_back(cookies[0]);
    };

    const HTTPResult result = client.send(request);
    ASSERT_TRUE(result.ok()) << result.errorDescription;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(result.response->url, server.url("/echo"));
    EXPECT_EQ(result.response->originalURL, request.url);

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].header("Cookie"), "old=1");
    const SeenRequest& followUp = seen[1];
    EXPECT_EQ(followUp.path, "/echo");
    EXPECT_EQ(followUp.header("User-Agent"), "Quillet");
    EXPECT_EQ(followUp.header("Accept"), "application/json");
    if (c.followUpKeepsMethod) {
        EXPECT_EQ(followUp.method, c.method);
        EXPECT_EQ(followUp.body, "XID=1&data=x");
        EXPECT_EQ(followUp.header("X-Custom"), "1");
        // Rebuilt from the list as the receiver left it.
        EXPECT_EQ(followUp.header("Cookie"), "old=1; fresh=2");
    } else {
        EXPECT_EQ(followUp.method, "GET");
        EXPECT_EQ(followUp.body, "");
        EXPECT_EQ(followUp.count("X-Custom"), 0u);
        EXPECT_EQ(followUp.count("Content-Length"), 0u);
        // A receiver keeps cookies as a browser does: the follow-up carries its list.
        EXPECT_EQ(followUp.header("Cookie"), "old=1; fresh=2");
    }
}

// Without a receiver of redirect reports, a follow-up turned into a GET carries no
// cookies: nobody said which of them belong to it.
TEST_F(HTTPClientTest, AGetFollowUpWithoutAReceiverCarriesNoCookies) {
    HTTPRequest request = get(redirectQuery(302, "/echo", "fresh=2"));
    request.method = "POST";
    request.body = bytesFromString("a=1");
    request.cookies = {cookie("old", "1", "127.0.0.1")};
    ASSERT_TRUE(client.send(request).ok());
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].count("Cookie"), 0u);
}

INSTANTIATE_TEST_SUITE_P(HTTPClient, HTTPClientRedirectRules,
                         ::testing::Values(RedirectCase{301, "POST", false, false},
                                           RedirectCase{302, "POST", false, false},
                                           RedirectCase{303, "POST", false, false},
                                           RedirectCase{303, "POST", true, false},
                                           RedirectCase{301, "POST", true, true},
                                           RedirectCase{302, "POST", true, true},
                                           RedirectCase{307, "POST", false, true},
                                           RedirectCase{307, "PUT", false, true}));

TEST_F(HTTPClientTest, FollowsTenRedirectsAndFailsOnTheEleventh) {
    const HTTPResult ten = client.send(get("/chain/10"));
    ASSERT_TRUE(ten.ok()) << ten.errorDescription;
    EXPECT_EQ(ten.response->text(), "end");
    EXPECT_EQ(ten.response->url, server.url("/chain/0"));
    EXPECT_EQ(ten.response->originalURL, server.url("/chain/10"));

    int reports = 0;
    HTTPRequest request = get("/chain/11");
    request.redirectReceiver = [&](HTTPRequest&, const std::vector<HTTPCookie>&) { ++reports; };
    const HTTPResult eleven = client.send(request);
    EXPECT_EQ(eleven.failure, HTTPFailure::TooManyRedirects);
    EXPECT_FALSE(eleven.ok());
    EXPECT_EQ(reports, 10);
    ASSERT_TRUE(eleven.response);
    EXPECT_EQ(eleven.response->status, 302);
    EXPECT_EQ(eleven.response->url, server.url("/chain/1"));
    EXPECT_EQ(eleven.response->header("Location"), "/chain/0");
    EXPECT_EQ(server.last().path, "/chain/1"); // /chain/0 was never asked for
}

TEST_F(HTTPClientTest, ResolvesRelativeLocationsAgainstTheRedirectingURL) {
    HTTPRequest request =
        get("/deep/folder/redirect?status=302&to=" + urlEncodedString("../echo?x=1"));
    const HTTPResult result = client.send(request);
    ASSERT_TRUE(result.ok()) << result.errorDescription;
    EXPECT_EQ(result.response->url, server.url("/deep/echo?x=1"));
    EXPECT_EQ(server.last().path, "/deep/echo");
}

TEST_F(HTTPClientTest, ARedirectWithoutLocationIsTheAnswer) {
    const HTTPResult result = client.send(get("/r?status=302"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response->status, 302);
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(HTTPClientTest, CookiesGoOnlyToTheHostsTheyApplyTo) {
    // Two host names for one server: a redirect to the other name must not carry the
    // first host's session.
    HTTPRequest request = get(redirectQuery(307, server.url("/echo", "localhost")));
    request.cookies = {cookie("ip", "1", "127.0.0.1"), cookie("named", "2", "localhost"),
                       cookie("wide", "3", "127.0.0.1", false),
                       cookie("elsewhere", "4", "site.test", false)};
    const HTTPResult result = client.send(request);
    ASSERT_TRUE(result.ok()) << result.errorDescription;
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("Cookie"), "ip=1; wide=3");
    EXPECT_EQ(seen[1].header("Host"), "localhost:" + std::to_string(server.port()));
    EXPECT_EQ(seen[1].header("Cookie"), "named=2");
    EXPECT_EQ(seen[1].count("Cookie"), 1u);
}

TEST_F(HTTPClientTest, CallersCookieHeaderIsNeverSent) {
    HTTPRequest request = get("/echo");
    request.headers = {{"Cookie", "smuggled=1"}};
    request.cookies = {cookie("a", "1", "127.0.0.1")};
    ASSERT_TRUE(client.send(request).ok());
    EXPECT_EQ(server.last().header("Cookie"), "a=1");
    EXPECT_EQ(server.last().count("Cookie"), 1u);
}

struct CharsetCase {
    const char* contentType;
    const char* hex;
    const char* text;
};

class HTTPClientCharsets : public HTTPClientTest,
                           public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(HTTPClientCharsets, DecodesTheBodyByItsContentType) {
    const CharsetCase& c = GetParam();
    const HTTPResult result =
        client.send(get("/bytes?ct=" + urlEncodedString(c.contentType) + "&hex=" + c.hex));
    ASSERT_TRUE(result.ok()) << result.errorDescription;
    EXPECT_EQ(result.response->body.view(), hexDecoded(c.hex));
    EXPECT_EQ(result.response->text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    HTTPClient, HTTPClientCharsets,
    ::testing::Values(CharsetCase{"text/html", "636166E9", "caf\xC3\xA9"}, // none named: Latin-1
                      CharsetCase{"text/html; charset=UTF-8", "636166C3A9", "caf\xC3\xA9"},
                      CharsetCase{"text/html;charset=\"utf-8\"", "C3A9", "\xC3\xA9"},
                      CharsetCase{"text/plain; format=flowed; Charset=windows-1252", "80",
                                  "\xE2\x82\xAC"},
                      CharsetCase{"text/html; charset=x-no-such-thing", "E9", "\xC3\xA9"},
                      CharsetCase{"text/html; charset=utf-8", "61FF62",
                                  "a\xEF\xBF\xBD"
                                  "b"},
                      CharsetCase{"application/json", "", ""}));

TEST_F(HTTPClientTest, AsksForGzipAndInflatesTheAnswer) {
    const HTTPResult result = client.send(get("/big?ct=text%2Fplain&hex=71&repeat=20000"));
    ASSERT_TRUE(result.ok()) << result.errorDescription;
    EXPECT_NE(server.last().header("Accept-Encoding").find("gzip"), std::string::npos);
    EXPECT_EQ(result.response->header("Content-Encoding"), "gzip");
    EXPECT_EQ(result.response->text(), std::string(20000, 'q'));
}

TEST_F(HTTPClientTest, FailsWhenNoDataMovesForTheInactivityTimeout) {
    HTTPRequest request = get("/slow?sleep=1");
    request.inactivityTimeoutSeconds = 1;
    const HTTPResult result = client.send(request);
    EXPECT_EQ(result.failure, HTTPFailure::Transport);
    EXPECT_FALSE(result.response);
    EXPECT_FALSE(result.errorDescription.empty());
}

TEST_F(HTTPClientTest, ConnectionFailureIsATransportFailure) {
    // A port held by a socket that never listens: connections to it are refused, and
    // nothing else can take the port while the test runs.
    const int socketFD = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socketFD, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(socketFD, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(socketFD, reinterpret_cast<sockaddr*>(&address), &length), 0);

    HTTPRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    request.inactivityTimeoutSeconds = 5;
    const HTTPResult result = client.send(request);
    close(socketFD);
    EXPECT_EQ(result.failure, HTTPFailure::Transport);
    EXPECT_FALSE(result.errorDescription.empty());
    EXPECT_FALSE(result.response);

    request.url = "file:///etc/passwd"; // only http and https
    EXPECT_EQ(client.send(request).failure, HTTPFailure::Transport);
}

TEST_F(HTTPClientTest, ARedirectToAnotherSchemeIsRefused) {
    const HTTPResult result = client.send(get(redirectQuery(302, "file:///etc/passwd")));
    EXPECT_EQ(result.failure, HTTPFailure::Transport);
}

// A site that never stops sending, slowly or fast, holds nobody for longer than the
// request's limits.
TEST_F(HTTPClientTest, DrippingAndEndlessAnswersEndAtTheirLimits) {
    HTTPRequest dripping = get("/list?drip=100");
    dripping.totalTimeout = std::chrono::milliseconds(1500);
    const HTTPResult slow = client.send(dripping);
    EXPECT_EQ(slow.failure, HTTPFailure::Transport);
    EXPECT_EQ(slow.errorDescription, "the exchange took longer than 1500 ms");
    EXPECT_TRUE(slow.requestSent);

    HTTPRequest endless = get("/list?endless=1");
    endless.maxBodyBytes = std::size_t{1} << 20;
    const HTTPResult large = client.send(endless);
    EXPECT_EQ(large.failure, HTTPFailure::TooLarge);
    EXPECT_EQ(large.errorDescription, "the answer is larger than 1 MiB");
}

TEST_F(HTTPClientTest, TheCancellationCheckEndsAnExchangeUnderWay) {
    std::atomic<bool> stop{false};
    HTTPClient::setCancellationCheck([&] { return stop.load(); });
    std::thread stopper([&] {
        while (server.seen().empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop = true;
    });
    const HTTPResult result = client.send(get("/list?drip=100"));
    stopper.join();
    EXPECT_EQ(result.failure, HTTPFailure::Cancelled);
    // Once asked to stop, nothing more goes out.
    EXPECT_EQ(client.send(get("/after")).failure, HTTPFailure::Cancelled);
    EXPECT_EQ(server.seen().size(), 1u);
    HTTPClient::setCancellationCheck({});
}

// A body (a login's password, a template's text) is never carried on to another host by
// a redirect; a redirect that turns into a GET may go anywhere but from https to http.
TEST_F(HTTPClientTest, ARedirectThatWouldCarryTheBodyToAnotherHostIsRefused) {
    HTTPRequest request = get(redirectQuery(307, server.url("/collect", "localhost")));
    request.method = "POST";
    request.body = bytesFromString("username=u&password=secret");
    request.cookies = {cookie("session", "1", "127.0.0.1")};
    const HTTPResult result = client.send(request);
    EXPECT_EQ(result.failure, HTTPFailure::RefusedRedirect);
    EXPECT_NE(result.errorDescription.find("another host (localhost)"), std::string::npos)
        << result.errorDescription;
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].host(), "127.0.0.1");

    request.keepMethodOnRedirect = true; // a 302 that repeats the POST, as module calls ask
    request.url = server.url(redirectQuery(302, server.url("/collect", "localhost")));
    EXPECT_EQ(client.send(request).failure, HTTPFailure::RefusedRedirect);
    EXPECT_EQ(server.seen().size(), 2u);
}

TEST(HTTPClientRedirectPolicy, NeverLeavesTLSNorCarriesABodyElsewhere) {
    struct Case {
        const char* from;
        const char* to;
        bool body;
        bool refused;
    };
    for (const Case& c : {
             Case{"https://site.test/a", "http://site.test/b", false, true},
             Case{"https://site.test/a", "http://site.test/b", true, true},
             Case{"https://site.test/a", "HTTP://site.test/b", false, true},
             Case{"https://site.test/a", "https://other.test/b", true, true},
             Case{"https://site.test/a", "https://other.test/b", false, false},
             Case{"https://site.test/a", "https://SITE.test:8443/b", true, false},
             Case{"http://site.test/a", "https://site.test/b", true, false},
             Case{"http://site.test/a", "http://other.test/b", true, true},
             Case{"http://site.test/a", "http://other.test/b", false, false},
         }) {
        EXPECT_EQ(redirectRefusal(c.from, c.to, c.body).has_value(), c.refused)
            << c.from << " -> " << c.to << (c.body ? " with a body" : "");
    }
}

TEST_F(HTTPClientTest, SecureAndExpiredCookiesStayBehind) {
    HTTPCookie secure = cookie("secure", "1", "127.0.0.1");
    secure.secure = true;
    HTTPCookie expired = cookie("expired", "2", "127.0.0.1");
    expired.expires = std::chrono::system_clock::now() - std::chrono::seconds(1);
    HTTPCookie current = cookie("current", "3", "127.0.0.1");
    current.expires = std::chrono::system_clock::now() + std::chrono::hours(1);
    HTTPRequest request = get("/echo");
    request.cookies = {secure, expired, current};
    ASSERT_TRUE(client.send(request).ok());
    EXPECT_EQ(server.last().header("Cookie"), "current=3");
}

TEST_F(HTTPClientTest, KeepsTheConnectionAliveUnlessToldNotTo) {
    ASSERT_TRUE(client.send(get("/one")).ok());
    ASSERT_TRUE(client.send(get("/two")).ok());
    client.setReuseConnections(false);
    ASSERT_TRUE(client.send(get("/three")).ok());
    ASSERT_TRUE(client.send(get("/four")).ok());
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
    EXPECT_NE(seen[2].remotePort, seen[3].remotePort);
}

TEST_F(HTTPClientTest, SendsOneTrueContentLength) {
    const std::string body = "XID=abc&data=%7B%7D";
    for (const std::string& claimed : {std::to_string(body.size()), std::string("999")}) {
        HTTPRequest request = get("/post");
        request.method = "POST";
        request.headers = {{"content-type", "application/x-www-form-urlencoded"},
                           {"Content-Length", claimed},
                           {"User-Agent", "Quillet"}};
        request.body = bytesFromString(body);
        const HTTPResult result = client.send(request);
        ASSERT_TRUE(result.ok()) << result.errorDescription;
        const SeenRequest seen = server.last();
        EXPECT_EQ(seen.count("Content-Length"), 1u) << claimed;
        EXPECT_EQ(seen.header("Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(seen.body, body);
        EXPECT_EQ(seen.header("User-Agent"), "Quillet");
    }
    // The login's preparation is a GET that still names "Content-Length: 0".
    HTTPRequest request = get("/cp");
    request.headers = {{"Content-Length", "0"}};
    ASSERT_TRUE(client.send(request).ok());
    EXPECT_LE(server.last().count("Content-Length"), 1u);
    EXPECT_EQ(server.last().body, "");
}

TEST_F(HTTPClientTest, LargeBodiesGoWithoutExpectContinue) {
    HTTPRequest request = get("/upload");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.body = Bytes(2 * 1024 * 1024, 'z');
    const HTTPResult result = client.send(request);
    ASSERT_TRUE(result.ok()) << result.errorDescription;
    EXPECT_EQ(result.response->status, 200);
    const SeenRequest seen = server.last();
    EXPECT_EQ(seen.count("Expect"), 0u);
    EXPECT_EQ(seen.body.size(), request.body.size());
}

TEST(HTTPClientURLs, ResolvesReferences) {
    const std::string base = "http://site.test/a/b/c?x=1";
    struct Case {
        const char* reference;
        const char* resolved;
    };
    for (const Case& c :
         {Case{"d", "http://site.test/a/b/d"}, Case{"../d", "http://site.test/a/d"},
          Case{"/d?y=2", "http://site.test/d?y=2"}, Case{"?y=2", "http://site.test/a/b/c?y=2"},
          Case{"//other.test/p", "http://other.test/p"},
          Case{"https://x.test/y", "https://x.test/y"},
          Case{" /padded ", "http://site.test/padded"},
          Case{"/with space", "http://site.test/with%20space"}}) {
        EXPECT_EQ(resolveURL(base, c.reference), c.resolved) << c.reference;
    }
    EXPECT_EQ(resolveURL("not a url", "/x"), "");
    EXPECT_EQ(resolveURL(base, "http://"), "");
}

TEST(HTTPClientURLs, HostAndQuery) {
    EXPECT_EQ(hostOfURL("http://user@Site.TEST:8080/x?y"), "site.test");
    EXPECT_EQ(hostOfURL("http://127.0.0.1/"), "127.0.0.1");
    EXPECT_EQ(hostOfURL("nonsense"), "");
    EXPECT_EQ(queryOfURL("http://h/index.php?S=1&D=cp#frag"), "S=1&D=cp");
    EXPECT_EQ(queryOfURL("http://h/index.php"), std::nullopt);
    EXPECT_EQ(queryOfURL("nonsense"), std::nullopt);
}

} // namespace
