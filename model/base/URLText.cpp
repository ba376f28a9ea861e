#include "model/base/URLText.h"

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

// --- Query strings ---

std::map<std::string, std::string>
dictionaryByParsingURLQueryString(const std::optional<std::string>& query) {
    std::map<std::string, std::string> result;
    if (!query) {
        return result;
    }
    std::string_view rest(*query);
    while (true) {
        const std::size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        const std::size_t eq = piece.find('=');
        // A piece without "=" (an empty one included) names no value and is skipped.
        if (eq != std::string_view::npos) {
            const std::string_view key = piece.substr(0, eq);
            std::string_view value = piece.substr(eq + 1);
            value = value.substr(0, value.find('=')); // parts after a second "=" are dropped
            result[std::string(key)] = std::string(value);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    return result;
}

std::string queryString(const nlohmann::ordered_json& dictionary) {
    std::string out;
    if (!dictionary.is_object()) {
        return out;
    }
    bool first = true;
    for (const auto& [key, value] : dictionary.items()) {
        if (!first) {
            out += '&';
        }
        first = false;
        out += key;
        out += '=';
        if (value.is_string()) {
            out += value.get_ref<const std::string&>();
        } else if (value.is_boolean()) {
            out += value.get<bool>() ? "1" : "0";
        } else if (value.is_number_unsigned()) {
            out += std::to_string(value.get<std::uint64_t>());
        } else if (value.is_number_integer()) {
            out += std::to_string(value.get<std::int64_t>());
        } else if (value.is_number_float()) {
            out += value.dump();
        } else if (!value.is_null()) {
            out += value.dump();
        }
    }
    return out;
}

// --- URL encoding ---

std::string urlEncodedString(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string urlDecodedString(std::string_view text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i]; // a "%" not followed by two hex digits stays as it is
        }
    }
    return out;
}

// --- Query stripping ---

std::string URLByStrippingQueryString(const std::string& url) {
    // The query starts at the first "?" ahead of any fragment; a "?" inside the
    // fragment belongs to the fragment. The fragment goes with the query.
    const std::size_t hash = url.find('#');
    const std::size_t question = url.find('?');
    if (question == std::string::npos || (hash != std::string::npos && question > hash)) {
        return url;
    }
    const std::size_t queryEnd = hash == std::string::npos ? url.size() : hash;
    if (queryEnd == question + 1) {
        return url; // a bare "?" is an empty query
    }
    return url.substr(0, question);
}

} // namespace quillet
