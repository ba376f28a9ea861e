#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// One cookie as parsed from a Set-Cookie header (RFC 6265, section 5.2).
struct HTTPCookie {
    std::string name;
    std::string value;
    // Lower-case host or domain, without a leading ".". For a cookie without a
    // Domain attribute it is the host that set it, and hostOnly is true.
    std::string domain;
    std::string path = "/";
    bool hostOnly = true;
    bool secure = false;
    bool httpOnly = false;
    std::optional<std::chrono::system_clock::time_point> expires;

    // Max-Age=0 or less, or an Expires in the past: the cookie is to be forgotten.
    bool isExpiredAt(std::chrono::system_clock::time_point now) const {
        return expires && *expires <= now;
    }
    bool sameIdentity(const HTTPCookie& other) const {
        return name == other.name && domain == other.domain && path == other.path;
    }
};

// Parses one Set-Cookie header value received from `requestHost` for a request to
// `requestPath`. Yields nothing for a header that RFC 6265 says to ignore (no "=",
// empty name, or a Domain attribute that does not cover the request host).
std::optional<HTTPCookie> parseSetCookie(std::string_view header, std::string_view requestHost,
                                         std::string_view requestPath);

// RFC 6265 section 5.1.3 domain-match: true when `host` is `domain`, or ends in
// "." + `domain` and is not an IP address.
bool domainMatches(std::string_view host, std::string_view domain);

// True when the cookie may be sent to `host`: a host-only cookie to its own host,
// another to every host that domain-matches its domain.
bool cookieAppliesToHost(const HTTPCookie& cookie, std::string_view host);

} // namespace quillet
