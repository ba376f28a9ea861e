#include "model/base/Base64.h"

#include <array>
#include <cstdint>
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

} // namespace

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

} // namespace quillet
