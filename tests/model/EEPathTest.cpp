/*
 * Checks how a slash-separated path is cut into an optional folder part and an optional file part.
 * A table of paths runs through one parameterised test, which first compares whether the path was
 * accepted and then, for accepted paths, both parts and the root flag. Two plain tests add the
 * description text and the folder-only question. An absent part and an empty one are different
 * results here, so the expectations compare optionals.
 */
#include "model/site/EEPath.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

struct PathCase {
    const char* path;
    // When this is false the test stops after comparing it, so the remaining fields of such a row
    // are never looked at.
    bool valid;
    std::optional<std::string> folder;
    std::optional<std::string> file;
    // Follows the folder part alone: "/" and "//index.php" both have an empty folder and both
    // count as root, file or not.
    bool isRoot;
};

class EEPathSplit : public ::testing::TestWithParam<PathCase> {};

TEST_P(EEPathSplit, SplitsIntoFolderAndFile) {
    const PathCase& c = GetParam();
    const std::optional<EEPath> path = EEPath::EEPathWithPath(c.path);
    ASSERT_EQ(path.has_value(), c.valid) << c.path;
    if (!path) {
        return;
    }
    EXPECT_EQ(path->folder(), c.folder) << c.path;
    EXPECT_EQ(path->file(), c.file) << c.path;
    EXPECT_EQ(path->isRoot(), c.isRoot) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EEPathSplit,
    ::testing::Values(PathCase{"/", true, "", std::nullopt, true},
                      PathCase{"/news", true, "news", std::nullopt, false},
                      PathCase{"/news/index.php", true, "news", "index.php", false},
                      // A trailing "/" gives the empty file name, not none.
                      PathCase{"/news/", true, "news", "", false},
                      // Two leading slashes: the empty folder.
                      PathCase{"//index.php", true, "", "index.php", true},
                      PathCase{"/Snippets /footer.php", true, "Snippets ", "footer.php", false},
                      // The part before the first "/" is never read.
                      PathCase{"x/news", true, "news", std::nullopt, false},
                      PathCase{"news", false, {}, {}, false}, PathCase{"", false, {}, {}, false},
                      PathCase{"/a/b/c", false, {}, {}, false},
                      PathCase{"/news/index.php/", false, {}, {}, false}));

TEST(EEPathTest, DescriptionNamesBothParts) {
    // The optional is dereferenced without a check, so the paths used here must be ones the parser
    // accepts.
    EXPECT_EQ(EEPath::EEPathWithPath("/news/index.php")->description(),
              "EE Folder: news and File: index.php");
    EXPECT_EQ(EEPath::EEPathWithPath("/news")->description(), "EE Folder: news and File: (null)");
}

TEST(EEPathTest, OnlyAFolderBelowTheRootIsFolderOnly) {
    EXPECT_TRUE(EEPath::EEPathWithPath("/news")->isFolderOnly());
    EXPECT_FALSE(EEPath::EEPathWithPath("/")->isFolderOnly());
    EXPECT_FALSE(EEPath::EEPathWithPath("/news/index.php")->isFolderOnly());
    EXPECT_FALSE(EEPath::EEPathWithPath("/news/")->isFolderOnly()); // an empty file part
}

} // namespace
} // namespace quillet
