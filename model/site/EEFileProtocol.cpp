#include "model/site/EEFileProtocol.h"

#include "model/base/SHA256.h"

#include <algorithm>

namespace quillet {

namespace {
bool sameText(const std::shared_ptr<const Bytes>& a, const std::shared_ptr<const Bytes>& b) {
    return a && b && (a == b || *a == *b);
}
} // namespace

EEFileProtocol::Basis& EEFileProtocol::basis() {
    if (!basis_) {
        basis_ = std::make_unique<Basis>();
    }
    return *basis_;
}

void EEFileProtocol::keepSeen() {
    if (data_ && !(basis_ && basis_->seen)) {
        basis().seen = data_;
    }
}

void EEFileProtocol::replaceHeld(std::shared_ptr<const Bytes> text) {
    if (!sameText(data_, text)) {
        keepSeen();
    }
    data_ = std::move(text);
}

Outcome<Bytes> EEFileProtocol::readFromSite() {
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    return readText(*client);
}

Outcome<std::shared_ptr<const Bytes>> EEFileProtocol::sharedData() {
    if (data_ && !(fetchesEveryReadInLiveMode() && !siteIsCaching())) {
        return data_;
    }
    Outcome<Bytes> fetched = readFromSite();
    if (!fetched) {
        return fetched.failure();
    }
    // Fetched, not yet read: it becomes what saves build on only when a reader gets it.
    replaceHeld(std::make_shared<const Bytes>(std::move(*fetched)));
    return data_;
}

TextExpectation EEFileProtocol::expectation() const {
    const std::shared_ptr<const Bytes> seen = basisText();
    if (!seen && !(basis_ && !basis_->unanswered.empty())) {
        return std::nullopt;
    }
    std::vector<std::string> digests;
    if (seen) {
        digests.push_back(hexDigest(sha256(*seen)));
    }
    if (basis_) {
        for (const std::string& digest : basis_->unanswered) {
            if (std::find(digests.begin(), digests.end(), digest) == digests.end()) {
                digests.push_back(digest);
            }
        }
    }
    return digests;
}

std::shared_ptr<const Bytes> EEFileProtocol::basisText() const {
    return basis_ && basis_->seen ? basis_->seen : data_;
}

void EEFileProtocol::noteRead() {
    if (!basis_) {
        return;
    }
    basis_->seen.reset();
    basis_->conflictUnseen = false;
    if (basis_->unanswered.empty()) {
        basis_.reset();
    }
}

void EEFileProtocol::carryOverFrom(const EEFileProtocol& predecessor) {
    if (&predecessor == this) {
        return;
    }
    const std::shared_ptr<const Bytes> seen = predecessor.basisText();
    const bool seenHeld = !seen || sameText(seen, data_);
    const Basis* before = predecessor.basis_.get();
    if (seenHeld && (!before || (before->unanswered.empty() && !before->conflictUnseen))) {
        basis_.reset();
        return;
    }
    Basis& now = basis();
    now.seen = seenHeld ? nullptr : seen;
    now.unanswered = before ? before->unanswered : std::vector<std::string>();
    now.conflictUnseen = before && before->conflictUnseen;
}

bool EEFileProtocol::takeChangedRecord(const nlohmann::json& record) {
    const std::shared_ptr<const Bytes> before = data_;
    updateWithDictionary(record);
    if (sameText(before, data_)) {
        data_ = before; // one buffer for one text
        return false;
    }
    if (before && !(basis_ && basis_->seen)) {
        basis().seen = before;
    }
    return true;
}

void EEFileProtocol::showChangedAfter(std::chrono::system_clock::time_point shownBefore) {
    const auto after =
        std::chrono::time_point_cast<std::chrono::seconds>(shownBefore) + std::chrono::seconds(1);
    if (lastModified() < after) {
        setLastModified(after);
    }
}

Failure EEFileProtocol::tookConflict(Failure conflict, std::optional<Bytes> siteText) {
    keepSeen();
    if (conflict.siteRecord && conflict.siteRecord->is_object()) {
        takeSiteText(*conflict.siteRecord);
    } else if (siteText) {
        data_ = std::make_shared<const Bytes>(std::move(*siteText));
        setLastModified(std::chrono::system_clock::now());
    }
    Basis& state = basis();
    // The site answered with what it holds: whatever went unanswered before is not there.
    state.unanswered.clear();
    state.conflictUnseen = true;
    return conflict;
}

Done EEFileProtocol::setData(const Bytes& bytes, OlderModuleCheck check) {
    if (data_ && &bytes == data_.get()) {
        return {};
    }
    EEInterfaceProtocol* const client = siteClient();
    if (!client) {
        return notConnectedFailure();
    }
    if (conflictUnseen()) {
        return Failure{FailureKind::Conflict,
                       "not sent: the item changed on the site, and nobody has read its text "
                       "there through the volume since"};
    }
    TextExpectation expected = expectation();
    if (expected && !client->canSaveConditionally()) {
        if (check == OlderModuleCheck::WhenFree) {
            expected.reset();
        } else {
            Outcome<Bytes> siteText = readText(*client);
            if (!siteText) {
                Failure why = siteText.failure();
                why.detail = "the site's text could not be read to make sure nobody changed it: " +
                             why.detail;
                return why;
            }
            const std::string digest = hexDigest(sha256(*siteText));
            if (std::find(expected->begin(), expected->end(), digest) == expected->end()) {
                return tookConflict(
                    Failure{FailureKind::Conflict, "the item was changed on the site"},
                    std::move(*siteText));
            }
            expected.reset(); // checked: the module has no way to check it again
        }
    }
    Outcome<nlohmann::json> record = sendText(*client, bytes, expected);
    if (!record) {
        if (record.failure().kind == FailureKind::Conflict) {
            return tookConflict(record.failure(), std::nullopt);
        }
        if (record.failure().kind == FailureKind::TimedOut) {
            // It may have been carried out: the site may hold either text now.
            std::vector<std::string>& unanswered = basis().unanswered;
            unanswered.push_back(hexDigest(sha256(bytes)));
            if (unanswered.size() >= kMostExpectedTexts) {
                unanswered.erase(unanswered.begin());
            }
        }
        return record.failure();
    }
    if (record->is_object()) {
        updateWithDictionary(*record);
    }
    data_ = std::make_shared<const Bytes>(bytes);
    basis_.reset();
    return {};
}

} // namespace quillet
