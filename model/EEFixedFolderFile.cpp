/*
 * Holds one file of a fixed folder: its name, its text and whether its extension is shown. Records
 * fill it first; later reads answer the held text or fetch it through the current client, and
 * writes and renames go to the site before the object changes, so a failed call leaves it as it
 * was. The text is held as shared constant bytes that are replaced, never altered, so a reader
 * keeps a steady copy while a newer one takes its place.
 */
#include "EEFixedFolderFile.h"

#include "EEFileNameRules.h"
#include "EERecordReading.h"
#include "EESite.h"

namespace quillet {

// Serves both kinds of record. Text decoded beforehand takes precedence; without it the record's
// "data" is decoded from base64. The id is left to the init methods, so an update keeps the one
// already held.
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

// The choice is kept by name, not in the object, so it has to be moved along when name_ changes.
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

// Answers a copy of its own; absent means the read failed, while an empty text is a present, empty
// value.
std::optional<Bytes> EEFixedFolderFile::data() {
    std::shared_ptr<const Bytes> held = sharedData();
    return held ? std::optional<Bytes>(*held) : std::nullopt;
}

std::shared_ptr<const Bytes> EEFixedFolderFile::sharedData() {
    // Kinds with this flag fetch on each read unless the site is caching. A failed fetch answers
    // null even if an older text is held, and that text stays in data_.
    const bool refetch = kind_.fetchesEveryReadInLiveMode && !currentSiteIsCaching();
    if (data_ && !refetch) {
        return data_;
    }
    const std::shared_ptr<EEInterfaceProtocol> client = currentEEInterface();
    if (!client) {
        return nullptr;
    }
    bool ok = false;
    Bytes fetched = fetchData(*client, &ok);
    if (!ok) {
        return nullptr;
    }
    data_ = std::make_shared<const Bytes>(std::move(fetched));
    return data_;
}

EEFileProtocol::SiteTextCheck EEFixedFolderFile::checkSiteText() {
    // The fetched text is handed to the comparison and not stored here; holdSiteText is what takes
    // over a site text without sending it.
    return compareWithSite(data_.get(), [this](bool* ok) {
        const std::shared_ptr<EEInterfaceProtocol> client = currentEEInterface();
        return client ? fetchData(*client, ok) : Bytes();
    });
}

void EEFixedFolderFile::holdSiteText(Bytes bytes) {
    data_ = std::make_shared<const Bytes>(std::move(bytes));
}

bool EEFixedFolderFile::setData(const Bytes& bytes) {
    // Compares addresses, not contents: the very bytes already held need no sending, but an equal
    // text in another buffer is sent.
    if (data_ && &bytes == data_.get()) {
        return true;
    }
    const std::shared_ptr<EEInterfaceProtocol> client = currentEEInterface();
    if (!client || !sendData(*client, bytes)) {
        return false;
    }
    data_ = std::make_shared<const Bytes>(bytes);
    return true;
}

bool EEFixedFolderFile::setName(const std::string& fileName) {
    const std::string newName = stringByDeletingPHPExtention(fileName);
    const std::shared_ptr<EEInterfaceProtocol> client = currentEEInterface();
    if (!client || !sendName(*client, newName)) {
        return false;
    }
    // The old name's entry must go before name_ changes, since setWithholdExtension works on the
    // current name. Renaming to "footer.php" stores "footer" and shows the extension; "footer.css"
    // is stored whole and withheld, so no ".php" is added to it.
    withheldNames().erase(name_);
    name_ = newName;
    setWithholdExtension(pathExtension(fileName) != "php");
    return true;
}

} // namespace quillet
