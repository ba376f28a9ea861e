#pragma once

#include "model/base/ModuleResult.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace quillet {

// Broadcast notices between the helper and the site manager. Every notice carries
// the sender "Quillet Helper" and the posting program's site identity.
inline constexpr const char* kNotificationSender = "Quillet Helper";

inline constexpr const char* FWKNotificationAttemptingLogin = "FWKNotificationAttemptingLogin";
inline constexpr const char* FWKNotificationLoginSuccessful = "FWKNotificationLoginSuccessful";
inline constexpr const char* EENotificationLoginFailed = "EENotificationLoginFailed";
inline constexpr const char* EENotificationLoginError = "EENotificationLoginError";
inline constexpr const char* FWKNotificationNoModuleResponse = "FWKNotificationNoModuleResponse";
inline constexpr const char* FWKNotificationLoginAPIVersionMismatch =
    "FWKNotificationLoginAPIVersionMismatch";
inline constexpr const char* FWKNotificationFileSyncDetected = "FWKNotificationFileSyncDetected";
inline constexpr const char* FWKNotificationLoginNotAnAdmin = "FWKNotificationLoginNotAnAdmin";
// The member's login asks for their two-factor code (the password was right), and none
// was given or the one given was wrong: the login failed and nothing is mounted. It
// carries kNoticeSecondFactorKey, kSecondFactorMissing or kSecondFactorWrong. The code
// goes to the helper as the line after the password on standard input
// (FWKHelperParameters::standardInputText); the helper reads it only when the login asks.
inline constexpr const char* FWKNotificationMFARequired = "FWKNotificationMFARequired";
inline constexpr const char* kNoticeSecondFactorKey = "mfa_code";
inline constexpr const char* kSecondFactorMissing = "missing";
inline constexpr const char* kSecondFactorWrong = "wrong";
inline constexpr const char* FWKNotificationRequestFailed = "FWKNotificationRequestFailed";
inline constexpr const char* FWKNotificationRecieved403 = "FWKNotificationRecieved403";
inline constexpr const char* FWKNotificationRecieved500 = "FWKNotificationRecieved500";
inline constexpr const char* FWKNotificationNoSiteDefault = "FWKNotificationNoSiteDefault";
inline constexpr const char* FWKNotificationInvalidSiteDetails =
    "FWKNotificationInvalidSiteDetails";
inline constexpr const char* FWKNotificationMountFailed = "FWKNotificationMountFailed";
inline constexpr const char* FWKNotificationDidMount = "FWKNotificationDidMount";
inline constexpr const char* FWKNotificationDidUnmount = "FWKNotificationDidUnmount";

// What happened to one file of a mounted volume. Besides the site identity they carry
// "path" (the volume path, "/folder/file"), and where it applies "recovered" (the
// full path of the copy of the text kept on this computer) and "reason" (a short
// text for people).
//   SaveFailed: a save did not reach the site; the writer's close()/fsync() failed.
//   DeleteFailed: a file removed on the volume could not be removed on the site; it
//     shows again.
//   RecoveryCopyFailed: the text of a failed save could not be kept on this computer
//     either ("recovered" absent).
inline constexpr const char* FWKNotificationSaveFailed = "FWKNotificationSaveFailed";
inline constexpr const char* FWKNotificationDeleteFailed = "FWKNotificationDeleteFailed";
inline constexpr const char* FWKNotificationRecoveryCopyFailed =
    "FWKNotificationRecoveryCopyFailed";
