/*
 * Checks a cache that records folders, file entries and text encodings under exact path strings. A
 * file entry made by addFile is a bare marker whose data pointer is null; appending, writing at an
 * offset or truncating gives it content, and adding it again turns it back into a marker. Each
 * test builds its own cache, so the order of calls matters only within a test.
 */
#include "model/base/TemporaryItemsCache.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The text ends at its first NUL, so expected contents with zero bytes are built from a
// std::string with an explicit length instead.
Bytes b(const char* text) {
    return bytesFromString(text);
}

TEST(TemporaryItemsCacheTest, FoldersAreRecordedAndForgottenWithoutTheirFiles) {
    TemporaryItemsCache cache;
    cache.addFolder("/.TemporaryItems");
    cache.addFile("/.TemporaryItems/a");
    EXPECT_TRUE(cache.hasFolder("/.TemporaryItems"));
    // A trailing slash makes a different key; paths are not normalised.
    EXPECT_FALSE(cache.hasFolder("/.TemporaryItems/"));
    EXPECT_EQ(cache.folders().size(), 1U);
    cache.removeFolder("/.TemporaryItems");
    EXPECT_FALSE(cache.hasFolder("/.TemporaryItems"));
    // Removal is not recursive, so files under a dropped folder must be removed by their own
    // paths.
    EXPECT_TRUE(cache.hasFile("/.TemporaryItems/a"));
}

TEST(TemporaryItemsCacheTest, FileEntriesHoldMarkerOrContent) {
    TemporaryItemsCache cache;
    EXPECT_FALSE(cache.hasFile("/news/index.php"));
    EXPECT_EQ(cache.dataForFileAtPath("/news/index.php"), nullptr);

    cache.addFile("/news/index.php");
    EXPECT_TRUE(cache.hasFile("/news/index.php"));
    // Null covers both a marker and a missing entry; only hasFile tells them apart.
    EXPECT_EQ(cache.dataForFileAtPath("/news/index.php"), nullptr);

    cache.appendDataToFileAtPath(b("abc"), "/news/index.php");
    cache.appendDataToFileAtPath(b("def"), "/news/index.php");
    ASSERT_NE(cache.dataForFileAtPath("/news/index.php"), nullptr);
    EXPECT_EQ(*cache.dataForFileAtPath("/news/index.php"), b("abcdef"));

    // Adding again empties the content but keeps the entry.
    cache.addFile("/news/index.php");
    EXPECT_TRUE(cache.hasFile("/news/index.php"));
    EXPECT_EQ(cache.dataForFileAtPath("/news/index.php"), nullptr);
}

TEST(TemporaryItemsCacheTest, AppendWithoutEntryCreatesItWithExactlyTheBytes) {
    TemporaryItemsCache cache;
    cache.appendDataToFileAtPath(b("hello"), "/a/b");
    ASSERT_TRUE(cache.hasFile("/a/b"));
    EXPECT_EQ(*cache.dataForFileAtPath("/a/b"), b("hello"));
    // Paths are compared exactly.
    EXPECT_FALSE(cache.hasFile("/a/b/"));
    EXPECT_FALSE(cache.hasFile("/A/b"));
}

TEST(TemporaryItemsCacheTest, WritesAtOffsetsFillGapsAndOverwrite) {
    struct Step {
        const char* bytes;
        std::uint64_t offset;
        // A std::string, since a plain C string would lose the zero bytes that fill gaps.
        std::string expected;
    };
    // Each step works on the result of the one before. "XY" at 1 overwrites "bc"; "Z" at 5
    // zero-fills positions 3 and 4, giving six bytes; the empty write at 9 adds no bytes of its
    // own but still extends the file to nine.
    const Step steps[] = {
        {"abc", 0, "abc"},
        {"XY", 1, "aXY"},
        {"Z", 5, std::string("aXY\0\0Z", 6)},
        {"", 9, std::string("aXY\0\0Z\0\0\0", 9)},
    };
    // No entry is added first: the first write creates it.
    TemporaryItemsCache cache;
    for (const Step& step : steps) {
        ASSERT_TRUE(cache.writeDataToFileAtPath(b(step.bytes), step.offset, "/f"));
        EXPECT_EQ(*cache.dataForFileAtPath("/f"), bytesFromString(step.expected))
            << step.bytes << "@" << step.offset;
    }
}

