#include "helper/FWKExpressionEngineFilesystemDelegate.h"

#include "helper/FWKRenamer.h"
#include "helper/SiteFailure.h"
#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEWebInterface.h"
#include "model/site/EEFileNameRules.h"
#include "model/site/EEFileProtocol.h"
#include "model/site/EEFolderProtocol.h"
#include "model/site/EEPath.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace quillet::helper {

namespace {
constexpr const char* kTextEncodingAttribute = "com.apple.TextEncoding";

std::size_t depthOf(const std::string& path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

long copyRange(const Bytes& content, char* buffer, std::size_t size, std::uint64_t offset) {
    if (offset >= content.size()) {
        return 0;
    }
    const std::size_t count = std::min<std::uint64_t>(size, content.size() - offset);
    std::memcpy(buffer, content.data() + offset, count);
    return static_cast<long>(count);
}
} // namespace

std::unique_ptr<FWKExpressionEngineFilesystemDelegate>
FWKExpressionEngineFilesystemDelegate::initWithArgs(const HostDetails& hostDetails,
                                                    long long dontCacheData,
                                                    const EEInterfaceFactory& makeInterface) {
    EEInterfaceFactory factory = makeInterface;
    if (!factory) {
        factory = [](const HostDetails& details) -> std::shared_ptr<EEInterfaceProtocol> {
            return EEWebInterface::initWithHostDetails(details, {}, SiteEvents::postingNotices());
        };
    }
    std::shared_ptr<EESite> site =
        EESite::initWithInterfaceAndHostDetails(factory, hostDetails, dontCacheData);
    if (!site) {
        return nullptr;
    }
    return std::make_unique<FWKExpressionEngineFilesystemDelegate>(std::move(site));
}

FWKExpressionEngineFilesystemDelegate::FWKExpressionEngineFilesystemDelegate(
    std::shared_ptr<EESite> ee)
    : ee_(std::move(ee)), removals_(modelClock()), attributes_(*ee_), unsettled_(*ee_),
      renamer_(std::make_unique<FWKRenamer>(*this)) {
    // At the top of the volume a folder of the store is a local folder only under a
    // scratch name; any other is a group's, holding that group's local files.
    buffers_.localFiles().setTopNameRule([](std::string_view name) { return isScratchName(name); });
}

FWKExpressionEngineFilesystemDelegate::~FWKExpressionEngineFilesystemDelegate() = default;

bool FWKExpressionEngineFilesystemDelegate::logout() {
    return ee_ && ee_->logout().ok();
}

void FWKExpressionEngineFilesystemDelegate::setRequestGate(std::shared_ptr<EERequestGate> gate) {
    if (const auto& client = ee_->EEInterface()) {
        client->setRequestGate(std::move(gate));
    }
}

FWKExpressionEngineFilesystemDelegate::Resolved
FWKExpressionEngineFilesystemDelegate::resolve(const std::string& path) const {
    Resolved resolved;
    resolved.location = EEPath::EEPathWithPath(path);
    resolved.hasFilePart = resolved.location && resolved.location->file().has_value();
    resolved.folder = ee_->folderAtEEPath(resolved.location);
    if (resolved.folder && resolved.hasFilePart && !removals_.waits(path)) {
        resolved.item = resolved.folder->fileAtEEPath(resolved.location);
    }
    return resolved;
}

bool FWKExpressionEngineFilesystemDelegate::staysLocal(const std::string& path) const {
    return isScratchPath(path) || lacksSiteType(path);
}

bool FWKExpressionEngineFilesystemDelegate::lacksSiteType(const std::string& path) const {
    if (depthOf(path) != 2) {
        return false;
    }
    const std::optional<std::vector<std::string>> types = ee_->EEInterface()->templateTypes();
    if (!types) {
        return false; // the site does not say: it is asked
    }
    const std::shared_ptr<EEFolderProtocol> folder = ee_->folderAtPath(parentOfVolumePath(path));
    if (!folder || !folder->canMoveFiles() || resolve(path).item) {
        return false; // only templates have types; an item of the site is what it is
    }
    const std::string type = EETypeName(lastComponentOfVolumePath(path));
    return std::find(types->begin(), types->end(), type) == types->end();
}

bool FWKExpressionEngineFilesystemDelegate::isScratchPath(const std::string& path) const {
    if (isTemporaryItemsPath(path)) {
        return true;
    }
    const std::size_t depth = depthOf(path);
    if (depth >= 3) {
        return true; // the site has nothing below the groups: only a scratch folder does
    }
    const std::string name = lastComponentOfVolumePath(path);
    if (depth == 1) {
        return !ee_->folderAtPath(path) && isScratchName(name);
    }
    const std::string parent = parentOfVolumePath(path);
    if (buffers_.hasFolder(parent)) {
        return true;
    }
    if (!ee_->folderAtPath(parent) || resolve(path).item) {
        return false;
    }
    return isScratchName(name, [&](std::string_view sibling) {
        const std::string siblingPath = childOfVolumePath(parent, std::string(sibling));
        return buffers_.has(siblingPath) || removals_.waits(siblingPath) ||
               resolve(siblingPath).item != nullptr;
    });
}

FWKExpressionEngineFilesystemDelegate::ChangeScope::~ChangeScope() {
    const auto& client = delegate_.ee_->EEInterface();
    if (client && client->takeUncertainChange()) {
        delegate_.unsettled_.note(paths_);
    }
}

void FWKExpressionEngineFilesystemDelegate::invalidate(const std::string& path,
                                                       FWKKernelCache what) const {
    if (invalidator_) {
        invalidator_(path, what);
    }
}

// ---------------------------------------------------------------------------
// Listing and attributes

std::optional<std::vector<std::string>>
FWKExpressionEngineFilesystemDelegate::readdir(const std::string& path) {
    if (buffers_.hasFolder(path)) {
        return buffers_.localNamesIn(path);
    }
    std::vector<std::string> names;
    if (isRootPath(path)) {
        names = ee_->rootLevelFolders();
    } else {
        std::shared_ptr<EEFolderProtocol> folder = ee_->folderAtPath(path);
        if (!folder) {
            return std::nullopt;
        }
        names = folder->fileNames();
    }
    noticeListing(path, names);
    if (!removals_.empty()) {
        std::erase_if(names, [&](const std::string& name) {
            return removals_.waits(childOfVolumePath(path, name));
        });
    }
    for (std::string& name : buffers_.localNamesIn(path)) {
        names.push_back(std::move(name));
    }
    return names;
}

void FWKExpressionEngineFilesystemDelegate::noticeListing(const std::string& path,
                                                          const std::vector<std::string>& names) {
    if (ee_->caching()) {
        return; // the tree changes only through our own operations
    }
    std::shared_ptr<EEFolderProtocol> folder = isRootPath(path) ? nullptr : ee_->folderAtPath(path);
    std::vector<FWKListingChanges::Entry> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) {
        FWKListingChanges::Entry entry{name};
        if (folder) {
            if (auto item = folder->fileAtEEPath(EEPath(folder->name(), name))) {
                entry.size = item->size();
                entry.modified = item->lastModified();
            }
        }
        entries.push_back(std::move(entry));
    }
    for (const auto& [changed, what] : listings_.notice(path, entries)) {
        invalidate(changed, what);
    }
}

