/*
 * Converts text between charsets, takes apart and builds URL texts, reads the system version, runs
 * single regular expression searches, makes text fit for logs and wipes secrets. Charset work goes
 * through UTF-16: open a converter, set its error callback, call toUnicode, then fromUnicode or
 * utf8FromUTF16. The callback sets the policy: re-encoding stops at the first bad sequence, while
 * decodeCharset puts a replacement character in its place. The functions keep no state between
 * calls, and many report failure as an empty optional.
 */
#include "SharedUtilities.h"

#include "EELog.h"

#include <unicode/regex.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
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
#include <sys/utsname.h>

namespace quillet {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    // Owned before the status is looked at, so an early return cannot leak it; the deleter is not
    // run for a null pointer.
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

// Reads bytes into UTF-16 with whatever callbacks the converter carries; absent when
// the callback stops the conversion.
std::optional<std::u16string> toUnicode(UConverter* converter,
                                        std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return std::u16string();
    }
    // ICU takes lengths as int32_t; a larger size would turn negative or wrap in the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const auto* source = reinterpret_cast<const char*>(bytes.data());
    const auto sourceLength = static_cast<int32_t>(bytes.size());
    UErrorCode status = U_ZERO_ERROR;
    // A first pass with no buffer only measures. ICU reports the needed length together with
    // U_BUFFER_OVERFLOW_ERROR, which U_FAILURE counts as a failure, so that one code has to be let
    // through.
    const int32_t needed = ucnv_toUChars(converter, nullptr, 0, source, sourceLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    std::u16string text(static_cast<std::size_t>(needed), u'\0');
    // ICU functions return at once when handed a failed status, so the overflow left by the
    // measuring pass must be cleared before the real one.
    status = U_ZERO_ERROR;
    // The buffer has no room for a terminating NUL. ICU answers that with a warning, which
    // U_FAILURE does not count, and the string keeps its own terminator.
    ucnv_toUChars(converter, text.data(), needed, source, sourceLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return text;
}

// Mirrors toUnicode in the other direction: measure, allocate, convert. With the stop callback
// set, a character the target charset lacks makes the measuring pass fail, so no partial bytes
// come back.
std::optional<Bytes> fromUnicode(UConverter* converter, const std::u16string& text) {
    if (text.empty()) {
        return Bytes();
    }
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_fromUChars(converter, nullptr, 0, text.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    Bytes bytes(static_cast<std::size_t>(needed));
    status = U_ZERO_ERROR;
    ucnv_fromUChars(converter, reinterpret_cast<char*>(bytes.data()), needed, text.data(), length,
                    &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return bytes;
}

// ICU's own substitute callback writes U+001A for some single-byte charsets; a reader
// of web pages wants U+FFFD for every malformed or unmapped sequence.
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*,
                                    int32_t, UConverterCallbackReason reason, UErrorCode* status) {
    // The reasons are ordered: unassigned, illegal and irregular sequences come first, and those
    // after them are notices about the converter's own life.
    if (reason > UCNV_IRREGULAR) {
        return; // reset, close and clone need nothing
    }
    // ICU enters the callback with the error already in status; unless it is cleared, the
    // conversion stops here as it would with the stop callback.
    static const UChar kReplacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

std::string utf8FromUTF16(const std::u16string& text) {
    std::string out;
    // The false selects the constructor that aliases the buffer without copying it and without
    // expecting a terminator. The alias lasts only for this expression, so text outlives it.
    icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
    return out;
}

} // namespace

// --- Text re-encoding ---

const char* icuConverterNameForEncoding(TextEncoding encoding) {
    // CFStringEncoding numbers as editors record them in "com.apple.TextEncoding".
    switch (encoding) {
    case kTextEncodingUTF8:
        return "UTF-8";
    case kTextEncodingMacRoman:
        return "macintosh";
    case kTextEncodingWindowsLatin1:
        return "windows-1252";
    case kTextEncodingISOLatin1:
        return "ISO-8859-1";
    case kTextEncodingASCII:
        return "US-ASCII";
    case kTextEncodingUTF16: // byte-order mark read when present; written big-endian with one
        return "UTF-16";
    case kTextEncodingUTF16BE:
        return "UTF-16BE";
    case kTextEncodingUTF16LE:
        return "UTF-16LE";
    case 0x0C000100:
        return "UTF-32";
    case 0x18000100:
        return "UTF-32BE";
    case 0x1C000100:
        return "UTF-32LE";
    case 1:
        return "Shift_JIS"; // Mac Japanese; its text is Shift_JIS apart from a few symbols
    case 7:
        return "x-mac-cyrillic";
    case 29:
        return "x-mac-centraleurroman";
    case 0x0202:
        return "ISO-8859-2";
    case 0x0203:
        return "ISO-8859-3";
    case 0x0204:
        return "ISO-8859-4";
    case 0x0205:
        return "ISO-8859-5";
    case 0x0206:
        return "ISO-8859-6";
    case 0x0207:
        return "ISO-8859-7";
    case 0x0208:
        return "ISO-8859-8";
    case 0x0209:
        return "ISO-8859-9";
    case 0x020A:
        return "ISO-8859-10";
    case 0x020B:
        return "TIS-620";
    case 0x020D:
        return "ISO-8859-13";
    case 0x020E:
        return "ISO-8859-14";
    case 0x020F:
        return "ISO-8859-15";
    case 0x0501:
        return "windows-1250";
    case 0x0502:
        return "windows-1251";
    case 0x0503:
        return "windows-1253";
    case 0x0504:
        return "windows-1254";
    case 0x0505:
        return "windows-1255";
    case 0x0506:
        return "windows-1256";
    case 0x0507:
        return "windows-1257";
    case 0x0508:
        return "windows-1258";
    case 0x0632:
        return "GB18030";
    case 0x0820:
        return "ISO-2022-JP";
    case 0x0920:
        return "EUC-JP";
    case 0x0940:
        return "EUC-KR";
    case 0x0A01:
        return "Shift_JIS";
    case 0x0A02:
        return "KOI8-R";
    case 0x0A03:
        return "Big5";
    default:
        return "UTF-8";
    }
}

// All or nothing: a malformed source sequence or a character the target cannot hold gives an
// absent result. Equal encodings return the bytes unchanged and unchecked, so success there does
// not prove the text well formed.
std::optional<Bytes> reencodeTextFromTo(const Bytes& bytes, TextEncoding from, TextEncoding to) {
    if (from == to) {
        return bytes;
    }
    Converter source = openConverter(icuConverterNameForEncoding(from));
    Converter target = openConverter(icuConverterNameForEncoding(to));
    if (!source || !target) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(source.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Shares the status of the call above. A failure there makes this call do nothing, so the
    // single check below covers both.
    ucnv_setFromUCallBack(target.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Fallback mappings would be lossy (ICU maps some characters to look-alikes).
    ucnv_setFallback(target.get(), false);
    const auto text = toUnicode(source.get(), bytes);
    if (!text) {
        return std::nullopt;
    }
    return fromUnicode(target.get(), *text);
}

// Gives UTF-8, or nothing when the name is refused, ICU does not know it, or the input is too long
// for ICU. Malformed bytes alone do not fail the call.
std::optional<std::string> decodeCharset(std::span<const std::uint8_t> bytes,
                                         std::string_view charset) {
    // The name comes from a server's Content-Type. ICU reads "," as the start of
    // converter options and would look data packages up by name, so only plain
    // charset names get through.
    const std::string name(charset);
    if (name.empty() || name.size() > 64 || !std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_' || c == '.' || c == ':' || c == '+';
        })) {
        return std::nullopt;
    }
    // Most answers are UTF-8 and valid: they are the text already (ICU would give the
    // same bytes back after two conversions).
    const auto* source = reinterpret_cast<const char*>(bytes.data());
    // UTF-8 that does not validate goes on to ICU under the same name, where the bad sequences
    // become U+FFFD.
    if ((equalsIgnoringASCIICase(name, "utf-8") || equalsIgnoringASCIICase(name, "utf8")) &&
        simdjson::validate_utf8(source, bytes.size())) {
        return std::string(source, bytes.size());
    }
    Converter converter = openConverter(name.c_str());
    if (!converter) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr,
                        &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const auto text = toUnicode(converter.get(), bytes);
    if (!text) {
        return std::nullopt;
    }
    return utf8FromUTF16(*text);
}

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
        // On the last piece amp is npos, and substr then takes all that is left. The cut at a
        // second equals sign below relies on the same behaviour.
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

// Pairs come out in the object's insertion order, with no percent-encoding.
// {"a":true,"b":null,"c":"x"} gives "a=1&b=&c=x": a null keeps its key and equals sign, and nested
// arrays or objects are written as JSON. Anything but an object gives an empty string.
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
        // Where char is signed, a byte from 0x80 up is negative, and its shifted value would index
        // outside kHex.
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

// The result is a view into the caller's text and must not outlive it. Trimming spaces from "  ab
// " finds first = 2 and last = 3, so the length is 3 - 2 + 1 = 2.
std::string_view trimmedText(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Decodes once, from left to right, and leaves a plus sign alone. "%2541" gives "%41": the first
// three characters become a percent sign, and the loop goes on behind them without looking at that
// sign again.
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
        // The length test comes first so that neither digit is read past the end. In "%41" i + 2
        // is 2 and the size 3, so the last possible escape still counts.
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
    // A URL without a query comes back whole, its fragment included.
    if (question == std::string::npos || (hash != std::string::npos && question > hash)) {
        return url;
    }
    const std::size_t queryEnd = hash == std::string::npos ? url.size() : hash;
    // Holds for "p?#top" too: the question mark is at 1 and the hash at 2, so nothing lies between
    // them and the text is returned with its fragment.
    if (queryEnd == question + 1) {
        return url; // a bare "?" is an empty query
    }
    return url.substr(0, question);
}

// --- System version ---

bool systemVersionFromRelease(std::string_view release, int& major, int& minor, int& bugFix) {
    std::array<int, 3> parts{0, 0, 0};
    std::size_t i = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        const char* begin = release.data() + i;
        const char* end = release.data() + release.size();
        int value = 0;
        const auto result = std::from_chars(begin, end, value);
        // from_chars accepts a minus sign, hence the extra test. It also fails on an empty range,
        // so "7." ends here in its second round and gives 7, 0, 0, as does a later number too
        // large for int.
        if (result.ec != std::errc() || value < 0) {
            if (part == 0) {
                return false; // no leading number at all
            }
            break;
        }
        parts[part] = value;
        i = static_cast<std::size_t>(result.ptr - release.data());
        if (i >= release.size() || release[i] != '.') {
            break;
        }
        ++i;
    }
    major = parts[0];
    minor = parts[1];
    bugFix = parts[2];
    return true;
}

// Reports 10.0.0 when the release cannot be read or parsed. Any of the pointers may be null when
// the caller does not want that part.
void systemVersionMajorMinorBugFix(int* major, int* minor, int* bugFix) {
    int versionMajor = 10;
    int versionMinor = 0;
    int versionBugFix = 0;
    struct utsname names {};
    long error = 0;
    if (uname(&names) != 0) {
        error = errno;
    } else if (!systemVersionFromRelease(names.release, versionMajor, versionMinor,
                                         versionBugFix)) {
        // uname succeeded, so errno says nothing about this failure; a code is set by hand for the
        // shared error path.
        error = EINVAL;
    }
    if (error != 0) {
        EELog("Unable to obtain system version: " + std::to_string(error));
        versionMajor = 10;
        versionMinor = 0;
        versionBugFix = 0;
    }
    if (major) {
        *major = versionMajor;
    }
    if (minor) {
        *minor = versionMinor;
    }
    if (bugFix) {
        *bugFix = versionBugFix;
    }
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
    // The status is tested first, since a pattern that did not compile has no group count to ask
    // for.
    if (U_FAILURE(status) || captureGroup > matcher.groupCount()) {
        return std::nullopt;
    }
    // The matcher refers to this string and does not copy it, so it must be a named object that
    // lives until the group has been extracted.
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

} // namespace quillet

namespace quillet {

namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads without a bounds check, so the caller must pass a position inside the text.
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The range allowed for the second byte. Some lead bytes narrow it: E0 and F0 to shut out
    // overlong forms, ED to shut out surrogates, F4 to stay within U+10FFFF. Later bytes use the
    // full 80 to BF.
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
        // Continuation bytes, C0 and C1 (which could only begin overlong forms) and F5 upwards
        // cannot start a sequence.
        return 0;
    }
    // The length test comes first and keeps the reads here and in the loop inside the text; a
    // sequence cut off by the end of the text counts as invalid.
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
        // Two digits are written for each byte, zero-padded: 0x1B becomes "\x1B" and 0x07 becomes
        // "\x07".
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
}

// maxBytes limits the input bytes read, not the output, which can grow to four times as long.
// consumed must not be null; it receives the number of input bytes handled, from which
// loggableText tells that something was cut.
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
            // Only the one byte is escaped and the scan resumes at the next, so a broken sequence
            // does not swallow what follows: E2 82 41 gives "\xE2\x82A".
            appendEscaped(out, c);
            ++i;
            continue;
        }
        // With a limit of 4, "ab" followed by a three-byte character stops at i = 2, since 2 + 3
        // is more than 4.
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

// Gives the index of the first byte that starts no valid sequence, or nothing for valid or empty
// input. For 61 C3 28 that is 1, the lead byte, not the byte that breaks the sequence.
std::optional<std::size_t> firstInvalidUTF8(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The fast check settles valid text; the slower walk below runs only when there is a position
    // to find.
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

// "abcdef" with a limit of 3 gives "abc", an ellipsis and "(6 bytes in all)". The number is the
// length of the original text, not of the escaped one.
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
    // With the text's own size as the limit nothing is cut, because a valid sequence never reaches
    // past the end; the count is needed only for the call.
    return escapeUpTo(text, text.size(), &consumed);
}

// explicit_bzero is used because a compiler may drop a plain memset on memory that is not read
// again. It must run before clear, after which size() is 0 and nothing would be overwritten.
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
    // Leaves an empty container that can be filled again, as the string overload does.
    secret.clear();
}

} // namespace quillet
