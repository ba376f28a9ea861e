#include "model/http/HTTPCookie.h"

#include "model/base/SharedUtilities.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace quillet {
namespace {

using Clock = std::chrono::system_clock;

// Cookie fields are trimmed of blanks and tabs only.
std::string_view trimWSP(std::string_view text) {
    return trimmedText(text, " \t");
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isIPAddress(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string text(host);
    std::array<unsigned char, 16> buffer{};
    return inet_pton(AF_INET, text.c_str(), buffer.data()) == 1 ||
           inet_pton(AF_INET6, text.c_str(), buffer.data()) == 1;
}

// --- Cookie dates (RFC 6265 section 5.1.1) ---

bool isDateDelimiter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) ||
           (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

// 1*max DIGIT at the front of a token, followed by nothing or a non-digit.
bool leadingNumber(std::string_view token, std::size_t minDigits, std::size_t maxDigits, int& value,
                   std::size_t& used) {
    std::size_t n = 0;
    while (n < token.size() && isDigit(token[n])) {
        ++n;
    }
    if (n < minDigits || n > maxDigits) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        value = value * 10 + (token[i] - '0');
    }
    used = n;
    return true;
}

bool parseTime(std::string_view token, int& hour, int& minute, int& second) {
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t used = 0;
        if (!leadingNumber(token, 1, 2, parts[i], used)) {
            return false;
        }
        token.remove_prefix(used);
        if (i < 2) {
            if (token.empty() || token.front() != ':') {
                return false;
            }
            token.remove_prefix(1);
        }
    }
    hour = parts[0];
    minute = parts[1];
    second = parts[2];
    return true;
}

// 1 to 12 for a token whose first three letters name a month, else 0.
int monthOf(std::string_view token) {
    static constexpr std::array<const char*, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) {
        return 0;
    }
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (equalsIgnoringASCIICase(token.substr(0, 3), kMonths[i])) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

std::optional<Clock::time_point> parseCookieDate(std::string_view text) {
    bool foundTime = false;
    bool foundDay = false;
    bool foundMonth = false;
    bool foundYear = false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDateDelimiter(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !isDateDelimiter(text[i])) {
            ++i;
        }
        const std::string_view token = text.substr(start, i - start);
        if (token.empty()) {
            continue;
        }
        std::size_t used = 0;
        int value = 0;
        if (!foundTime && parseTime(token, hour, minute, second)) {
            foundTime = true;
        } else if (!foundDay && leadingNumber(token, 1, 2, value, used)) {
            foundDay = true;
            day = value;
        } else if (!foundMonth && monthOf(token) != 0) {
            foundMonth = true;
            month = monthOf(token);
        } else if (!foundYear && leadingNumber(token, 2, 4, value, used)) {
            foundYear = true;
            year = value;
        }
    }
    if (foundYear && year >= 70 && year <= 99) {
        year += 1900;
    } else if (foundYear && year >= 0 && year <= 69) {
        year += 2000;
    }
    if (!foundTime || !foundDay || !foundMonth || !foundYear || day < 1 || day > 31 ||
        year < 1601 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) {
        return std::nullopt; // 31 April and the like
    }
    const auto seconds = std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
                         std::chrono::minutes(minute) + std::chrono::seconds(second);
    // The clock counts in nanoseconds and spans only about 1678 to 2262; cookie years
    // run from 1601 to 9999, so saturate instead of overflowing.
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(
        Clock::time_point::max().time_since_epoch());
    if (seconds >= limit) {
        return Clock::time_point::max();
    }
    if (seconds <= -limit) {
        return Clock::time_point::min();
    }
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(seconds));
}

// Max-Age: an optional "-" and digits; anything else is ignored.
std::optional<Clock::time_point> parseMaxAge(std::string_view value) {
    if (value.empty()) {
        return std::nullopt;
    }
    const bool negative = value.front() == '-';
    const std::string_view digits = negative ? value.substr(1) : value;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return std::nullopt;
    }
    if (negative || digits.find_first_not_of('0') == std::string_view::npos) {
        return Clock::time_point::min(); // zero or less: expired at once
    }
    const auto now = Clock::now();
    const long long headroom =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
    long long delta = 0;
    for (const char c : digits) {
        if (delta > (headroom - (c - '0')) / 10) {
            return Clock::time_point::max();
        }
        delta = delta * 10 + (c - '0');
    }
    return now + std::chrono::seconds(delta);
}

