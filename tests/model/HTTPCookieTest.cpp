/*
 * Checks how a Set-Cookie header, the request's host and its path become a cookie, and which hosts
 * may then receive it. Most tests run parseSetCookie over a table of headers and compare the
 * optional it returns: nullopt means the whole cookie was refused, while a malformed date, age or
 * path costs just that attribute. The last two tests turn to the receiving side, where
 * domainMatches compares plain names and cookieAppliesToHost also heeds the hostOnly flag set by
 * parsing. No state is shared between tests.
 */
#include "model/http/HTTPCookie.h"

#include <gtest/gtest.h>

using namespace quillet;
using Clock = std::chrono::system_clock;

namespace {

// Builds the expected instants from UTC calendar fields, independent of the machine's time zone.
// The sum must fit the clock's range: with 64-bit nanosecond ticks that is roughly the years 1677
// to 2262, so the rows for 9999 and 1601 below expect max() and min() instead of a utc() value.
Clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    using namespace std::chrono;
    return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

TEST(HTTPCookieParse, NameValueAndDefaults) {
    // The spaces around name and value are trimmed. With no Domain attribute, the request host
    // becomes the domain, in lower case.
    const auto cookie =
        parseSetCookie(" exp_sessionid = abc123 ", "Site.Test", "/system/index.php");
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->name, "exp_sessionid");
    EXPECT_EQ(cookie->value, "abc123");
    EXPECT_EQ(cookie->domain, "site.test");
    EXPECT_TRUE(cookie->hostOnly);
    EXPECT_EQ(cookie->path, "/system"); // default-path: the request path's folder
    EXPECT_FALSE(cookie->secure);
    EXPECT_FALSE(cookie->httpOnly);
    // An empty optional means that the header set no expiry, which differs from an expiry in the
    // past.
    EXPECT_FALSE(cookie->expires);

    // Only the first "=" separates; the value may hold more, or be empty.
    EXPECT_EQ(parseSetCookie("a=b=c", "h", "/")->value, "b=c");
    EXPECT_EQ(parseSetCookie("a=", "h", "/")->value, "");
}

TEST(HTTPCookieParse, IgnoresHeadersWithoutANameValuePair) {
    // The pair must stand before the first ";", so ";a=b" is refused even though a pair follows. "
    // =value" fails because its name is empty once trimmed.
    for (const char* header : {"", "novalue", "=value", " =value", ";a=b", "noeq; Path=/"}) {
        EXPECT_EQ(parseSetCookie(header, "h", "/"), std::nullopt) << header;
    }
}

TEST(HTTPCookieParse, AttributesAreCaseInsensitiveAndTheLastWins) {
    const auto cookie = parseSetCookie(
        "a=b; SECURE; httponly; path=/one; Path=/two; domain=Example.COM; Domain=.site.test",
        "www.site.test", "/");
    ASSERT_TRUE(cookie);
    EXPECT_TRUE(cookie->secure);
    EXPECT_TRUE(cookie->httpOnly);
    EXPECT_EQ(cookie->path, "/two");
    EXPECT_EQ(cookie->domain, "site.test"); // leading dot dropped, lower case
    EXPECT_FALSE(cookie->hostOnly);
}

TEST(HTTPCookieParse, DefaultPathRule) {
    struct Case {
        const char* header;
        const char* requestPath;
        const char* path;
    };
    // The default path is the request path up to its last slash, without that slash: "/x/y/z"
    // gives "/x/y" and "/x/" gives "/x". If nothing remains, or the request path does not start
    // with a slash, it is "/". A Path attribute that is empty or relative falls back to this
    // default, while a usable one keeps its trailing slash.
    for (const Case& c :
         {Case{"a=b", "/", "/"}, Case{"a=b", "", "/"}, Case{"a=b", "/x", "/"},
          Case{"a=b", "/x/y/z", "/x/y"}, Case{"a=b", "/x/", "/x"}, Case{"a=b", "relative", "/"},
          Case{"a=b; Path=", "/x/y", "/x"}, Case{"a=b; Path=rel", "/x/y", "/x"},
          Case{"a=b; Path=/p/", "/x", "/p/"}}) {
        const auto cookie = parseSetCookie(c.header, "h", c.requestPath);
        ASSERT_TRUE(cookie) << c.header;
        EXPECT_EQ(cookie->path, c.path) << c.header << " for " << c.requestPath;
    }
}

