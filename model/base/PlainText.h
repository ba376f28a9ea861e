#pragma once

// Plain text: trimming, comparing, the first match of a pattern, UTF-8 checks, text
// made fit for a log line, and secrets wiped before their memory goes.

#include "model/base/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet {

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

// Where the first byte that does not belong to a valid UTF-8 sequence stands; none when
// all of them do.
std::optional<std::size_t> firstInvalidUTF8(std::span<const std::uint8_t> bytes);

// --- First match of an ICU regular expression (default flags) ---
std::optional<std::string> firstMatch(std::string_view text, std::string_view pattern,
                                      int captureGroup);
std::optional<std::string> firstMatch(std::string_view text, std::string_view pattern);

} // namespace quillet