TEST(TemporaryItemsCacheTest, ImpossibleWriteChangesNothing) {
    TemporaryItemsCache cache;
    cache.appendDataToFileAtPath(b("keep"), "/f");
    // One byte at UINT64_MAX would end at 2^64, which wraps to 0 in 64 bits. The end must
    // therefore be checked before the content is resized, or the write could pass for a tiny one.
    EXPECT_FALSE(cache.writeDataToFileAtPath(b("x"), UINT64_MAX, "/f"));
    EXPECT_FALSE(cache.truncateFileAtPath("/f", UINT64_MAX));
    EXPECT_EQ(*cache.dataForFileAtPath("/f"), b("keep"));
}

TEST(TemporaryItemsCacheTest, TruncateCutsOrExtendsAndLeavesContent) {
    TemporaryItemsCache cache;
    cache.appendDataToFileAtPath(b("abcdef"), "/f");
    ASSERT_TRUE(cache.truncateFileAtPath("/f", 2));
    EXPECT_EQ(*cache.dataForFileAtPath("/f"), b("ab"));
    // Growing again yields zeros, not the "cd" that was cut off before.
    ASSERT_TRUE(cache.truncateFileAtPath("/f", 4));
    EXPECT_EQ(*cache.dataForFileAtPath("/f"), bytesFromString(std::string("ab\0\0", 4)));

    // Truncating the empty marker to zero gives empty content: an emptied file.
    cache.addFile("/g");
    ASSERT_TRUE(cache.truncateFileAtPath("/g", 0));
    ASSERT_NE(cache.dataForFileAtPath("/g"), nullptr);
    EXPECT_TRUE(cache.dataForFileAtPath("/g")->empty());
}

struct EncodingCase {
    const char* value;
    // When false, the call must leave the earlier encoding in place, and expected is not used.
    bool records;
    TextEncoding expected;
};

TEST(TemporaryItemsCacheTest, EncodingValuesAsEditorsWriteThem) {
    // The number after the ";" decides the encoding; the text before it may be anything, even
    // empty.
    const EncodingCase cases[] = {
        {"utf-8;134217984", true, kTextEncodingUTF8},
        {"macintosh;0", true, kTextEncodingMacRoman},
        {"windows-1252;1280", true, kTextEncodingWindowsLatin1},
        {"iso-8859-1;513", true, kTextEncodingISOLatin1},
        {"us-ascii;1536", true, kTextEncodingASCII},
        {"utf-16;256", true, kTextEncodingUTF16},
        {"utf-16be;268435712", true, kTextEncodingUTF16BE},
        {"utf-16le;335544576", true, kTextEncodingUTF16LE},
        // Leading digits only; a second piece that is no number reads as 0, Mac Roman.
        {"windows-1252;1280xyz", true, kTextEncodingWindowsLatin1},
        {"x;abc", true, kTextEncodingMacRoman},
        {";", true, kTextEncodingMacRoman},
        // A code without a counterpart is read as UTF-8.
        {"x;77777", true, kTextEncodingUTF8},
        {"x;-5", true, kTextEncodingUTF8},
        {"x;99999999999999", true, kTextEncodingUTF8},
        // No ";": nothing is recorded.
        {"utf-8", false, 0},
        {"", false, 0},
    };
    for (const EncodingCase& c : cases) {
        TemporaryItemsCache cache;
        // Starting from Mac Roman shows whether a value was ignored. On a fresh path an ignored
        // value would read as UTF-8, just like one that was recorded as UTF-8.
        cache.setEncodingForPath("macintosh;0", "/f");
        cache.setEncodingForPath(c.value, "/f");
        EXPECT_EQ(cache.encodingForPath("/f"), c.records ? c.expected : kTextEncodingMacRoman)
            << c.value;
    }
}

TEST(TemporaryItemsCacheTest, EncodingDefaultsToUTF8AndGoesWithTheFile) {
    TemporaryItemsCache cache;
    // Asking needs no file entry and no recorded encoding.
    EXPECT_EQ(cache.encodingForPath("/f"), kTextEncodingUTF8);
    cache.addFile("/f");
    cache.setEncodingForPath("macintosh;0", "/f");
    EXPECT_EQ(cache.encodingForPath("/f"), kTextEncodingMacRoman);
    EXPECT_EQ(cache.encodingForPath("/g"), kTextEncodingUTF8);
    // The encoding must go too, or a new file at the same path would inherit Mac Roman.
    cache.removeFile("/f");
    EXPECT_FALSE(cache.hasFile("/f"));
    EXPECT_EQ(cache.encodingForPath("/f"), kTextEncodingUTF8);
}

} // namespace
} // namespace quillet