TEST(HTTPCookieParse, DomainAttributeMustCoverTheRequestHost) {
    struct Case {
        const char* header;
        const char* host;
        // When false, no cookie comes back at all, and the two fields below are just fillers.
        bool accepted;
        const char* domain;
        bool hostOnly;
    };
    // The attribute may name the host itself or a parent of it, compared without regard to case. A
    // host cannot reach down to its own subdomain, and naming exactly the request host still
    // clears hostOnly, so subdomains are then included.
    for (const Case& c : {
             Case{"a=b; Domain=site.test", "cp.site.test", true, "site.test", false},
             Case{"a=b; Domain=site.test", "site.test", true, "site.test", false},
             Case{"a=b; Domain=.SITE.test", "CP.Site.Test", true, "site.test", false},
             Case{"a=b; Domain=other.test", "site.test", false, "", false},
             Case{"a=b; Domain=ite.test", "site.test", false, "", false}, // not at a dot
             Case{"a=b; Domain=cp.site.test", "site.test", false, "", false},
             Case{"a=b; Domain=0.0.1", "127.0.0.1", false, "", false}, // no suffixes of IPs
             Case{"a=b; Domain=127.0.0.1", "127.0.0.1", true, "127.0.0.1", false},
             Case{"a=b; Domain=", "site.test", true, "site.test", true}, // empty: ignored
             Case{"a=b; Domain=.", "site.test", true, "site.test", true},
         }) {
        const auto cookie = parseSetCookie(c.header, c.host, "/");
        ASSERT_EQ(cookie.has_value(), c.accepted) << c.header << " from " << c.host;
        if (cookie) {
            EXPECT_EQ(cookie->domain, c.domain) << c.header;
            EXPECT_EQ(cookie->hostOnly, c.hostOnly) << c.header;
        }
    }
}

TEST(HTTPCookieParse, ExpiryDates) {
    struct Case {
        const char* header;
        // With nullopt the cookie is still accepted, but has no expiry.
        std::optional<Clock::time_point> expires;
    };
    // The parser takes several layouts: dashes or spaces, the day before or after the month,
    // weekday and zone present or absent. Two-digit years are completed, 94 to 1994 and 38 to
    // 2038. A valid date outside the clock's range saturates, whereas an impossible one such as 31
    // April is dropped.
    for (const Case& c : {
             Case{"a=b; Expires=Wed, 21 Oct 2015 07:28:00 GMT", utc(2015, 10, 21, 7, 28, 0)},
             Case{"a=b; expires=Sunday, 06-Nov-94 08:49:37 GMT", utc(1994, 11, 6, 8, 49, 37)},
             Case{"a=b; Expires=Sun Nov  6 08:49:37 1994", utc(1994, 11, 6, 8, 49, 37)},
             Case{"a=b; Expires=Thu, 01-Jan-1970 00:00:01 GMT", utc(1970, 1, 1, 0, 0, 1)},
             Case{"a=b; Expires=Tue, 19 Jan 38 03:14:08 GMT", utc(2038, 1, 19, 3, 14, 8)},
             Case{"a=b; Expires=Fri, 31 Dec 9999 23:59:59 GMT", Clock::time_point::max()},
             Case{"a=b; Expires=1 Jan 1601 00:00:00", Clock::time_point::min()},
             // Not dates: the attribute is ignored.
             Case{"a=b; Expires=31 Apr 2020 00:00:00", std::nullopt},
             Case{"a=b; Expires=1 Jan 1600 00:00:00", std::nullopt},
             Case{"a=b; Expires=1 Jan 2020 24:00:00", std::nullopt},
             Case{"a=b; Expires=1 Jan 2020", std::nullopt},
             Case{"a=b; Expires=tomorrow", std::nullopt},
             Case{"a=b; Expires=", std::nullopt},
         }) {
        const auto cookie = parseSetCookie(c.header, "h", "/");
        ASSERT_TRUE(cookie) << c.header;
        EXPECT_EQ(cookie->expires, c.expires) << c.header;
    }
}

