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
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillet {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for alphabet characters, kNotBase64 for other ASCII characters, kBeyondASCII
// for bytes that are no ASCII.
constexpr int kNotBase64 = -1;
constexpr int kBeyondASCII = -2;
constexpr std::array<int, 256> makeBase64Table() {
    std::array<int, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = i < 0x80 ? kNotBase64 : kBeyondASCII;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    }
    return table;
}
constexpr std::array<int, 256> kBase64Table = makeBase64Table();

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

// --- Base64 ---

std::string base64EncodedString(const Bytes& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += kBase64Alphabet[(group >> 6) & 63];
        out += kBase64Alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t group = bytes[i] << 16;
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += kBase64Alphabet[(group >> 6) & 63];
        out += '=';
    }
    return out;
}

namespace {

#if defined(__x86_64__)
// 32 characters at a time (W. Mula and D. Lemire, "Faster Base64 encoding and decoding
// using AVX2 instructions"): while every character of a block is of the alphabet, it
// becomes 24 bytes; at the first block that holds anything else (padding, an escape, a
// line break) the caller goes on one character at a time. Each block is stored as 32
// bytes, so it stops too where the storage (up to `limit`) has no room for that.
__attribute__((target("avx2"))) const unsigned char*
decodeBase64BlocksAVX2(const unsigned char* read, const unsigned char* end, std::uint8_t*& write,
                       const std::uint8_t* limit) {
    const __m256i lowNibbleTable =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highNibbleTable =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i shiftTable =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i packTable =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i laneTable = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
    while (end - read >= 32 && limit - write >= 32) {
        const __m256i characters = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(read));
        // Each character's two nibbles index a table each; a character of the alphabet is
        // one whose two entries share no bit.
        const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(characters, 4), slash);
        const __m256i lowNibbles = _mm256_and_si256(characters, slash);
        const __m256i high = _mm256_shuffle_epi8(highNibbleTable, highNibbles);
        const __m256i low = _mm256_shuffle_epi8(lowNibbleTable, lowNibbles);
        if (_mm256_testz_si256(low, high) == 0) {
            break;
        }
        const __m256i isSlash = _mm256_cmpeq_epi8(characters, slash);
        const __m256i shift =
            _mm256_shuffle_epi8(shiftTable, _mm256_add_epi8(isSlash, highNibbles));
        const __m256i values = _mm256_add_epi8(characters, shift);
        // Four 6-bit values into three bytes, then the bytes of both lanes together.
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, packTable), laneTable);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(write), packed);
        write += 24;
        read += 32;
    }
    return read;
}

bool haveAVX2() {
    static const bool have = __builtin_cpu_supports("avx2") != 0;
    return have;
}
#endif

// Decodes Base64 characters straight into storage sized for them. Characters outside
// the alphabet are skipped wherever they stand; a trailing 3 or 2 characters give 2 or
// 1 bytes, a trailing single character none. A byte beyond ASCII spoils the whole text.
class Base64Decoder {
  public:
    // Writes into [write, limit), which has room for all the text can give.
    Base64Decoder(std::uint8_t* write, const std::uint8_t* limit)
        : start_(write), write_(write), limit_(limit) {}

    // Decodes [read, end). With StopAtBackslash, stops at a backslash (a JSON escape the
    // caller resolves) and returns where it stands; otherwise returns `end`.
    template <bool StopAtBackslash>
    const unsigned char* run(const unsigned char* read, const unsigned char* const end) {
        while (read != end && !beyondASCII_) {
#if defined(__x86_64__)
            if (count_ == 0 && end - read >= 32 && haveAVX2()) {
                read = decodeBase64BlocksAVX2(read, end, write_, limit_);
            }
#endif
            // Whole groups of four alphabet characters at once.
            while (count_ == 0 && end - read >= 4) {
                const int a = kBase64Table[read[0]];
                const int b = kBase64Table[read[1]];
                const int c = kBase64Table[read[2]];
                const int d = kBase64Table[read[3]];
                if ((a | b | c | d) < 0) {
                    break;
                }
                const auto whole = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
                write_[0] = static_cast<std::uint8_t>(whole >> 16);
                write_[1] = static_cast<std::uint8_t>(whole >> 8);
                write_[2] = static_cast<std::uint8_t>(whole);
                write_ += 3;
                read += 4;
            }
            if (read == end) {
                break;
            }
            if (StopAtBackslash && *read == '\\') {
                return read;
            }
            take(static_cast<char>(*read++));
        }
        return beyondASCII_ ? end : read;
    }

