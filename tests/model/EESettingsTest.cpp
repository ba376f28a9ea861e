#include "model/base/EESettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace quillet;
using nlohmann::json;

namespace {

std::string plist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)" +
           body + "</plist>";
}

TEST(EESettingsPropertyList, ReadsEveryValueKind) {
    const auto settings = EESettings::parsePropertyList(plist(R"(
<dict>
  <key>text</key><string>a &amp; b</string>
  <key>empty</key><string/>
  <key>int</key><integer> -42 </integer>
  <key>real</key><real>1.3</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>list</key><array><integer>1</integer><string>two</string></array>
  <key>nested</key><dict><key>k</key><string>v</string></dict>
  <key>blob</key><data>
    Zm9v
    YmFy
  </data>
  <key>when</key><date>2024-01-02T03:04:05Z</date>
</dict>)"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, (json{{"text", "a & b"},
                               {"empty", ""},
                               {"int", -42},
                               {"real", 1.3},
                               {"yes", true},
                               {"no", false},
                               {"list", {1, "two"}},
                               {"nested", {{"k", "v"}}},
                               {"blob", "Zm9vYmFy"},
                               {"when", "2024-01-02T03:04:05Z"}}));
}

TEST(EESettingsPropertyList, RefusesWhatIsNotAPropertyListDictionary) {
    for (const std::string& text : {
             std::string(""), std::string("not xml"),
             plist("<array><string>x</string></array>"),              // top level not a dict
             plist("<dict><key>a</key></dict>"),                      // key without value
             plist("<dict><string>a</string></dict>"),                // value without key
             plist("<dict><key>a</key><integer>1x</integer></dict>"), // not a number
             plist("<dict><key>a</key><real>abc</real></dict>"),
             plist("<dict><key>a</key><banana/></dict>"),                // unknown element
             plist("<dict></dict><dict></dict>"),                        // two top-level values
             std::string("<dict><key>a</key><string>b</string></dict>"), // no <plist>
             plist("<dict><key>a</key><string>b</string>"),              // cut short
         }) {
        EXPECT_EQ(EESettings::parsePropertyList(text), std::nullopt) << text;
    }
}

TEST(EESettingsPropertyList, NeverFetchesOrExpandsExternalEntities) {
    // An external entity must stay unresolved: a settings file cannot pull in other
    // files or reach the network.
    const std::string text = R"(<?xml version="1.0"?>
<!DOCTYPE plist [<!ENTITY secret SYSTEM "file:///etc/hostname">]>
<plist version="1.0"><dict><key>a</key><string>x&secret;</string></dict></plist>)";
    const auto settings = EESettings::parsePropertyList(text);
    ASSERT_TRUE(settings);
    EXPECT_EQ((*settings)["a"], "x");
}

TEST(EESettingsPropertyList, ReadsAFileAndTreatsAMissingOneAsAbsent) {
    char folder[] = "/tmp/eesettings-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/settings.plist";
    std::ofstream(path) << plist("<dict><key>FWKMinQuilletAPIVersionEE1</key>"
                                 "<string>1.1</string></dict>");
    EXPECT_EQ(EESettings::readPropertyList(path), (json{{"FWKMinQuilletAPIVersionEE1", "1.1"}}));
    EXPECT_EQ(EESettings::readPropertyList(std::string(folder) + "/missing.plist"), std::nullopt);
    std::remove(path.c_str());
    rmdir(folder);
}

