#include "helper/FWKSaveSender.h"

#include "helper/FWKSaveBuffers.h"
#include "helper/RecoveredTexts.h"

#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"
#include "model/site/EEFileProtocol.h"

#include <algorithm>

namespace quillet::helper {

int FWKSaveSender::reportLostSave(const std::string& path, const Bytes& raw, const Failure& why) {
    EELog("save failed for " + path + " (" + failureKindName(why.kind) +
          "): " + loggableText(why.detail));
    const std::optional<std::string> kept = recovered_.keep(path, raw);
    if (kept) {
        EELog("The unsaved text of " + path + " was kept in " + *kept);
    } else {
        EELog("The unsaved text of " + path +
              " could not be kept anywhere on this computer; it is lost unless the writer "
              "still has it");
    }
    postHelperNotification(FWKNotificationSaveFailed,
                           {{kNoticePathKey, path},
                            {kNoticeRecoveredKey, kept.value_or("")},
                            {kNoticeFailureKey, failureKindName(why.kind)},
                            {kNoticeReasonKey, loggableText(why.detail)}});
    if (!kept) {
        postHelperNotification(FWKNotificationRecoveryCopyFailed, {{kNoticePathKey, path}});
    }
    return -kErrnoForFailedSave;
}

int FWKSaveSender::save(const Bytes& raw, TextEncoding encoding,
                        const std::shared_ptr<EEFileProtocol>& item, const std::string& path) {
    if (!item) {
        return reportLostSave(path, raw, {FailureKind::Refused, "no such item on the site"});
    }
    std::optional<Bytes> text = raw;
    if (encoding != kTextEncodingUTF8) {
        text = reencodeTextFromTo(raw, encoding, kTextEncodingUTF8);
    }
    if (!text) {
        return reportLostSave(
            path, raw,
            {FailureKind::Refused, std::string("not sent: the text is not valid in its recorded "
                                               "encoding ") +
                                       icuConverterNameForEncoding(encoding)});
    }
    // The time the writer may have seen last: its own writes' while it wrote.
    std::chrono::system_clock::time_point shownBefore = item->lastModified();
    if (buffers_.has(path)) {
        shownBefore = std::max(shownBefore, buffers_.state(path).modified);
    }
    const Done saved =
        item->setData(*text, checkBeforeSave_ ? EEFileProtocol::OlderModuleCheck::Always
                                              : EEFileProtocol::OlderModuleCheck::WhenFree);
    if (saved) {
        return 0;
    }
    if (saved.failure().kind == FailureKind::Conflict) {
        return reportConflict(path, raw, *item, shownBefore, saved.failure());
    }
    return reportLostSave(path, raw, saved.failure());
}

int FWKSaveSender::reportConflict(const std::string& path, const Bytes& raw, EEFileProtocol& item,
                                  std::chrono::system_clock::time_point shownBefore,
                                  const Failure& why) {
    // Their text stays on the site and shows on the volume from now on; the writer's
    // is kept, and beside it the text it built on, for a merge.
    const auto now = std::chrono::system_clock::now();
    const std::optional<std::string> kept = recovered_.keepConflict(path, raw, now);
    std::optional<std::string> base;
    if (const std::shared_ptr<const Bytes> built = item.basisText(); built && kept) {
        base = recovered_.keepBase(path, *built, now);
    }
    EELog("not saved: " + path + " was changed on the site since it was loaded here (" +
          loggableText(why.detail) + "); " +
          (kept ? "the text written here was kept in " + *kept
                : std::string("the text written here could not be kept anywhere on this "
                              "computer")));
    // Editors that look at the file before they write again see it changed.
    item.showChangedAfter(shownBefore);
    invalidate_(path, FWKKernelCache::Attributes);
    postHelperNotification(FWKNotificationSaveConflict, {{kNoticePathKey, path},
                                                         {kNoticeRecoveredKey, kept.value_or("")},
                                                         {kNoticeBaseKey, base.value_or("")}});
    if (!kept) {
        postHelperNotification(FWKNotificationRecoveryCopyFailed, {{kNoticePathKey, path}});
    }
    return -kErrnoForFailedSave;
}

int FWKSaveSender::sendBuffer(const std::string& path,
                              const std::shared_ptr<EEFileProtocol>& item) {
    const std::uint64_t changesSent = buffers_.changes(path);
    const int result = save(buffers_.bytes(path), buffers_.encoding(path), item, path);
    // Writes that came while the site answered are not in what was sent.
    buffers_.markSent(path, changesSent);
    invalidate_(path, FWKKernelCache::Attributes);
    return result;
}

} // namespace quillet::helper