TEST(HTTPCookieParse, MaxAgeOutranksExpiresWhereverItStands) {
    // The parser reads the clock itself, so the exact expiry is unknown and is bracketed by one
    // reading before the call and one after it. Had the 2015 date won, the lower bound would fail.
    const auto before = Clock::now();
    const auto cookie =
        parseSetCookie("a=b; Max-Age=3600; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "h", "/");
    ASSERT_TRUE(cookie && cookie->expires);
    EXPECT_GE(*cookie->expires, before + std::chrono::seconds(3600));
    EXPECT_LE(*cookie->expires, Clock::now() + std::chrono::seconds(3600));

    // Zero or negative: expired at once. Malformed: ignored, so Expires counts.
    EXPECT_EQ(parseSetCookie("a=b; Max-Age=0", "h", "/")->expires, Clock::time_point::min());
    EXPECT_EQ(parseSetCookie("a=b; Max-Age=-5", "h", "/")->expires, Clock::time_point::min());
    EXPECT_EQ(
        parseSetCookie("a=b; Max-Age=1x; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "h", "/")->expires,
        utc(2015, 10, 21, 7, 28, 0));
    // A plus sign also makes the age malformed, and here there is no Expires to fall back on.
    EXPECT_EQ(parseSetCookie("a=b; Max-Age=+5", "h", "/")->expires, std::nullopt);
    // Absurdly long ages saturate instead of overflowing the clock.
    EXPECT_EQ(parseSetCookie("a=b; Max-Age=99999999999999999999999", "h", "/")->expires,
              Clock::time_point::max());
}

TEST(HTTPCookieDomain, DomainMatching) {
    struct Case {
        const char* host;
        const char* domain;
        bool matches;
    };
    for (const Case& c :
         {Case{"site.test", "site.test", true}, Case{"cp.site.test", "site.test", true},
          Case{"a.b.site.test", "site.test", true}, Case{"CP.SITE.TEST", "site.test", true},
          Case{"xsite.test", "site.test", false}, Case{"site.test", "cp.site.test", false},
          Case{".site.test", "site.test", true}, Case{"site.test", "", false},
          Case{"127.0.0.1", "127.0.0.1", true}, Case{"127.0.0.1", "0.0.1", false},
          Case{"[::1]", "[::1]", true}, Case{"localhost", "127.0.0.1", false}}) {
        EXPECT_EQ(domainMatches(c.host, c.domain), c.matches) << c.host << " vs " << c.domain;
    }
}

TEST(HTTPCookieDomain, HostOnlyCookiesGoOnlyToTheirHost) {
    // Both cookies carry the domain "site.test" and differ only in hostOnly, so the different
    // answers for "cp.site.test" come from that flag alone.
    const auto hostOnly = parseSetCookie("a=b", "site.test", "/");
    const auto domainWide = parseSetCookie("a=b; Domain=site.test", "site.test", "/");
    ASSERT_TRUE(hostOnly && domainWide);
    EXPECT_TRUE(cookieAppliesToHost(*hostOnly, "site.test"));
    EXPECT_TRUE(cookieAppliesToHost(*hostOnly, "SITE.test"));
    EXPECT_FALSE(cookieAppliesToHost(*hostOnly, "cp.site.test"));
    EXPECT_FALSE(cookieAppliesToHost(*hostOnly, "evil.test"));
    EXPECT_TRUE(cookieAppliesToHost(*domainWide, "site.test"));
    EXPECT_TRUE(cookieAppliesToHost(*domainWide, "cp.site.test"));
    EXPECT_FALSE(cookieAppliesToHost(*domainWide, "evilsite.test"));
    // An empty host receives nothing, even from a default-constructed cookie whose domain was
    // never assigned.
    EXPECT_FALSE(cookieAppliesToHost(HTTPCookie{}, ""));
}

} // namespace
