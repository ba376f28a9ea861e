#include "model/http/HTTPClient.h"

#include "model/base/SharedUtilities.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <span>

namespace quillet {
namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct URLCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringCleanup {
    void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringCleanup>;
using URLHandle = std::unique_ptr<CURLU, URLCleanup>;

URLHandle parsedURL(const std::string& url) {
    URLHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return handle;
}

std::optional<std::string> urlPart(CURLU* handle, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(handle, part, &raw, 0) != CURLUE_OK || !raw) {
        return std::nullopt;
    }
    CurlString text(raw);
    return std::string(text.get());
}

std::string pathOfURL(const std::string& url) {
    const URLHandle handle = parsedURL(url);
    if (!handle) {
        return "/";
    }
    return urlPart(handle.get(), CURLUPART_PATH).value_or("/");
}

// The charset parameter of a Content-Type value, unquoted; "" when none.
std::string charsetOf(std::string_view contentType) {
    std::size_t semicolon = contentType.find(';');
    while (semicolon != std::string_view::npos) {
        contentType.remove_prefix(semicolon + 1);
        semicolon = contentType.find(';');
        const std::string_view parameter = trimmedText(contentType.substr(0, semicolon));
        const std::size_t eq = parameter.find('=');
        if (eq == std::string_view::npos ||
            !equalsIgnoringASCIICase(trimmedText(parameter.substr(0, eq)), "charset")) {
            continue;
        }
        std::string_view value = trimmedText(parameter.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

std::string latin1ToUTF8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::mutex& cancellationMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<bool()>& cancellationSlot() {
    static std::function<bool()> check;
    return check;
}
bool checkCancellation() {
    std::lock_guard lock(cancellationMutex());
    return cancellationSlot() && cancellationSlot()();
}

std::string describeSize(std::size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                   : std::to_string(bytes) + " bytes";
}

std::string describeDuration(std::chrono::milliseconds duration) {
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " seconds"
                                        : std::to_string(duration.count()) + " ms";
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307;
}

// A header line that could smuggle a second header or split the request is not sent.
bool isSendableHeader(const std::string& name, const std::string& value) {
    auto unsafe = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    return !name.empty() && name.find(':') == std::string::npos &&
           std::none_of(name.begin(), name.end(), unsafe) &&
           std::none_of(value.begin(), value.end(), unsafe);
}

} // namespace

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringASCIICase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string textOfBody(std::span<const std::uint8_t> body,
                       const std::optional<std::string>& contentType) {
    const std::string charset = contentType ? charsetOf(*contentType) : std::string();
    if (!charset.empty()) {
        if (auto text = decodeCharset(body, charset)) {
            return std::move(*text);
        }
    }
    return latin1ToUTF8(body); // no charset named, or one nobody knows
}

std::string HTTPResponse::text() const {
    return textOfBody(body.bytes(), header("Content-Type"));
}

// The most room made for an answer ahead of its bytes, whatever its length says.
constexpr std::size_t kLargestReserve = 256u << 20;

struct HTTPClient::Impl {
    std::unique_ptr<CURL, EasyCleanup> handle;
    bool reuseConnections = true;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // What one exchange brought back.
    long status = 0;
    HTTPHeaders headers;
    HTTPBody body;
    std::size_t maxBody = HTTPRequest::kDefaultMaxBodyBytes;
    bool tooLarge = false;
    bool outOfMemory = false;
    bool cancelled = false;

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
        auto* self = static_cast<Impl*>(context);
        const std::size_t length = size * count;
        if (length > self->maxBody - self->body.size()) {
            self->tooLarge = true;
            return 0; // ends the transfer: whatever more comes is not wanted
        }
        if (self->body.empty()) {
            // A whole site's tree comes in one answer: make room once, within reason.
            curl_off_t expected = -1;
            if (curl_easy_getinfo(self->handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                  &expected) == CURLE_OK &&
                expected > 0) {
                self->body.reserve(
                    std::min({static_cast<std::size_t>(expected), kLargestReserve, self->maxBody}));
            }
        }
        if (!self->body.append(data, length)) {
            self->outOfMemory = true;
            return 0;
        }
        return length;
    }

    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Impl*>(context);
        if (checkCancellation()) {
            self->cancelled = true;
            return 1;
        }
        return 0;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
        auto* self = static_cast<Impl*>(context);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            // A new status line (after a 100 Continue, say): only the last block counts.
            self->headers.clear();
        } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            if (!self->headers.empty()) { // an obsolete folded continuation line
                self->headers.back().second += ' ';
                self->headers.back().second += trimmedText(line);
            }
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            self->headers.emplace_back(std::string(trimmedText(line.substr(0, colon))),
                                       std::string(trimmedText(line.substr(colon + 1))));
        }
        return length;
    }

    // One exchange, no redirects followed, ending by `deadline`: "" on success, else the
    // reason it failed (`failure` says of which kind).
    std::string perform(const HTTPRequest& request, std::chrono::steady_clock::time_point deadline,
                        HTTPFailure& failure, bool& sent);
};

