// The helper's command line has one builder and one parser: what the site manager
// builds, the helper reads back as it was meant.
#include "model/site/FWKHelperParameters.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace quillet;

namespace {

TEST(FWKHelperParametersTest, WhatIsBuiltIsReadBack) {
    struct Case {
        long long openFinder, dontCache, checkBeforeSave, pollInterval;
        std::optional<std::string> mountRoot;
        std::optional<std::string> volumeName;
        std::optional<std::string> site;
    };
    const Case cases[] = {
        {0, 0, 1, 10, std::nullopt, std::nullopt, std::nullopt},
        {1, 1, 0, 0, "/tmp/Volumes with space", "127.0.0.1 (8081, editor)", "second_site"}};
    for (const Case& c : cases) {
        FWKHelperParameters built;
        built.adminURL = "http://127.0.0.1:8080/admin.php";
        built.username = "Jane%20Doe";
        built.openFinderWindowOnConnect = c.openFinder;
        built.dontCacheData = c.dontCache;
        built.checkBeforeSave = c.checkBeforeSave;
        built.pollInterval = c.pollInterval;
        built.mountRoot = c.mountRoot;
        built.volumeName = c.volumeName;
        built.site = c.site;
        std::vector<std::string> commandLine = {"quillet-fuse-helper"};
        const std::vector<std::string> arguments = built.arguments();
        commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
        std::istringstream input("p%26ss\n");

        FWKHelperParameters read = FWKHelperParameters::parse(commandLine, input);
        EXPECT_TRUE(read.complete()) << read.problems.front();
        EXPECT_EQ(read.adminURL, built.adminURL);
        EXPECT_EQ(read.username, built.username);
        EXPECT_EQ(read.openFinderWindowOnConnect, c.openFinder);
        EXPECT_EQ(read.dontCacheData, c.dontCache);
        EXPECT_EQ(read.checkBeforeSave, c.checkBeforeSave);
        EXPECT_EQ(read.pollInterval, c.pollInterval);
        EXPECT_EQ(read.mountRoot, c.mountRoot);
        EXPECT_EQ(read.volumeName, c.volumeName);
        EXPECT_EQ(read.site, c.site);
        EXPECT_EQ(read.password, "p%26ss");
        // The password is never among the arguments.
        for (const std::string& argument : arguments) {
            EXPECT_EQ(argument.find("p%26ss"), std::string::npos);
        }
    }
}

// The two-factor code is the line after the password, read only when a login asks for
// it: what the builder writes, the parser reads back; a caller that has none writes no
// such line, and the password is read as before.
TEST(FWKHelperParametersTest, TheTwoFactorCodeIsTheLineAfterThePassword) {
    const std::vector<std::string> commandLine = {"quillet-fuse-helper", "-admin_url",
                                                  "http://127.0.0.1:8080/admin.php", "-username",
                                                  "jane"};
    struct Case {
        std::string input;
        std::optional<std::string> code;
    };
    const std::vector<Case> cases = {
        {FWKHelperParameters::standardInputText("p%26ss", "123456"), "123456"},
        {FWKHelperParameters::standardInputText("p%26ss"), std::nullopt},
        {"p%26ss\n 654321 \n", "654321"}, // blanks around it are no part of it
        {"p%26ss\n\n", std::nullopt},     // an empty line is no code
        {"p%26ss\n123456", "123456"},     // the last line may lack its line feed
        {"p%26ss\n" + std::string(FWKHelperParameters::kLongestSecondFactorLine + 1, '1') + "\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        std::istringstream input(c.input);
        const FWKHelperParameters read = FWKHelperParameters::parse(commandLine, input);
        EXPECT_TRUE(read.complete()) << c.input;
        EXPECT_EQ(read.password, "p%26ss") << c.input;
        EXPECT_EQ(FWKHelperParameters::readSecondFactorCode(input), c.code) << c.input;
        // Asked again (a second login), nothing more is there.
        EXPECT_EQ(FWKHelperParameters::readSecondFactorCode(input), std::nullopt) << c.input;
    }
}

} // namespace
