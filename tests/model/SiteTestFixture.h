#pragma once

// A site loaded from a local devsite over real HTTP, with a manual clock for the
// cache expiry, recorded notices and captured log lines. Each test gets a devsite of
// its own, seeded with the small site below unless it brings its own seed.

#include "DevsiteProcess.h"
#include "Recorders.h"
#include "model/base/EEClock.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEWebInterface.h"
#include "model/site/EEFileProtocol.h"
#include "model/site/EEGlobalVariable.h"
#include "model/site/EEGroup.h"
#include "model/site/EESite.h"
#include "model/site/EESnippet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quillet::test {

inline const char* const kSiteUser = "admin";
inline const char* const kSitePassword = "p&ss word/+";

// Duplicate file names on purpose: a feed and an rss template both named news, and the
// css site beside the unset site.css.
inline nlohmann::json baseSeed() {
    return nlohmann::json::parse(R"({
      "site_name": "test_site",
      "site_label": "Test Site",
      "ee_version": 2,
      "users": [{"username": "admin", "password": "p&ss word/+", "is_admin": true}],
      "default_group": "site",
      "groups": [
        {"name": "site", "templates": [
          {"name": "index", "type": "webpage", "data": "<h1>Home</h1>", "hits": 7,
           "allow_php": "n", "php_parse_output": "y", "should_cache": "y", "cache_refresh": 60},
          {"name": "about", "type": "static", "data": "About us"},
          {"name": "robots", "type": "unset", "data": "User-agent: *"}
        ]},
        {"name": "news", "templates": [
          {"name": "news", "type": "feed", "data": "the feed"},
          {"name": "news", "type": "rss", "data": "the rss"},
          {"name": "site", "type": "css", "data": "a {}"},
          {"name": "site.css", "type": "unset", "data": "b {}"},
          {"name": "index", "type": "webpage", "data": "News index"},
          {"name": "about", "type": "static", "data": "About the news"}
        ]},
        {"name": "Snippets", "templates": []}
      ],
      "snippets": [
        {"name": "header", "data": "<header>"},
        {"name": "footer", "data": "<footer>"}
      ],
      "variables": [
        {"name": "a", "data": "plain a"},
        {"name": "a.php", "data": "a with php"},
        {"name": "tagline", "data": "Hello"}
      ]
    })");
}

class SiteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousClock_ = setModelClock(clock_);
        notices_ = NoticeRecorder::install();
        EESnippet::withheldExtensionFilesArray().clear();
        EEGlobalVariable::withheldExtensionFilesArray().clear();
        ASSERT_TRUE(devsite_.running());
    }
    void TearDown() override {
        site_.reset();
        setModelClock(previousClock_);
        setNoticePoster(nullptr);
        EESnippet::withheldExtensionFilesArray().clear();
        EEGlobalVariable::withheldExtensionFilesArray().clear();
    }

    HostDetails hostDetails() const {
        return {{"adminURL", devsite_.cpURL()},
                {"username", urlEncodedString(kSiteUser)},
                {"password", urlEncodedString(kSitePassword)}};
    }
    EEInterfaceFactory webInterfaceFactory() const {
        return [events = notices_->events()](
                   const HostDetails& details) -> std::shared_ptr<EEInterfaceProtocol> {
            return EEWebInterface::initWithHostDetails(details, {}, events);
        };
    }

    // Seeds the devsite, loads the site and forgets the commands and notices so far.
    std::shared_ptr<EESite> load(bool live = false, const nlohmann::json& seed = baseSeed()) {
        devsite_.seed(seed);
        std::shared_ptr<EESite> site = EESite::initWithInterfaceAndHostDetails(
            webInterfaceFactory(), hostDetails(), live ? 1 : 0);
        if (!site) {
            // Thrown so that GoogleTest fails this test alone instead of the test
            // crashing on the missing site.
            throw std::runtime_error("the site did not load from the devsite");
        }
        devsite_.clearCommandLog();
        notices_->clear();
        site_ = site;
        return site;
    }

    // The module commands received since the last clear, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const auto& entry : devsite_.commandLog()) {
            names.push_back(entry.at("command").get<std::string>());
        }
        return names;
    }
    std::vector<std::string> takeCommands() {
        std::vector<std::string> names = commands();
        devsite_.clearCommandLog();
        return names;
    }

    // The devsite's group record (with its templates) of that name, or null.
    nlohmann::json siteGroup(const std::string& name) const {
        // Held in a variable: a range-for over a member of a temporary would dangle.
        const nlohmann::json state = devsite_.state();
        for (const auto& group : state.at("groups")) {
            if (group.at("name") == name) {
                return group;
            }
        }
        return nullptr;
    }
    std::vector<std::string> siteTemplateNames(const std::string& group) const {
        std::vector<std::string> names;
        nlohmann::json record = siteGroup(group);
        if (record.is_object()) {
            for (const auto& tmpl : record.at("templates")) {
                names.push_back(tmpl.at("name").get<std::string>() + ":" +
                                tmpl.at("type").get<std::string>());
            }
        }
        return names;
    }

    // Lets the 30-second expiry fall once.
    void tick() { clock_->advance(std::chrono::seconds(30)); }
    // The devsite answers the next `count` calls of the command with HTTP 500.
    void failNext(const std::string& command, int count = 1) {
        devsite_.control({{"fail", {{"command", command}, {"count", count}, {"mode", "500"}}}});
    }

    static std::string text(const std::optional<Bytes>& bytes) {
        return bytes ? stringFromBytes(*bytes) : std::string("<none>");
    }
    static std::string text(const Outcome<Bytes>& bytes) {
        return bytes ? stringFromBytes(*bytes)
                     : std::string("<") + failureKindName(bytes.failure().kind) + ">";
    }

    std::shared_ptr<EEManualClock> clock_ = std::make_shared<EEManualClock>();
    std::shared_ptr<EEClock> previousClock_;
    std::shared_ptr<NoticeRecorder> notices_;
    LogCapture log_;
    DevsiteProcess devsite_;
    // The site the last load() made.
    std::shared_ptr<EESite> site_;
};

} // namespace quillet::test
