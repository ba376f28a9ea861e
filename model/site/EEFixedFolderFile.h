#pragma once

#include "model/module/EEInterfaceProtocol.h"
#include "model/site/EEFileProtocol.h"
#include "model/site/EERecordReading.h"

#include <set>
#include <string>

namespace quillet {

// What snippets and global variables share: no type, a name shown with ".php" unless
// it is withheld, and the text fetched and saved through the module. The two kinds
// differ only in their commands, their texts and when a held text is fetched again.
class EEFixedFolderFile : public EEFileProtocol {
  public:
    // The texts and rules of one kind; lives as long as the program.
    struct Kind {
        const char* className;
        bool fetchesEveryReadInLiveMode;
        const EEPartialCommands& commands;
    };

    std::optional<long long> eeID() const override { return eeID_; }
    std::string name() const override { return name_; }
    // The name, followed by ".php" unless the name is withheld.
    std::string nameWithExtension() const override;
    // The moment the last record was applied in this process.
    std::chrono::system_clock::time_point lastModified() const override { return lastModified_; }
    const char* className() const override { return kind_.className; }
    // "<class> Named: <file name>"
    std::string description() const override;

    // Sets the name from "name", the modification time to now and the text from "data"
    // (empty bytes held when missing).
    void updateWithDictionary(const nlohmann::json& record) override;

    // One ".php" comes off the file name to give the site name. Sent first; on success
    // the name is applied and the withheld set updated: the old name leaves it, the
    // new one enters it unless the file name ends in ".php".
    Done setName(const std::string& fileName) override;

    // True when the file name shows the bare name (the name is in the kind's set).
    bool withholdExtension() const;
    void setWithholdExtension(bool withhold);

  protected:
    explicit EEFixedFolderFile(const Kind& kind) : kind_(kind) {}
    // "id", then updateWithDictionary.
    void initWithDictionary(const nlohmann::json& record);
    // The same from a record read out of an answer's text, whose "data" was decoded there
    // already (`text`); without `text` the record's own "data" counts.
    void initWithAnswerRecord(const EEAnswerRecord& record, std::shared_ptr<const Bytes> text);

    // The kind's process-wide set of names shown without ".php".
    virtual std::set<std::string>& withheldNames() const = 0;

    Outcome<Bytes> readText(EEInterfaceProtocol& client) override;
    Outcome<nlohmann::json> sendText(EEInterfaceProtocol& client, const Bytes& bytes,
                                     const TextExpectation& expected) override;

    // Its text is fetched when none is held (variables in live mode: on every read).
    bool fetchesEveryReadInLiveMode() const override { return kind_.fetchesEveryReadInLiveMode; }
    void setLastModified(std::chrono::system_clock::time_point when) override {
        lastModified_ = when;
    }
    void takeSiteText(const nlohmann::json& record) override;

  private:
    template <typename Record>
    void takeRecord(const Record& record, std::shared_ptr<const Bytes> decodedText);

    const Kind& kind_;
    std::optional<long long> eeID_;
    std::string name_;
    std::chrono::system_clock::time_point lastModified_{};
};

} // namespace quillet