//   SaveConflict: a save was not carried out because the item had changed on the site
//     since this volume loaded it; the writer's close()/fsync() failed, its text was kept
//     ("recovered", a "conflict" copy), the text it built on was kept beside it ("base",
//     a "base" copy, when there is one), and the volume now shows the site's text (the
//     volume file is "theirs").
inline constexpr const char* FWKNotificationSaveConflict = "FWKNotificationSaveConflict";
// A change made on the volume that the site did not carry out, other than a save or a
// removal of a file (those have notices of their own): "operation" (one of the
// kOperation names), "path" (the volume path it was asked of), "failure" (the kind,
// failureKindName) and "reason" (what the site or the connection said). One notice per
// failed operation; the file operation failed with the kind's errno (errnoForFailure).
inline constexpr const char* FWKNotificationOperationFailed = "FWKNotificationOperationFailed";
inline constexpr const char* kNoticeOperationKey = "operation";
inline constexpr const char* kOperationCreate = "create";              // a file
inline constexpr const char* kOperationCreateFolder = "create folder"; // a template group
inline constexpr const char* kOperationRename = "rename";              // a file or a group
inline constexpr const char* kOperationMove = "move";                  // a file to another group
inline constexpr const char* kOperationRemoveFolder = "delete folder";
inline constexpr const char* kOperationSetting = "setting"; // an attribute: PHP, caching, ...
// A file put in the file manager's trash (moved into the volume's ".Trash-<uid>" folder)
// was deleted on the site, which no trash can undo: its "path", and "recovered", where
// its text was kept.
inline constexpr const char* FWKNotificationMovedToTrash = "FWKNotificationMovedToTrash";
// A file kept on this computer had the name of an item that is now on the site (made by
// someone else): the site's item takes the name, and the file went to Recovered: its
// "path" and "recovered".
inline constexpr const char* FWKNotificationLocalFileSetAside = "FWKNotificationLocalFileSetAside";
// A file made on the volume stays on this computer because the site has no template
// type for its name (notes.txt, README): its "path". Posted once per file and helper.
inline constexpr const char* FWKNotificationStaysLocal = "FWKNotificationStaysLocal";
// A file open on the volume (or with text not yet sent) was changed on the site: its
// "path", and "author" (who changed it) when the site says. The volume shows the site's
// text; a save of the text the writer has is a conflict.
inline constexpr const char* FWKNotificationChangedOnSite = "FWKNotificationChangedOnSite";
inline constexpr const char* kNoticeAuthorKey = "author";
// The site could not be reached (no connection, a time-out, a refused redirect); posted
// once when a request fails so, and again only after a request has got through. It
// carries "reason".
inline constexpr const char* FWKNotificationConnectionLost = "FWKNotificationConnectionLost";
// After FWKNotificationConnectionLost, the first answer that came from the site again.
inline constexpr const char* FWKNotificationConnectionRestored =
    "FWKNotificationConnectionRestored";
// Keys of the notices' user information beyond the site identity.
inline constexpr const char* kNoticePathKey = "path";
inline constexpr const char* kNoticeRecoveredKey = "recovered";
inline constexpr const char* kNoticeReasonKey = "reason";
// SaveConflict: the full path of the copy of the text the writer built on.
inline constexpr const char* kNoticeBaseKey = "base";
// SaveFailed and DeleteFailed carry why: "failure", the kind's name (failureKindName),
// and "reason", what the site or the connection said.
inline constexpr const char* kNoticeFailureKey = "failure";
// FWKNotificationDidMount carries where the volume was mounted.
inline constexpr const char* kNoticeMountPathKey = "mount_path";
// Every notice of a helper started by a site manager carries the token that site manager
// gave it in the environment variable kNoticeTokenVariable. Nobody else knows it before
// the helper's first notice, so the bus connection that first shows it is the helper's:
// how the site manager knows a helper that posted and ended before the bus could say
// which process it was.
inline constexpr const char* kNoticeTokenKey = "notice_token";
inline constexpr const char* kNoticeTokenVariable = "QUILLET_NOTICE_TOKEN";

using SiteIdentity = std::map<std::string, std::string>;

// Answered by each program: the helper's identity carries "cp_url", "username"
// (percent-encoded) and "source" "Quillet Helper"; the site manager's only "source".
class FWKSiteIdentityProtocol {
  public:
    virtual ~FWKSiteIdentityProtocol() = default;
    virtual SiteIdentity siteIdentity() const = 0;
};

enum class NoticeDelivery { Normal, Immediate };

// Carries a notice to observers. Posting never blocks on observers and never fails
// visibly to the poster.
class NoticePoster {
  public:
    virtual ~NoticePoster() = default;
    virtual void post(const std::string& name, const std::string& sender,
                      const SiteIdentity& userInfo, NoticeDelivery delivery) = 0;
};

// Process-wide slots, set by each program at start-up.
void setNoticePoster(std::shared_ptr<NoticePoster> poster);
void setSiteIdentityProvider(std::shared_ptr<FWKSiteIdentityProtocol> provider);
SiteIdentity currentSiteIdentity();

// Posts a notice with the sender "Quillet Helper" and the running program's site
// identity (asked at each post). Without a poster the notice is logged and dropped.
void postHelperNotification(const std::string& name,
                            NoticeDelivery delivery = NoticeDelivery::Normal);
// The same with more keys in the user information; they never replace a key of the
// site identity, and keys without a value are left out.
void postHelperNotification(const std::string& name, const SiteIdentity& details,
                            NoticeDelivery delivery = NoticeDelivery::Normal);

} // namespace quillet