TEST(EESettingsShipped, TheShippedFileHoldsTheModuleVersionsAndDeploymentKeys) {
    // The test runner points QUILLET_RESOURCES at the build tree's share/quillet.
    const auto settings = EESettings::readPropertyList(resourcePath("settings.plist"));
    ASSERT_TRUE(settings) << resourcePath("settings.plist");
    EXPECT_FLOAT_EQ((*settings)["FWKMinQuilletAPIVersionEE1"].get<float>(), 1.1f);
    EXPECT_FLOAT_EQ((*settings)["FWKMinQuilletAPIVersionEE2"].get<float>(), 1.3f);
    for (const char* key : {"FWKWebsiteBaseURL", "FWKSupportEmail", "FWKUsageStatisticsEndpoint",
                            "FWKUsageStatisticsKey"}) {
        ASSERT_TRUE(settings->contains(key)) << key;
        EXPECT_EQ((*settings)[key], "") << key;
    }
    EXPECT_EQ((*settings)["FWKFuseMinimumVersion"], "3.10");
    EXPECT_EQ((*settings)["FWKFuseInstallCommand"], "apt-get install -y fuse3");
    EXPECT_EQ((*settings)["FWKMinimumKernelVersion"], "4.0");
}

TEST(EESettingsShared, OneObjectWhoseDictionaryIsReplacedWhole) {
    std::vector<EESettings*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &EESettings::sharedSettings(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (EESettings* settings : seen) {
        EXPECT_EQ(settings, seen.front());
    }

    EESettings& shared = EESettings::sharedSettings();
    const auto original = shared.appSettings();
    ASSERT_TRUE(original) << "the shipped settings file was not found";
    EXPECT_EQ(shared.minimumModuleVersion(false), json(1.1));
    EXPECT_EQ(shared.minimumModuleVersion(true), json(1.3));
    EXPECT_EQ(shared.stringSetting("FWKFuseInstallCommand"), "apt-get install -y fuse3");

    shared.setAppSettings(json{{"FWKMinQuilletAPIVersionEE2", "1.4"}, {"n", 3}});
    EXPECT_EQ(shared.minimumModuleVersion(false), std::nullopt);
    EXPECT_EQ(shared.minimumModuleVersion(true), json("1.4"));
    EXPECT_EQ(shared.stringSetting("n"), ""); // not text
    EXPECT_EQ(shared.stringSetting("missing"), "");

    shared.setAppSettings(std::nullopt);
    EXPECT_EQ(shared.appSettings(), std::nullopt);
    EXPECT_EQ(shared.minimumModuleVersion(true), std::nullopt);

    shared.setAppSettings(original);
    EXPECT_EQ(shared.appSettings(), original);
}

TEST(EESettingsShared, ConcurrentReadersSeeWholeDictionaries) {
    EESettings& shared = EESettings::sharedSettings();
    const auto original = shared.appSettings();
    const json first{{"FWKMinQuilletAPIVersionEE1", 1}, {"FWKMinQuilletAPIVersionEE2", 1}};
    const json second{{"FWKMinQuilletAPIVersionEE1", 2}, {"FWKMinQuilletAPIVersionEE2", 2}};
    std::atomic<bool> torn{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            shared.setAppSettings(i % 2 ? first : second);
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            const auto settings = shared.appSettings();
            if (settings && *settings != first && *settings != second && settings != original) {
                torn = true;
            }
        }
    });
    writer.join();
    reader.join();
    EXPECT_FALSE(torn);
    shared.setAppSettings(original);
}

TEST(EESettingsResources, FollowsTheEnvironmentOrTheExecutable) {
    const char* saved = std::getenv("QUILLET_RESOURCES");
    const std::string savedValue = saved ? saved : "";
    setenv("QUILLET_RESOURCES", "/opt/somewhere", 1);
    EXPECT_EQ(resourcesDirectory(), "/opt/somewhere");
    EXPECT_EQ(resourcePath("settings.plist"), "/opt/somewhere/settings.plist");
    unsetenv("QUILLET_RESOURCES");
    // Beside the test program in bin/ lies share/quillet.
    EXPECT_TRUE(std::filesystem::equivalent(resourcesDirectory(), QUILLET_SHARE_DIR))
        << resourcesDirectory();
    if (saved) {
        setenv("QUILLET_RESOURCES", savedValue.c_str(), 1);
    }
}

} // namespace
