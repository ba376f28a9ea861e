#include "FWKExpressionEngineFilesystemDelegate.h"

#include "EEFileNameRules.h"
#include "EEFileProtocol.h"
#include "EEFixedFolder.h"
#include "EEFolderProtocol.h"
#include "EEGroup.h"
#include "EELog.h"
#include "EEPath.h"
#include "EETemplate.h"
#include "EEWebInterface.h"
#include "HelperNotifications.h"
#include "SharedUtilities.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace quillet {

namespace {
constexpr const char* kTextEncodingAttribute = "com.apple.TextEncoding";
constexpr const char* kClassAttribute = "com.fernwick.class";
constexpr const char* kPHPAttribute = "com.fernwick.php";
constexpr const char* kCachingAttribute = "com.fernwick.caching";
constexpr const char* kHitsAttribute = "com.fernwick.hits";
constexpr const char* kSiteDefaultAttribute = "com.fernwick.sitedefault";
constexpr const char* kQuilletAttribute = "com.fernwick.quillet";

bool isFolderOnly(const std::optional<EEPath>& path) {
    return path && path->folder() && !path->file() && !path->isRoot();
}

std::size_t depthOf(const std::string& path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

bool isBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.starts_with(folder) &&
           path[folder.size()] == '/';
}

// The key of a name in the "com.fernwick." namespace: its last "."-separated part, when
// its second part is exactly "fernwick".
std::optional<std::string> fernwickKey(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        parts.push_back(
            name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() < 2 || parts[1] != "fernwick") {
        return std::nullopt;
    }
    return parts.back();
}

// An attribute value as text; bytes outside ASCII make it unreadable.
nlohmann::json attributeText(const char* value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(value[i]) >= 0x80) {
            return nullptr;
        }
    }
    return std::string(value, size);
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
            return EEWebInterface::initWithHostDetails(details);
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
    : ee_(std::move(ee)) {}

bool FWKExpressionEngineFilesystemDelegate::logout() {
    return ee_ ? ee_->logout() : false;
}

FWKExpressionEngineFilesystemDelegate::Resolved
FWKExpressionEngineFilesystemDelegate::resolve(const std::string& path) const {
    Resolved resolved;
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    resolved.hasFilePart = eePath && eePath->file().has_value();
    resolved.folder = ee_->folderAtEEPath(eePath);
    if (resolved.folder && resolved.hasFilePart && !pendingRemovals_.contains(path)) {
        resolved.item = resolved.folder->fileAtEEPath(eePath);
    }
    return resolved;
}

bool FWKExpressionEngineFilesystemDelegate::isLocal(const std::string& path) const {
    if (cache_.hasFolder(path)) {
        return true;
    }
    const auto state = buffers_.find(path);
    return state != buffers_.end() && state->second.local;
}

bool FWKExpressionEngineFilesystemDelegate::staysLocal(const std::string& path) const {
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
    if (cache_.hasFolder(parent)) {
        return true;
    }
    if (!ee_->folderAtPath(parent) || resolve(path).item) {
        return false;
    }
    return isScratchName(name, [&](std::string_view sibling) {
        const std::string siblingPath = childOfVolumePath(parent, std::string(sibling));
        return hasBuffer(siblingPath) || pendingRemovals_.contains(siblingPath) ||
               resolve(siblingPath).item != nullptr;
    });
}

void FWKExpressionEngineFilesystemDelegate::addLocalFile(const std::string& path,
                                                         const Bytes& bytes) {
    cache_.removeFile(path);
    if (bytes.empty()) {
        cache_.addFile(path);
    } else {
        cache_.writeDataToFileAtPath(bytes, 0, path);
    }
    BufferState& state = buffers_[path];
    state = BufferState{};
    state.local = true;
    state.modified = std::chrono::system_clock::now();
}

std::vector<std::string>
FWKExpressionEngineFilesystemDelegate::localNamesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& [path, present] : cache_.folders()) {
        if (parentOfVolumePath(path) == folder) {
            names.push_back(lastComponentOfVolumePath(path));
        }
    }
    for (const auto& [path, state] : buffers_) {
        if (state.local && parentOfVolumePath(path) == folder) {
            names.push_back(lastComponentOfVolumePath(path));
        }
    }
    return names;
}

FWKExpressionEngineFilesystemDelegate::ChangeScope::ChangeScope(
    FWKExpressionEngineFilesystemDelegate& delegate, std::initializer_list<std::string> paths)
    : delegate_(delegate), paths_(paths) {}

FWKExpressionEngineFilesystemDelegate::ChangeScope::~ChangeScope() {
    const auto& client = delegate_.ee_->EEInterface();
    if (client && client->takeUncertainChange()) {
        delegate_.noteUncertainChange(paths_);
    }
}

void FWKExpressionEngineFilesystemDelegate::noteUncertainChange(
    const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
        if (!eePath || !eePath->folder()) {
            continue;
        }
        if (eePath->file()) {
            unsettledFolders_.insert("/" + *eePath->folder());
        } else {
            unsettledGroups_ = true; // a group was made, renamed or removed, or not
        }
        EELog("The site did not answer a change to " + path +
              "; it is read again before the next change");
    }
}

