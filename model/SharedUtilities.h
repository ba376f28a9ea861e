#pragma once

// Small shared pieces: text re-encoding, query strings, URL encoding, query
// stripping, POSIX error values, the system version, first regex match; with Base64
// and the value-reading rules for JSON answers and attribute texts, which have files
// of their own.

#include "Base64.h"
#include "Bytes.h"
#include "ValueReading.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet {

// --- Text re-encoding; encodings are CFStringEncoding numbers ---
using TextEncoding = std::uint32_t;
inline constexpr TextEncoding kTextEncodingUTF8 = 134217984;
inline constexpr TextEncoding kTextEncodingMacRoman = 0;
inline constexpr TextEncoding kTextEncodingWindowsLatin1 = 1280;
inline constexpr TextEncoding kTextEncodingISOLatin1 = 513;
inline constexpr TextEncoding kTextEncodingASCII = 1536;
inline constexpr TextEncoding kTextEncodingUTF16 = 256;
inline constexpr TextEncoding kTextEncodingUTF16BE = 268435712;
inline constexpr TextEncoding kTextEncodingUTF16LE = 335544576;
// ICU converter name of an encoding number; an unknown number is UTF-8.
const char* icuConverterNameForEncoding(TextEncoding encoding);
// Same encoding: the bytes unchanged (unchecked). Otherwise absent when the bytes are
// not valid in `from` or a character cannot be written in `to` (never lossy).
std::optional<Bytes> reencodeTextFromTo(const Bytes& bytes, TextEncoding from, TextEncoding to);
// Decodes bytes in the named charset (an IANA or ICU name) to UTF-8; absent when the
// charset is unknown. Malformed sequences become U+FFFD.
std::optional<std::string> decodeCharset(std::span<const std::uint8_t> bytes,
                                         std::string_view charset);

// Where the first byte that does not belong to a valid UTF-8 sequence stands; none when
// all of them do.
std::optional<std::size_t> firstInvalidUTF8(std::span<const std::uint8_t> bytes);

// --- Query strings: no percent-encoding in either direction ---
std::map<std::string, std::string>
dictionaryByParsingURLQueryString(const std::optional<std::string>& query);
// Pairs in the object's own order; numbers in decimal; "" for an empty object.
std::string queryString(const nlohmann::ordered_json& dictionary);

// --- Plain text helpers ---
// The text without any of `characters` at either end (by default blanks and line
// breaks).
std::string_view trimmedText(std::string_view text, std::string_view characters = " \t\r\n");
// Every white-space character of the C locale, for texts that may end in any of them
// (module answers, libxml2's messages).
inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
// Equal when compared letter by letter without regard to ASCII case.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// Text that came from a site, made fit for a log line: control characters (line
// breaks and terminal escapes among them) and bytes that are not UTF-8 written as
// \n, \r, \t or \xHH, and the text cut after `maxBytes` of it (on a character
// boundary) with a note of its full size. A site cannot forge a line or fill the log.
std::string loggableText(std::string_view text, std::size_t maxBytes = 200);
// The same escaping without the cut, for lines that are ours but carry names.
std::string escapedControlCharacters(std::string_view text);

// Overwrites a secret's bytes before its memory is given back.
void wipeSecret(std::string& secret);
void wipeSecret(Bytes& secret);

// --- URL encoding: every byte but A-Z a-z 0-9 - . _ ~ becomes %XX ---
std::string urlEncodedString(std::string_view text);
// The inverse, for callers that receive encoded text ("+" stays "+").
std::string urlDecodedString(std::string_view text);

// --- The URL up to, not including, the "?" of its query; unchanged without one ---
std::string URLByStrippingQueryString(const std::string& url);

// --- Operating-system version; on Linux the kernel release. Null pointers are skipped.
void systemVersionMajorMinorBugFix(int* major, int* minor, int* bugFix);
// Reads "major.minor.bugfix" from the front of a kernel release text such as
// "6.1.0-18-amd64"; missing parts are 0. False when the text starts with no number.
bool systemVersionFromRelease(std::string_view release, int& major, int& minor, int& bugFix);

// --- First match of an ICU regular expression (default flags) ---
std::optional<std::string> firstMatch(std::string_view text, std::string_view pattern,
                                      int captureGroup);
std::optional<std::string> firstMatch(std::string_view text, std::string_view pattern);

} // namespace quillet