    // One character; padding, white space, line breaks and stray characters are skipped.
    void take(char character) {
        const int value = kBase64Table[static_cast<unsigned char>(character)];
        if (value < 0) {
            beyondASCII_ = beyondASCII_ || value == kBeyondASCII;
            return;
        }
        group_ = (group_ << 6) | static_cast<std::uint32_t>(value);
        if (++count_ == 4) {
            write_[0] = static_cast<std::uint8_t>(group_ >> 16);
            write_[1] = static_cast<std::uint8_t>(group_ >> 8);
            write_[2] = static_cast<std::uint8_t>(group_);
            write_ += 3;
            group_ = 0;
            count_ = 0;
        }
    }
    // A character beyond ASCII that stood in the text as an escape.
    void spoil() {
        beyondASCII_ = true;
    }

    // Writes what a last, short group holds; the number of bytes written in all, or
    // none when the text held a character beyond ASCII.
    std::optional<std::size_t> finish() {
        if (beyondASCII_) {
            return std::nullopt;
        }
        if (count_ == 3) {
            write_[0] = static_cast<std::uint8_t>(group_ >> 10);
            write_[1] = static_cast<std::uint8_t>(group_ >> 2);
            write_ += 2;
        } else if (count_ == 2) {
            *write_++ = static_cast<std::uint8_t>(group_ >> 4);
        }
        group_ = 0;
        count_ = 0;
        return static_cast<std::size_t>(write_ - start_);
    }

    // Storage for `characters` characters: the most bytes they can give.
    static std::size_t storageFor(std::size_t characters) {
        return characters / 4 * 3 + 3;
    }

  private:
    std::uint8_t* start_;
    std::uint8_t* write_;
    const std::uint8_t* limit_;
    std::uint32_t group_ = 0;
    int count_ = 0;
    bool beyondASCII_ = false;
};

int hexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The storage is made for the longest text the characters could give; a text that
// came out much shorter (white space, escapes) is moved to storage of its own size.
// A text beyond ASCII gives nothing at all, not a partial decode.
void fitDecoded(Bytes& out, std::optional<std::size_t> written) {
    if (!written) {
        out = Bytes();
        return;
    }
    out.resize(*written);
    if (out.capacity() - *written > 64) {
        out.shrink_to_fit();
    }
}

} // namespace

Bytes dataFromBase64String(const std::optional<std::string>& text) {
    Bytes out;
    if (!text) {
        return out;
    }
    out.resize(Base64Decoder::storageFor(text->size()));
    Base64Decoder decoder(out.data(), out.data() + out.size());
    const auto* read = reinterpret_cast<const unsigned char*>(text->data());
    decoder.run<false>(read, read + text->size());
    fitDecoded(out, decoder.finish());
    return out;
}

Bytes dataFromBase64JSONString(std::string_view raw) {
    Bytes out;
    // (Raw bytes beyond ASCII are characters beyond ASCII in the string's value too.)
    out.resize(Base64Decoder::storageFor(raw.size()));
    Base64Decoder decoder(out.data(), out.data() + out.size());
    const auto* read = reinterpret_cast<const unsigned char*>(raw.data());
    const unsigned char* const end = read + raw.size();
    // PHP writes "/" as "\/", so most Base64 texts of a real site hold escapes.
    while ((read = decoder.run<true>(read, end)) != end) {
        if (end - read < 2) {
            break; // a backslash that ends the text escapes nothing
        }
        const unsigned char escaped = read[1];
        char character = static_cast<char>(escaped);
        read += 2;
        switch (escaped) {
        case 'b':
            character = '\b';
            break;
        case 'f':
            character = '\f';
            break;
        case 'n':
            character = '\n';
            break;
        case 'r':
            character = '\r';
            break;
        case 't':
            character = '\t';
            break;
        case 'u': {
            int code = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = read + i < end ? hexDigitValue(read[i]) : -1;
                if (digit < 0) {
                    code = -1;
                    break;
                }
                code = code * 16 + digit;
            }
            if (code < 0) {
                continue; // not an escape JSON allows: "\u" stands for nothing
            }
            if (code >= 0x80) {
                decoder.spoil(); // a character beyond ASCII: nothing at all
                break;
            }
            read += 4;
            character = static_cast<char>(code);
            break;
        }
        default: // '"', '\\', '/' stand for themselves (and so does what JSON forbids)
            break;
        }
        decoder.take(character);
    }
    fitDecoded(out, decoder.finish());
    return out;
}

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

// --- System version ---

bool systemVersionFromRelease(std::string_view release, int& major, int& minor, int& bugFix) {
    std::array<int, 3> parts{0, 0, 0};
    std::size_t i = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        const char* begin = release.data() + i;
        const char* end = release.data() + release.size();
        int value = 0;
        const auto result = std::from_chars(begin, end, value);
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

// --- Reading values ---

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

} // namespace quillet

namespace quillet {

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
