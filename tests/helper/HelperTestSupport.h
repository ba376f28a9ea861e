#pragma once

// What the helper tests share: a devsite with a known administrator, the site's own
// view of its templates, temporary folders, and an operations object logged in to
// the site (no mount).

#include "DevsiteProcess.h"
#include "Recorders.h"
#include "helper/FWKExpressionEngineFilesystemDelegate.h"
#include "model/base/EEClock.h"
#include "model/site/EESite.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillet::test {

using namespace quillet::helper;

inline constexpr const char* kUser = "tester";
inline constexpr const char* kPassword = "s3cret pass";

// A folder of its own under `base` (/tmp unless told), removed with the object.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix = "quillet-helper-",
                             const std::string& base = "/tmp") {
        std::string pattern = base + "/" + prefix + "XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The devsite's own record of a template, or none.
inline std::optional<nlohmann::json>
siteTemplate(const DevsiteProcess& site, const std::string& group, const std::string& name) {
    const nlohmann::json state = site.state();
    for (const auto& g : state.value("groups", nlohmann::json::array())) {
        if (g.value("name", "") != group) {
            continue;
        }
        for (const auto& t : g.value("templates", nlohmann::json::array())) {
            if (t.value("name", "") == name) {
                return t;
            }
        }
    }
    return std::nullopt;
}

inline std::optional<std::string> siteText(const DevsiteProcess& site, const std::string& group,
                                           const std::string& name) {
    auto record = siteTemplate(site, group, name);
    if (!record) {
        return std::nullopt;
    }
    return record->value("data", "");
}

inline bool siteHasGroup(const DevsiteProcess& site, const std::string& group) {
    for (const auto& g : site.state().value("groups", nlohmann::json::array())) {
        if (g.value("name", "") == group) {
            return true;
        }
    }
    return false;
}

// The module commands of one name that the site received.
inline std::vector<nlohmann::json> commandsNamed(const DevsiteProcess& site,
                                                 const std::string& command) {
    std::vector<nlohmann::json> found;
    for (const auto& entry : site.commandLog()) {
        if (entry.value("command", "") == command) {
            found.push_back(entry);
        }
    }
    return found;
}

// The commands that made, renamed, moved or removed something on the site: a save
// sends none of them.
inline std::vector<std::string> namespaceCommands(const DevsiteProcess& site) {
    std::vector<std::string> found;
    for (const auto& entry : site.commandLog()) {
        const std::string command = entry.value("command", "");
        for (const char* verb : {"create_", "rename_", "move_", "delete_"}) {
            if (command.rfind(verb, 0) == 0) {
                found.push_back(command);
            }
        }
    }
    return found;
}

// The site as the devsite holds it, without the texts, the modification times and the
// sessions: every object with its id, name and settings. Equal before and after a
// save when the save changed nothing but a text.
inline nlohmann::json siteShape(const DevsiteProcess& site) {
    nlohmann::json state = site.state();
    state.erase("sessions");
    for (auto& group : state["groups"]) {
        for (auto& record : group["templates"]) {
            record.erase("data");
            record.erase("last_modified");
        }
    }
    for (const char* list : {"snippets", "variables"}) {
        for (auto& record : state[list]) {
            record.erase("data");
        }
    }
    return state;
}

// The names a folder lists (without "." and ".."), as readdir gives them.
inline std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// Every file below a folder with its content.
inline std::vector<std::pair<std::string, std::string>> filesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) {
            std::FILE* file = std::fopen(it->path().c_str(), "rb");
            std::string content;
            if (file != nullptr) {
                char chunk[4096];
                std::size_t got = 0;
                while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
                    content.append(chunk, got);
                }
                std::fclose(file);
            }
            files.emplace_back(it->path().string(), content);
        }
    }
    return files;
}

// An operations object logged in to a fresh devsite; notices are recorded and counted
// the way the helper counts them, kernel invalidations are recorded, and recovered
// texts go to a temporary folder.
class DelegateFixture : public ::testing::Test {
  protected:
    virtual long long dontCacheData() const { return 0; }

    void SetUp() override {
        site_ = std::make_unique<DevsiteProcess>(
            std::vector<std::string>{"--username", kUser, "--password", kPassword});
        ASSERT_TRUE(site_->running());
        recorder_ = std::make_shared<NoticeRecorder>();
        setNoticePoster(recorder_);
        HostDetails details{
            {"adminURL", site_->cpURL()}, {"username", kUser}, {"password", "s3cret%20pass"}};
        fs_ = FWKExpressionEngineFilesystemDelegate::initWithArgs(details, dontCacheData());
        ASSERT_TRUE(fs_);
        fs_->recoveredTexts().setRoot(recovery_.path());
        fs_->recoveredTexts().setFallbackRoots({fallback_.path()});
        fs_->recoveredTexts().setVolumeName("127.0.0.1");
        fs_->localFiles().setRoot(local_.path() + "/127.0.0.1");
        fs_->setInvalidator([this](const std::string& path, FWKKernelCache what) {
            invalidated_.emplace_back(path, what);
        });
        recorder_->clear();
        site_->clearCommandLog();
    }

    void TearDown() override {
        fs_.reset();
        setNoticePoster(nullptr);
    }

    // The whole content as reads in 7-byte pieces see it.
    std::string readAll(const std::string& path) {
        std::string content;
        char piece[7];
        for (std::uint64_t offset = 0;; offset += sizeof piece) {
            const long got = fs_->read(path, piece, sizeof piece, offset);
            if (got <= 0) {
                break;
            }
            content.append(piece, static_cast<std::size_t>(got));
        }
        return content;
    }

    long writeAt(const std::string& path, const std::string& text, std::uint64_t offset) {
        return fs_->write(path, text.data(), text.size(), offset);
    }

    // An editor's in-place save: open with truncation, write, close (flush, release).
    int saveInPlace(const std::string& path, const std::string& text) {
        if (int opened = fs_->open(path, O_WRONLY | O_TRUNC); opened != 0) {
            return opened;
        }
        EXPECT_EQ(writeAt(path, text, 0), static_cast<long>(text.size()));
        const int flushed = fs_->flush(path, true);
        fs_->release(path, true);
        return flushed;
    }

    std::size_t updates() const { return commandsNamed(*site_, "update_template").size(); }

    std::vector<std::pair<std::string, std::string>> recovered() const {
        return filesBelow(recovery_.path());
    }

    std::unique_ptr<DevsiteProcess> site_;
    std::shared_ptr<NoticeRecorder> recorder_;
    TemporaryFolder recovery_{"quillet-recovered-"};
    TemporaryFolder fallback_{"quillet-fallback-"};
    TemporaryFolder local_{"quillet-local-"};
    std::unique_ptr<FWKExpressionEngineFilesystemDelegate> fs_;
    std::vector<std::pair<std::string, FWKKernelCache>> invalidated_;
};

} // namespace quillet::test