void FWKExpressionEngineFilesystemDelegate::settleUncertainChanges() {
    if (!unsettledGroups_ && unsettledFolders_.empty()) {
        return;
    }
    auto forgetNames = [this](const std::string& folderPath) {
        if (std::shared_ptr<EEFolderProtocol> folder = ee_->folderAtPath(folderPath)) {
            for (const std::string& name : folder->fileNames()) {
                invalidate(childOfVolumePath(folderPath, name), FWKKernelCache::Entry);
            }
        }
        invalidate(folderPath, FWKKernelCache::Attributes);
    };
    if (unsettledGroups_) {
        const std::vector<std::string> before = ee_->rootLevelFolders();
        if (ee_->reloadGroups()) {
            unsettledGroups_ = false;
            for (const std::string& name : before) {
                invalidate("/" + name, FWKKernelCache::Entry);
            }
            invalidate("/", FWKKernelCache::Attributes);
        }
    }
    for (auto it = unsettledFolders_.begin(); it != unsettledFolders_.end();) {
        const std::string folderPath = *it;
        std::shared_ptr<EEFolderProtocol> folder = ee_->folderAtPath(folderPath);
        if (!folder) {
            it = unsettledFolders_.erase(it); // gone from the site: nothing to read
            continue;
        }
        forgetNames(folderPath); // the names as they stood
        bool reloaded = false;
        if (auto group = std::dynamic_pointer_cast<EEGroup>(folder)) {
            reloaded = group->reloadTemplates();
        } else if (auto fixed = std::dynamic_pointer_cast<EEFixedFolder>(folder)) {
            reloaded = fixed->reloadItems();
        }
        if (!reloaded) {
            ++it; // the site still does not answer: try again before the next change
            continue;
        }
        forgetNames(folderPath); // and as they stand now
        EELog("Read " + folderPath + " again from the site");
        it = unsettledFolders_.erase(it);
    }
}

void FWKExpressionEngineFilesystemDelegate::invalidate(const std::string& path,
                                                       FWKKernelCache what) const {
    if (invalidator_) {
        invalidator_(path, what);
    }
}

// ---------------------------------------------------------------------------
// Buffers

bool FWKExpressionEngineFilesystemDelegate::startBuffer(const std::string& path,
                                                        const Bytes& bytes) {
    const bool local = isLocal(path);
    cache_.removeFile(path);
    if (!cache_.writeDataToFileAtPath(bytes, 0, path)) {
        cache_.removeFile(path);
        buffers_.erase(path);
        return false;
    }
    BufferState& state = buffers_[path];
    state = BufferState{};
    state.local = local;
    state.modified = std::chrono::system_clock::now();
    state.changes = ++changeCount_;
    return true;
}

void FWKExpressionEngineFilesystemDelegate::dropBuffer(const std::string& path) {
    cache_.removeFile(path);
    buffers_.erase(path);
}

void FWKExpressionEngineFilesystemDelegate::moveBuffer(const std::string& from,
                                                       const std::string& to) {
    if (from == to || !hasBuffer(from)) {
        return;
    }
    const TextEncoding encoding = cache_.encodingForPath(from);
    const Bytes* bytes = cache_.dataForFileAtPath(from);
    cache_.removeFile(to);
    if (bytes != nullptr) {
        cache_.writeDataToFileAtPath(*bytes, 0, to);
    } else {
        cache_.addFile(to);
    }
    if (encoding != kTextEncodingUTF8) {
        cache_.setEncodingForPath("moved;" + std::to_string(encoding), to);
    }
    BufferState state = buffers_[from];
    dropBuffer(from);
    buffers_[to] = state;
}

std::size_t FWKExpressionEngineFilesystemDelegate::bufferSize(const std::string& path) const {
    const Bytes* bytes = cache_.dataForFileAtPath(path);
    return bytes != nullptr ? bytes->size() : 0;
}

Bytes FWKExpressionEngineFilesystemDelegate::bufferBytes(const std::string& path) const {
    const Bytes* bytes = cache_.dataForFileAtPath(path);
    return bytes != nullptr ? *bytes : Bytes();
}

int FWKExpressionEngineFilesystemDelegate::truncateBuffer(const std::string& path,
                                                          std::uint64_t size) {
    const BufferState kept = buffers_[path];
    if (size == 0) {
        // Starting over forgets the recorded encoding, as a new buffer does.
        if (!startBuffer(path, {})) {
            return -ENOMEM;
        }
        buffers_[path] = kept;
    } else if (!cache_.truncateFileAtPath(path, size)) {
        return -EFBIG;
    }
    BufferState& state = buffers_[path];
    state.unsent = true;
    state.truncatedSinceSend = true;
    state.modified = std::chrono::system_clock::now();
    state.changes = ++changeCount_;
    return 0;
}

// ---------------------------------------------------------------------------
// Saving

