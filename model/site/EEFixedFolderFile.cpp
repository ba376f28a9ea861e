#include "model/site/EEFixedFolderFile.h"

#include "model/site/EEFileNameRules.h"
#include "model/site/EERecordReading.h"

namespace quillet {

template <typename Record>
void EEFixedFolderFile::takeRecord(const Record& record, std::shared_ptr<const Bytes> decodedText) {
    name_ = record::optionalText(record, "name").value_or(std::string());
    // The records carry no date; the file shows when this process last heard of it.
    lastModified_ = std::chrono::system_clock::now();
    data_ = decodedText ? std::move(decodedText)
                        : std::make_shared<const Bytes>(
                              dataFromBase64String(record::optionalText(record, "data")));
}

void EEFixedFolderFile::initWithDictionary(const nlohmann::json& record) {
    eeID_ = record::optionalInteger(record, "id");
    takeRecord(record, nullptr);
}

void EEFixedFolderFile::initWithAnswerRecord(const EEAnswerRecord& record,
                                             std::shared_ptr<const Bytes> text) {
    eeID_ = record::optionalInteger(record, "id");
    takeRecord(record, std::move(text));
}

void EEFixedFolderFile::updateWithDictionary(const nlohmann::json& record) {
    takeRecord(record, nullptr);
}

std::string EEFixedFolderFile::nameWithExtension() const {
    if (withholdExtension()) {
        return name_;
    }
    return stringByAppendingExtensionForEEType(name_, kEETypeWebpage);
}

std::string EEFixedFolderFile::description() const {
    return std::string(kind_.className) + " Named: " + nameWithExtension();
}

bool EEFixedFolderFile::withholdExtension() const {
    return withheldNames().count(name_) != 0;
}

void EEFixedFolderFile::setWithholdExtension(bool withhold) {
    if (withhold) {
        withheldNames().insert(name_);
    } else {
        withheldNames().erase(name_);
    }
}

void EEFixedFolderFile::takeSiteText(const nlohmann::json& record) {
    lastModified_ = std::chrono::system_clock::now();
    data_ =
        std::make_shared<const Bytes>(dataFromBase64String(record::optionalText(record, "data")));
}

Done EEFixedFolderFile::setName(const std::string& fileName) {
    const std::string newName = stringByDeletingPHPExtention(fileName);
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done renamed = client->setNameForPartial(kind_.commands, newName, eeID()); !renamed) {
        return renamed;
    }
    withheldNames().erase(name_);
    name_ = newName;
    setWithholdExtension(pathExtension(fileName) != "php");
    return {};
}

Outcome<Bytes> EEFixedFolderFile::readText(EEInterfaceProtocol& client) {
    return client.dataForPartial(kind_.commands, eeID());
}

Outcome<nlohmann::json> EEFixedFolderFile::sendText(EEInterfaceProtocol& client, const Bytes& bytes,
                                                    const TextExpectation& expected) {
    return client.setDataForPartial(kind_.commands, bytes, eeID(), expected);
}

} // namespace quillet
