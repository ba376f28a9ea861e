#include "model/site/EETemplate.h"

#include <algorithm>
#include <atomic>

#include "model/base/SharedUtilities.h"
#include "model/site/EEFileNameRules.h"
#include "model/site/EERecordReading.h"

#include <cmath>

namespace quillet {

using record::member;
using record::optionalInteger;
using record::optionalText;
using record::truth;

namespace {
std::chrono::system_clock::time_point dateFromSeconds(const nlohmann::json* value) {
    const double seconds = value == nullptr ? 0.0 : numberValue(value);
    // The clock counts nanoseconds in 64 bits: beyond about 292 years either way of 1970
    // its count would overflow, and such a time reads as none.
    constexpr double kLongestSeconds =
        std::chrono::duration<double>(std::chrono::system_clock::duration::max()).count();
    if (!std::isfinite(seconds) || std::fabs(seconds) >= kLongestSeconds) {
        return {};
    }
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
}
} // namespace

template <typename Record>
void EETemplate::takeRecord(const Record& record, std::shared_ptr<const Bytes> decodedText) {
    std::optional<std::string> name = optionalText(record, "name");
    std::optional<std::string> type = optionalText(record, "type");
    if (name != held(name_, kName) || type != held(eeType_, kEEType)) {
        fileNamesChanged();
    }
    hold(name_, kName, std::move(name));
    hold(eeType_, kEEType, std::move(type));
    hold(cacheRefresh_, kCacheRefresh, optionalInteger(record, "cache_refresh"));
    lastModified_ = dateFromSeconds(member(record, "last_modified"));
    shouldCache_ = truth(record, "should_cache");
    allowPHP_ = truth(record, "allow_php");
    phpOnOutput_ = truth(record, "php_parse_output");
    hold(hits_, kHits, optionalInteger(record, "hits"));
    data_ = decodedText
                ? std::move(decodedText)
                : std::make_shared<const Bytes>(dataFromBase64String(optionalText(record, "data")));
}

std::shared_ptr<EETemplate> EETemplate::templateWithDictionary(const nlohmann::json& record) {
    auto tmpl = std::make_shared<EETemplate>();
    tmpl->hold(tmpl->eeID_, kEEID, optionalInteger(record, "id"));
    tmpl->takeRecord(record, nullptr);
    return tmpl;
}

std::shared_ptr<EETemplate>
EETemplate::templateWithAnswerRecord(const EEAnswerRecord& record,
                                     std::shared_ptr<const Bytes> text) {
    auto tmpl = std::make_shared<EETemplate>();
    tmpl->hold(tmpl->eeID_, kEEID, optionalInteger(record, "id"));
    tmpl->takeRecord(record, std::move(text));
    return tmpl;
}

void EETemplate::updateWithDictionary(const nlohmann::json& record) {
    takeRecord(record, nullptr);
}

namespace {
std::atomic<std::uint64_t> gFileNameGeneration{0};
} // namespace

std::uint64_t EETemplate::fileNameGeneration() {
    return gFileNameGeneration.load();
}

void EETemplate::fileNamesChanged() {
    gFileNameGeneration.fetch_add(1);
}

std::string EETemplate::nameWithExtension() const {
    return stringByAppendingExtensionForEEType(name_, eeType_);
}

int EETemplate::compareFileName(std::string_view fileName) const {
    const std::string_view name = name_;
    const std::size_t common = std::min(name.size(), fileName.size());
    if (const int order = name.compare(0, common, fileName.substr(0, common)); order != 0) {
        return order;
    }
    if (fileName.size() < name.size()) {
        return 1; // the file name is a beginning of the name
    }
    return std::string_view(extensionForEEType(eeType_)).compare(fileName.substr(name.size()));
}

std::string EETemplate::description() const {
    return "EETemplate Named: " + name();
}

Outcome<Bytes> EETemplate::readText(EEInterfaceProtocol& client) {
    return client.dataForTemplate(eeID());
}

Outcome<nlohmann::json> EETemplate::sendText(EEInterfaceProtocol& client, const Bytes& bytes,
                                             const TextExpectation& expected) {
    return client.setDataForTemplate(bytes, eeID(), expected);
}

void EETemplate::takeSiteText(const nlohmann::json& record) {
    lastModified_ = dateFromSeconds(member(record, "last_modified"));
    data_ = std::make_shared<const Bytes>(dataFromBase64String(optionalText(record, "data")));
}

Done EETemplate::setName(const std::string& fileName) {
    const std::string type = EETypeName(fileName);
    const std::string newName = stringByDeletingEEPathExtention(fileName);
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done sent = client->setNameAndTypeForTemplate(newName, type, eeID()); !sent) {
        return sent;
    }
    hold(name_, kName, std::optional<std::string>(newName));
    hold(eeType_, kEEType, std::optional<std::string>(type));
    fileNamesChanged();
    return {};
}

Done EETemplate::setEEType(const std::string& type) {
    if (eeType() == type) {
        return {};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done sent = client->setFileTypeToForTemplate(type, eeID()); !sent) {
        return sent;
    }
    hold(eeType_, kEEType, std::optional<std::string>(type));
    fileNamesChanged();
    return {};
}

Done EETemplate::setHits(long long hits) {
    if (this->hits() == hits) {
        return {};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done sent = client->setHitsToForTemplate(hits, eeID()); !sent) {
        return sent;
    }
    hold(hits_, kHits, std::optional<long long>(hits));
    return {};
}

Done EETemplate::setCaching(long long refresh) {
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done sent = client->setCachingToForTemplate(refresh, eeID()); !sent) {
        return sent;
    }
    if (refresh != 0) {
        shouldCache_ = true;
        hold(cacheRefresh_, kCacheRefresh, std::optional<long long>(refresh));
    } else {
        shouldCache_ = false;
    }
    return {};
}

Done EETemplate::setPHP(const std::string& word) {
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done sent = client->setPHPToForTemplate(word, eeID()); !sent) {
        return sent;
    }
    if (word == "off") {
        allowPHP_ = false;
    } else {
        allowPHP_ = true;
        phpOnOutput_ = word == "output";
    }
    return {};
}

std::string EETemplate::phpWord() const {
    if (!allowPHP_) {
        return "off";
    }
    return phpOnOutput_ ? "output" : "input";
}

} // namespace quillet

namespace quillet {

std::vector<std::string> EETemplate::settingKeys() const {
    return {"php", "caching", "hits"};
}

std::optional<std::string> EETemplate::setting(const std::string& key) const {
    if (key == "php") {
        return phpWord();
    }
    if (key == "caching") {
        return shouldCache_ ? std::to_string(cacheRefresh().value_or(0)) : std::string("0");
    }
    if (key == "hits") {
        return std::to_string(hits().value_or(0));
    }
    return std::nullopt;
}

std::optional<Done> EETemplate::changeSetting(const std::string& key, const nlohmann::json& value) {
    if (key == "php") {
        if (value.is_string() && (value == "off" || value == "input" || value == "output")) {
            return setPHP(value.get<std::string>());
        }
        return std::nullopt;
    }
    if (key == "caching") {
        return setCaching(integerValue(&value));
    }
    if (key == "hits") {
        return setHits(integerValue(&value));
    }
    return std::nullopt;
}

} // namespace quillet