void FWKExpressionEngineFilesystemDelegate::reportLostSave(
    const std::string& path, const Bytes& raw, std::optional<std::uint64_t> noticesBefore) {
    const std::optional<std::string> kept = recovered_.keep(path, raw);
    if (kept) {
        EELog("The unsaved text of " + path + " was kept in " + *kept);
    } else {
        EELog("The unsaved text of " + path +
              " could not be kept anywhere on this computer; it is lost unless the writer "
              "still has it");
    }
    // The module client posts its own notice for most failures; one that it did not
    // report (an answer that is no JSON, a text that cannot be converted) is posted
    // here, so the site manager hears of every lost save.
    if (!noticesBefore || noticesPosted() == *noticesBefore) {
        postHelperNotification(FWKNotificationRequestFailed);
    }
    postHelperNotification(FWKNotificationSaveFailed,
                           {{kNoticePathKey, path}, {kNoticeRecoveredKey, kept.value_or("")}});
    if (!kept) {
        postHelperNotification(FWKNotificationRecoveryCopyFailed, {{kNoticePathKey, path}});
    }
}

int FWKExpressionEngineFilesystemDelegate::saveBytes(const Bytes& raw, TextEncoding encoding,
                                                     const std::shared_ptr<EEFileProtocol>& item,
                                                     const std::string& path) {
    if (!item) {
        EELog("save failed for " + path + ": no such item on the site");
        reportLostSave(path, raw, std::nullopt);
        return -EIO;
    }
    std::optional<Bytes> text = raw;
    if (encoding != kTextEncodingUTF8) {
        text = reencodeTextFromTo(raw, encoding, kTextEncodingUTF8);
    }
    if (!text) {
        EELog("save failed for " + path + ": the text is not valid in its recorded encoding " +
              icuConverterNameForEncoding(encoding));
        reportLostSave(path, raw, std::nullopt);
        return -EIO;
    }
    const std::uint64_t before = noticesPosted();
    if (!item->setData(*text)) {
        EELog("save failed for " + path + ": the site did not take the text");
        reportLostSave(path, raw, before);
        return -EIO;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::sendBuffer(const std::string& path) {
    settleUncertainChanges();
    const Resolved resolved = resolve(path);
    const std::uint64_t changesSent = buffers_[path].changes;
    const int result =
        saveBytes(bufferBytes(path), cache_.encodingForPath(path), resolved.item, path);
    // A failed text is in the recovery folder and the writer has been told; sending it
    // again later would fight the writer's own recovery (vim restores its backup).
    // Writes that came while the site answered are not in what was sent.
    if (auto state = buffers_.find(path);
        state != buffers_.end() && state->second.changes == changesSent) {
        state->second.unsent = false;
        state->second.writtenSinceSend = false;
        state->second.truncatedSinceSend = false;
    }
    invalidate(path, FWKKernelCache::Attributes);
    return result;
}

bool FWKExpressionEngineFilesystemDelegate::changedSince(const std::string& path,
                                                         std::uint64_t changes) const {
    const auto state = buffers_.find(path);
    return state != buffers_.end() && state->second.changes != changes;
}

// ---------------------------------------------------------------------------
// Listing and attributes

std::optional<std::vector<std::string>>
FWKExpressionEngineFilesystemDelegate::readdir(const std::string& path) {
    if (cache_.hasFolder(path)) {
        return localNamesIn(path);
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
    if (!pendingRemovals_.empty()) {
        std::erase_if(names, [&](const std::string& name) {
            return pendingRemovals_.contains(childOfVolumePath(path, name));
        });
    }
    for (std::string& name : localNamesIn(path)) {
        names.push_back(std::move(name));
    }
    return names;
}

void FWKExpressionEngineFilesystemDelegate::noticeListing(const std::string& path,
                                                          const std::vector<std::string>& names) {
    if (ee_->caching()) {
        return; // the tree changes only through our own operations
    }
    std::map<std::string, ListedItem> listed;
    std::shared_ptr<EEFolderProtocol> folder = isRootPath(path) ? nullptr : ee_->folderAtPath(path);
    for (const std::string& name : names) {
        ListedItem entry;
        if (folder) {
            if (auto item = folder->fileAtEEPath(EEPath(folder->name(), name))) {
                entry.size = item->size();
                entry.modified = item->lastModified();
            }
        }
        listed.emplace(name, entry);
    }
    auto previous = listings_.find(path);
    if (previous != listings_.end()) {
        for (const auto& [name, entry] : previous->second) {
            auto now = listed.find(name);
            if (now == listed.end()) {
                invalidate(childOfVolumePath(path, name), FWKKernelCache::Entry);
            } else if (!(now->second == entry)) {
                invalidate(childOfVolumePath(path, name), FWKKernelCache::Attributes);
            }
        }
    }
    listings_[path] = std::move(listed);
}

int FWKExpressionEngineFilesystemDelegate::getattr(const std::string& path,
                                                   FWKItemAttributes& attributes) {
    attributes = FWKItemAttributes{};
    if (isLocal(path)) {
        if (cache_.hasFolder(path)) {
            attributes.directory = true;
            return 0;
        }
        // Scratch files report what they hold: editors read their swap files back.
        attributes.size = bufferSize(path);
        attributes.modified = buffers_[path].modified;
        return 0;
    }
    const Resolved resolved = resolve(path);
    if (!resolved.folder) {
        return -ENOENT;
    }
    if (resolved.item) {
        if (hasBuffer(path)) {
            // The kernel keeps the size that the writes made (an O_APPEND write goes to
            // its end); reporting the site's older size meanwhile would move it back.
            attributes.size = bufferSize(path);
            attributes.modified = buffers_[path].modified;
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
    if (hasBuffer(path)) {
        return truncating ? truncate(path, 0, true) : 0;
    }
    if (resolve(path).item) {
        return truncating ? truncate(path, 0, true) : 0;
    }
    EELog("could not open file " + path);
    return -ENOENT;
}

long FWKExpressionEngineFilesystemDelegate::read(const std::string& path, char* buffer,
                                                 std::size_t size, std::uint64_t offset) {
    if (hasBuffer(path)) {
        // Whoever wrote reads back what it wrote, scratch file or item.
        const Bytes* bytes = cache_.dataForFileAtPath(path);
        return bytes != nullptr ? copyRange(*bytes, buffer, size, offset) : 0;
    }
    const Resolved resolved = resolve(path);
    if (!resolved.item) {
        EELog("*read failed for path: " + path);
        return 0;
    }
    // The held text itself, not a copy: a large template is read in many small pieces.
    const std::shared_ptr<const Bytes> content = resolved.item->sharedData();
    if (!content) {
        EELog("could not fetch the text of " + path);
        return -EIO;
    }
    return copyRange(*content, buffer, size, offset);
}

long FWKExpressionEngineFilesystemDelegate::write(const std::string& path, const char* bytes,
                                                  std::size_t size, std::uint64_t offset) {
    if (!hasBuffer(path) || cache_.dataForFileAtPath(path) == nullptr) {
        // A new buffer starts from the item's text, so that a write that does not
        // cover it all (an append, a rewrite of one block) keeps the rest.
        Bytes base;
        if (!hasBuffer(path)) {
            if (const Resolved resolved = resolve(path); resolved.item) {
                std::optional<Bytes> content = resolved.item->data();
                if (!content) {
                    EELog("could not fetch the text of " + path + " to write into it");
                    return -EIO;
                }
                base = std::move(*content);
            }
        }
        if (!startBuffer(path, base)) {
            return -ENOMEM;
        }
    }
    if (!cache_.writeDataToFileAtPath(Bytes(bytes, bytes + size), offset, path)) {
        return -EFBIG;
    }
    BufferState& state = buffers_[path];
    state.unsent = true;
    state.writtenSinceSend = true;
    state.modified = std::chrono::system_clock::now();
    state.changes = ++changeCount_;
    return static_cast<long>(size);
}

int FWKExpressionEngineFilesystemDelegate::truncate(const std::string& path, std::uint64_t size,
                                                    bool fromOpenFile) {
    const ChangeScope change(*this, {path});
    const bool hadBuffer = hasBuffer(path);
    if (hadBuffer) {
        if (const int result = truncateBuffer(path, size); result != 0) {
            return result;
        }
    } else {
        const Resolved resolved = resolve(path);
        if (!resolved.item) {
            return 0;
        }
        // The truncated text waits in the buffer for the writes that follow; the site
        // never serves an emptied template in between.
        Bytes base;
        if (size > 0) {
            std::optional<Bytes> content = resolved.item->data();
            if (!content) {
                EELog("could not fetch the text of " + path + " to truncate it");
                return -EIO;
            }
            base = std::move(*content);
            if (base.size() > size) {
                base.resize(static_cast<std::size_t>(size));
            }
        }
        if (!startBuffer(path, base)) {
            return -ENOMEM;
        }
        if (!cache_.truncateFileAtPath(path, size)) {
            dropBuffer(path);
            return -EFBIG;
        }
        BufferState& state = buffers_[path];
        state.unsent = true;
        state.truncatedSinceSend = true;
    }
    if (!fromOpenFile && !isLocal(path)) {
        // truncate(2) by name: no release follows, so this is the only chance to send.
        const std::uint64_t changes = buffers_[path].changes;
        const int result = sendBuffer(path);
        if (!hadBuffer && !changedSince(path, changes)) {
            dropBuffer(path);
        }
        return result;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::flush(const std::string& path, bool writable,
                                                 const std::function<bool()>& writerKeepsFileOpen) {
    const ChangeScope change(*this, {path});
    if (!writable || !hasBuffer(path) || isLocal(path)) {
        return 0;
    }
    const BufferState& state = buffers_[path];
    if (state.writtenSinceSend ||
        (state.truncatedSinceSend && !(writerKeepsFileOpen && writerKeepsFileOpen()))) {
        return sendBuffer(path);
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::fsync(const std::string& path) {
    const ChangeScope change(*this, {path});
    if (!hasBuffer(path) || isLocal(path) || !buffers_[path].unsent) {
        return 0;
    }
    return sendBuffer(path);
}

int FWKExpressionEngineFilesystemDelegate::release(const std::string& path, bool writable) {
    const ChangeScope change(*this, {path});
    if (!writable || !hasBuffer(path) || isLocal(path)) {
        return 0; // scratch files keep their buffer until renamed or removed
    }
    const std::uint64_t changes = buffers_[path].changes;
    if (buffers_[path].unsent) {
        sendBuffer(path); // nobody hears a release's answer; a failure is kept and posted
    }
    // Another handle that wrote while the site answered keeps the buffer for its close.
    if (!changedSince(path, changes)) {
        dropBuffer(path);
    }
    invalidate(path, FWKKernelCache::Attributes);
    return 0;
}

// ---------------------------------------------------------------------------
// Namespace

int FWKExpressionEngineFilesystemDelegate::create(const std::string& path) {
    const ChangeScope change(*this, {path});
    if (isTemporaryItemsPath(path)) {
        addLocalFile(path, {});
        return 0;
    }
    if (isReservedPath(path)) {
        return -kRefused;
    }
    if (staysLocal(path)) {
        addLocalFile(path, {});
        return 0;
    }
    settleUncertainChanges();
    if (takePendingRemoval(path)) {
        // A file made again under a removed item's name is that item, emptied: the
        // writes that follow (or the close, for an empty file) send its new text.
        if (!startBuffer(path, {})) {
            return -ENOMEM;
        }
        buffers_[path].unsent = true;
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
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    if (!resolved.folder->createFileNamed(*eePath->file())) {
        return -EIO;
    }
    // A buffer left from an earlier item of this name is not this file's.
    dropBuffer(path);
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::mkdir(const std::string& path) {
    const ChangeScope change(*this, {path});
    if (staysLocal(path)) {
        cache_.addFolder(path);
        return 0;
    }
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    if (!isFolderOnly(eePath)) {
        return -kRefused; // no folders below the groups
    }
    const std::vector<std::string>& fixed = ee_->nonGroupFolders();
    if (std::find(fixed.begin(), fixed.end(), *eePath->folder()) != fixed.end()) {
        return -EEXIST;
    }
    settleUncertainChanges();
    return ee_->addFolder(*eePath->folder()) ? 0 : -EIO;
}

int FWKExpressionEngineFilesystemDelegate::rename(const std::string& from, const std::string& to) {
    const ChangeScope change(*this, {from, to});
    if (from == to) {
        return 0;
    }
    settleUncertainChanges();
    if (cache_.hasFolder(from)) {
        return renameLocalFolder(from, to);
    }
    // Whatever arrives under the name of an item whose removal waits takes that item
    // back; should the rename fail, the removal waits on.
    std::optional<PendingRemoval> revived = takePendingRemoval(to);
    const int result = renameItem(from, to, revived.has_value());
    if (result != 0 && revived) {
        pendingRemovals_[to] = *revived;
        if (removalScheduler_) {
            removalScheduler_(revived->due);
        }
    }
    return result;
}

int FWKExpressionEngineFilesystemDelegate::renameItem(const std::string& from,
                                                      const std::string& to, bool revived) {
    const bool toLocal = !revived && staysLocal(to);
    if (isLocal(from)) {
        if (toLocal) {
            moveBuffer(from, to); // scratch to scratch: the bytes move with the name
            return 0;
        }
        return renameBuffered(from, to, revived);
    }
    if (toLocal) {
        if (const Resolved source = resolve(from); source.item) {
            return parkItem(source, from, to);
        }
    }
    if (hasBuffer(from)) {
        if (resolve(from).item && !resolve(to).item) {
            // A file open for writing is renamed: the item itself is renamed (or moved),
            // keeping its id, hits and settings, and the writer's text follows the name,
            // to be sent at its flush or close as any save is.
            const int result = renameSiteItem(from, to);
            if (result == 0) {
                moveBuffer(from, to);
            }
            return result;
        }
        return renameBuffered(from, to, revived);
    }
    return renameSiteItem(from, to);
}

int FWKExpressionEngineFilesystemDelegate::renameSiteItem(const std::string& from,
                                                          const std::string& to) {
    const std::optional<EEPath> source = EEPath::EEPathWithPath(from);
    const std::optional<EEPath> destination = EEPath::EEPathWithPath(to);
    if (isFolderOnly(source) && isFolderOnly(destination)) {
        return renameFolder(from, to);
    }
    if (source && !source->file() && destination && destination->file()) {
        EELog("failed to move: " + from + " to " + to);
        return -ENOTSUP;
    }
    const Resolved sourceItem = resolve(from);
    const Resolved destinationItem = resolve(to);
    if (sourceItem.folder == destinationItem.folder) {
        if (!sourceItem.folder) {
            return -ENOENT;
        }
        return renameWithinFolder(sourceItem, destinationItem, from, to);
    }
    if (sourceItem.folder && destinationItem.folder && sourceItem.hasFilePart &&
        destinationItem.hasFilePart && sourceItem.folder->canMoveFiles() &&
        destinationItem.folder->canMoveFiles()) {
        return moveBetweenGroups(sourceItem, destinationItem, from, to);
    }
    EELog("failed to move: " + from + " to " + to);
    return -ENOTSUP;
}

int FWKExpressionEngineFilesystemDelegate::renameLocalFolder(const std::string& from,
                                                             const std::string& to) {
    if (!staysLocal(to)) {
        return -kRefused; // a scratch folder never becomes a group
    }
    std::vector<std::string> folders;
    for (const auto& [path, present] : cache_.folders()) {
        if (path == from || isBelow(path, from)) {
            folders.push_back(path);
        }
    }
    for (const std::string& path : folders) {
        cache_.removeFolder(path);
        cache_.addFolder(to + path.substr(from.size()));
    }
    std::vector<std::string> files;
    for (const auto& [path, state] : buffers_) {
        if (state.local && isBelow(path, from)) {
            files.push_back(path);
        }
    }
    for (const std::string& path : files) {
        moveBuffer(path, to + path.substr(from.size()));
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::parkItem(const Resolved& source, const std::string& from,
                                                    const std::string& to) {
    // The file under the scratch name holds what the item's file held.
    Bytes text;
    if (hasBuffer(from)) {
        text = bufferBytes(from);
    } else if (std::optional<Bytes> held = source.item->data()) {
        text = std::move(*held);
    } else {
        EELog("could not fetch the text of " + from + " to move it to " + to);
        return -EIO;
    }
    dropBuffer(from);
    addLocalFile(to, text);
    scheduleRemoval(from, to);
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::renameFolder(const std::string& from,
                                                        const std::string& to) {
    std::shared_ptr<EEFolderProtocol> folder = ee_->folderAtPath(from);
    if (!folder || !folder->canSetName()) {
        return -kRefused; // the fixed folders keep their names
    }
    const std::string name = *EEPath::EEPathWithPath(to)->folder();
    if (!folder->setName(name)) {
        return -EIO;
    }
    // Open files follow the rename (libfuse renames its paths), so their buffers must,
    // and so must the removals that wait.
    const std::string prefix = from + "/";
    std::vector<std::string> moving;
    for (const auto& [path, state] : buffers_) {
        if (path.rfind(prefix, 0) == 0) {
            moving.push_back(path);
        }
    }
    for (const std::string& path : moving) {
        moveBuffer(path, to + "/" + path.substr(prefix.size()));
    }
    std::vector<std::pair<std::string, PendingRemoval>> waiting;
    for (const auto& [path, pending] : pendingRemovals_) {
        if (path.rfind(prefix, 0) == 0) {
            waiting.emplace_back(path, pending);
        }
    }
    for (auto& [path, pending] : waiting) {
        pendingRemovals_.erase(path);
        if (pending.parkedAs && pending.parkedAs->rfind(prefix, 0) == 0) {
            pending.parkedAs = to + "/" + pending.parkedAs->substr(prefix.size());
        }
        pendingRemovals_[to + "/" + path.substr(prefix.size())] = pending;
    }
    listings_.erase(from);
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::renameBuffered(const std::string& from,
                                                          const std::string& to, bool revived) {
    const bool fromLocal = isLocal(from);
    const Resolved source = resolve(from);
    Resolved destination = resolve(to);
    if (source.item && source.item == destination.item) {
        return 0;
    }
    if (!destination.item) {
        if (const int created = create(to); created != 0) {
            return created;
        }
        destination = resolve(to);
    }
    const Bytes bytes = bufferBytes(from);
    const TextEncoding encoding = cache_.encodingForPath(from);
    int saved = 0;
    std::optional<Bytes> held;
    if (revived && encoding == kTextEncodingUTF8 && destination.item) {
        held = destination.item->data();
    }
    if (held && *held == bytes) {
        // A backup renamed back over its item (vim after a failed write): the site
        // holds this text already.
    } else {
        saved = saveBytes(bytes, encoding, destination.item, to);
    }
    invalidate(to, FWKKernelCache::Attributes);
    if (saved != 0) {
        return saved; // the rename did not happen: the source keeps its buffer
    }
    dropBuffer(from);
    // The name moved to the destination, so the source item goes (an item renamed
    // over another while it had unsent writes).
    if (source.item && !fromLocal && !source.folder->removeFile(source.item)) {
        EELog("could not remove " + from + " after its text went to " + to);
        invalidate(from, FWKKernelCache::Entry);
        return -EIO;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::replaceItem(
    const std::shared_ptr<EEFileProtocol>& source,
    const std::shared_ptr<EEFolderProtocol>& sourceFolder,
    const std::shared_ptr<EEFileProtocol>& destination) {
    std::optional<Bytes> content = source->data();
    if (!content) {
        return -EIO;
    }
    if (!destination->setData(*content)) {
        return -EIO;
    }
    return sourceFolder->removeFile(source) ? 0 : -EIO;
}

int FWKExpressionEngineFilesystemDelegate::renameWithinFolder(const Resolved& source,
                                                              const Resolved& destination,
                                                              const std::string& from,
                                                              const std::string& to) {
    if (!source.item) {
        return -ENOENT;
    }
    if (!destination.hasFilePart) {
        return -EINVAL;
    }
    if (destination.item == source.item) {
        return 0; // two names of one item: nothing to do
    }
    if (destination.item) {
        // Replacing an item keeps the destination's identity and settings, and takes
        // the source's text.
        const int result = replaceItem(source.item, source.folder, destination.item);
        invalidate(to, FWKKernelCache::Attributes);
        if (result != 0) {
            invalidate(from, FWKKernelCache::Entry);
        }
        return result;
    }
    const std::string name = *EEPath::EEPathWithPath(to)->file();
    return source.item->setName(name) ? 0 : -EIO;
}

int FWKExpressionEngineFilesystemDelegate::moveBetweenGroups(const Resolved& source,
                                                             const Resolved& destination,
                                                             const std::string& from,
                                                             const std::string& to) {
    if (!source.item) {
        return -ENOENT;
    }
    const std::string newName = *EEPath::EEPathWithPath(to)->file();
    const std::string oldName = source.item->nameWithExtension();
    if (newName == oldName) {
        // The model deletes an item of that name in the destination once the move is
        // accepted, as replacing the name asks.
        return source.folder->moveFileToFolder(source.item, destination.folder) ? 0 : -EIO;
    }
    if (destination.item) {
        const int result = replaceItem(source.item, source.folder, destination.item);
        invalidate(to, FWKKernelCache::Attributes);
        return result;
    }
    const std::string destinationFolder = destination.folder->name();
    if (destination.folder->fileAtEEPath(EEPath(destinationFolder, oldName))) {
        // Moving under the old name would delete the destination's item of that name:
        // make the new name there and take the text across instead.
        if (!destination.folder->createFileNamed(newName)) {
            return -EIO;
        }
        std::shared_ptr<EEFileProtocol> created =
            destination.folder->fileAtEEPath(EEPath(destinationFolder, newName));
        if (!created) {
            return -EIO;
        }
        return replaceItem(source.item, source.folder, created);
    }
    if (!source.folder->moveFileToFolder(source.item, destination.folder)) {
        return -EIO;
    }
    if (!source.item->setName(newName)) {
        EELog("moved " + from + " but could not rename it to " + newName);
        // The kernel believes nothing happened; the item now sits under its old name
        // in the destination.
        invalidate(from, FWKKernelCache::Entry);
        invalidate("/" + destinationFolder + "/" + oldName, FWKKernelCache::Entry);
        return -EIO;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::unlink(const std::string& path) {
    if (isLocal(path)) {
        dropBuffer(path);
        return 0;
    }
    const Resolved resolved = resolve(path);
    if (resolved.folder) {
        if (!resolved.item) {
            return -ENOENT;
        }
        dropBuffer(path);
        scheduleRemoval(path, std::nullopt);
        return 0;
    }
    dropBuffer(path);
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::rmdir(const std::string& path) {
    const ChangeScope change(*this, {path});
    settleUncertainChanges();
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    std::shared_ptr<EEFolderProtocol> folder =
        isFolderOnly(eePath) ? ee_->folderAtPath(path) : nullptr;
    if (folder) {
        if (!std::dynamic_pointer_cast<EEGroup>(folder)) {
            return -kRefused; // the fixed folders stay
        }
        // rm -r has just removed the files: their removals happen now, and a refused
        // one keeps the folder.
        if (!carryOutRemovalsIn(path)) {
            return -EIO;
        }
        // Like every other filesystem: a folder goes only once it is empty, so that
        // removing a group never takes templates with it unasked.
        if (!folder->fileNames().empty() || !localNamesIn(path).empty()) {
            return -ENOTEMPTY;
        }
        if (!ee_->removeFolder(folder)) {
            return -EIO;
        }
        listings_.erase(path);
        return 0;
    }
    if (cache_.hasFolder(path)) {
        if (!localNamesIn(path).empty()) {
            return -ENOTEMPTY;
        }
        cache_.removeFolder(path);
        return 0;
    }
    EELog("not removing folder: " + path);
    return -kRefused;
}

// ---------------------------------------------------------------------------
// Removals that wait

void FWKExpressionEngineFilesystemDelegate::scheduleRemoval(const std::string& path,
                                                            std::optional<std::string> parkedAs) {
    const EEClock::time_point due = clock_->now() + kRemovalGrace;
    pendingRemovals_[path] = PendingRemoval{due, std::move(parkedAs)};
    if (removalScheduler_) {
        removalScheduler_(due);
    }
}

std::optional<FWKExpressionEngineFilesystemDelegate::PendingRemoval>
FWKExpressionEngineFilesystemDelegate::takePendingRemoval(const std::string& path) {
    const auto found = pendingRemovals_.find(path);
    if (found == pendingRemovals_.end()) {
        return std::nullopt;
    }
    PendingRemoval pending = found->second;
    pendingRemovals_.erase(found);
    return pending;
}

bool FWKExpressionEngineFilesystemDelegate::carryOutRemoval(const std::string& path,
                                                            const PendingRemoval& pending) {
    const ChangeScope change(*this, {path});
    settleUncertainChanges();
    const Resolved resolved = resolve(path); // no longer hidden
    if (!resolved.item) {
        return true; // gone already (a live reload, a removal from elsewhere)
    }
    if (pending.parkedAs && hasBuffer(*pending.parkedAs)) {
        // Its text lives on only in memory, under a name that goes with the volume.
        if (std::optional<std::string> kept =
                recovered_.keep(path, bufferBytes(*pending.parkedAs))) {
            EELog(path + " was renamed to " + *pending.parkedAs +
                  ", which stays on this computer; its text was kept in " + *kept);
        }
    }
    const std::uint64_t before = noticesPosted();
    if (resolved.folder->removeFile(resolved.item)) {
        return true;
    }
    EELog("could not remove " + path + " from the site; it shows on the volume again");
    if (noticesPosted() == before) {
        postHelperNotification(FWKNotificationRequestFailed);
    }
    postHelperNotification(FWKNotificationDeleteFailed, {{kNoticePathKey, path}});
    invalidate(path, FWKKernelCache::Entry);
    invalidate(parentOfVolumePath(path), FWKKernelCache::Attributes);
    return false;
}

std::size_t FWKExpressionEngineFilesystemDelegate::carryOutDueRemovals(bool all) {
    const EEClock::time_point now = clock_->now();
    std::vector<std::pair<std::string, PendingRemoval>> due;
    for (const auto& [path, pending] : pendingRemovals_) {
        if (all || pending.due <= now) {
            due.emplace_back(path, pending);
        }
    }
    std::size_t refused = 0;
    for (const auto& [path, pending] : due) {
        pendingRemovals_.erase(path);
        refused += carryOutRemoval(path, pending) ? 0 : 1;
    }
    return refused;
}

bool FWKExpressionEngineFilesystemDelegate::carryOutRemovalsIn(const std::string& folder) {
    std::vector<std::pair<std::string, PendingRemoval>> below;
    for (const auto& [path, pending] : pendingRemovals_) {
        if (isBelow(path, folder)) {
            below.emplace_back(path, pending);
        }
    }
    bool allRemoved = true;
    for (const auto& [path, pending] : below) {
        pendingRemovals_.erase(path);
        allRemoved = carryOutRemoval(path, pending) && allRemoved;
    }
    return allRemoved;
}

std::optional<EEClock::time_point> FWKExpressionEngineFilesystemDelegate::nextRemovalDue() const {
    std::optional<EEClock::time_point> next;
    for (const auto& [path, pending] : pendingRemovals_) {
        if (!next || pending.due < *next) {
            next = pending.due;
        }
    }
    return next;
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
    if (resolved.item) {
        if (std::dynamic_pointer_cast<EETemplate>(resolved.item)) {
            return {kClassAttribute, kPHPAttribute, kCachingAttribute, kHitsAttribute};
        }
        return {kClassAttribute};
    }
    if (resolved.folder) {
        if (std::dynamic_pointer_cast<EEGroup>(resolved.folder)) {
            return {kClassAttribute, kSiteDefaultAttribute};
        }
        return {kClassAttribute};
    }
    if (isRootPath(path)) {
        return {kQuilletAttribute};
    }
    return {};
}

int FWKExpressionEngineFilesystemDelegate::getxattr(const std::string& path,
                                                    const std::string& name, std::string& value) {
    if (name.starts_with("security.") || name.starts_with("system.")) {
        return -EOPNOTSUPP; // no labels or ACLs here: tools stop asking for this volume
    }
    const std::optional<std::string> key = fernwickKey(name);
    if (!key) {
        return -ENODATA;
    }
    const Resolved resolved = resolve(path);
    auto group = std::dynamic_pointer_cast<EEGroup>(resolved.folder);
    auto tmpl = std::dynamic_pointer_cast<EETemplate>(resolved.item);
    std::optional<std::string> answer;
    if (group && *key == "sitedefault") {
        answer = ee_->isSiteDefault(*group) ? "1" : "0";
    }
    if (tmpl && *key == "php") {
        answer = tmpl->phpWord();
    }
    if (tmpl && *key == "caching") {
        answer = tmpl->shouldCache() ? std::to_string(tmpl->cacheRefresh().value_or(0)) : "0";
    }
    if (tmpl && *key == "hits") {
        answer = std::to_string(tmpl->hits().value_or(0));
    }
    if (*key == "class") {
        answer = resolved.item     ? resolved.item->className()
                 : resolved.folder ? resolved.folder->className()
                                   : "Unknown";
    }
    if (*key == "quillet") {
        answer = "1";
    }
    if (!answer) {
        return -ENODATA;
    }
    value = *answer;
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::setxattr(const std::string& path,
                                                    const std::string& name, const char* value,
                                                    std::size_t size) {
    const ChangeScope change(*this, {path});
    settleUncertainChanges();
    if (name == kTextEncodingAttribute) {
        cache_.setEncodingForPath(std::string_view(value, size), path);
        return 0;
    }
    if (name.starts_with("security.") || name.starts_with("system.")) {
        // As getxattr says: mv and sed then set the mode instead, vim and emacs go on.
        return -EOPNOTSUPP;
    }
    const std::optional<std::string> key = fernwickKey(name);
    if (!key) {
        return 0; // other tools' attributes are taken and not kept
    }
    const nlohmann::json text = attributeText(value, size);
    const Resolved resolved = resolve(path);
    if (auto tmpl = std::dynamic_pointer_cast<EETemplate>(resolved.item)) {
        if (*key == "php") {
            if (text.is_string() && (text == "off" || text == "input" || text == "output")) {
                return tmpl->setPHP(text.get<std::string>()) ? 0 : -EIO;
            }
            return 0;
        }
        if (*key == "caching") {
            return tmpl->setCaching(integerValue(&text)) ? 0 : -EIO;
        }
        if (*key == "hits") {
            return tmpl->setHits(integerValue(&text)) ? 0 : -EIO;
        }
    }
    if (*key == "sitedefault" && truthValue(&text)) {
        if (!std::dynamic_pointer_cast<EEGroup>(resolved.folder)) {
            // A fixed folder has no group id to send, and no folder has none at all.
            EELog("not making " + path + " the site default: it is no template group");
            return -EINVAL;
        }
        return ee_->setSiteDefaultToGroupAtPath(path) ? 0 : -EIO;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::removexattr(const std::string&, const std::string&) {
    return 0;
}

} // namespace quillet
