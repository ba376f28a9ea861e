#include "model/base/PlainText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <simdjson.h>

namespace quillet {

std::string_view trimmedText(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// --- Regular expressions ---

std::optional<std::string> firstMatch(std::string_view text, std::string_view pattern,
                                      int captureGroup) {
    if (captureGroup < 0) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                  pattern.data(), static_cast<int32_t>(pattern.size()))),
                              0, status);
    if (U_FAILURE(status) || captureGroup > matcher.groupCount()) {
        return std::nullopt;
    }
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    matcher.reset(input);
    if (!matcher.find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    if (matcher.start(captureGroup, status) < 0 || U_FAILURE(status)) {
        return std::nullopt; // the group took no part in the match
    }
    const icu::UnicodeString group = matcher.group(captureGroup, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string out;
    group.toUTF8String(out);
    return out;
}

std::optional<std::string> firstMatch(std::string_view text, std::string_view pattern) {
    return firstMatch(text, pattern, 0);
}

namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    switch (c) {
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
}

std::string escapeUpTo(std::string_view text, std::size_t maxBytes, std::size_t* consumed) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes) + 16);
    std::size_t i = 0;
    while (i < text.size() && i < maxBytes) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) {
                appendEscaped(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            appendEscaped(out, c);
            ++i;
            continue;
        }
        if (i + length > maxBytes) {
            break; // a character is never split
        }
        out.append(text.substr(i, length));
        i += length;
    }
    *consumed = i;
    return out;
}

} // namespace

std::optional<std::size_t> firstInvalidUTF8(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.empty() || simdjson::validate_utf8(text.data(), text.size())) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::nullopt;
}

std::string loggableText(std::string_view text, std::size_t maxBytes) {
    std::size_t consumed = 0;
    std::string out = escapeUpTo(text, maxBytes, &consumed);
    if (consumed < text.size()) {
        out += "\u2026 (" + std::to_string(text.size()) + " bytes in all)";
    }
    return out;
}

std::string escapedControlCharacters(std::string_view text) {
    std::size_t consumed = 0;
    return escapeUpTo(text, text.size(), &consumed);
}

void wipeSecret(std::string& secret) {
    if (!secret.empty()) {
        ::explicit_bzero(secret.data(), secret.size());
    }
    secret.clear();
}

void wipeSecret(Bytes& secret) {
    if (!secret.empty()) {
        ::explicit_bzero(secret.data(), secret.size());
    }
    secret.clear();
}

} // namespace quillet