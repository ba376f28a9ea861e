#include "service/LookwellArguments.h"

#include <gtest/gtest.h>

namespace quillet {

using namespace quillet::lookwell;
namespace {

using Action = LookwellArguments::Action;

TEST(LookwellArgumentsTest, ItemsAndTheFileParameter) {
    LookwellArguments parsed = LookwellArguments::parse({"a.php", "/v/site", "file:///v/x%20y"});
    EXPECT_EQ(parsed.action, Action::ShowPanels);
    EXPECT_EQ(parsed.items, (QStringList{"a.php", "/v/site", "file:///v/x%20y"}));
    EXPECT_FALSE(parsed.filePath);

    parsed = LookwellArguments::parse({"-file", "/v/site/index.php"});
    EXPECT_EQ(parsed.action, Action::ShowPanels);
    EXPECT_EQ(parsed.filePath, QString("/v/site/index.php"));
    EXPECT_TRUE(parsed.items.isEmpty());

    // After "--" everything is an item, also what looks like an option.
    parsed = LookwellArguments::parse({"--", "-file", "--help"});
    EXPECT_EQ(parsed.action, Action::ShowPanels);
    EXPECT_EQ(parsed.items, (QStringList{"-file", "--help"}));

    EXPECT_EQ(LookwellArguments::parse({"--install-file-manager-entries"}).action,
              Action::InstallFileManagerEntries);
    EXPECT_EQ(LookwellArguments::parse({"--help"}).action, Action::Help);
    EXPECT_EQ(LookwellArguments::parse({"--version"}).action, Action::Version);
    EXPECT_EQ(LookwellArguments::parse({"--version", "--help"}).action, Action::Help);
}

TEST(LookwellArgumentsTest, MistakesAreReported) {
    const QStringList mistakes[] = {
        {},
        {"-file"},
        {"-file", "a", "-file", "b"},
        {"--frobnicate", "a"},
        {"--install-file-manager-entries", "a.php"},
    };
    for (const QStringList& arguments : mistakes) {
        const LookwellArguments parsed = LookwellArguments::parse(arguments);
        EXPECT_EQ(parsed.action, Action::Invalid) << arguments.join(' ').toStdString();
        EXPECT_FALSE(parsed.error.isEmpty());
    }
}

TEST(LookwellArgumentsTest, ItemsBecomeAbsoluteFileURLs) {
    const LookwellArguments parsed =
        LookwellArguments::parse({"-file", "site", "index.php", "/v/Snippets /a b#1.html",
                                  "file:///v/x%20y", "../up", ":9"});
    EXPECT_EQ(
        parsed.itemURLs("/work/folder"),
        (QStringList{"file:///work/folder/index.php", "file:///v/Snippets%20/a%20b%231.html",
                     "file:///v/x%20y", "file:///work/folder/../up", "file:///work/folder/:9"}));
    EXPECT_EQ(parsed.absoluteFilePath("/work/folder"), QString("/work/folder/site"));
    EXPECT_EQ(parsed.absoluteFilePath("/"), QString("/site"));
}

// Qt gets the arguments up to there; from there on they are items.
TEST(LookwellArgumentsTest, TheOptionsEndAtTheFirstDoubleDash) {
    const std::pair<QStringList, qsizetype> cases[] = {
        {{"a.php", "-platform", "offscreen"}, 3},
        {{"-platform", "offscreen", "--", "-style", "x"}, 2},
        {{"--", "--", "-file"}, 0},
        {{"-file", "--", "--", "-display"}, 2},
        {{"--file", "--"}, 2},
        {{}, 0},
    };
    for (const auto& [arguments, end] : cases) {
        EXPECT_EQ(LookwellArguments::optionsEnd(arguments), end)
            << arguments.join(' ').toStdString();
    }
}

TEST(LookwellArgumentsTest, OnlyInstallingHelpAndVersionNeedNoDisplay) {
    EXPECT_TRUE(LookwellArguments::needsNoDisplay({"--install-file-manager-entries"}));
    EXPECT_TRUE(LookwellArguments::needsNoDisplay({"--help"}));
    EXPECT_TRUE(LookwellArguments::needsNoDisplay({"--version"}));
    EXPECT_FALSE(LookwellArguments::needsNoDisplay({"a.php"}));
    EXPECT_FALSE(LookwellArguments::needsNoDisplay({"--", "--help"}));
    EXPECT_FALSE(LookwellArguments::needsNoDisplay({"--", "--version"}));
}

} // namespace
} // namespace quillet
