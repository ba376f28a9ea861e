#include "model/base/TextEncoding.h"

#include "model/base/EELog.h"
#include "model/base/PlainText.h"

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

namespace quillet {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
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
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const auto* source = reinterpret_cast<const char*>(bytes.data());
    const auto sourceLength = static_cast<int32_t>(bytes.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_toUChars(converter, nullptr, 0, source, sourceLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    std::u16string text(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    ucnv_toUChars(converter, text.data(), needed, source, sourceLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return text;
}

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
    if (reason > UCNV_IRREGULAR) {
        return; // reset, close and clone need nothing
    }
    static const UChar kReplacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

std::string utf8FromUTF16(const std::u16string& text) {
    std::string out;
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

} // namespace quillet
