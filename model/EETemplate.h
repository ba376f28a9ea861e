#pragma once

#include "EEFileProtocol.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// One template of a group: a file whose extension follows its type.
class EETemplate : public EEFileProtocol {
  public:
    EETemplate() = default;

    // A template from a module record: "id", then every field of updateWithDictionary.
    static std::shared_ptr<EETemplate> templateWithDictionary(const nlohmann::json& record);
    // Sets every field from its key; a missing key leaves the field none, false, the
    // epoch, or (for "data") empty bytes held.
    void updateWithDictionary(const nlohmann::json& record) override;

    std::optional<long long> eeID() const override { return eeID_; }
    std::string name() const override { return name_.value_or(std::string()); }
    std::string nameWithExtension() const override;
    // nameWithExtension() == fileName, without building the name (lookups do this for
    // every template of a group).
    bool hasFileName(std::string_view fileName) const;
    // Counts every change of any template's name or type in this process: a group's
    // index of file names is good only while it stands still (a template is renamed or
    // retyped without its group hearing of it).
    static std::uint64_t fileNameGeneration();
    std::chrono::system_clock::time_point lastModified() const override { return lastModified_; }
    std::size_t size() const override { return data_ ? data_->size() : 0; }
    const char* className() const override { return "EETemplate"; }
    // "EETemplate Named: %@"
    std::string description() const override;

    // Fetches when no text is held, and on every call in live mode. None when the
    // fetch failed; what was held before stays held.
    std::optional<Bytes> data() override;
    std::shared_ptr<const Bytes> sharedData() override;
    // Sent unless `bytes` is the held buffer itself; held only when the module accepts.
    bool setData(const Bytes& bytes) override;
    // The held text without fetching, or null.
    const Bytes* heldData() const { return data_.get(); }

    // The new name and type come from the file name (about.html -> about.css turns the
    // static about into the css about; to "about" makes it unset). Sent first; both are
    // applied only when the module accepts.
    bool setName(const std::string& fileName) override;

    bool hasEEType() const override { return true; }
    std::optional<std::string> eeType() const override { return eeType_; }
    // Sent unless it is the held type; held on success.
    bool setEEType(const std::string& type) override;

    std::optional<long long> hits() const { return hits_; }
    // Sent unless it is the held number; held on success.
    bool setHits(long long hits);

    std::optional<long long> cacheRefresh() const { return cacheRefresh_; }
    bool shouldCache() const { return shouldCache_; }
    // Always sent. On success a non-zero value turns caching on and becomes the
    // refresh interval; zero turns it off and keeps the interval.
    bool setCaching(long long refresh);

    bool allowPHP() const { return allowPHP_; }
    bool phpOnOutput() const { return phpOnOutput_; }
    // "off", "input" or "output". Always sent. On success "off" clears allowPHP (and
    // keeps phpOnOutput); any other word sets allowPHP, and phpOnOutput exactly for
    // "output".
    bool setPHP(const std::string& word);
    // The PHP setting as one word: "off", "output" or "input".
    std::string phpWord() const;

    // "php" (its word), "caching" (the refresh time, or 0 when off) and "hits".
    std::vector<std::string> settingKeys() const override;
    std::optional<std::string> setting(const std::string& key) const override;
    // "php" takes "off", "input" or "output" (anything else is ignored); "caching" and
    // "hits" read the text as a number.
    std::optional<bool> changeSetting(const std::string& key, const nlohmann::json& value) override;

  private:
    static void fileNamesChanged();

    std::optional<std::string> eeType_ = std::string("unset");
    bool shouldCache_ = false;
    bool allowPHP_ = false;
    bool phpOnOutput_ = true;
    std::optional<long long> cacheRefresh_;
    std::optional<long long> hits_;
    std::optional<long long> eeID_;
    std::optional<std::string> name_;
    std::chrono::system_clock::time_point lastModified_{};
    // Shared and never changed in place: a reader keeps the text it was handed however
    // long it reads, while a save replaces it.
    std::shared_ptr<const Bytes> data_;
};

} // namespace quillet