// RFC 6265 section 5.1.4: the folder of the request path, or "/".
std::string defaultPath(std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') {
        return "/";
    }
    const std::size_t lastSlash = requestPath.rfind('/');
    if (lastSlash == 0) {
        return "/";
    }
    return std::string(requestPath.substr(0, lastSlash));
}

} // namespace

std::optional<HTTPCookie> parseSetCookie(std::string_view header, std::string_view requestHost,
                                         std::string_view requestPath) {
    const std::size_t semicolon = header.find(';');
    const std::string_view nameValue = header.substr(0, semicolon);
    const std::size_t eq = nameValue.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    HTTPCookie cookie;
    cookie.name = std::string(trimWSP(nameValue.substr(0, eq)));
    cookie.value = std::string(trimWSP(nameValue.substr(eq + 1)));
    if (cookie.name.empty()) {
        return std::nullopt;
    }

    std::optional<Clock::time_point> expires;
    std::optional<Clock::time_point> maxAge;
    std::optional<std::string> domain;
    std::optional<std::string> path;
    std::string_view rest =
        semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
    while (semicolon != std::string_view::npos) {
        const std::size_t next = rest.find(';');
        const std::string_view attribute = rest.substr(0, next);
        const std::size_t attributeEq = attribute.find('=');
        const std::string_view name = trimWSP(attribute.substr(0, attributeEq));
        const std::string_view value = attributeEq == std::string_view::npos
                                           ? std::string_view()
                                           : trimWSP(attribute.substr(attributeEq + 1));
        // The last occurrence of each attribute wins.
        if (equalsIgnoringASCIICase(name, "Expires")) {
            if (auto date = parseCookieDate(value)) {
                expires = date;
            }
        } else if (equalsIgnoringASCIICase(name, "Max-Age")) {
            if (auto age = parseMaxAge(value)) {
                maxAge = age;
            }
        } else if (equalsIgnoringASCIICase(name, "Domain")) {
            std::string_view d = value;
            if (!d.empty() && d.front() == '.') {
                d.remove_prefix(1);
            }
            if (!d.empty()) {
                domain = lowered(d);
            }
        } else if (equalsIgnoringASCIICase(name, "Path")) {
            path = (value.empty() || value.front() != '/') ? defaultPath(requestPath)
                                                           : std::string(value);
        } else if (equalsIgnoringASCIICase(name, "Secure")) {
            cookie.secure = true;
        } else if (equalsIgnoringASCIICase(name, "HttpOnly")) {
            cookie.httpOnly = true;
        }
        if (next == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(next + 1);
    }

    // Max-Age outranks Expires wherever each stands.
    cookie.expires = maxAge ? maxAge : expires;
    const std::string host = lowered(requestHost);
    if (domain) {
        if (!domainMatches(host, *domain)) {
            return std::nullopt; // a site may not set cookies for someone else's domain
        }
        cookie.domain = *domain;
        cookie.hostOnly = false;
    } else {
        cookie.domain = host;
        cookie.hostOnly = true;
    }
    cookie.path = path ? *path : defaultPath(requestPath);
    return cookie;
}

bool domainMatches(std::string_view host, std::string_view domain) {
    if (domain.empty()) {
        return false;
    }
    if (equalsIgnoringASCIICase(host, domain)) {
        return true;
    }
    if (host.size() <= domain.size()) {
        return false;
    }
    const std::string_view tail = host.substr(host.size() - domain.size());
    return host[host.size() - domain.size() - 1] == '.' && equalsIgnoringASCIICase(tail, domain) &&
           !isIPAddress(host);
}

bool cookieAppliesToHost(const HTTPCookie& cookie, std::string_view host) {
    if (cookie.hostOnly) {
        return !cookie.domain.empty() && equalsIgnoringASCIICase(cookie.domain, host);
    }
    return domainMatches(host, cookie.domain);
}

} // namespace quillet
