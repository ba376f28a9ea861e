#pragma once

#include "model/base/Bytes.h"
#include "model/http/HTTPBody.h"
#include "model/http/HTTPCookie.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    HTTPHeaders headers; // sent in this order
    Bytes body;
    // The only cookies sent; each goes only to hosts it applies to.
    std::vector<HTTPCookie> cookies;
    // Repeat the method and body on 301 and 302 (303 always turns into a GET).
    bool keepMethodOnRedirect = false;
    long inactivityTimeoutSeconds = 20;
    // The whole exchange, redirects included, ends by then however slowly data keeps
    // coming: a site that drips its answer cannot hold the caller.
    std::chrono::milliseconds totalTimeout = kDefaultTotalTimeout;
    // The body holds a secret (a login's password): its bytes are overwritten once sent.
    bool secretBody = false;
    // An answer body beyond this size ends the exchange (a failure of its own).
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;

    static constexpr std::chrono::milliseconds kDefaultTotalTimeout{60'000};
    static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{128} << 20;

    // Receiver of redirect reports: called before a redirect is followed, with this
    // request (its url still the one that answered with the redirect) and the
    // cookies that the redirect answer set. It may change the request's cookie list;
    // the follow-up sends the list as it stands afterwards, as a browser sends its
    // cookies (a login's redirect to the control panel carries the session cookie it
    // just set). Without a receiver a follow-up turned into a GET carries none.
    std::function<void(HTTPRequest& request, const std::vector<HTTPCookie>& cookies)>
        redirectReceiver;
};

struct HTTPResponse {
    long status = 0;
    HTTPHeaders headers; // of the final answer
    HTTPBody body;
    std::vector<HTTPCookie> cookies; // set by the final answer
    std::string url;                 // final URL after redirects
    std::string originalURL;         // the URL first asked for

    // First header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // The body decoded by the Content-Type charset, Latin-1 when none is named. Made
    // anew at each call, only where a caller needs the text: an answer of many
    // megabytes is not held twice.
    std::string text() const;
};

enum class HTTPFailure {
    None,
    TooManyRedirects, // more than 10 redirects for one request
    Transport,        // no connection, time-out, malformed answer, …
    RefusedRedirect,  // a redirect that would carry a body elsewhere or drop TLS
    TooLarge,         // the answer grew beyond the request's maxBodyBytes
    Cancelled,        // the process's cancellation check said stop
};

struct HTTPResult {
    HTTPFailure failure = HTTPFailure::None;
    std::string errorDescription;
    // Some of the request went out before it failed: the server may have acted on it.
    bool requestSent = false;
    // The last answer received; present on success, and on a too-many-redirects
    // failure (the last redirect answer), absent on a transport failure.
    std::optional<HTTPResponse> response;

    bool ok() const { return failure == HTTPFailure::None; }
};

// A synchronous HTTP client on one reused curl handle, so consecutive requests to
// one host share a kept-alive connection. One request at a time; it follows
// redirects itself (at most 10) and keeps no cookie store of its own. TLS peers are
// always verified.
class HTTPClient {
  public:
    HTTPClient();
    ~HTTPClient();
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    HTTPResult send(HTTPRequest request);

    // Asked about once a second during every exchange of the process (and before each
    // one); true ends the exchange with a Cancelled failure. The helper's check says
    // whether a termination signal is waiting, so that a slow site cannot hold its
    // start-up.
    static void setCancellationCheck(std::function<bool()> check);
    // What the check says now (false without one).
    static bool cancellationRequested();

    // Turns connection reuse off (each call opens a new connection); for benchmarks.
    void setReuseConnections(bool reuse);

    static constexpr int kMaxRedirects = 10;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Bytes decoded by the charset a Content-Type value names, Latin-1 when it names none
// (or one nobody knows).
std::string textOfBody(std::span<const std::uint8_t> body,
                       const std::optional<std::string>& contentType);

// Why a redirect from `from` to `to` may not be followed, or nullopt when it may:
// nothing leaves https for plain http, and a follow-up that repeats a body goes to the
// same host only (the body is a login's password or a template's text).
std::optional<std::string> redirectRefusal(const std::string& from, const std::string& to,
                                           bool carriesBody);
// The scheme of a URL, lower case ("https"), or "" when it has none.
std::string schemeOfURL(const std::string& url);

// Resolves a possibly relative reference against a base URL (RFC 3986).
std::string resolveURL(const std::string& base, const std::string& reference);
// The host of a URL, lower case, or "" when it has none.
std::string hostOfURL(const std::string& url);
// The port the URL names; none when it names none (the scheme's own).
std::optional<std::string> portOfURL(const std::string& url);
// The query of a URL (after "?", before "#"), or nullopt when it has none.
std::optional<std::string> queryOfURL(const std::string& url);

} // namespace quillet
