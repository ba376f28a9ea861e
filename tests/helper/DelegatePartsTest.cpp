// The delegate's parts on their own.
#include "helper/FWKListingChanges.h"
#include "helper/FWKPendingRemovals.h"
#include "helper/FWKSaveBuffers.h"
#include "model/base/EEClock.h"

#include "HelperTestSupport.h"

#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace quillet;
using namespace quillet::helper;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

namespace {

// Save buffers whose scratch files are kept in a folder of the test's own.
class SaveBuffersTest : public ::testing::Test {
  protected:
    SaveBuffersTest() { buffers.localFiles().setRoot(root_.path() + "/volume"); }
    std::string onDisk(const std::string& path) const { return root_.path() + "/volume" + path; }

    quillet::test::TemporaryFolder root_{"quillet-local-"};
    FWKSaveBuffers buffers;
};

// A send marks sent only the bytes it took: writes that came meanwhile stay unsent.
TEST_F(SaveBuffersTest, ASendMarksSentOnlyTheStampItTook) {
    ASSERT_TRUE(buffers.start("/site/a.html", bytesFromString("old")));
    EXPECT_EQ(buffers.write("/site/a.html", "new", 3, 0), 3);
    const std::uint64_t sent = buffers.changes("/site/a.html");
    EXPECT_EQ(buffers.write("/site/a.html", "!", 1, 3), 1); // while the site answers
    buffers.markSent("/site/a.html", sent);
    EXPECT_TRUE(buffers.state("/site/a.html").unsent);
    EXPECT_TRUE(buffers.anyUnsent());
    EXPECT_TRUE(buffers.changedSince("/site/a.html", sent));
    buffers.markSent("/site/a.html", buffers.changes("/site/a.html"));
    EXPECT_FALSE(buffers.state("/site/a.html").unsent);
    buffers.addLocalFile("/site/.a.html.swp", bytesFromString("scratch"));
    EXPECT_FALSE(buffers.anyUnsent()); // scratch files are never sent

    EXPECT_EQ(buffers.truncate("/site/a.html", 2), 0);
    EXPECT_TRUE(buffers.state("/site/a.html").truncatedSinceSend);
    EXPECT_FALSE(buffers.state("/site/a.html").writtenSinceSend);
    EXPECT_EQ(stringFromBytes(buffers.bytes("/site/a.html")), "ne");
    EXPECT_EQ(buffers.truncate("/site/a.html", TemporaryItemsCache::kLargestFile + 1), -EFBIG);
    EXPECT_EQ(buffers.write("/site/a.html", "x", 1, TemporaryItemsCache::kLargestFile), -EFBIG);
}

TEST_F(SaveBuffersTest, ScratchItemsMoveWithTheirEncodingAndFolders) {
    buffers.addFolder("/site/.git");
    buffers.addFolder("/site/.git/objects");
    buffers.addLocalFile("/site/.git/HEAD", bytesFromString("ref"));
    buffers.addLocalFile("/site/.a.swp", {});
    buffers.recordEncoding("/site/.a.swp", "iso-8859-1;513");
    EXPECT_THAT(buffers.localNamesIn("/site"), UnorderedElementsAre(".git", ".a.swp"));

    buffers.move("/site/.a.swp", "/site/.b.swp");
    EXPECT_FALSE(buffers.has("/site/.a.swp"));
    EXPECT_TRUE(buffers.isLocal("/site/.b.swp"));
    EXPECT_EQ(buffers.encoding("/site/.b.swp"), kTextEncodingISOLatin1);

    buffers.moveLocalFolder("/site/.git", "/site/.git-old");
    EXPECT_TRUE(buffers.hasFolder("/site/.git-old/objects"));
    EXPECT_EQ(stringFromBytes(buffers.bytes("/site/.git-old/HEAD")), "ref");
    EXPECT_FALSE(buffers.has("/site/.git/HEAD"));
}

// Scratch files live on disk where the volume shows them, the user's alone, and are there
// for the next buffers of the same volume (the next mount); a full disk says so.
TEST_F(SaveBuffersTest, ScratchFilesAreKeptOnDiskForTheNextMount) {
    buffers.localFiles().setTopNameRule([](std::string_view name) { return name == ".git"; });
    ASSERT_EQ(buffers.addFolder("/.git"), 0);
    ASSERT_EQ(buffers.addLocalFile("/.git/HEAD", bytesFromString("ref: refs/heads/main\n")), 0);
    ASSERT_EQ(buffers.addLocalFile("/site/.index.php.swp", {}), 0);
    EXPECT_EQ(buffers.write("/site/.index.php.swp", "swap", 4, 4096), 4);
    struct stat info {};
    ASSERT_EQ(::stat(onDisk("/site/.index.php.swp").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4100);
    ASSERT_EQ(::stat(root_.path().c_str(), &info), 0);
    ASSERT_EQ(::stat((root_.path() + "/volume").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    FWKSaveBuffers again; // the next mount
    again.localFiles().setRoot(root_.path() + "/volume");
    again.localFiles().setTopNameRule([](std::string_view name) { return name == ".git"; });
    EXPECT_THAT(again.localNamesIn("/"), ElementsAre(".git")); // "site" holds a group's files
    EXPECT_THAT(again.localNamesIn("/site"), ElementsAre(".index.php.swp"));
    EXPECT_EQ(stringFromBytes(again.bytes("/.git/HEAD")), "ref: refs/heads/main\n");
    EXPECT_TRUE(again.isLocal("/site/.index.php.swp"));
    EXPECT_EQ(again.size("/site/.index.php.swp"), 4100u);
    EXPECT_FALSE(again.hasFolder("/site"));
}

// A disk that cannot take more fails the write with ENOSPC, as a local disk does (a small
// tmpfs stands in for a full disk where this test may mount one).
TEST_F(SaveBuffersTest, AFullDiskFailsTheWriteAsALocalDiskDoes) {
    const std::string small = root_.path() + "/small";
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    buffers.localFiles().setRoot(small + "/volume");
    ASSERT_EQ(buffers.addLocalFile("/site/.big.swp", {}), 0);
    const std::string block(256 * 1024, 'x');
    EXPECT_EQ(buffers.write("/site/.big.swp", block.data(), block.size(), 0), -ENOSPC);
    EXPECT_EQ(buffers.addLocalFile("/site/.other.swp", bytesFromString(block)), -ENOSPC);
}

TEST(PendingRemovalsTest, FallDueAfterTheGraceTimeUnlessTakenBack) {
    auto clock = std::make_shared<EEManualClock>();
    FWKPendingRemovals removals(clock);
    std::vector<EEClock::time_point> scheduled;
    removals.setScheduler([&](EEClock::time_point due) { scheduled.push_back(due); });
    removals.schedule("/site/a.html", std::nullopt);
    clock->advance(std::chrono::milliseconds(500));
    removals.schedule("/site/b.html", std::string("/site/b.html~"));
    removals.schedule("/news/c.html", std::nullopt);
    EXPECT_EQ(scheduled.size(), 3u);
    EXPECT_TRUE(removals.take("/news/c.html")); // a file came back under the name
    EXPECT_FALSE(removals.waits("/news/c.html"));

    clock->advance(FWKPendingRemovals::kGrace - std::chrono::milliseconds(500));
    auto due = removals.takeDue(false);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].first, "/site/a.html");

    removals.renameFolder("/site", "/pages");
    EXPECT_TRUE(removals.waits("/pages/b.html"));
    EXPECT_EQ(removals.take("/pages/b.html")->parkedAs, "/pages/b.html~");
    EXPECT_TRUE(removals.empty());
}

TEST(ListingChangesTest, NamesThatWentAndEntriesThatChanged) {
    FWKListingChanges listings;
    const auto now = std::chrono::system_clock::now();
    EXPECT_TRUE(listings.notice("/site", {{"a.html", 3, now}, {"b.html", 4, now}}).empty());
    EXPECT_THAT(listings.notice("/site", {{"a.html", 5, now}, {"c.html", 1, now}}),
                UnorderedElementsAre(Pair("/site/a.html", FWKKernelCache::Attributes),
                                     Pair("/site/b.html", FWKKernelCache::Entry)));
    listings.forget("/site");
    EXPECT_TRUE(listings.notice("/site", {}).empty());
}

} // namespace
