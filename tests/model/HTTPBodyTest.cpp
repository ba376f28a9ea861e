#include "model/http/HTTPBody.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillet;

namespace {

// Every byte of the padding past the end, as simdjson may read it.
bool paddingIsZero(const HTTPBody& body) {
    for (std::size_t i = 0; i < HTTPBody::kPadding; ++i) {
        if (body.data()[body.size() + i] != 0) {
            return false;
        }
    }
    return true;
}

// A body that grows in pieces past the size from which it lives in a mapping of its
// own keeps every byte, in order, and zeros past its end at every step.
TEST(HTTPBody, GrowsInPiecesIntoAMappingKeepingEveryByte) {
    HTTPBody body;
    std::string expected;
    std::string piece(16'384, '\0');
    for (int round = 0; expected.size() < 3 * HTTPBody::kMappedFrom; ++round) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            piece[i] = static_cast<char>('a' + (round + i) % 26);
        }
        ASSERT_TRUE(body.append(piece.data(), piece.size()));
        expected += piece;
        ASSERT_EQ(body.size(), expected.size());
        ASSERT_TRUE(paddingIsZero(body)) << body.size();
    }
    EXPECT_TRUE(body.isMapped());
    EXPECT_EQ(body.view(), expected);
}

TEST(HTTPBody, ReserveMakesRoomOnceAndCopiesAndMovesKeepTheBytes) {
    HTTPBody body;
    ASSERT_TRUE(body.reserve(2 * HTTPBody::kMappedFrom));
    EXPECT_TRUE(body.isMapped());
    EXPECT_GE(body.capacity(), 2 * HTTPBody::kMappedFrom);
    const std::uint8_t* storage = body.data();
    const std::string text(HTTPBody::kMappedFrom + 5, 'x');
    ASSERT_TRUE(body.append(text.data(), text.size()));
    EXPECT_EQ(body.data(), storage); // no move while the reserved room lasts

    HTTPBody copy = body;
    EXPECT_EQ(copy.view(), text);
    EXPECT_NE(copy.data(), body.data());
    HTTPBody moved = std::move(body);
    EXPECT_EQ(moved.data(), storage);
    EXPECT_TRUE(body.empty()); // NOLINT(bugprone-use-after-move): moved-from is empty
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.data(), nullptr);

    const HTTPBody small("abc");
    EXPECT_FALSE(small.isMapped());
    EXPECT_EQ(small.view(), "abc");
    EXPECT_TRUE(paddingIsZero(small));
}

// A reader that is done with the first part of a large body hands its whole pages back:
// they read as zeros from then on, and the rest is untouched. A small body keeps all.
TEST(HTTPBody, ReleasedPagesReadAsZerosAndTheRestStays) {
    const std::string text(6 * HTTPBody::kMappedFrom, 'q');
    HTTPBody body(text);
    ASSERT_TRUE(body.isMapped());
    const std::size_t half = text.size() / 2 + 100;
    body.releaseBefore(half);
    const std::string_view view = body.view();
    const std::size_t released = view.find('q');
    ASSERT_NE(released, std::string_view::npos);
    EXPECT_GT(released, 0U);
    EXPECT_LE(released, half);
    EXPECT_EQ(view.substr(0, released).find_first_not_of('\0'), std::string_view::npos);
    EXPECT_EQ(view.substr(released).find_first_not_of('q'), std::string_view::npos);
    body.releaseBefore(released / 2); // behind what is released already: nothing changes
    EXPECT_EQ(body.view().find('q'), released);

    HTTPBody small("abcdef");
    small.releaseBefore(6);
    EXPECT_EQ(small.view(), "abcdef");
}

} // namespace