int FWKExpressionEngineFilesystemDelegate::getattr(const std::string& path,
                                                   FWKItemAttributes& attributes, bool ofOpenFile) {
    attributes = FWKItemAttributes{};
    if (ofOpenFile && !lingering_.empty()) {
        if (auto found = lingering_.find(path); found != lingering_.end() && !resolve(path).item) {
            attributes.size = found->second->size();
            attributes.modified = found->second->lastModified();
            return 0;
        }
    }
    if (buffers_.isLocal(path)) {
        if (buffers_.hasFolder(path)) {
            attributes.directory = true;
            return 0;
        }
        // Scratch files report what they hold: editors read their swap files back.
        attributes.size = buffers_.size(path);
        attributes.modified = buffers_.state(path).modified;
        return 0;
    }
    const Resolved resolved = resolve(path);
    if (!resolved.folder) {
        return -ENOENT;
    }
    if (resolved.item) {
        if (buffers_.has(path)) {
            // The kernel keeps the size that the writes made (an O_APPEND write goes to
            // its end); reporting the site's older size meanwhile would move it back.
            attributes.size = buffers_.size(path);
            attributes.modified = buffers_.state(path).modified;
        } else {
            attributes.size = resolved.item->size();
            attributes.modified = resolved.item->lastModified();
        }
        return 0;
    }
    if (resolved.hasFilePart) {
        return -ENOENT;
    }
    attributes.directory = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Contents

int FWKExpressionEngineFilesystemDelegate::open(const std::string& path, int flags) {
    const bool writable = (flags & O_ACCMODE) != O_RDONLY;
    // libfuse passes an open with O_TRUNC on as one request (atomic truncation).
    const bool truncating = writable && (flags & O_TRUNC) != 0;
    auto opened = [&](int result) {
        if (result == 0) {
            ++openHandles_[path];
        }
        return result;
    };
    if (buffers_.has(path)) {
        return opened(truncating ? truncate(path, 0, true) : 0);
    }
    if (const Resolved resolved = resolve(path); resolved.item) {
        if ((flags & O_ACCMODE) != O_WRONLY && resolved.item->size() == 0) {
            // An empty text is never read (the kernel knows its size): opening it for
            // reading is what shows it.
            resolved.item->noteRead();
        }
        return opened(truncating ? truncate(path, 0, true) : 0);
    }
    EELog("could not open file " + path);
    return -ENOENT;
}

long FWKExpressionEngineFilesystemDelegate::read(const std::string& path, char* buffer,
                                                 std::size_t size, std::uint64_t offset) {
    if (buffers_.has(path)) {
        // Whoever wrote reads back what it wrote, scratch file or item.
        return buffers_.read(path, buffer, size, offset);
    }
    std::shared_ptr<EEFileProtocol> item = resolve(path).item;
    if (!item) {
        // Removed or renamed on the site while open here: it reads what it held.
        if (auto found = lingering_.find(path); found != lingering_.end()) {
            item = found->second;
        }
    }
    if (!item) {
        EELog("*read failed for path: " + path);
        return 0;
    }
    // The held text itself, not a copy: a large template is read in many small pieces.
    const Outcome<std::shared_ptr<const Bytes>> content = item->sharedData();
    if (!content) {
        return siteReadFailure(content.failure(), "could not fetch the text of " + path);
    }
    // A reader has it: the next save builds on it (and a conflict has been seen).
    item->noteRead();
    return copyRange(**content, buffer, size, offset);
}

long FWKExpressionEngineFilesystemDelegate::write(const std::string& path, const char* bytes,
                                                  std::size_t size, std::uint64_t offset) {
    if (buffers_.isLocal(path)) {
        return buffers_.write(path, bytes, size, offset);
    }
    if (!buffers_.has(path) || buffers_.data(path) == nullptr) {
        // A new buffer starts from the item's text, so that a write that does not
        // cover it all (an append, a rewrite of one block) keeps the rest.
        Bytes base;
        if (!buffers_.has(path)) {
            if (const Resolved resolved = resolve(path); resolved.item) {
                const Outcome<std::shared_ptr<const Bytes>> content = resolved.item->sharedData();
                if (!content) {
                    return siteReadFailure(content.failure(), "could not fetch the text of " +
                                                                  path + " to write into it");
                }
                base = **content;
            }
        }
        if (!buffers_.start(path, base)) {
            return -ENOMEM;
        }
    }
    return buffers_.write(path, bytes, size, offset);
}

int FWKExpressionEngineFilesystemDelegate::truncate(const std::string& path, std::uint64_t size,
                                                    bool fromOpenFile) {
    const ChangeScope change(*this, {path});
    const bool hadBuffer = buffers_.has(path);
    if (hadBuffer) {
        if (const int result = buffers_.truncate(path, size); result != 0) {
            return result;
        }
    } else {
        const Resolved resolved = resolve(path);
        if (!resolved.item) {
            return 0;
        }
        if (size > TemporaryItemsCache::kLargestFile) {
            return -EFBIG;
        }
        // The truncated text waits in the buffer for the writes that follow; the site
        // never serves an emptied template in between.
        Bytes base;
        if (size > 0) {
            const Outcome<std::shared_ptr<const Bytes>> content = resolved.item->sharedData();
            if (!content) {
                return siteReadFailure(content.failure(),
                                       "could not fetch the text of " + path + " to truncate it");
            }
            const Bytes& text = **content;
            base.assign(text.begin(),
                        text.begin() + static_cast<std::ptrdiff_t>(
                                           std::min<std::uint64_t>(size, text.size())));
        }
        if (!buffers_.start(path, base) || buffers_.truncate(path, size) != 0) {
            buffers_.drop(path);
            return -ENOMEM;
        }
    }
    if (!fromOpenFile && !buffers_.isLocal(path)) {
        // truncate(2) by name: no release follows, so this is the only chance to send.
        const std::uint64_t changes = buffers_.changes(path);
        const int result = sendBuffer(path);
        if (!hadBuffer && !buffers_.changedSince(path, changes)) {
            buffers_.drop(path);
        }
        return result;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::sendBuffer(const std::string& path) {
    settleUncertainChanges();
    return saver_.sendBuffer(path, resolve(path).item);
}

int FWKExpressionEngineFilesystemDelegate::flush(const std::string& path, bool writable,
                                                 const std::function<bool()>& writerKeepsFileOpen) {
    const ChangeScope change(*this, {path});
    if (!writable || !buffers_.has(path) || buffers_.isLocal(path)) {
        return 0;
    }
    const FWKSaveBuffers::State& state = buffers_.state(path);
    if (state.writtenSinceSend ||
        (state.truncatedSinceSend && !(writerKeepsFileOpen && writerKeepsFileOpen()))) {
        return sendBuffer(path);
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::fsync(const std::string& path) {
    const ChangeScope change(*this, {path});
    if (!buffers_.has(path) || buffers_.isLocal(path) || !buffers_.state(path).unsent) {
        return 0;
    }
    return sendBuffer(path);
}

int FWKExpressionEngineFilesystemDelegate::release(const std::string& path, bool writable) {
    const ChangeScope change(*this, {path});
    if (auto handles = openHandles_.find(path); handles != openHandles_.end()) {
        if (--handles->second <= 0) {
            openHandles_.erase(handles);
            lingering_.erase(path);
        }
    }
    if (!writable || !buffers_.has(path) || buffers_.isLocal(path)) {
        return 0; // scratch files keep their buffer until renamed or removed
    }
    const std::uint64_t changes = buffers_.changes(path);
    if (buffers_.state(path).unsent) {
        sendBuffer(path); // nobody hears a release's answer; a failure is kept and posted
    }
    // Another handle that wrote while the site answered keeps the buffer for its close.
    if (!buffers_.changedSince(path, changes)) {
        buffers_.drop(path);
    }
    invalidate(path, FWKKernelCache::Attributes);
    return 0;
}

// ---------------------------------------------------------------------------
// Namespace

int FWKExpressionEngineFilesystemDelegate::create(const std::string& path) {
    const ChangeScope change(*this, {path});
    if (isTemporaryItemsPath(path)) {
        return buffers_.addLocalFile(path, {});
    }
    if (isReservedPath(path)) {
        return -kRefused;
    }
    if (staysLocal(path)) {
        if (!isScratchPath(path) && toldStaysLocal_.insert(path).second) {
            EELog(path + " stays on this computer: the site has no template type for it");
            postHelperNotification(FWKNotificationStaysLocal, {{kNoticePathKey, path}});
        }
        return buffers_.addLocalFile(path, {});
    }
    settleUncertainChanges();
    if (removals_.take(path)) {
        // A file made again under a removed item's name is that item, emptied: the
        // writes that follow (or the close, for an empty file) send its new text.
        if (!buffers_.start(path, {})) {
            return -ENOMEM;
        }
        buffers_.noteTruncated(path);
        return 0;
    }
    const Resolved resolved = resolve(path);
    if (!resolved.folder || !resolved.hasFilePart) {
        EELog("not creating file because it's group doesn't exist: " + path);
        return -kRefused;
    }
    if (resolved.item) {
        return -EEXIST;
    }
    if (const std::string_view why = refusedNameReason(path); !why.empty()) {
        EELog("not creating " + loggableText(path) + ": the site takes no such name (" +
              std::string(why) + ")");
        return -EINVAL;
    }
    if (Done created = resolved.folder->createFileNamed(*resolved.location->file()); !created) {
        return siteFailure(created.failure(), kOperationCreate, path, "could not create " + path);
    }
    // A buffer left from an earlier item of this name is not this file's.
    buffers_.drop(path);
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::mkdir(const std::string& path) {
    const ChangeScope change(*this, {path});
    if (staysLocal(path)) {
        return buffers_.addFolder(path);
    }
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    if (!(eePath && eePath->isFolderOnly())) {
        return -kRefused; // no folders below the groups
    }
    const std::vector<std::string>& fixed = ee_->nonGroupFolders();
    if (std::find(fixed.begin(), fixed.end(), *eePath->folder()) != fixed.end()) {
        return -EEXIST;
    }
    if (const std::string_view why = refusedNameReason(path); !why.empty()) {
        EELog("not creating the group " + loggableText(path) + ": the site takes no such name (" +
              std::string(why) + ")");
        return -EINVAL;
    }
    settleUncertainChanges();
    if (Done added = ee_->addFolder(*eePath->folder()); !added) {
        return siteFailure(added.failure(), kOperationCreateFolder, path,
                           "could not create the group " + path);
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::rename(const std::string& from, const std::string& to) {
    return renamer_->rename(from, to);
}

int FWKExpressionEngineFilesystemDelegate::unlink(const std::string& path) {
    if (buffers_.isLocal(path)) {
        buffers_.drop(path);
        return 0;
    }
    const Resolved resolved = resolve(path);
    if (resolved.folder && !resolved.item) {
        return -ENOENT;
    }
    buffers_.drop(path);
    if (resolved.folder) {
        removals_.schedule(path, std::nullopt);
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::rmdir(const std::string& path) {
    const ChangeScope change(*this, {path});
    settleUncertainChanges();
    const Resolved resolved = resolve(path);
    const std::shared_ptr<EEFolderProtocol> folder =
        resolved.isFolderOnly() ? resolved.folder : nullptr;
    if (folder) {
        if (!folder->canSetName()) {
            return -kRefused; // the fixed folders stay
        }
        // rm -r has just removed the files: their removals happen now, and a refused
        // one keeps the folder.
        if (!carryOutRemovalsIn(path)) {
            return -EIO;
        }
        // Like every other filesystem: a folder goes only once it is empty, so that
        // removing a group never takes templates with it unasked.
        if (!folder->fileNames().empty() || !buffers_.localNamesIn(path).empty()) {
            return -ENOTEMPTY;
        }
        if (Done removed = ee_->removeFolder(folder); !removed) {
            return siteFailure(removed.failure(), kOperationRemoveFolder, path,
                               "could not remove the group " + path);
        }
        listings_.forget(path);
        return 0;
    }
    if (buffers_.hasFolder(path)) {
        if (!buffers_.localNamesIn(path).empty()) {
            return -ENOTEMPTY;
        }
        return buffers_.removeFolder(path);
    }
    EELog("not removing folder: " + path);
    return -kRefused;
}

// ---------------------------------------------------------------------------
// Files kept on this computer

void FWKExpressionEngineFilesystemDelegate::setLocalRoot(std::string root) {
    localFiles().setRoot(std::move(root));
    std::vector<std::string> shadowed;
    for (const std::string& path : localFiles().filesBelow("/")) {
        if (depthOf(path) == 2 && resolve(path).item) {
            shadowed.push_back(path);
        }
    }
    setAsideLocalFiles(shadowed);
}

void FWKExpressionEngineFilesystemDelegate::setAsideLocalFiles(
    const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!localFiles().hasFile(path)) {
            continue;
        }
        const std::optional<Bytes> text = localFiles().bytes(path);
        const std::optional<std::string> kept = text ? recovered_.keep(path, *text) : std::nullopt;
        if (!kept) {
            EELog(path + " is on the site now, and the file of that name kept on this computer "
                         "could not be set aside; it hides the site's item until it is moved");
            continue;
        }
        localFiles().removeFile(path);
        EELog(path + " is on the site now: the file of that name kept on this computer went to " +
              *kept);
        postHelperNotification(FWKNotificationLocalFileSetAside,
                               {{kNoticePathKey, path}, {kNoticeRecoveredKey, *kept}});
        invalidate(path, FWKKernelCache::Attributes);
    }
}

// ---------------------------------------------------------------------------
// The site's changes

std::optional<std::chrono::milliseconds>
FWKExpressionEngineFilesystemDelegate::firstPollDelay() const {
    if (pollInterval_.count() <= 0 || !ee_->caching() || !ee_->followsChanges()) {
        return std::nullopt;
    }
    return pollInterval_;
}

std::optional<std::chrono::milliseconds> FWKExpressionEngineFilesystemDelegate::pollSiteChanges() {
    if (!firstPollDelay()) {
        return std::nullopt;
    }
    const Outcome<EESiteChanges> changes = ee_->pollChanges();
    if (!changes) {
        const Failure& failure = changes.failure();
        if (failure.kind == FailureKind::Refused || failure.kind == FailureKind::BadAnswer) {
            EELog("The site's change feed stopped (" + loggableText(failure.detail) +
                  "); changes made on the site show after the next mount");
            return std::nullopt;
        }
        if (failure.kind == FailureKind::Cancelled) {
            return std::nullopt;
        }
        pollDelay_ = std::min(std::max(pollDelay_ * 2, std::chrono::milliseconds(pollInterval_)),
                              kLongestPollDelay);
        return pollDelay_;
    }
    pollDelay_ = pollInterval_;
    for (const auto& [path, item] : changes->goneFiles) {
        if (openHandles_.count(path) != 0) {
            lingering_[path] = item;
        }
    }
    for (const std::string& path : changes->gone) {
        invalidate(path, FWKKernelCache::Entry);
    }
    for (const std::string& path : changes->appeared) {
        invalidate(path, FWKKernelCache::Entry);
    }
    setAsideLocalFiles(changes->appeared);
    for (const std::string& path : changes->changed) {
        invalidate(path, FWKKernelCache::Attributes);
    }
    for (const EESiteChanges::Text& text : changes->texts) {
        if (openHandles_.count(text.path) != 0 ||
            (buffers_.has(text.path) && !buffers_.isLocal(text.path))) {
            EELog(text.path + ", open here, was changed on the site" +
                  (text.author.empty() ? std::string() : " by " + loggableText(text.author)));
            postHelperNotification(FWKNotificationChangedOnSite,
                                   {{kNoticePathKey, text.path}, {kNoticeAuthorKey, text.author}});
        }
    }
    return pollDelay_;
}

// ---------------------------------------------------------------------------
// Removals that wait

bool FWKExpressionEngineFilesystemDelegate::carryOutRemoval(
    const std::string& path, const FWKPendingRemovals::Removal& removal) {
    const ChangeScope change(*this, {path});
    settleUncertainChanges();
    const Resolved resolved = resolve(path); // no longer hidden
    if (!resolved.item) {
        return true; // gone already (a live reload, a removal from elsewhere)
    }
    std::optional<std::string> kept;
    if (removal.parkedAs && buffers_.has(*removal.parkedAs)) {
        // Its text lives on only in memory, under a name that goes with the volume.
        kept = recovered_.keep(path, buffers_.bytes(*removal.parkedAs));
        if (kept) {
            EELog(path + " was renamed to " + *removal.parkedAs +
                  ", which stays on this computer; its text was kept in " + *kept);
        }
    }
    const Done removed = resolved.folder->removeFile(resolved.item);
    if (removed) {
        if (removal.parkedAs && isTrashPath(*removal.parkedAs)) {
            // Put in the file manager's trash: gone from the site, which the trash cannot
            // give back; its text is in Recovered.
            postHelperNotification(
                FWKNotificationMovedToTrash,
                {{kNoticePathKey, path}, {kNoticeRecoveredKey, kept.value_or("")}});
        }
        return true;
    }
    EELog("could not remove " + path + " from the site; it shows on the volume again (" +
          failureKindName(removed.failure().kind) + "): " + loggableText(removed.failure().detail));
    postHelperNotification(FWKNotificationDeleteFailed,
                           {{kNoticePathKey, path},
                            {kNoticeFailureKey, failureKindName(removed.failure().kind)},
                            {kNoticeReasonKey, loggableText(removed.failure().detail)}});
    invalidate(path, FWKKernelCache::Entry);
    invalidate(parentOfVolumePath(path), FWKKernelCache::Attributes);
    return false;
}

std::size_t FWKExpressionEngineFilesystemDelegate::carryOutDueRemovals(bool all) {
    std::size_t refused = 0;
    for (const auto& [path, removal] : removals_.takeDue(all)) {
        refused += carryOutRemoval(path, removal) ? 0 : 1;
    }
    return refused;
}

bool FWKExpressionEngineFilesystemDelegate::carryOutRemovalsIn(const std::string& folder) {
    bool allRemoved = true;
    for (const auto& [path, removal] : removals_.takeBelow(folder)) {
        allRemoved = carryOutRemoval(path, removal) && allRemoved;
    }
    return allRemoved;
}

int FWKExpressionEngineFilesystemDelegate::link(const std::string&, const std::string&) {
    EELog("linkItemAtPath");
    return -EPERM; // link(2)'s answer for a filesystem without hard links
}

int FWKExpressionEngineFilesystemDelegate::symlink(const std::string&, const std::string&) {
    EELog("createSymbolicLinkAtPath");
    return -EPERM;
}

int FWKExpressionEngineFilesystemDelegate::readlink(const std::string&) {
    EELog("destinationOfSymbolicLinkAtPath");
    return -ENOENT;
}

// ---------------------------------------------------------------------------
// Extended attributes

std::vector<std::string> FWKExpressionEngineFilesystemDelegate::listxattr(const std::string& path) {
    const Resolved resolved = resolve(path);
    return attributes_.list(path, resolved.folder, resolved.item);
}

int FWKExpressionEngineFilesystemDelegate::getxattr(const std::string& path,
                                                    const std::string& name, std::string& value) {
    const Resolved resolved = resolve(path);
    return attributes_.get(path, resolved.folder, resolved.item, name, value);
}

int FWKExpressionEngineFilesystemDelegate::setxattr(const std::string& path,
                                                    const std::string& name, const char* value,
                                                    std::size_t size) {
    if (name == kTextEncodingAttribute) {
        buffers_.recordEncoding(path, std::string_view(value, size));
        return 0;
    }
    const ChangeScope change(*this, {path});
    settleUncertainChanges();
    const Resolved resolved = resolve(path);
    return attributes_.set(path, resolved.folder, resolved.item, name, value, size);
}

int FWKExpressionEngineFilesystemDelegate::removexattr(const std::string&, const std::string&) {
    return 0;
}

} // namespace quillet::helper
