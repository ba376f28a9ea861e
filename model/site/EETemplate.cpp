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
    return sendSetting(*settingNamed("type"), type);
}

Done EETemplate::setHits(long long hits) {
    return sendSetting(*settingNamed("hits"), hits);
}

Done EETemplate::setCaching(long long refresh) {
    return sendSetting(*settingNamed("caching"), refresh);
}

Done EETemplate::setPHP(const std::string& word) {
    return sendSetting(*settingNamed("php"), word);
}

std::string EETemplate::phpWord() const {
    if (!allowPHP_) {
        return "off";
    }
    return phpOnOutput_ ? "output" : "input";
}

} // namespace quillet

namespace quillet {

namespace {
bool isPHPWord(const nlohmann::json& value) {
    return value.is_string() && (value == "off" || value == "input" || value == "output");
}
std::optional<EERequestData> asNumber(const nlohmann::json& written) {
    return EERequestData(integerValue(&written));
}
} // namespace

const EETemplate::Setting EETemplate::kSettings[] = {
    {"php", [](const EETemplate& t) { return t.phpWord(); },
     [](const nlohmann::json& written) {
         return isPHPWord(written) ? std::optional<EERequestData>(written) : std::nullopt;
     },
     nullptr,
     [](EETemplate& t, const EERequestData& word) {
         // "off" keeps where PHP would run, for when it is turned on again.
         t.allowPHP_ = word != "off";
         if (t.allowPHP_) {
             t.phpOnOutput_ = word == "output";
         }
     }},
    {"caching",
     [](const EETemplate& t) {
         return t.shouldCache_ ? std::to_string(t.cacheRefresh().value_or(0)) : std::string("0");
     },
     asNumber, nullptr,
     [](EETemplate& t, const EERequestData& refresh) {
         // Zero turns caching off and keeps the refresh time.
         t.shouldCache_ = refresh != 0;
         if (t.shouldCache_) {
             t.hold(t.cacheRefresh_, kCacheRefresh,
                    std::optional<long long>(refresh.get<long long>()));
         }
     }},
    {"hits", [](const EETemplate& t) { return std::to_string(t.hits().value_or(0)); }, asNumber,
     [](const EETemplate& t, const EERequestData& hits) {
         return hits.is_number_integer() && t.hits() == hits.get<long long>();
     },
     [](EETemplate& t, const EERequestData& hits) {
         t.hold(t.hits_, kHits, std::optional<long long>(hits.get<long long>()));
     }},
    // Not an attribute: the type follows the file name (setName).
    {"type", nullptr, nullptr,
     [](const EETemplate& t, const EERequestData& type) {
         return type.is_string() && t.eeType() == type.get<std::string>();
     },
     [](EETemplate& t, const EERequestData& type) {
         t.hold(t.eeType_, kEEType, std::optional<std::string>(type.get<std::string>()));
         fileNamesChanged();
     }},
};

const EETemplate::Setting* EETemplate::settingNamed(std::string_view key) {
    for (const Setting& setting : kSettings) {
        if (key == setting.key) {
            return &setting;
        }
    }
    return nullptr;
}

Done EETemplate::sendSetting(const Setting& setting, const EERequestData& value) {
    if (setting.isHeld != nullptr && setting.isHeld(*this, value)) {
        return {};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (Done sent = client->setTemplateSetting(setting.key, value, eeID()); !sent) {
        return sent;
    }
    setting.take(*this, value);
    return {};
}

std::vector<std::string> EETemplate::settingKeys() const {
    std::vector<std::string> keys;
    for (const Setting& setting : kSettings) {
        if (setting.shown != nullptr) {
            keys.emplace_back(setting.key);
        }
    }
    return keys;
}

std::optional<std::string> EETemplate::setting(const std::string& key) const {
    const Setting* found = settingNamed(key);
    if (found == nullptr || found->shown == nullptr) {
        return std::nullopt;
    }
    return found->shown(*this);
}

std::optional<Done> EETemplate::changeSetting(const std::string& key, const nlohmann::json& value) {
    const Setting* found = settingNamed(key);
    if (found == nullptr || found->toSend == nullptr) {
        return std::nullopt;
    }
    const std::optional<EERequestData> sent = found->toSend(value);
    if (!sent) {
        return std::nullopt;
    }
    return sendSetting(*found, *sent);
}

} // namespace quillet