std::string HTTPClient::Impl::perform(const HTTPRequest& request,
                                      std::chrono::steady_clock::time_point deadline,
                                      HTTPFailure& failure, bool& sent) {
    failure = HTTPFailure::Transport;
    CURL* curl = handle.get();
    if (!curl) {
        return "Could not create an HTTP session";
    }
    if (checkCancellation()) {
        failure = HTTPFailure::Cancelled;
        return "cancelled";
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return "the exchange took longer than " + describeDuration(request.totalTimeout);
    }
    // Reset drops the previous request's options but keeps live connections.
    curl_easy_reset(curl);
    status = 0;
    headers.clear();
    body.clear();
    maxBody = request.maxBodyBytes;
    tooLarge = false;
    outOfMemory = false;
    cancelled = false;
    errorBuffer[0] = '\0';

    std::unique_ptr<curl_slist, SlistCleanup> headerList;
    auto addHeader = [&headerList](const std::string& line) {
        curl_slist* extended = curl_slist_append(headerList.get(), line.c_str());
        if (extended) {
            (void)headerList.release();
            headerList.reset(extended);
        }
        return extended != nullptr;
    };

    const bool hasBody = !request.body.empty();
    const std::string contentLength = std::to_string(request.body.size());
    for (const auto& [name, value] : request.headers) {
        if (!isSendableHeader(name, value) || equalsIgnoringASCIICase(name, "Cookie")) {
            continue; // cookies come from the request's list only
        }
        if (equalsIgnoringASCIICase(name, "Content-Length")) {
            // Curl leaves out its own Content-Length when we send one; ours then has to
            // be the true byte count or the kept-alive connection falls out of step.
            if (!addHeader(name + ": " + contentLength)) {
                return "Out of memory";
            }
            continue;
        }
        if (!addHeader(value.empty() ? name + ";" : name + ": " + value)) {
            return "Out of memory";
        }
    }
    const std::string host = hostOfURL(request.url);
    const bool overTLS = schemeOfURL(request.url) == "https";
    const auto now = std::chrono::system_clock::now();
    std::string cookieLine;
    for (const HTTPCookie& cookie : request.cookies) {
        // A cookie goes only where it belongs, also after a redirect to another host; a
        // Secure one never over plain http, an expired one nowhere.
        if (!cookieAppliesToHost(cookie, host) || (cookie.secure && !overTLS) ||
            cookie.isExpiredAt(now)) {
            continue;
        }
        if (!cookieLine.empty()) {
            cookieLine += "; ";
        }
        cookieLine += cookie.name + "=" + cookie.value;
    }
    if (!cookieLine.empty() && isSendableHeader("Cookie", cookieLine) &&
        !addHeader("Cookie: " + cookieLine)) {
        return "Out of memory";
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    if (!addHeader("Expect:")) {
        return "Out of memory";
    }

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by send(), which decides method, headers and cookies.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    // "No data moved for N seconds" rather than a limit on the whole exchange.
    const long timeout = std::max(1L, request.inactivityTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (!reuseConnections) {
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);

    if (request.method == "GET" && !hasBody) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method == "POST" || hasBody) {
            // The body stays alive in `request` for the whole transfer.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                             hasBody ? reinterpret_cast<const char*>(request.body.data()) : "");
        }
        if (request.method != "POST") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    long requestSize = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
    sent = requestSize > 0;
    if (code != CURLE_OK) {
        if (tooLarge) {
            failure = HTTPFailure::TooLarge;
            return "the answer is larger than " + describeSize(request.maxBodyBytes);
        }
        if (outOfMemory) {
            return "no memory for the answer (" + describeSize(body.size()) + " so far)";
        }
        if (cancelled) {
            failure = HTTPFailure::Cancelled;
            return "cancelled";
        }
        // (curl's own clock may end the transfer a moment before ours says the time is up)
        if (code == CURLE_OPERATION_TIMEDOUT &&
            std::chrono::steady_clock::now() + std::chrono::milliseconds(50) >= deadline) {
            return "the exchange took longer than " + describeDuration(request.totalTimeout);
        }
        return errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return {};
}

HTTPClient::HTTPClient() : impl_(std::make_unique<Impl>()) {
    initialiseCurlOnce();
    impl_->handle.reset(curl_easy_init());
}

HTTPClient::~HTTPClient() = default;

void HTTPClient::setReuseConnections(bool reuse) {
    impl_->reuseConnections = reuse;
}

bool HTTPClient::cancellationRequested() {
    return checkCancellation();
}

void HTTPClient::setCancellationCheck(std::function<bool()> check) {
    std::lock_guard lock(cancellationMutex());
    cancellationSlot() = std::move(check);
}

HTTPResult HTTPClient::send(HTTPRequest request) {
    struct WipeOnReturn {
        HTTPRequest& request;
        ~WipeOnReturn() {
            if (request.secretBody) {
                wipeSecret(request.body);
            }
        }
    } wipe{request};
    HTTPResult result;
    const std::string originalURL = request.url;
    const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout;
    int redirects = 0;
    while (true) {
        HTTPFailure failure = HTTPFailure::None;
        bool sent = false;
        std::string error = impl_->perform(request, deadline, failure, sent);
        result.requestSent = result.requestSent || sent;
        if (!error.empty()) {
            result.failure = failure;
            result.errorDescription = std::move(error);
            return result;
        }

        HTTPResponse response;
        response.status = impl_->status;
        response.headers = std::move(impl_->headers);
        response.body = std::move(impl_->body);
        response.url = request.url;
        response.originalURL = originalURL;
        const std::string host = hostOfURL(request.url);
        const std::string path = pathOfURL(request.url);
        for (const auto& [name, value] : response.headers) {
            if (equalsIgnoringASCIICase(name, "Set-Cookie")) {
                if (auto cookie = parseSetCookie(value, host, path)) {
                    response.cookies.push_back(std::move(*cookie));
                }
            }
        }

        const auto location = response.header("Location");
        if (!isRedirectStatus(response.status) || !location) {
            result.response = std::move(response);
            return result;
        }
        if (redirects == kMaxRedirects) {
            result.failure = HTTPFailure::TooManyRedirects;
            result.errorDescription = "Too many redirects";
            result.response = std::move(response);
            return result;
        }
        const std::string target = resolveURL(request.url, *location);
        if (target.empty()) {
            result.failure = HTTPFailure::Transport;
            result.errorDescription = "Invalid redirect location: " + *location;
            return result;
        }
        const bool turnsIntoGet =
            response.status == 303 ||
            ((response.status == 301 || response.status == 302) && !request.keepMethodOnRedirect);
        if (auto refusal =
                redirectRefusal(request.url, target, !turnsIntoGet && !request.body.empty())) {
            result.failure = HTTPFailure::RefusedRedirect;
            result.errorDescription = "Refused to follow a redirect: " + *refusal;
            return result;
        }
        if (request.redirectReceiver) {
            request.redirectReceiver(request, response.cookies);
        }
        ++redirects;
        if (turnsIntoGet) {
            request.method = "GET";
            wipeSecret(request.body);
            std::erase_if(request.headers, [](const auto& header) {
                return !equalsIgnoringASCIICase(header.first, "User-Agent") &&
                       !equalsIgnoringASCIICase(header.first, "Accept");
            });
            if (!request.redirectReceiver) {
                request.cookies.clear();
            }
        }
        request.url = target;
    }
}

std::optional<std::string> redirectRefusal(const std::string& from, const std::string& to,
                                           bool carriesBody) {
    const std::string fromScheme = schemeOfURL(from);
    const std::string toScheme = schemeOfURL(to);
    if (fromScheme == "https" && toScheme != "https") {
        return "it leaves https for " + (toScheme.empty() ? std::string("no scheme") : toScheme) +
               " (" + hostOfURL(to) + ")";
    }
    if (carriesBody && hostOfURL(from) != hostOfURL(to)) {
        return "it would send the request's body on to another host (" + hostOfURL(to) + ")";
    }
    return std::nullopt;
}

std::string schemeOfURL(const std::string& url) {
    initialiseCurlOnce();
    const URLHandle handle = parsedURL(url);
    if (!handle) {
        return {};
    }
    std::string scheme = urlPart(handle.get(), CURLUPART_SCHEME).value_or(std::string());
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

std::string resolveURL(const std::string& base, const std::string& reference) {
    initialiseCurlOnce();
    URLHandle handle = parsedURL(base);
    if (!handle) {
        return {};
    }
    // Setting a URL on a handle that holds one resolves it as a reference (RFC 3986).
    // Spaces, which servers do put into Location headers, are percent-encoded.
    const std::string cleaned(trimmedText(reference));
    if (curl_url_set(handle.get(), CURLUPART_URL, cleaned.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        return {};
    }
    return urlPart(handle.get(), CURLUPART_URL).value_or(std::string());
}

std::string hostOfURL(const std::string& url) {
    initialiseCurlOnce();
    const URLHandle handle = parsedURL(url);
    if (!handle) {
        return {};
    }
    std::string host = urlPart(handle.get(), CURLUPART_HOST).value_or(std::string());
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

std::optional<std::string> portOfURL(const std::string& url) {
    initialiseCurlOnce();
    const URLHandle handle = parsedURL(url);
    if (!handle) {
        return std::nullopt;
    }
    return urlPart(handle.get(), CURLUPART_PORT);
}

std::optional<std::string> queryOfURL(const std::string& url) {
    initialiseCurlOnce();
    const URLHandle handle = parsedURL(url);
    if (!handle) {
        return std::nullopt;
    }
    return urlPart(handle.get(), CURLUPART_QUERY);
}

} // namespace quillet
