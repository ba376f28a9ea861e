// The saving of FWKExpressionEngineFilesystemDelegate: a buffer's text sent to its item,
// after the check that nobody changed the item on the site meanwhile; a save that does
// not reach the site is kept on this computer and told to the site manager.
#include "helper/FWKExpressionEngineFilesystemDelegate.h"

#include "helper/SiteFailure.h"
#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"
#include "model/site/EEFileProtocol.h"

namespace quillet::helper {

int FWKExpressionEngineFilesystemDelegate::reportLostSave(const std::string& path, const Bytes& raw,
                                                          const Failure& why) {
    const int answer = siteFailure(why, "save failed for " + path);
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
    return answer;
}

int FWKExpressionEngineFilesystemDelegate::saveBytes(const Bytes& raw, TextEncoding encoding,
                                                     const std::shared_ptr<EEFileProtocol>& item,
                                                     const std::string& path) {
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
    if (const int checked = checkSiteBeforeSaving(item, path, raw); checked != 0) {
        return checked;
    }
    if (Done saved = item->setData(*text); !saved) {
        return reportLostSave(path, raw, saved.failure());
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::checkSiteBeforeSaving(
    const std::shared_ptr<EEFileProtocol>& item, const std::string& path, const Bytes& raw) {
    if (!checkBeforeSave_) {
        return 0;
    }
    EEFileProtocol::SiteTextCheck check = item->checkSiteText();
    switch (check.result) {
    case EEFileProtocol::SiteTextCheck::Result::Same:
    case EEFileProtocol::SiteTextCheck::Result::NothingHeld:
        return 0;
    case EEFileProtocol::SiteTextCheck::Result::Failed: {
        Failure why = check.failure.value_or(Failure{FailureKind::BadAnswer, {}});
        why.detail =
            "the site's text could not be read to make sure nobody changed it: " + why.detail;
        return reportLostSave(path, raw, why);
    }
    case EEFileProtocol::SiteTextCheck::Result::Changed:
        break;
    }
    // Someone changed it on the site since this volume loaded it: their text stays, the
    // writer's is kept, and from now on the volume shows theirs.
    const std::optional<std::string> kept = recovered_.keepConflict(path, raw);
    EELog("not saved: " + path + " was changed on the site since it was loaded here; " +
          (kept ? "the text written here was kept in " + *kept
                : std::string("the text written here could not be kept anywhere on this "
                              "computer")));
    item->holdSiteText(std::move(check.siteText));
    invalidate(path, FWKKernelCache::Attributes);
    postHelperNotification(FWKNotificationSaveConflict,
                           {{kNoticePathKey, path}, {kNoticeRecoveredKey, kept.value_or("")}});
    if (!kept) {
        postHelperNotification(FWKNotificationRecoveryCopyFailed, {{kNoticePathKey, path}});
    }
    return -errnoForFailure(FailureKind::Conflict);
}

int FWKExpressionEngineFilesystemDelegate::sendBuffer(const std::string& path) {
    settleUncertainChanges();
    const Resolved resolved = resolve(path);
    const std::uint64_t changesSent = buffers_.changes(path);
    const int result =
        saveBytes(buffers_.bytes(path), buffers_.encoding(path), resolved.item, path);
    // A failed text is in the recovery folder and the writer has been told; sending it
    // again later would fight the writer's own recovery (vim restores its backup).
    // Writes that came while the site answered are not in what was sent.
    buffers_.markSent(path, changesSent);
    invalidate(path, FWKKernelCache::Attributes);
    return result;
}

} // namespace quillet::helper
