#include "model/site/EEFileProtocol.h"

namespace quillet {

Outcome<Bytes> EEFileProtocol::readFromSite(const ReadText& read) const {
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    return read(*client);
}

Outcome<std::shared_ptr<const Bytes>> EEFileProtocol::heldOrRead(std::shared_ptr<const Bytes>& held,
                                                                 bool fetch, const ReadText& read) {
    if (held && !fetch) {
        return held;
    }
    Outcome<Bytes> fetched = readFromSite(read);
    if (!fetched) {
        return fetched.failure();
    }
    held = std::make_shared<const Bytes>(std::move(*fetched));
    return held;
}

EEFileProtocol::SiteTextCheck EEFileProtocol::compareWithSite(const Bytes* held,
                                                              const ReadText& read) {
    SiteTextCheck check;
    if (held == nullptr) {
        check.result = SiteTextCheck::Result::NothingHeld;
        return check;
    }
    Outcome<Bytes> siteText = readFromSite(read);
    if (!siteText) {
        check.failure = siteText.failure();
        return check;
    }
    check.siteText = std::move(*siteText);
    check.result =
        check.siteText == *held ? SiteTextCheck::Result::Same : SiteTextCheck::Result::Changed;
    return check;
}

Done EEFileProtocol::sendAndHold(std::shared_ptr<const Bytes>& held, const Bytes& bytes,
                                 const SendText& send) {
    if (held && &bytes == held.get()) {
        return {};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    Outcome<nlohmann::json> record = send(*client, bytes);
    if (!record) {
        return record.failure();
    }
    if (record->is_object()) {
        updateWithDictionary(*record);
    }
    held = std::make_shared<const Bytes>(bytes);
    return {};
}

} // namespace quillet
