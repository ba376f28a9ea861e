#pragma once

#include "model/base/VolumeAttributes.h"

#include "model/site/EEFileProtocol.h"
#include "model/site/EERecordReading.h"

#include <array>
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
    // The same from a record read out of an answer's text, whose "data" was decoded
    // there already (`text`); without `text` the record's own "data" counts.
    static std::shared_ptr<EETemplate> templateWithAnswerRecord(const EEAnswerRecord& record,
                                                                std::shared_ptr<const Bytes> text);
    // The members of a template record that it reads (takeRecord); a site's whole tree
    // is read passing over every other member unread.
    static constexpr std::array<std::string_view, 10> kRecordKeys = {"id",
                                                                     "name",
                                                                     "type",
                                                                     "cache_refresh",
                                                                     "last_modified",
                                                                     "should_cache",
                                                                     "allow_php",
                                                                     "php_parse_output",
                                                                     "hits",
                                                                     "data"};
    // Sets every field from its key; a missing key leaves the field none, false, the
    // epoch, or (for "data") empty bytes held.
    void updateWithDictionary(const nlohmann::json& record) override;

    std::optional<long long> eeID() const override { return held(eeID_, kEEID); }
    std::string name() const override { return name_; }
    std::string nameWithExtension() const override;
    // Where nameWithExtension() sorts against fileName (less than, equal to or greater
    // than 0), without building the name (a group's lookups compare many).
    int compareFileName(std::string_view fileName) const;
    bool hasFileName(std::string_view fileName) const { return compareFileName(fileName) == 0; }
    // Counts every change of any template's name or type in this process: a group's
    // index of file names is good only while it stands still (a template is renamed or
    // retyped without its group hearing of it).
    static std::uint64_t fileNameGeneration();
    std::chrono::system_clock::time_point lastModified() const override { return lastModified_; }
    const char* className() const override { return kKindTemplate; }
    // "EETemplate Named: %@"
    std::string description() const override;

    // The new name and type come from the file name (about.html -> about.css turns the
    // static about into the css about; to "about" makes it unset). Sent first; both are
    // applied only when the module accepts.
    Done setName(const std::string& fileName) override;

    bool hasEEType() const override { return true; }
    std::optional<std::string> eeType() const override { return held(eeType_, kEEType); }
    // Sent unless it is the held type; held on success.
    Done setEEType(const std::string& type) override;

    std::optional<long long> hits() const { return held(hits_, kHits); }
    // Sent unless it is the held number; held on success.
    Done setHits(long long hits);

    std::optional<long long> cacheRefresh() const { return held(cacheRefresh_, kCacheRefresh); }
    bool shouldCache() const { return shouldCache_; }
    // Always sent. On success a non-zero value turns caching on and becomes the
    // refresh interval; zero turns it off and keeps the interval.
    Done setCaching(long long refresh);

    bool allowPHP() const { return allowPHP_; }
    bool phpOnOutput() const { return phpOnOutput_; }
    // "off", "input" or "output". Always sent. On success "off" clears allowPHP (and
    // keeps phpOnOutput); any other word sets allowPHP, and phpOnOutput exactly for
    // "output".
    Done setPHP(const std::string& word);
    // The PHP setting as one word: "off", "output" or "input".
    std::string phpWord() const;

    // "php" (its word), "caching" (the refresh time, or 0 when off) and "hits".
    std::vector<std::string> settingKeys() const override;
    std::optional<std::string> setting(const std::string& key) const override;
    // "php" takes "off", "input" or "output" (anything else is ignored); "caching" and
    // "hits" read the text as a number.
    std::optional<Done> changeSetting(const std::string& key, const nlohmann::json& value) override;

  protected:
    // Its text is fetched when none is held, and on every read in live mode.
    Outcome<Bytes> readText(EEInterfaceProtocol& client) override;
    Outcome<nlohmann::json> sendText(EEInterfaceProtocol& client, const Bytes& bytes,
                                     const TextExpectation& expected) override;
    bool fetchesEveryReadInLiveMode() const override { return true; }
    void setLastModified(std::chrono::system_clock::time_point when) override {
        lastModified_ = when;
    }
    void takeSiteText(const nlohmann::json& record) override;

  private:
    static void fileNamesChanged();

    // One setting of a template (the settings of settingKeys(), and "type"): its key,
    // as the module's command and the extended attribute name it; the value it shows;
    // the value to send for one written (none: not a value of the setting); whether a
    // value is the held one, which is not sent again (none: every value is sent); and
    // how a value the site took is held.
    struct Setting {
        const char* key;
        std::string (*shown)(const EETemplate&);
        std::optional<EERequestData> (*toSend)(const nlohmann::json& written);
        bool (*isHeld)(const EETemplate&, const EERequestData& value);
        void (*take)(EETemplate&, const EERequestData& value);
    };
    static const Setting kSettings[];
    static const Setting* settingNamed(std::string_view key);
    Done sendSetting(const Setting& setting, const EERequestData& value);

    template <typename Record>
    void takeRecord(const Record& record, std::shared_ptr<const Bytes> decodedText);

    // The fields a record may leave out hold a value when their bit of present_ is set
    // (an empty value otherwise): a site holds tens of thousands of templates, and
    // optionals would take a quarter more room.
    enum Field : std::uint8_t {
        kEEType = 1,
        kName = 2,
        kCacheRefresh = 4,
        kHits = 8,
        kEEID = 16,
    };
    template <typename T> std::optional<T> held(const T& value, Field field) const {
        return (present_ & field) != 0 ? std::optional<T>(value) : std::nullopt;
    }
    template <typename T> void hold(T& slot, Field field, std::optional<T> value) {
        slot = value ? std::move(*value) : T();
        present_ = static_cast<std::uint8_t>(value ? present_ | field : present_ & ~field);
    }

    std::string eeType_ = "unset";
    std::string name_;
    long long cacheRefresh_ = 0;
    long long hits_ = 0;
    long long eeID_ = 0;
    std::chrono::system_clock::time_point lastModified_{};
    std::uint8_t present_ = kEEType;
    bool shouldCache_ = false;
    bool allowPHP_ = false;
    bool phpOnOutput_ = true;
};

} // namespace quillet
