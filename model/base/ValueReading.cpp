#include "model/base/ValueReading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quillet {
namespace {

// White space as the C library's number reading skips it (isspace in the C locale).
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips leading white space and an optional sign; returns the position after them and
// whether the sign was "-".
std::size_t skipBlanksAndSign(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool truthOfText(std::string_view text) {
    bool negative = false;
    std::size_t i = skipBlanksAndSign(text, negative);
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// The leading decimal integer of a text, saturating at the limits of long long.
long long integerOfText(std::string_view text) {
    bool negative = false;
    std::size_t i = skipBlanksAndSign(text, negative);
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        if (negative) {
            if (value < (LLONG_MIN + digit) / 10) {
                return LLONG_MIN;
            }
            value = value * 10 - digit;
        } else {
            if (value > (LLONG_MAX - digit) / 10) {
                return LLONG_MAX;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

// For a decimal number text that does not fit a double: whether it is too large (as
// opposed to too small). Its magnitude is about 10^(integer digits - 1 + exponent), or
// 10^(exponent - leading fraction zeros - 1) when the integer part is zero.
bool decimalMagnitudeIsLarge(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        exponent = integerOfText(number.substr(e + 1));
    }
    const std::size_t dot = mantissa.find('.');
    std::string_view integerPart = mantissa.substr(0, dot);
    while (!integerPart.empty() && integerPart.front() == '0') {
        integerPart.remove_prefix(1);
    }
    long long magnitude = 0;
    if (!integerPart.empty()) {
        magnitude = static_cast<long long>(integerPart.size()) - 1;
    } else {
        const std::string_view fraction =
            dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
        const std::size_t zeros = fraction.find_first_not_of('0');
        magnitude =
            -static_cast<long long>(zeros == std::string_view::npos ? fraction.size() : zeros) - 1;
    }
    // The exponent saturates at the limits of long long; the digit count never does.
    exponent = std::clamp(exponent, -(1LL << 62), 1LL << 62);
    return magnitude + exponent > 0;
}

// The leading decimal number of a text ("12.5e3kg" reads 12500); no hexadecimal,
// infinities or NaN, whatever the C library would accept.
double numberOfText(std::string_view text) {
    bool negative = false;
    const std::size_t start = skipBlanksAndSign(text, negative);
    std::size_t i = start;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start, text.data() + i, value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; saturate the way the text was heading.
        value = decimalMagnitudeIsLarge(text.substr(start, i - start))
                    ? std::numeric_limits<double>::max()
                    : 0.0;
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string numberText(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                          : std::to_string(value.get<std::int64_t>());
    }
    return value.dump();
}

} // namespace

bool truthValue(const nlohmann::json* value) {
    if (!value) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number_float()) {
        return value->get<double>() != 0.0;
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>() != 0;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>() != 0;
    }
    if (value->is_string()) {
        return truthOfText(value->get_ref<const std::string&>());
    }
    return false;
}

bool truthValue(const nlohmann::json& object, std::string_view key) {
    return truthValue(member(object, key));
}

long long integerValue(const nlohmann::json* value) {
    if (!value) {
        return 0;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(v);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double v = value->get<double>();
        if (std::isnan(v)) {
            return 0;
        }
        // Truncated toward zero, saturating instead of overflowing.
        if (v >= 9223372036854775807.0) {
            return LLONG_MAX;
        }
        if (v <= -9223372036854775808.0) {
            return LLONG_MIN;
        }
        return static_cast<long long>(v);
    }
    if (value->is_string()) {
        return integerOfText(value->get_ref<const std::string&>());
    }
    return 0;
}

long long integerValue(const nlohmann::json& object, std::string_view key) {
    return integerValue(member(object, key));
}

double numberValue(const nlohmann::json* value) {
    if (!value) {
        return 0.0;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1.0 : 0.0;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        return numberOfText(value->get_ref<const std::string&>());
    }
    return 0.0;
}

double numberValue(const nlohmann::json& object, std::string_view key) {
    return numberValue(member(object, key));
}

std::optional<std::string> textValue(const nlohmann::json& object, std::string_view key) {
    return textValue(member(object, key));
}

std::optional<std::string> textValue(const nlohmann::json* value) {
    if (!value) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_number()) {
        return numberText(*value);
    }
    return std::nullopt;
}

namespace {
// The leading dot-separated whole numbers of a version text; none without a first one.
std::optional<std::vector<unsigned long long>> versionParts(std::string_view text) {
    std::vector<unsigned long long> parts;
    std::size_t at = 0;
    while (at < text.size() && isDigit(text[at])) {
        unsigned long long part = 0;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            part = std::min<unsigned long long>(part * 10 + static_cast<unsigned>(text[at] - '0'),
                                                1'000'000'000'000ULL);
        }
        parts.push_back(part);
        if (at + 1 < text.size() && text[at] == '.' && isDigit(text[at + 1])) {
            ++at;
        } else {
            break;
        }
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    while (parts.size() > 1 && parts.back() == 0) {
        parts.pop_back();
    }
    return parts;
}
} // namespace

bool sameVersion(const nlohmann::json* a, const nlohmann::json* b) {
    const std::optional<std::string> first = textValue(a);
    const std::optional<std::string> second = textValue(b);
    if (!first || !second) {
        return false;
    }
    const auto left = versionParts(*first);
    const auto right = versionParts(*second);
    return left && right && *left == *right;
}

} // namespace quillet
